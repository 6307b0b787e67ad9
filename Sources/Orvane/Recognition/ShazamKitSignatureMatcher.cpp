/*
 * Runs a signature against the catalogue through a callback-based session and presents the answer
 * as an awaitable result. match() creates a Pending record, connects the session's signals and a
 * time-out to it, and waits on its event. The answer, the time-out, cancel(), a newer match and
 * the destructor all end in finish(), which takes the record out of m_pending, so the first of
 * them decides the result. Found items are turned into candidates, while session errors are
 * translated into recognition errors. The methods take no lock around m_pending.
 */
#include "Recognition/ShazamKitSignatureMatcher.h"

#include "Recognition/CaptureTimer.h"

#include "OrvaneCore/Recognition/SongRecognitionError.h"
#include "OrvaneCore/Support/Log.h"
#include "OrvaneCore/Support/OffThread.h"
#include "OrvaneCore/Support/Text.h"

#include <QPointer>

#include <charconv>

ShazamSignatureMatching::~ShazamSignatureMatching() = default;

namespace ShazamKitErrorMessage {

QString description(const OrvaneError &error)
{
    // The fixed text needs both the session's own domain and its code, since the same number in
    // another domain may mean something else.
    if (const auto *sessionError = dynamic_cast<const SignatureSessionError *>(&error)) {
        if (sessionError->domain() == SignatureSessionError::errorDomain()
            && sessionError->code() == SignatureSessionError::unavailable)
            return QStringLiteral("识歌服务暂不可用，请稍后重试。");
    }
    return error.description();
}

} // namespace ShazamKitErrorMessage

namespace {

// A session's error as the recognition reports it: the catalogue's own
// failures apart, for they need the listener and not another try.
SongRecognitionError recognitionError(const SignatureSessionError &error)
{
    // Codes are compared only within the session's own domain; an error from elsewhere becomes
    // matchingFailed with its description.
    if (error.domain() == SignatureSessionError::errorDomain()) {
        if (error.code() == SignatureSessionError::catalogueMissing)
            return SongRecognitionError::catalogueMissing();
        if (error.code() == SignatureSessionError::unavailable)
            return SongRecognitionError::catalogueUnusable(error.description());
    }
    return SongRecognitionError::matchingFailed(ShazamKitErrorMessage::description(error));
}

} // namespace

namespace {

QString orNil(const std::optional<QString> &text)
{
    return text ? *text : QStringLiteral("nil");
}

QString orNil(const std::optional<QUrl> &url)
{
    return url ? url->toString(QUrl::FullyEncoded) : QStringLiteral("nil");
}

// The shortest text that reads back as the same double ("12.5", "3.0").
QString doubleText(double value)
{
    char buffer[64];
    // std::to_chars writes no terminating null, so the length comes from the end pointer. The
    // shortest form of a double takes at most 24 characters, well within the buffer.
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
    if (error != std::errc())
        return QString::number(value);
    QString text = QString::fromLatin1(buffer, end - buffer);
    // A whole number gets a decimal part: 3 is written as "3" and becomes "3.0". Text with an
    // exponent, such as "1e+20", and "nan" or "inf" stay as they are.
    if (!text.contains(u'.') && !text.contains(u'e') && !text.contains(u'n') && !text.contains(u'i'))
        text += QStringLiteral(".0");
    return text;
}

QCoro::Task<void> wallClockTimeout(CancellationToken token)
{
    co_await cancellableSleep(ShazamKitSignatureMatcher::timeout, token);
}

} // namespace

// The state of one match, shared by the matcher and the waiting coroutine. The coroutine's own
// reference keeps the result readable after finish() has cleared m_pending.
struct ShazamKitSignatureMatcher::Pending
{
    // Set last by finish(), once result and error are in place.
    AsyncEvent done;
    std::optional<SongRecognitionResult> result;
    std::exception_ptr error;
    // Becomes null by itself if the session is destroyed elsewhere, so finish() doesn't touch a
    // dead object.
    QPointer<SignatureSession> session;
    // Cancelled by finish(), so the time-out doesn't keep running after an answer.
    CancellationToken timeoutToken;
};

// Empty functions are replaced by the defaults. The clock is kept by address, so it must outlive
// the matcher.
ShazamKitSignatureMatcher::ShazamKitSignatureMatcher(SessionFactory sessionFactory, TimeoutWaiter timeoutWaiter,
                                                     const Clock &clock)
    : m_sessionFactory(sessionFactory ? std::move(sessionFactory)
                                      : SessionFactory([] { return std::make_unique<SignatureSession>(); }))
    , m_timeoutWaiter(timeoutWaiter ? std::move(timeoutWaiter) : TimeoutWaiter(&wallClockTimeout))
    , m_clock(&clock)
{
}

ShazamKitSignatureMatcher::~ShazamKitSignatureMatcher()
{
    // Wakes a coroutine still waiting in match(), which would otherwise never get an answer.
    finish(std::nullopt, std::make_exception_ptr(SongRecognitionError::cancelled()));
}

QCoro::Task<SongRecognitionResult> ShazamKitSignatureMatcher::match(AudioSignature signature)
{
    // A match still pending is superseded.
    finish(std::nullopt, std::make_exception_ptr(SongRecognitionError::cancelled()));

    const auto pending = std::make_shared<Pending>();
    m_pending = pending;

    // A session per match: a session dropped with its match answers nothing.
    const std::weak_ptr<Pending> weakPending = pending;
    {
        // Ownership leaves the unique_ptr here; from now on finish() is what schedules the session
        // for deletion.
        SignatureSession *session = m_sessionFactory().release();
        pending->session = session;
        connect(session, &SignatureSession::didFind, this, [this, weakPending](const SignatureMatch &found) {
            // The null test matters: once the record is gone, lock() gives null, which would equal
            // an empty m_pending and let a late answer through.
            if (m_pending && m_pending == weakPending.lock())
                handleDidFind(found);
        });
        connect(session, &SignatureSession::didNotFind, this,
                [this, weakPending](const AudioSignature &, const std::optional<SignatureSessionError> &error) {
                    if (m_pending && m_pending == weakPending.lock())
                        handleDidNotFind(error);
                });
        session->match(signature);
    }
    // The session answers through the event loop at the earliest: the
    // time-out runs from before any answer can arrive.
    const QPointer<ShazamKitSignatureMatcher> self(this);
    // The timer can outlast both the matcher and this match. The QPointer covers the first case,
    // and comparing the records keeps an old timer from ending a newer match.
    const auto finishCurrent = [self, weakPending](std::exception_ptr error) {
        const auto current = weakPending.lock();
        if (self && current && self->m_pending == current)
            self->finish(std::nullopt, error);
    };
    Async::runTimer(
        [waiter = m_timeoutWaiter, token = pending->timeoutToken] { return waiter(token); }, pending->timeoutToken,
        [finishCurrent] {
            finishCurrent(std::make_exception_ptr(
                SongRecognitionError::matchingFailed(QStringLiteral("识歌服务响应超时，请稍后重试"))));
        },
        finishCurrent);

    // From here on only the local record is used, not the members, because the destructor also
    // wakes this wait.
    co_await pending->done.wait();
    if (pending->error)
        std::rethrow_exception(pending->error);
    // The callers of finish() pass either a result or an error, so without an error the result is
    // present.
    co_return *pending->result;
}

QCoro::Task<void> ShazamKitSignatureMatcher::checkCatalogue() const
{
    // The lambda shares ownership, so the session stays alive while the worker reads the
    // catalogue. m_pending is not touched, and a running match is not disturbed.
    const std::shared_ptr<const SignatureSession> session = m_sessionFactory();
    const auto look = [session] { return session->catalogueProblem(); };
    const std::optional<SignatureSessionError> problem = co_await offThread(look);
    if (problem)
        throw recognitionError(*problem);
}

void ShazamKitSignatureMatcher::cancel()
{
    finish(std::nullopt, std::make_exception_ptr(SongRecognitionError::cancelled()));
}

void ShazamKitSignatureMatcher::finish(std::optional<SongRecognitionResult> result, std::exception_ptr error)
{
    // The first ending wins: with an answer already delivered, a later cancel() or time-out
    // returns here.
    if (!m_pending)
        return;
    // Cleared before the token is cancelled, so a callback triggered by that cancellation finds no
    // current match to end.
    const auto pending = std::exchange(m_pending, nullptr);
    pending->timeoutToken.cancel();
    if (pending->session) {
        // The session may be emitting the very signal that led here, so it is deleted later from
        // the event loop. Disconnecting first keeps further signals from reaching this object
        // until then.
        pending->session->disconnect(this);
        pending->session->deleteLater();
    }
    // Result and error must be stored before the event is set, as the woken coroutine reads them.
    pending->result = std::move(result);
    pending->error = error;
    pending->done.set();
}

std::optional<SongRecognitionCandidate> ShazamKitSignatureMatcher::candidate(const MatchedMediaItem &matched,
                                                                             Timestamp matchedAt)
{
    const CatalogueItem &item = matched.item;
    if (item.title.isEmpty())
        return std::nullopt;
    SongRecognitionCandidate candidate;
    candidate.title = Text::trimmed(item.title);
    // The subtitle stands in for a missing artist, and a fixed "unknown artist" text for both. An
    // artist that is present but empty is used as it is.
    candidate.artist = Text::trimmed(item.artist ? *item.artist : item.subtitle ? *item.subtitle : QStringLiteral("未知艺术家"));
    // Built from the trimmed texts, so this must follow the two lines above: " Song " and "Song"
    // yield the same title for the id.
    candidate.id = SongRecognitionCandidate::candidateID(candidate.title, candidate.artist, item.appleMusicID);
    candidate.artworkURL = item.artworkURL;
    candidate.appleMusicID = item.appleMusicID;
    candidate.appleMusicURL = item.appleMusicURL;
    // Still relative to the signature; ShazamAudioMatcher refers it to the start of the capture
    // afterwards.
    candidate.matchOffset = matched.matchOffset;
    candidate.otherMatchOffsets = matched.otherOffsets;
    candidate.playbackSpeed = matched.speed;
    candidate.matchedAt = matchedAt;
    candidate.releaseDate = item.releaseDate;
    candidate.source = QStringLiteral("Shazam");
    return candidate;
}

void ShazamKitSignatureMatcher::handleDidFind(const SignatureMatch &match)
{
    // Read once before the loop, so all candidates of an answer carry the same match time.
    const Timestamp matchedAt = m_clock->now();
    QList<SongRecognitionCandidate> candidates;
    for (const MatchedMediaItem &item : match.mediaItems) {
        if (auto made = candidate(item, matchedAt))
            candidates.append(*made);
    }
    const QList<SongRecognitionCandidate> unique = SongRecognitionCandidate::deduplicated(candidates);
    // The first item with a title is the one logged. If no item has a title, or the answer is
    // empty, the match ends as noMatch, and the iterator is not dereferenced.
    const auto titled = std::find_if(match.mediaItems.cbegin(), match.mediaItems.cend(),
                                     [](const MatchedMediaItem &item) { return !item.item.title.isEmpty(); });
    if (unique.isEmpty() || titled == match.mediaItems.cend()) {
        finish(std::nullopt, std::make_exception_ptr(SongRecognitionError::noMatch()));
        return;
    }
    logMatchDetails(*titled, match);
    Log::info(lcRecognition, QStringLiteral("  - uniqueCandidateCount: %1").arg(unique.size()));
    // The first remaining candidate becomes the result itself, and the whole list goes with it as
    // the versions to choose from.
    finish(unique.constFirst().recognitionResult(unique), nullptr);
}

void ShazamKitSignatureMatcher::handleDidNotFind(const std::optional<SignatureSessionError> &error)
{
    // An error means the look-up failed; its absence means that the catalogue was searched and
    // holds no such recording.
    if (error) {
        Log::info(lcRecognition, QStringLiteral("ShazamMatcher: Error - ") + error->description());
        finish(std::nullopt, std::make_exception_ptr(recognitionError(*error)));
        return;
    }
    Log::info(lcRecognition, QStringLiteral("ShazamMatcher: No match found"));
    finish(std::nullopt, std::make_exception_ptr(SongRecognitionError::noMatch()));
}

// Logs the catalogue's raw values, before trimming and the artist fallback. A missing artist
// therefore shows as "nil" in the first block and as empty text in the second, and an offset of
// 12.5 as "12.5s" and then "12.50s".
void ShazamKitSignatureMatcher::logMatchDetails(const MatchedMediaItem &matched, const SignatureMatch &match) const
{
    const CatalogueItem &item = matched.item;
    Log::info(lcRecognition, QStringLiteral("\nShazamMatcher Response:"));
    Log::info(lcRecognition, QStringLiteral("  - title: ") + item.title);
    Log::info(lcRecognition, QStringLiteral("  - artist: ") + orNil(item.artist));
    Log::info(lcRecognition, QStringLiteral("  - album: nil"));
    Log::info(lcRecognition, QStringLiteral("  - subtitle: ") + orNil(item.subtitle));
    Log::info(lcRecognition, QStringLiteral("  - appleMusicID: ") + orNil(item.appleMusicID));
    Log::info(lcRecognition, QStringLiteral("  - artworkURL: ") + orNil(item.artworkURL));
    Log::info(lcRecognition, QStringLiteral("  - appleMusicURL: ") + orNil(item.appleMusicURL));
    Log::info(lcRecognition, QStringLiteral("  - webURL: ") + orNil(item.webURL));
    Log::info(lcRecognition, QStringLiteral("  - predictedCurrentMatchOffset: ") + doubleText(matched.matchOffset) + u's');
    Log::info(lcRecognition, QStringLiteral("  - matchCount: %1").arg(match.mediaItems.size()));
    if (item.releaseDate) {
        Log::info(lcRecognition, QStringLiteral("  - releaseDate: ")
                 + item.releaseDate->toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss +0000")));
    } else {
        Log::info(lcRecognition, QStringLiteral("  - releaseDate: nil or not available"));
    }
    Log::info(lcRecognition, QStringLiteral("\n=== 🎵 Shazam 识别成功 ==="));
    Log::info(lcRecognition, QStringLiteral("原始歌曲: ") + item.title);
    Log::info(lcRecognition, QStringLiteral("原始歌手: ") + item.artist.value_or(QString()));
    Log::info(lcRecognition, QStringLiteral("进度偏移: ") + QString::asprintf("%.2f", matched.matchOffset) + u's');
    Log::info(lcRecognition, QStringLiteral("===========================\n"));
}
