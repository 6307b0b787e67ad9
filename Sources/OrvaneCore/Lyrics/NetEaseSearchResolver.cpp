/*
 * Builds the song search request, turns the answer into songs and scores songs against a query.
 * parseSongs first indexes the answer's privileges by song id, then gives that index to parseSong
 * for each song, which in turn lets playbackAvailability decide whether the song can be played.
 * matchPriority stands apart from the parsing and works on plain texts. The functions share no
 * state, so they can be called in any order.
 */
#include "OrvaneCore/Lyrics/NetEaseSearchResolver.h"

#include "OrvaneCore/Lyrics/MusicPlatformEndpoints.h"
#include "OrvaneCore/Lyrics/PlatformJson.h"
#include "OrvaneCore/Lyrics/SongTextMatcher.h"
#include "OrvaneCore/Support/OutsideNumber.h"
#include "OrvaneCore/Support/Text.h"


namespace NetEaseSearchResolver {

namespace {

// QString::contains is true for an empty argument, so without the guards an empty text would count
// as contained in everything. If either side is empty, the result is false.
bool containsEither(const QString &a, const QString &b)
{
    return (!b.isEmpty() && a.contains(b)) || (!a.isEmpty() && b.contains(a));
}

} // namespace

std::optional<Http::Request> makeSearchRequest(const QString &base, const QString &keyword, int limit, int offset)
{
    using MusicPlatformRequests::QueryItem;
    const QList<QueryItem> items{{QStringLiteral("s"), keyword},
                                 {QStringLiteral("type"), QStringLiteral("1")},
                                 {QStringLiteral("offset"), QString::number(offset)},
                                 {QStringLiteral("limit"), QString::number(limit)}};
    return MusicPlatformRequests::request(
        MusicPlatformRequests::address(base, QStringLiteral("/api/cloudsearch/pc"), items), std::chrono::seconds(10),
        MusicPlatformRequests::netEaseSearchReferer, MusicPlatformRequests::browserUserAgent,
        "application/json, text/plain, */*");
}

QList<NetEaseSearchSong> parseSongs(const QByteArray &body)
{
    const QJsonValue answer = PlatformJson::parse(body);
    const auto top = PlatformJson::object(answer);
    const auto result = top ? PlatformJson::object(top->value(u"result")) : std::nullopt;
    const auto songs = result ? PlatformJson::objectList(result->value(u"songs")) : std::nullopt;
    if (!songs)
        return {};
    // The privileges are a list beside the songs, not inside them. Reading result is valid here
    // because songs could only come from it.
    const QHash<QString, QJsonObject> lookup = makePrivilegeLookup(PlatformJson::objectList(result->value(u"privileges")));
    QList<NetEaseSearchSong> parsed;
    for (const QJsonObject &song : *songs) {
        // Songs without a title or id are left out, so positions in the returned list need not
        // equal positions in the answer.
        if (auto entry = parseSong(song, lookup))
            parsed.append(std::move(*entry));
    }
    return parsed;
}

QHash<QString, QJsonObject> makePrivilegeLookup(const std::optional<QList<QJsonObject>> &privileges)
{
    QHash<QString, QJsonObject> lookup;
    if (!privileges)
        return lookup;
    for (const QJsonObject &privilege : *privileges) {
        const std::optional<QString> key = PlatformJson::stringValue(privilege.value(u"id"));
        // When an id occurs twice, the later privilege replaces the earlier one.
        if (key && !key->isEmpty())
            lookup.insert(*key, privilege);
    }
    return lookup;
}

std::optional<NetEaseSearchSong> parseSong(const QJsonObject &song, const QHash<QString, QJsonObject> &privilegeLookup)
{
    NetEaseSearchSong parsed;
    parsed.title = Text::trimmed(PlatformJson::string(song.value(u"name")).value_or(QString()));
    if (parsed.title.isEmpty())
        return std::nullopt;
    parsed.id = Text::trimmed(PlatformJson::stringValue(song.value(u"id")).value_or(QString()));
    if (parsed.id.isEmpty())
        return std::nullopt;

    // The artists may stand under either of two keys; "ar" is read only when "artists" gives no
    // list. The album below follows the same pattern with "album" and "al".
    auto artists = PlatformJson::objectList(song.value(u"artists"));
    if (!artists)
        artists = PlatformJson::objectList(song.value(u"ar"));
    QStringList names;
    for (const QJsonObject &artist : artists.value_or(QList<QJsonObject>())) {
        if (const auto name = PlatformJson::string(artist.value(u"name")))
            names.append(*name);
    }
    // Several artists become one text, such as "A B" for A and B. A song with no named artist is
    // kept with an empty artist.
    parsed.artist = Text::trimmed(names.join(QLatin1Char(' ')));

    auto album = PlatformJson::object(song.value(u"album"));
    if (!album)
        album = PlatformJson::object(song.value(u"al"));
    if (album) {
        if (const auto name = PlatformJson::string(album->value(u"name")))
            parsed.album = Text::trimmed(*name);
        parsed.artworkURL = PlatformJson::string(album->value(u"picUrl"));
    }

    // Milliseconds since 1970; zero or negative means no date.
    const QJsonValue publishTime = song.value(u"publishTime");
    // isDouble is true for a JSON number and false for a missing key or a text, which both leave
    // the song undated.
    if (publishTime.isDouble()) {
        const auto date = OutsideNumber::dateFromUnixMilliseconds(publishTime.toDouble(), u"NetEase publishTime");
        if (date && publishTime.toDouble() > 0)
            parsed.releaseDate = date;
    }

    // A privilege inside the song wins over the one from the list. The lookup needs parsed.id, so
    // it has to follow the reading of the id.
    std::optional<QJsonObject> privilege = PlatformJson::object(song.value(u"privilege"));
    if (!privilege) {
        const auto found = privilegeLookup.constFind(parsed.id);
        // A miss leaves privilege unset instead of making an empty object; playbackAvailability
        // treats those two cases differently.
        if (found != privilegeLookup.constEnd())
            privilege = *found;
    }
    parsed.playbackAvailability = playbackAvailability(song, privilege);
    return parsed;
}

bool hasFreeTrial(const std::optional<QJsonObject> &privilege)
{
    if (!privilege)
        return false;
    const auto trial = PlatformJson::object(privilege->value(u"freeTrialPrivilege"));
    return trial
           && (PlatformJson::boolValue(trial->value(u"resConsumable"))
               || PlatformJson::boolValue(trial->value(u"userConsumable")));
}

// A tier counts only with a positive bit rate or size: an object with br 320000 and size 0 is
// enough, one with both at 0 is not.
bool hasAudioTier(const QJsonObject &song)
{
    for (const QStringView tier : {u"h", u"m", u"l", u"sq", u"hr"}) {
        const auto object = PlatformJson::object(song.value(tier));
        if (!object)
            continue;
        if (PlatformJson::intValue(object->value(u"br")).value_or(0) > 0
            || PlatformJson::intValue(object->value(u"size")).value_or(0) > 0)
            return true;
    }
    return false;
}

// The rules run in order and the first that applies decides. A free trial therefore gives preview
// even when st is negative, and a negative st gives unavailable even when pl is positive.
MusicPlatformPlaybackAvailability playbackAvailability(const QJsonObject &song,
                                                       const std::optional<QJsonObject> &privilege)
{
    using Availability = MusicPlatformPlaybackAvailability;
    if (hasFreeTrial(privilege))
        return Availability::preview;
    // The privilege's st takes precedence; the song's own st is read only when the privilege has
    // none.
    std::optional<qint64> st = privilege ? PlatformJson::intValue(privilege->value(u"st")) : std::nullopt;
    if (!st)
        st = PlatformJson::intValue(song.value(u"st"));
    if (st && *st < 0)
        return Availability::unavailable;
    // Once pl is present it settles the matter: with pl 0 the song is unavailable even if it lists
    // audio tiers.
    if (const auto pl = privilege ? PlatformJson::intValue(privilege->value(u"pl")) : std::nullopt)
        return *pl > 0 ? Availability::playable : Availability::unavailable;
    if (hasAudioTier(song))
        return Availability::playable;
    // With no privilege and no non-zero st, nothing speaks against playing the song. A privilege
    // that lacks pl, on a song without audio tiers, falls through to unavailable.
    if (!privilege && (!st || *st == 0))
        return Availability::playable;
    return Availability::unavailable;
}

QString normalized(const QString &text)
{
    return SongTextMatcher::withoutPunctuationSymbolsOrSpace(text.toLower());
}

// Adds points for agreement and subtracts them for live or compilation wording. An exact title and
// artist on an unrelated album "Live 精选" give 100 + 60 - 25 - 25 = 110. With little agreement the
// score can be negative.
int matchPriority(const QString &queryTitle, const QString &queryArtist, const QString &songTitle,
                  const QString &songArtist, const std::optional<QString> &songAlbum)
{
    const QString title = normalized(songTitle);
    const QString query = normalized(queryTitle);
    const QString artist = normalized(songArtist);
    const QString wantedArtist = normalized(queryArtist);
    const QString album = normalized(songAlbum.value_or(QString()));

    int score = 0;
    if (title == query)
        score += 100;
    else if (containsEither(title, query))
        score += 40;

    // Two missing artists would otherwise compare equal and earn 60 points.
    if (!artist.isEmpty() && !wantedArtist.isEmpty()) {
        if (artist == wantedArtist)
            score += 60;
        else if (containsEither(artist, wantedArtist))
            score += 20;
    }

    // The album is compared with the wanted title, which favours a release named after the song.
    if (!album.isEmpty()) {
        if (album == query)
            score += 50;
        else if (containsEither(album, query))
            score += 10;
    }

    const QString loweredAlbum = songAlbum.value_or(QString()).toLower();
    for (const QString &word : {QStringLiteral("精选"), QStringLiteral("纪念"), QStringLiteral("合集"),
                                QStringLiteral("珍藏"), QStringLiteral("超极品"), QStringLiteral("live"),
                                QStringLiteral("演唱会")}) {
        // Each word found costs 25 on its own, so an album with both "live" and "演唱会" loses 50.
        if (loweredAlbum.contains(word))
            score -= 25;
    }
    // Comes on top of the album's deduction: "live" in both title and album costs 40.
    if (songTitle.toLower().contains(QStringLiteral("live")))
        score -= 15;
    return score;
}

} // namespace NetEaseSearchResolver
