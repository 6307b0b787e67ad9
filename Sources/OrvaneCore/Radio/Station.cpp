/*
 * Builds stations, decides whether and how they can be played or pictured, converts them to and
 * from JSON, and swaps stored stations for their catalogue versions. The preset catalogue is
 * consulted for artwork when it is asked for, so a bundled cover never has to be written into the
 * station.
 */
#include "OrvaneCore/Radio/Station.h"

#include "OrvaneCore/Radio/PresetStationData.h"
#include "OrvaneCore/Radio/StationArtworkPolicy.h"
#include "OrvaneCore/Support/Json.h"
#include "OrvaneCore/Support/Text.h"

#include <QHash>

Station::Station(QString id, QString name, QString streamURL, std::optional<QString> homepageURL,
                 std::optional<QString> faviconURL, QStringList tags, std::optional<QString> country,
                 std::optional<QString> language)
    : id(std::move(id))
    , name(std::move(name))
    , streamURL(std::move(streamURL))
    , homepageURL(std::move(homepageURL))
    , faviconURL(StationArtworkPolicy::cleanedFaviconURLString(faviconURL))
    , tags(std::move(tags))
    , country(std::move(country))
    , language(std::move(language))
{
}

std::optional<QUrl> Station::playableURL() const
{
    const QUrl url(Text::trimmed(streamURL), QUrl::StrictMode);
    if (!url.isValid() || url.scheme().isEmpty())
        return std::nullopt;
    const QString scheme = url.scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        return std::nullopt;
    if (url.host().isEmpty())
        return std::nullopt;
    return url;
}

std::optional<QString> Station::artworkFaviconURL() const
{
    const auto &artwork = PresetStationData::bundledArtworkByID();
    // The catalogue's keys are lower-cased, so the id must be too; otherwise a preset stored with
    // an upper-case id would miss its cover.
    const auto it = artwork.constFind(id.toLower());
    if (it != artwork.constEnd())
        return *it;
    return faviconURL;
}

Station Station::fromJson(const QJsonObject &object)
{
    // Filled field by field because the full constructor would clean the favicon. A missing
    // required field makes the decoding fail, while the optional ones may be absent.
    Station station;
    station.id = Json::requireString(object, u"id");
    station.name = Json::requireString(object, u"name");
    station.streamURL = Json::requireString(object, u"streamURL");
    station.homepageURL = Json::optionalString(object, u"homepageURL");
    station.faviconURL = Json::optionalString(object, u"faviconURL");
    station.tags = Json::requireStringList(object, u"tags");
    station.country = Json::optionalString(object, u"country");
    station.language = Json::optionalString(object, u"language");
    return station;
}

QJsonObject Station::toJson() const
{
    // These four keys are set for every station because fromJson requires them. Key names must
    // match on both sides, or stored stations stop loading.
    QJsonObject object{
        {QStringLiteral("id"), id},
        {QStringLiteral("name"), name},
        {QStringLiteral("streamURL"), streamURL},
        {QStringLiteral("tags"), Json::fromStringList(tags)},
    };
    Json::putOptional(object, QStringLiteral("homepageURL"), homepageURL);
    Json::putOptional(object, QStringLiteral("faviconURL"), faviconURL);
    Json::putOptional(object, QStringLiteral("country"), country);
    Json::putOptional(object, QStringLiteral("language"), language);
    return object;
}

QList<Station> currentStationVersions(const QList<Station> &stations,
                                      std::initializer_list<const QList<Station> *> catalogues)
{
    // Holds pointers into the caller's lists instead of copies, so those lists must stay unchanged
    // during the call. If two catalogues contain id "a", the first insertion stays and the later
    // one is ignored.
    QHash<QString, const Station *> current;
    for (const QList<Station> *catalogue : catalogues) {
        for (const Station &candidate : *catalogue) {
            if (!current.contains(candidate.id))
                current.insert(candidate.id, &candidate);
        }
    }
    QList<Station> versions;
    versions.reserve(stations.size());
    for (const Station &station : stations) {
        const auto found = current.constFind(station.id);
        // The result has the same length and order as the input, repeats included. The double
        // dereference goes from the iterator to the stored pointer to the station, which is then
        // copied.
        versions.append(found == current.cend() ? station : **found);
    }
    return versions;
}
