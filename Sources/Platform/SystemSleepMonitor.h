#pragma once

#include <QObject>

// Reports that the computer is about to sleep and that it woke up.
class SystemSleepMonitor : public QObject
{
    Q_OBJECT
public:
    explicit SystemSleepMonitor(QObject *parent = nullptr);
    ~SystemSleepMonitor() override;

    virtual void start() = 0;

Q_SIGNALS:
    void willSleep();
    void didWake();
};

// logind's PrepareForSleep signal on the system bus: true before sleeping,
// false after waking. Without a system bus nothing is ever reported.
class LogindSleepMonitor final : public SystemSleepMonitor
{
    Q_OBJECT
public:
    explicit LogindSleepMonitor(QObject *parent = nullptr);

    void start() override;

private Q_SLOTS:
    void prepareForSleep(bool sleeping);

private:
    bool m_started = false;
};
