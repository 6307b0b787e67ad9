/*
 * Catches Qt log messages of one category in a list that tests can read. Qt's message handler is a
 * plain function without a user argument, so the static handler finds the collecting object
 * through one process-wide atomic pointer.
 */
#include "Support/CategoryLog.h"

#include <QMutexLocker>

#include <atomic>

namespace TestSupport {

namespace {
std::atomic<CategoryLog *> currentLog{nullptr};
} // namespace

CategoryLog::CategoryLog(QByteArray category)
    : m_category(std::move(category))
{
    // The pointer is set before the handler is installed, so the handler finds an object from its
    // first call; the destructor undoes the two steps in the opposite order.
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
        // Messages may be logged from other threads while a test reads the list.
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

void CategoryLog::clear()
{
    const QMutexLocker lock(&m_mutex);
    m_messages.clear();
}

} // namespace TestSupport
