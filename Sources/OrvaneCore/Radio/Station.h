#pragma once

#include "OrvaneCore/Support/Timestamp.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <initializer_list>
#include <optional>

// One internet-radio station. Equality compares all eight fields; the
// favourites and history stores have their own same-station rule (equal ids
// or equal stream addresses).
struct Station
{
    QString id;
    QString name;
    QString streamURL;
    std::optional<QString> homepageURL;
    std::optional<QString> faviconURL;
    QStringList tags;
    std::optional<QString> country;
    std::optional<QString> language;

    Station() = default;
    // Stores every value as given, except the favicon reference, which is
    // cleaned (StationArtworkPolicy::cleanedFaviconURLString).
    Station(QString id, QString name, QString streamURL, std::optional<QString> homepageURL,
            std::optional<QString> faviconURL, QStringList tags, std::optional<QString> country,
            std::optional<QString> language);

    // The address the player opens: the trimmed stream address when it parses
    // as an http or https URL with a host.
    std::optional<QUrl> playableURL() const;
    // The artwork to show: a preset's bundled cover (looked up by lower-cased
    // id) whatever the favicon holds, else the favicon as stored.
    std::optional<QString> artworkFaviconURL() const;

    // Decoding keeps every value exactly as read (the favicon is not cleaned).
    static Station fromJson(const QJsonObject &object);
    QJsonObject toJson() const;

    bool operator==(const Station &) const = default;
};

// Each of `stations` as the first of `catalogues` (searched in order) that
// holds its id has it; a station none holds stays as given. One hashed index,
// so a list of thousands maps in one pass.
QList<Station> currentStationVersions(const QList<Station> &stations,
                                      std::initializer_list<const QList<Station> *> catalogues);

Q_DECLARE_METATYPE(Station)
