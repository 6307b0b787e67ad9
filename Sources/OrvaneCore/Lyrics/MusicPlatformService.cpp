#include "OrvaneCore/Lyrics/MusicPlatformService.h"

#include "OrvaneCore/Lyrics/MusicPlatformLog.h"
#include "OrvaneCore/Lyrics/RemoteArtistAliasRegistryProvider.h"
#include "OrvaneCore/Support/Log.h"
#include "OrvaneCore/Support/NetworkReplies.h"
#include "OrvaneCore/Support/Text.h"

#include <QCoroNetworkReply>
#include <QNetworkAccessManager>
#include <QNetworkReply>

#include <mutex>

MusicPlatformServicing::~MusicPlatformServicing() = default;

namespace {

std::mutex sharedServiceMutex;

std::shared_ptr<MusicPlatformService> &sharedServiceSlot()
{
    static std::shared_ptr<MusicPlatformService> slot;
    return slot;
}

} // namespace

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
    if (!m_network) {
        m_ownNetwork = std::make_unique<QNetworkAccessManager>();
        m_ownNetwork->setProxyFactory(new NetworkReplies::SystemProxyFactory);
        m_network = m_ownNetwork.get();
    }
    if (!m_logHandler)
        m_logHandler = printingLogHandler();
}

MusicPlatformService::~MusicPlatformService() = default;

std::shared_ptr<MusicPlatformService> MusicPlatformService::shared()
{
    const std::lock_guard lock(sharedServiceMutex);
    std::shared_ptr<MusicPlatformService> &slot = sharedServiceSlot();
    if (!slot)
        slot = std::make_shared<MusicPlatformService>(nullptr, RemoteArtistAliasRegistryProvider::shared());
    return slot;
}

void MusicPlatformService::setShared(std::shared_ptr<MusicPlatformService> service)
{
    const std::lock_guard lock(sharedServiceMutex);
    sharedServiceSlot() = std::move(service);
}

MusicPlatformService::LogHandler MusicPlatformService::printingLogHandler()
{
    return [](const QString &line) { Log::line(QString(), line); };
}

QString MusicPlatformService::timingLine(const QString &stage, double elapsedSeconds,
                                         const std::optional<QString> &details)
{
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
    qCCritical(lcMusicPlatformService, "%s失败 - %s (耗时: %ss)", qUtf8Printable(stage), qUtf8Printable(failure),
               qUtf8Printable(QString::asprintf("%.3f", secondsSince(start))));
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
    snapshot->replace(std::move(registry));
}

QCoro::Task<MusicPlatformService::Answer> MusicPlatformService::load(QNetworkRequest request)
{
    const NetworkReplies::ReplyPointer reply(m_network->get(request));
    QNetworkReply *const raw = reply.get();
    NetworkReplies::CappedBody body(raw, maximumAnswerSize);
    if (!raw->isFinished())
        co_await raw;
    body.finish();

    Answer answer;
    if (body.tooLarge()) {
        answer.failure = QStringLiteral("the answer is larger than %1 bytes").arg(maximumAnswerSize);
        co_return answer;
    }
    const QVariant status = raw->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // Qt reports 4xx and 5xx answers as errors too (codes from 200 up); codes
    // below 200 are connection, time-out and proxy failures.
    const QNetworkReply::NetworkError error = raw->error();
    if (!status.isValid() || (error != QNetworkReply::NoError && int(error) < 200)) {
        answer.failure = error == QNetworkReply::OperationCanceledError ? QStringLiteral("the request timed out")
                                                                         : raw->errorString();
        co_return answer;
    }
    answer.status = status.toInt();
    answer.body = body.body();
    co_return answer;
}
