/*
 * Subscribes to logind's sleep signal on the system bus, once start() is called, and passes it on
 * as willSleep() or didWake().
 */
#include "Platform/SystemSleepMonitor.h"

#include <QDBusConnection>

SystemSleepMonitor::SystemSleepMonitor(QObject *parent)
    : QObject(parent)
{
}

SystemSleepMonitor::~SystemSleepMonitor() = default;

LogindSleepMonitor::LogindSleepMonitor(QObject *parent)
    : SystemSleepMonitor(parent)
{
}

void LogindSleepMonitor::start()
{
    if (m_started)
        return;
    // Set before the bus is checked, so a start that finds no system bus is not repeated by a
    // later call.
    m_started = true;
    QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected())
        return;
    bus.connect(QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
                QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("PrepareForSleep"), this,
                SLOT(prepareForSleep(bool)));
}

void LogindSleepMonitor::prepareForSleep(bool sleeping)
{
    if (sleeping)
        Q_EMIT willSleep();
    else
        Q_EMIT didWake();
}
