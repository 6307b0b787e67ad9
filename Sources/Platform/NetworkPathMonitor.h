#pragma once

#include <QObject>

// Reports whether the computer can reach the network. Each report may repeat
// the previous one; listeners compare.
class NetworkPathMonitor : public QObject
{
    Q_OBJECT
public:
    explicit NetworkPathMonitor(QObject *parent = nullptr);
    ~NetworkPathMonitor() override;

    // Starts reporting: the current path at once, then every change.
    virtual void start() = 0;

Q_SIGNALS:
    void pathChanged(bool online);
};

// The system's reachability through QNetworkInformation. Without a backend the
// computer counts as online; only "disconnected" and "local network only"
// count as offline.
class SystemNetworkPathMonitor final : public NetworkPathMonitor
{
    Q_OBJECT
public:
    explicit SystemNetworkPathMonitor(QObject *parent = nullptr);

    void start() override;

private:
    bool m_started = false;
};
