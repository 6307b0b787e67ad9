/*
 * Reduces Qt's reachability levels to one online flag: start() loads a reachability backend, then
 * passes its present value and later changes on through pathChanged.
 */
#include "Platform/NetworkPathMonitor.h"

#include <QNetworkInformation>

namespace {

bool isOnline(QNetworkInformation::Reachability reachability)
{
    // Unknown and Site count as online too, so a backend that cannot tell does not report offline.
    return reachability != QNetworkInformation::Reachability::Disconnected
        && reachability != QNetworkInformation::Reachability::Local;
}

} // namespace

NetworkPathMonitor::NetworkPathMonitor(QObject *parent)
    : QObject(parent)
{
}

NetworkPathMonitor::~NetworkPathMonitor() = default;

SystemNetworkPathMonitor::SystemNetworkPathMonitor(QObject *parent)
    : NetworkPathMonitor(parent)
{
}

void SystemNetworkPathMonitor::start()
{
    // A second connect would deliver each change twice.
    if (m_started)
        return;
    m_started = true;
    QNetworkInformation *information = nullptr;
    if (QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability))
        information = QNetworkInformation::instance();
    if (!information) {
        Q_EMIT pathChanged(true);
        return;
    }
    connect(information, &QNetworkInformation::reachabilityChanged, this,
            [this](QNetworkInformation::Reachability reachability) { Q_EMIT pathChanged(isOnline(reachability)); });
    // Emitted inside start(), so listeners must connect before calling it.
    Q_EMIT pathChanged(isOnline(information->reachability()));
}
