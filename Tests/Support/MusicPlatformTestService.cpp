#include "Support/MusicPlatformTestService.h"

#include <QMutexLocker>
#include <QNetworkProxy>

#include <atomic>

namespace TestSupport {

namespace {
std::atomic<CategoryLog *> currentLog{nullptr};
} // namespace

StaticAliasProvider::StaticAliasProvider(ArtistAliasRegistry registry)
    : m_registry(std::move(registry))
{
}

QCoro::Task<ArtistAliasRegistry> StaticAliasProvider::registry()
{
    ++m_calls;
    co_return ArtistAliasRegistry(m_registry);
}

ArtistAliasRegistry StaticAliasProvider::groups(const QList<QStringList> &groups)
{
    ArtistAliasRegistryPayload payload;
    payload.version = 1;
    for (const QStringList &group : groups)
        payload.artists.append(ArtistAliasEntry{group.first(), group.mid(1)});
    return ArtistAliasRegistry(payload);
}

CategoryLog::CategoryLog(QByteArray category)
    : m_category(std::move(category))
{
    m_previousLog = currentLog.exchange(this);
    m_previous = qInstallMessageHandler(&CategoryLog::handle);
}

CategoryLog::~CategoryLog()
{
    qInstallMessageHandler(m_previous);
    currentLog = m_previousLog;
}

void CategoryLog::handle(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    CategoryLog *log = currentLog;
    if (!log)
        return;
    if (context.category && log->m_category == context.category) {
        const QMutexLocker lock(&log->m_mutex);
        log->m_messages.append({type, text});
        return;
    }
    if (log->m_previous)
        log->m_previous(type, context, text);
}

QStringList CategoryLog::messages() const
{
    const QMutexLocker lock(&m_mutex);
    QStringList result;
    for (const auto &[type, text] : m_messages) {
        const char *level = type == QtCriticalMsg ? "critical" : type == QtWarningMsg ? "warning"
                            : type == QtInfoMsg   ? "info"
                                                  : "debug";
        result.append(QString::fromLatin1(level) + QStringLiteral(": ") + text);
    }
    return result;
}

QStringList CategoryLog::messages(QtMsgType type) const
{
    const QMutexLocker lock(&m_mutex);
    QStringList result;
    for (const auto &[messageType, text] : m_messages) {
        if (messageType == type)
            result.append(text);
    }
    return result;
}

MusicPlatformTestService::MusicPlatformTestService(ArtistAliasRegistry aliases, const Clock *clock)
    : aliasProvider(std::move(aliases))
{
    network.setProxy(QNetworkProxy::NoProxy);
    const std::shared_ptr<QStringList> sink = logged;
    service = std::make_unique<MusicPlatformService>(
        &network, aliasProvider, fakeEndpoints(qqMusic, netEase, iTunes),
        [sink](const QString &line) { sink->append(line); }, clock ? *clock : fixedClock);
}

QStringList MusicPlatformTestService::lines() const
{
    return *logged;
}

QStringList MusicPlatformTestService::timingLines(const QString &stage) const
{
    QStringList found;
    const QString prefix = QStringLiteral("MusicPlatformService: ") + stage + QStringLiteral("耗时: ");
    for (const QString &line : *logged) {
        if (line.startsWith(prefix))
            found.append(line);
    }
    return found;
}

void MusicPlatformTestService::clearLines()
{
    logged->clear();
}

} // namespace TestSupport
