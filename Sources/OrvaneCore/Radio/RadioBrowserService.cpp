/*
 * Builds directory requests, decodes the answers into playable stations and moves from mirror to
 * mirror when one fails. A search goes through fetchSearch, then local ranking, then fuzzySearch
 * if the ranking leaves nothing. A region load goes through makeRegionRequest and fetchStations
 * and ends with the removal of repeats. The work is done by free coroutines that take the
 * transport and mirrors by value, so a running operation does not depend on the service object
 * staying alive.
 */
#include "OrvaneCore/Radio/RadioBrowserService.h"

#include "OrvaneCore/Radio/NetworkRadioBrowserHTTPClient.h"
#include "OrvaneCore/Radio/PresetStationData.h"
#include "OrvaneCore/Radio/RadioBrowserServiceError.h"
#include "OrvaneCore/Radio/StationSearchMatcher.h"
#include "OrvaneCore/Support/Http.h"
#include "OrvaneCore/Support/Json.h"
#include "OrvaneCore/Support/Log.h"
#include "OrvaneCore/Support/Text.h"

#include <QSet>

#include <algorithm>
#include <exception>
#include <utility>

namespace {

using Mirrors = QList<QUrl>;
using Client = std::shared_ptr<RadioBrowserHTTPClient>;
using QueryItems = QList<std::pair<QString, QString>>;

// Shown in place of a name that is blank after trimming.
const QString unknownStationName = QStringLiteral("Unknown Station");

// One record of a directory answer.
struct RadioBrowserStationPayload
{
    // The id and name must be present for a record to decode, though either may be empty. The
    // optional fields keep "absent" apart from a value, which stationFrom relies on for
    // lastcheckok.
    QString stationuuid;
    QString name;
    std::optional<QString> url;
    std::optional<QString> urlResolved;
    std::optional<QString> homepage;
    std::optional<QString> favicon;
    std::optional<QString> tags;
    std::optional<QString> country;
    std::optional<QString> language;
    std::optional<qint64> lastcheckok;

    static RadioBrowserStationPayload fromJson(const QJsonObject &object)
    {
        RadioBrowserStationPayload payload;
        payload.stationuuid = Json::requireString(object, u"stationuuid");
        payload.name = Json::requireString(object, u"name");
        payload.url = Json::optionalString(object, u"url");
        payload.urlResolved = Json::optionalString(object, u"url_resolved");
        payload.homepage = Json::optionalString(object, u"homepage");
        payload.favicon = Json::optionalString(object, u"favicon");
        payload.tags = Json::optionalString(object, u"tags");
        payload.country = Json::optionalString(object, u"country");
        payload.language = Json::optionalString(object, u"language");
        payload.lastcheckok = Json::optionalInteger(object, u"lastcheckok");
        return payload;
    }
};

// Splits the comma-separated tag text and keeps the order. SkipEmptyParts drops pieces with no
// characters, and the check after trimming drops blank ones: "jazz, ,rock" gives "jazz" and
// "rock".
QStringList tagsFrom(const std::optional<QString> &text)
{
    QStringList tags;
    if (!text)
        return tags;
    for (const QString &piece : text->split(u',', Qt::SkipEmptyParts)) {
        const QString tag = Text::trimmed(piece);
        if (!tag.isEmpty())
            tags.append(tag);
    }
    return tags;
}

std::optional<Station> stationFrom(const RadioBrowserStationPayload &payload)
{
    // Only an explicit 0 rejects the record; a missing check result lets it through.
    if (payload.lastcheckok && *payload.lastcheckok == 0)
        return std::nullopt;
    // The resolved address is preferred, and the plain one is used only when the resolved one is
    // absent or blank. With neither there is nothing to play, so the record is dropped.
    std::optional<QString> stream = Text::nonBlank(payload.urlResolved);
    if (!stream)
        stream = Text::nonBlank(payload.url);
    if (!stream)
        return std::nullopt;
    QString name = Text::trimmed(payload.name);
    if (name.isEmpty())
        name = unknownStationName;
    Station station(payload.stationuuid, name, *stream, Text::nonBlank(payload.homepage),
                    Text::nonBlank(payload.favicon), tagsFrom(payload.tags), Text::nonBlank(payload.country),
                    Text::nonBlank(payload.language));
    if (!station.playableURL())
        return std::nullopt;
    return station;
}

// Every record must decode before any is converted: one bad record fails the
// whole answer.
QList<Station> stationsFromAnswer(const QByteArray &body)
{
    const auto payloads = Json::decodeList(Json::parseArray(body), [](const QJsonValue &value) {
        return RadioBrowserStationPayload::fromJson(Json::toObject(value));
    });
    QList<Station> stations;
    stations.reserve(payloads.size());
    for (const auto &payload : payloads) {
        // Unplayable records are skipped without failing the answer, so the result can be shorter
        // than the requested limit. The directory's order is kept.
        if (auto station = stationFrom(payload))
            stations.append(std::move(*station));
    }
    return stations;
}

// Identifies a station when repeats are removed. Falling back to the stream address keeps several
// records with empty ids from being taken for one station.
QString stationKey(const Station &station)
{
    return station.id.isEmpty() ? station.streamURL : station.id;
}

// The first station with a given key wins and the order stays as it was, so the better-placed
// entry of an ordered answer survives.
QList<Station> withoutRepeats(const QList<Station> &stations)
{
    QList<Station> unique;
    QSet<QString> seen;
    for (const Station &station : stations) {
        if (!seen.contains(stationKey(station))) {
            seen.insert(stationKey(station));
            unique.append(station);
        }
    }
    return unique;
}

// Every value is percent-encoded, so that "&", "+", "#", "=" and any text
// reach the directory as typed and never change the address.
QByteArray encoded(const QString &text)
{
    return QUrl::toPercentEncoding(text);
}

// `path` is appended to the mirror's address as text and must already be
// percent-encoded; the query items follow the directory's fixed ones.
QNetworkRequest makeStationRequest(const QUrl &mirror, const QString &path, qint64 limit, const QueryItems &parameters,
                                   int timeoutMilliseconds)
{
    // The path and query are added to the mirror's address as text, so a mirror that already has a
    // query or fragment is refused: anything appended after a "#" would become part of the
    // fragment and not be sent.
    const QString scheme = mirror.scheme().toLower();
    if (!mirror.isValid() || mirror.host().isEmpty() || mirror.hasQuery() || mirror.hasFragment()
        || (scheme != QLatin1String("https") && scheme != QLatin1String("http")))
        throw RadioBrowserServiceError::invalidSearchURL();
    const QUrl endpoint = Http::joined(mirror, path);
    if (!endpoint.isValid())
        throw RadioBrowserServiceError::invalidSearchURL();

    // Asks for the highest click counts first. The parameters are encoded as they are appended, so
    // a name of "AC/DC & co" becomes "&name=AC%2FDC%20%26%20co" and stays one value.
    QByteArray query = "limit=" + QByteArray::number(limit) + "&hidebroken=true&order=clickcount&reverse=true";
    for (const auto &[name, value] : parameters)
        query += '&' + encoded(name) + '=' + encoded(value);
    // The text is already encoded, so it is parsed as such and strictly, with no repair of
    // malformed input. Comparing host and path with the endpoint confirms that adding the query
    // changed neither.
    const QUrl url = QUrl::fromEncoded(endpoint.toEncoded() + '?' + query, QUrl::StrictMode);
    if (!url.isValid() || url.host() != endpoint.host() || url.path() != endpoint.path())
        throw RadioBrowserServiceError::invalidSearchURL();

    QNetworkRequest request(url);
    // Qt applies this timeout to a transfer that stops moving data, so it does not cap the total
    // duration of a download that keeps progressing.
    request.setTransferTimeout(timeoutMilliseconds);
    request.setRawHeader("User-Agent", RadioBrowserService::userAgent);
    return request;
}

// Puts the filter text into the path, for example "json/stations/bystate/Inner%20Mongolia".
// Encoding turns a "/" into "%2F", so the text cannot add segments. Dots are left as they are by
// the encoding, hence the separate test for "." and "..". A limit below 1 is raised to 1.
QNetworkRequest makeRegionRequest(const QUrl &mirror, const ProvinceRadioRegion &region, int limit)
{
    const auto &filter = region.directoryFilter;
    // One path segment: a text that would name this or the parent folder is
    // no region.
    if (filter.text.isEmpty() || filter.text == QLatin1String(".") || filter.text == QLatin1String(".."))
        throw RadioBrowserServiceError::invalidSearchURL();
    const QString endpoint = filter.kind == ProvinceRadioRegion::DirectoryFilter::Kind::state
        ? QStringLiteral("json/stations/bystate/")
        : QStringLiteral("json/stations/bycountrycodeexact/");
    return makeStationRequest(mirror, endpoint + QString::fromLatin1(encoded(filter.text)),
                              std::max(limit, 1), {}, RadioBrowserService::regionTimeoutMilliseconds);
}

// Parameters are taken by value because a coroutine outlives the caller's full expression once it
// suspends; references to temporaries would dangle after the wait.
QCoro::Task<QList<Station>> fetchStations(Client client, QNetworkRequest request, CancellationToken cancellation)
{
    const QByteArray body = co_await client->data(std::move(request), std::move(cancellation));
    co_return stationsFromAnswer(body);
}

// One search request; a blank term asks for the most-clicked stations.
QCoro::Task<QList<Station>> fetchSearch(Client client, QUrl mirror, QString term, qint64 limit)
{
    // The trimmed term decides whether a name parameter is sent at all, so a term of spaces gives
    // the same request as an empty one.
    const QString trimmedTerm = Text::trimmed(term);
    QueryItems parameters;
    if (!trimmedTerm.isEmpty())
        parameters.append({QStringLiteral("name"), trimmedTerm});
    QNetworkRequest request = makeStationRequest(mirror, QStringLiteral("json/stations/search"), limit, parameters,
                                                 RadioBrowserService::searchTimeoutMilliseconds);
    co_return co_await fetchStations(std::move(client), std::move(request), CancellationToken());
}

// The looser second pass: the fallback terms in turn against one mirror,
// ranking everything fetched so far against the original term.
QCoro::Task<QList<Station>> fuzzySearch(Client client, QUrl mirror, QString term, int limit)
{
    const QStringList terms = StationSearchMatcher::fallbackTerms(term);
    // Fetches more than is asked for, since ranking discards part of it: a limit of 20 gives 80,
    // 50 gives 120 because of the cap, and 0 gives 4. The arithmetic is in 64 bits so that a very
    // large limit cannot overflow before it is capped.
    const qint64 poolLimit = std::min<qint64>(std::max<qint64>(limit, 1) * 4, 120);
    QList<Station> pool;
    QSet<QString> seen;
    for (const QString &fallbackTerm : terms) {
        const QList<Station> fetched = co_await fetchSearch(client, mirror, fallbackTerm, poolLimit);
        for (const Station &station : fetched) {
            // The pool grows across terms, and different terms can return the same station, so it
            // is added only the first time.
            if (!seen.contains(stationKey(station))) {
                seen.insert(stationKey(station));
                pool.append(station);
            }
        }
        // The original term is the measure, not the fallback term that fetched the stations. The
        // first term that yields a match ends the loop, which spares the remaining requests.
        QList<Station> ranked = StationSearchMatcher::filteredStations(pool, term, limit);
        if (!ranked.isEmpty())
            co_return ranked;
    }
    // Nothing matched on a mirror that did answer. The caller takes this empty list as the final
    // result, not as a failure.
    co_return QList<Station>();
}

// A failed mirror is passed over for the next one; the log says why.
void logSkippedMirror(const QUrl &mirror, std::exception_ptr error)
{
    Log::warning(lcRadio, QStringLiteral("RadioBrowser: mirror %1 skipped: %2")
                                  .arg(mirror.toDisplayString(), Log::describe(std::move(error))));
}

// Moves to the next mirror only on an exception, from either the first request or the looser pass.
// A mirror that answers without any match ends the search with an empty list.
QCoro::Task<QList<Station>> search(Client client, Mirrors mirrors, QString term, int limit)
{
    if (mirrors.isEmpty())
        throw RadioBrowserServiceError::allMirrorsFailed();
    const bool blankTerm = Text::trimmed(term).isEmpty();
    for (qsizetype index = 0; index < mirrors.size(); ++index) {
        const bool lastMirror = index == mirrors.size() - 1;
        QList<Station> fetched;
        try {
            fetched = co_await fetchSearch(client, mirrors.at(index), term, limit);
        } catch (...) {
            // A bare rethrow keeps the error's own type, so callers can still tell an HTTP status
            // from a network error.
            if (lastMirror)
                throw;
            logSkippedMirror(mirrors.at(index), std::current_exception());
            continue;
        }
        // With no term there is nothing to rank against, so the directory's click order is
        // returned as it came.
        if (blankTerm)
            co_return fetched;
        QList<Station> ranked = StationSearchMatcher::filteredStations(fetched, term, limit);
        if (!ranked.isEmpty())
            co_return ranked;
        try {
            // The co_await must stay inside the try block: returning the task itself without
            // waiting would let its errors bypass the catch below. If a later fallback request
            // fails, the whole mirror counts as failed and the next one starts again with the
            // first request.
            co_return co_await fuzzySearch(client, mirrors.at(index), term, limit);
        } catch (...) {
            if (lastMirror)
                throw;
            logSkippedMirror(mirrors.at(index), std::current_exception());
        }
    }
    throw RadioBrowserServiceError::allMirrorsFailed();
}

// Tries each mirror in turn and returns the first answer that decodes, even an empty one. A
// failure is stored in the catch block and judged after it, so cancellation can be checked before
// the error is rethrown or logged.
QCoro::Task<QList<Station>> regionStations(Client client, Mirrors mirrors, ProvinceRadioRegion region, int limit,
                                           CancellationToken cancellation)
{
    if (mirrors.isEmpty())
        throw RadioBrowserServiceError::allMirrorsFailed();
    cancellation.throwIfCancelled();
    std::exception_ptr remembered;
    for (qsizetype index = 0; index < mirrors.size(); ++index) {
        try {
            // Building the request is inside the try block, so a mirror with an unusable address
            // is passed over like one that does not answer.
            QNetworkRequest request = makeRegionRequest(mirrors.at(index), region, limit);
            const QList<Station> fetched = co_await fetchStations(client, std::move(request), cancellation);
            // An answer that arrives after cancellation is discarded. The exception thrown here
            // lands in the catch below, and the check after it then ends the load.
            cancellation.throwIfCancelled();
            co_return withoutRepeats(fetched);
        } catch (...) {
            remembered = std::current_exception();
        }
        // A cancelled load ends as cancelled, whatever else went wrong.
        cancellation.throwIfCancelled();
        // Earlier errors have only been logged; the last mirror's is the one rethrown.
        if (index == mirrors.size() - 1)
            std::rethrow_exception(remembered);
        logSkippedMirror(mirrors.at(index), remembered);
    }
    if (remembered)
        std::rethrow_exception(remembered);
    throw RadioBrowserServiceError::allMirrorsFailed();
}

} // namespace

QUrl RadioBrowserService::defaultBaseURL()
{
    return QUrl(QStringLiteral("https://de2.api.radio-browser.info"));
}

QList<QUrl> RadioBrowserService::defaultBaseURLs()
{
    return {defaultBaseURL(), QUrl(QStringLiteral("https://all.api.radio-browser.info"))};
}

// Both fallbacks are applied here, so a newly built service has at least one mirror and a
// transport, and the operations need no defaults of their own.
RadioBrowserService::RadioBrowserService(QList<QUrl> baseURLs, std::shared_ptr<RadioBrowserHTTPClient> httpClient)
    : m_baseURLs(baseURLs.isEmpty() ? QList<QUrl>{defaultBaseURL()} : std::move(baseURLs))
    , m_httpClient(httpClient ? std::move(httpClient) : std::make_shared<NetworkRadioBrowserHTTPClient>())
{
}

// Delegates to the list constructor, which also replaces a null transport.
RadioBrowserService::RadioBrowserService(const QUrl &baseURL, std::shared_ptr<RadioBrowserHTTPClient> httpClient)
    : RadioBrowserService(QList<QUrl>{baseURL}, std::move(httpClient))
{
}

// Not a coroutine itself: it copies the transport pointer and the mirror list into the free
// function and returns that task. The service may therefore be destroyed while the search runs.
QCoro::Task<QList<Station>> RadioBrowserService::searchStations(QString term, int limit) const
{
    return search(m_httpClient, m_baseURLs, std::move(term), limit);
}

QCoro::Task<QList<Station>> RadioBrowserService::stations(ProvinceRadioRegion region, int limit,
                                                          CancellationToken cancellation) const
{
    return regionStations(m_httpClient, m_baseURLs, std::move(region), limit, std::move(cancellation));
}

QCoro::Task<QList<Station>> RadioBrowserService::discoverStations(int /*limit*/) const
{
    // No wait and no transport are involved. QList is implicitly shared, so the result shares the
    // catalogue's data until one side modifies it.
    co_return PresetStationData::stations();
}
