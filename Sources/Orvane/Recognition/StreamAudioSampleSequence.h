#pragma once

#include "OrvaneCore/Support/Async.h"

#include "OrvaneCore/Recognition/StreamAudioSample.h"
#include "OrvaneCore/Support/CancellationToken.h"

#include <QCoroTask>

#include <deque>
#include <exception>
#include <memory>
#include <optional>

struct StreamAudioSampleSequenceState;

// The samples of one recognition, a queue that the capture keeps filling
// while the consumer matches what it has: nothing is dropped and the capture
// never waits for the consumer. The sequence ends normally or with an error;
// samples delivered before an error stay readable.
//
// Dropping the consumer's handle (or cancelling its wait) cancels the
// capture; files of samples that were never read are then deleted, since
// nobody else will own them.
class StreamAudioSampleSequence
{
public:
    // The capture's end of the queue.
    class Continuation
    {
    public:
        void yield(const StreamAudioSample &sample) const;
        void finish() const;
        void fail(std::exception_ptr error) const;
        // Cancelled once the consumer is gone.
        CancellationToken token() const;

    private:
        friend class StreamAudioSampleSequence;
        explicit Continuation(std::shared_ptr<StreamAudioSampleSequenceState> state) : m_state(std::move(state)) {}
        std::shared_ptr<StreamAudioSampleSequenceState> m_state;
    };

    // A sequence and the end that feeds it.
    static std::pair<StreamAudioSampleSequence, Continuation> make();

    StreamAudioSampleSequence(StreamAudioSampleSequence &&other) noexcept = default;
    StreamAudioSampleSequence &operator=(StreamAudioSampleSequence &&other) noexcept;
    ~StreamAudioSampleSequence();

    // The next sample; absent when the sequence ended normally. Rethrows the
    // error that ended it. Throws CancellationError when `token` is cancelled
    // first (the capture is then cancelled too).
    QCoro::Task<std::optional<StreamAudioSample>> next(CancellationToken token);

    // Ends the sequence from the consumer's side.
    void cancel();

private:
    explicit StreamAudioSampleSequence(std::shared_ptr<StreamAudioSampleSequenceState> state) : m_state(std::move(state)) {}
    std::shared_ptr<StreamAudioSampleSequenceState> m_state;
};
