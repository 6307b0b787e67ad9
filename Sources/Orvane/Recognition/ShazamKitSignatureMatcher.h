#pragma once

#include "OrvaneCore/Support/Async.h"
#include "Recognition/ShazamSignatureMatching.h"

#include "OrvaneCore/Support/CancellationToken.h"
#include "OrvaneCore/Support/Errors.h"
#include "OrvaneCore/Support/Timestamp.h"
#include "Platform/SignatureSession.h"

#include <QObject>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

// The text a listener reads for a failed catalogue match.
namespace ShazamKitErrorMessage {
// "识歌服务暂不可用，请稍后重试。" for the session's "unavailable" code; the
// error's own description otherwise.
QString description(const OrvaneError &error);
} // namespace ShazamKitErrorMessage

// One catalogue match of one signature over a SignatureSession, ended by the
// session's answer, by cancel() or by its time-out (20 s), whichever comes
// first; later answers are ignored. Every version the catalogue found becomes
// a candidate of the result.
class ShazamKitSignatureMatcher final : public QObject, public ShazamSignatureMatching
{
    Q_OBJECT

public:
    using SessionFactory = std::function<std::unique_ptr<SignatureSession>()>;
    // Returns when the time-out has passed; throws CancellationError once
    // `token` is cancelled.
    using TimeoutWaiter = std::function<QCoro::Task<void>(CancellationToken token)>;

    static constexpr std::chrono::seconds timeout{20};

    // Defaults: a session on the application catalogue; a 20 s wall-clock
    // time-out; the system clock for the match date.
    explicit ShazamKitSignatureMatcher(SessionFactory sessionFactory = {}, TimeoutWaiter timeoutWaiter = {},
                                       const Clock &clock = Clock::system());
    ~ShazamKitSignatureMatcher() override;

    QCoro::Task<SongRecognitionResult> match(AudioSignature signature) override;
    void cancel() override;

    // Asks a session whether its catalogue can serve a match at all (the file
    // read off the GUI thread): throws SongRecognitionError::catalogueMissing
    // or catalogueUnusable when every match would end in that, so a
    // recognition can end before it captures anything.
    QCoro::Task<void> checkCatalogue() const;

    // A candidate for a matched recording; absent without a title.
    static std::optional<SongRecognitionCandidate> candidate(const MatchedMediaItem &item, Timestamp matchedAt);

private:
    struct Pending;

    void finish(std::optional<SongRecognitionResult> result, std::exception_ptr error);
    void handleDidFind(const SignatureMatch &match);
    void handleDidNotFind(const std::optional<SignatureSessionError> &error);
    void logMatchDetails(const MatchedMediaItem &item, const SignatureMatch &match) const;

    SessionFactory m_sessionFactory;
    TimeoutWaiter m_timeoutWaiter;
    const Clock *m_clock;
    std::shared_ptr<Pending> m_pending;
};
