#pragma once

#include "OrvaneCore/Radio/ProvinceRadioRegion.h"
#include "OrvaneCore/Radio/RadioBrowserHTTPClient.h"
#include "OrvaneCore/Radio/Station.h"
#include "OrvaneCore/Support/CancellationToken.h"

#include <QCoroTask>
#include <QList>
#include <QUrl>

#include <memory>

// The client of the public Radio Browser station directory: name search
// (ranked here, with a looser second pass when nothing matches), the stations
// of a province or region, and the discover list (the preset catalogue, no
// request). Mirrors are tried in order; the last mirror's error reaches the
// caller. Records that cannot be played are dropped.
//
// A value: copies share the transport. Operations run on the thread of the
// transport.
class RadioBrowserService
{
public:
    static constexpr const char *userAgent = "Orvane-macOS/1.0";
    static constexpr int searchTimeoutMilliseconds = 60'000;
    static constexpr int regionTimeoutMilliseconds = 10'000;

    // One fixed server of the directory.
    static QUrl defaultBaseURL();
    // The fixed server, then the directory's round-robin name.
    static QList<QUrl> defaultBaseURLs();

    // An empty mirror list becomes [defaultBaseURL()]; no transport means a
    // NetworkRadioBrowserHTTPClient.
    RadioBrowserService(QList<QUrl> baseURLs = defaultBaseURLs(),
                        std::shared_ptr<RadioBrowserHTTPClient> httpClient = nullptr);
    RadioBrowserService(const QUrl &baseURL, std::shared_ptr<RadioBrowserHTTPClient> httpClient);

    const QList<QUrl> &baseURLs() const { return m_baseURLs; }
    const std::shared_ptr<RadioBrowserHTTPClient> &httpClient() const { return m_httpClient; }

    QCoro::Task<QList<Station>> searchStations(QString term, int limit) const;
    // Ends with CancellationError once `cancellation` is cancelled: an
    // in-flight request is aborted, and the token is checked before the
    // first mirror, after each fetch and after each failure.
    QCoro::Task<QList<Station>> stations(ProvinceRadioRegion region, int limit,
                                         CancellationToken cancellation = CancellationToken()) const;
    // The preset stations, all of them, whatever the limit.
    QCoro::Task<QList<Station>> discoverStations(int limit) const;

private:
    QList<QUrl> m_baseURLs;
    std::shared_ptr<RadioBrowserHTTPClient> m_httpClient;
};
