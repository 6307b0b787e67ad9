/*
 * Provides the groundwork that the platform look-ups share: the process-wide instance, the network
 * manager, the alias snapshot and the log lines. load() turns every HTTP outcome into an Answer,
 * holding either a status and body or a failure text, so transport trouble reaches the caller as a
 * value. Timing and failure lines take their durations from the injected clock and leave through
 * the log handler, with failures also going to the error log.
 */
#include "OrvaneCore/Lyrics/MusicPlatformService.h"

#include "OrvaneCore/Lyrics/RemoteArtistAliasRegistryProvider.h"
#include "OrvaneCore/Support/Log.h"
#include "OrvaneCore/Support/Text.h"

#include <QNetworkAccessManager>

#include <mutex>

MusicPlatformServicing::~MusicPlatformServicing() = default;
SongMetadataResolving::~SongMetadataResolving() = default;

namespace {

std::mutex sharedServiceMutex;

// The function-local static is built on first call, so it does not depend on the initialisation
// order of other files. Callers hold sharedServiceMutex while they use the reference.
std::shared_ptr<MusicPlatformService> &sharedServiceSlot()
{
    static std::shared_ptr<MusicPlatformService> slot;
    return slot;
}

} // namespace

// Members are initialised in declaration order; m_aliasSnapshot is declared before m_matcher, so
// the matcher receives a finished snapshot.
MusicPlatformService::MusicPlatformService(QNetworkAccessManager *network, ArtistAliasRegistryProviding &provider,
                                           MusicPlatformEndpoints endpoints, LogHandler logHandler,
                                           const Clock &clock)
    : m_network(network)
    , m_provider(&provider)
    , m_endpoints(std::move(endpoints))
    , m_logHandler(std::move(logHandler))
    , m_clock(&clock)
    , m_aliasSnapshot(std::make_shared<ArtistAliasRegistrySnapshot>())
    , m_matcher(m_aliasSnapshot)
{
    // m_network is the pointer used for requests in both cases; m_ownNetwork is set only when the
    // service has to delete the manager itself.
    if (!m_network) {
        m_ownNetwork = Http::makeNetworkAccessManager(Http::ProxyPolicy::system);
        m_network = m_ownNetwork.get();
    }
    // Calling an empty std::function throws, so a missing handler is replaced before the first log
    // line.
    if (!m_logHandler)
        m_logHandler = printingLogHandler();
}

MusicPlatformService::~MusicPlatformService() = default;

std::shared_ptr<MusicPlatformService> MusicPlatformService::shared()
{
    // The lock covers both the check and the construction, so two first callers cannot build two
    // services.
    const std::lock_guard lock(sharedServiceMutex);
    std::shared_ptr<MusicPlatformService> &slot = sharedServiceSlot();
    if (!slot)
        slot = std::make_shared<MusicPlatformService>(nullptr, RemoteArtistAliasRegistryProvider::shared());
    return slot;
}

void MusicPlatformService::setShared(std::shared_ptr<MusicPlatformService> service)
{
    // Callers that already hold the previous service keep it alive through their own shared_ptr.
    const std::lock_guard lock(sharedServiceMutex);
    sharedServiceSlot() = std::move(service);
}

MusicPlatformService::LogHandler MusicPlatformService::printingLogHandler()
{
    return [](const QString& line) { Log::info(lcLyrics, line); };
}

QString MusicPlatformService::timingLine(const QString &stage, double elapsedSeconds,
                                         const std::optional<QString> &details)
{
    // A stage "X" that took 1.5 seconds gives "MusicPlatformService: X耗时: 1.500s".
    QString line = QStringLiteral("MusicPlatformService: ") + stage + QStringLiteral("耗时: ")
                   + QString::asprintf("%.3fs", elapsedSeconds);
    if (details)
        line += QStringLiteral(", ") + *details;
    return line;
}

double MusicPlatformService::secondsSince(const Timestamp &start) const
{
    return m_clock->now().secondsSince(start);
}

void MusicPlatformService::logTiming(const QString &stage, const Timestamp &start,
                                     const std::optional<QString> &details) const
{
    m_logHandler(timingLine(stage, secondsSince(start), details));
}

void MusicPlatformService::logRequestFailure(const QString &stage, const QString &failure,
                                             const Timestamp &start) const
{
    qCCritical(lcLyrics, "%s失败 - %s (耗时: %ss)", qUtf8Printable(stage), qUtf8Printable(failure),
               qUtf8Printable(QString::asprintf("%.3f", secondsSince(start))));
    // The clock is read again here, so the two durations can differ slightly.
    logTiming(stage, start, QStringLiteral("结果=失败"));
}

QString MusicPlatformService::loggable(const QString &text)
{
    QString result = Text::trimmed(text);
    result.replace(QLatin1Char('\n'), QStringLiteral("\\n"));
    result.replace(QLatin1Char('\r'), QStringLiteral("\\r"));
    return result;
}

void MusicPlatformService::log(const QString &message) const
{
    m_logHandler(QStringLiteral("MusicPlatformService: ") + message);
}

QCoro::Task<void> MusicPlatformService::refreshArtistAliasRegistry()
{
    // The snapshot outlives this call even if the service goes first.
    const std::shared_ptr<ArtistAliasRegistrySnapshot> snapshot = m_aliasSnapshot;
    ArtistAliasRegistry registry = co_await m_provider->registry();
    // Until the provider has answered, the snapshot keeps the registry it had.
    snapshot->replace(std::move(registry));
}

QCoro::Task<MusicPlatformService::Answer> MusicPlatformService::load(Http::Request request)
{
    const Http::Result result = co_await Http::send(*m_network, std::move(request));
    Answer answer;
    // The status is passed on unjudged and failure stays empty, so the caller has to check the
    // status itself.
    if (result.hasResponse()) {
        answer.status = result.response().status;
        answer.body = result.response().body;
        co_return answer;
    }
    const Http::Failure &failure = result.failure();
    switch (failure.kind) {
    case Http::Failure::Kind::tooLarge:
        // This is the same constant that request() sets as the body limit, so the text names the
        // real cap.
        answer.failure = QStringLiteral("the answer is larger than %1 bytes").arg(maximumAnswerSize);
        break;
    case Http::Failure::Kind::timedOut:
        answer.failure = QStringLiteral("the request timed out");
        break;
    default:
        // A failure without detail gets a general text, so the log line is not left without a
        // reason.
        answer.failure = failure.detail.isEmpty() ? QStringLiteral("the request failed") : failure.detail;
        break;
    }
    co_return answer;
}
