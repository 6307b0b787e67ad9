/*
 * Passes audio samples from a capture to its consumer through one shared state: the Continuation
 * queues samples and ends the sequence, and next() takes them in order or waits for a change.
 * Either handle keeps the state alive. Once the consumer has gone, unread and late sample files
 * are deleted here, and the capture learns of it through the producer token.
 */
#include "Recognition/StreamAudioSampleSequence.h"

#include "OrvaneCore/Support/Errors.h"

#include <QFile>

struct StreamAudioSampleSequenceState
{
    std::deque<StreamAudioSample> samples;
    bool ended = false;
    bool consumerGone = false;
    std::exception_ptr error;
    AsyncEvent changed;
    CancellationToken producerToken;

    void signal()
    {
        // A woken waiter may wait again at once, so the fresh event has to be in place before the
        // old one is set.
        const AsyncEvent current = changed;
        changed = AsyncEvent();
        current.set();
    }

    void discardUnread()
    {
        for (const auto &sample : samples)
            QFile::remove(sample.filePath());
        samples.clear();
    }
};

std::pair<StreamAudioSampleSequence, StreamAudioSampleSequence::Continuation> StreamAudioSampleSequence::make()
{
    auto state = std::make_shared<StreamAudioSampleSequenceState>();
    return {StreamAudioSampleSequence(state), Continuation(state)};
}

void StreamAudioSampleSequence::Continuation::yield(const StreamAudioSample &sample) const
{
    if (m_state->consumerGone || m_state->ended) {
        QFile::remove(sample.filePath());
        return;
    }
    m_state->samples.push_back(sample);
    m_state->signal();
}

void StreamAudioSampleSequence::Continuation::finish() const
{
    if (m_state->ended)
        return;
    m_state->ended = true;
    m_state->signal();
}

void StreamAudioSampleSequence::Continuation::fail(std::exception_ptr error) const
{
    if (m_state->ended)
        return;
    m_state->ended = true;
    m_state->error = std::move(error);
    m_state->signal();
}

CancellationToken StreamAudioSampleSequence::Continuation::token() const
{
    return m_state->producerToken;
}

StreamAudioSampleSequence &StreamAudioSampleSequence::operator=(StreamAudioSampleSequence &&other) noexcept
{
    if (this != &other) {
        cancel();
        m_state = std::move(other.m_state);
    }
    return *this;
}

StreamAudioSampleSequence::~StreamAudioSampleSequence()
{
    cancel();
}

void StreamAudioSampleSequence::cancel()
{
    if (!m_state || m_state->consumerGone)
        return;
    // Set before the token is cancelled, so that a yield() while the capture winds down deletes
    // its file instead of queueing it.
    m_state->consumerGone = true;
    m_state->discardUnread();
    m_state->producerToken.cancel();
}

QCoro::Task<std::optional<StreamAudioSample>> StreamAudioSampleSequence::next(CancellationToken token)
{
    const auto state = m_state;
    while (true) {
        if (token.isCancelled()) {
            cancel();
            throw CancellationError();
        }
        // Queued samples go out before the end or the error: with two samples queued and fail()
        // called, two calls return samples and the third rethrows.
        if (!state->samples.empty()) {
            StreamAudioSample sample = state->samples.front();
            state->samples.pop_front();
            co_return sample;
        }
        if (state->ended) {
            if (state->error)
                std::rethrow_exception(state->error);
            co_return std::nullopt;
        }
        try {
            co_await waitOrCancel(state->changed, token);
        } catch (const CancellationError &) {
            cancel();
            throw;
        }
    }
}
