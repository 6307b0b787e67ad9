/*
 * Builds the song search request and turns its JSON answer into candidates. parseAnswer checks the
 * outer layers and walks down to the song list, then hands each entry to parseCandidate, which
 * reads several fields under one key and then under an alternative one. A faulty outer layer voids
 * the whole answer, while an entry without an id or a title costs only itself. The playback
 * helpers read the same raw entry and depend on nothing else, so they can also be called on their
 * own.
 */
#include "OrvaneCore/Lyrics/QQMusicSearch.h"

#include "OrvaneCore/Lyrics/MusicPlatformEndpoints.h"
#include "OrvaneCore/Lyrics/PlatformJson.h"
#include "OrvaneCore/Support/OutsideNumber.h"
#include "OrvaneCore/Support/Text.h"

#include <QDate>
#include <QDateTime>

namespace QQMusicSearch {

namespace {

// A publication date: a day, or only a year, at local midnight.
std::optional<Timestamp> publicationDate(const QString &text)
{
    // The full form is tried first. With the year alone Qt fills in month and day as 1, so "2003"
    // becomes 1 January 2003.
    QDate date = QDate::fromString(text, QStringLiteral("yyyy-MM-dd"));
    if (!date.isValid())
        date = QDate::fromString(text, QStringLiteral("yyyy"));
    if (!date.isValid())
        return std::nullopt;
    return OutsideNumber::plausibleDate(Timestamp::fromDateTime(QDateTime(date, QTime(0, 0), Qt::LocalTime)),
                                        u"QQ Music time_public");
}

bool fieldEquals(const QJsonObject &object, QStringView key, qint64 wanted)
{
    // An absent number never equals the wanted one, so a missing field gives false. Text such as
    // "0" does count as 0, because intValue also reads strings.
    return PlatformJson::intValue(object.value(key)) == wanted;
}

} // namespace

std::optional<Http::Request> makeSearchRequest(const QString &base, const QString &keyword, int limit, int page)
{
    using MusicPlatformRequests::QueryItem;
    QList<QueryItem> items{{QStringLiteral("p"), QString::number(page)},
                           {QStringLiteral("n"), QString::number(limit)},
                           {QStringLiteral("w"), keyword},
                           {QStringLiteral("format"), QStringLiteral("json")},
                           {QStringLiteral("cr"), QStringLiteral("1")}};
    items += MusicPlatformRequests::qqMusicWebPageItems();
    return MusicPlatformRequests::request(
        MusicPlatformRequests::address(base, QStringLiteral("/soso/fcgi-bin/search_for_qq_cp"), items), std::chrono::seconds(10),
        MusicPlatformRequests::qqMusicReferer, MusicPlatformRequests::browserUserAgent);
}

std::optional<QList<MusicSearchCandidate>> parseAnswer(const QByteArray &body, const QString &imagesBase)
{
    const QJsonValue answer = PlatformJson::parse(body);
    const auto top = PlatformJson::object(answer);
    if (!top || !top->value(u"code").isDouble() || top->value(u"code").toDouble() != 0)
        return std::nullopt;
    const auto data = PlatformJson::object(top->value(u"data"));
    // Absence is passed down from level to level, so the one test of the list covers a missing
    // "data", "song" and "list" alike.
    const auto song = data ? PlatformJson::object(data->value(u"song")) : std::nullopt;
    const auto list = song ? PlatformJson::objectList(song->value(u"list")) : std::nullopt;
    if (!list)
        return std::nullopt;
    QList<MusicSearchCandidate> candidates;
    for (const QJsonObject &entry : *list) {
        if (auto candidate = parseCandidate(entry, imagesBase))
            candidates.append(std::move(*candidate));
    }
    return candidates;
}

std::optional<MusicSearchCandidate> parseCandidate(const QJsonObject &entry, const QString &imagesBase)
{
    MusicSearchCandidate candidate;
    candidate.platform = MusicSearchPlatform::qqMusic;

    // Only a string counts as an id here; a number under "mid" is treated as absent and "songmid"
    // is tried.
    auto id = PlatformJson::string(entry.value(u"mid"));
    if (!id)
        id = PlatformJson::string(entry.value(u"songmid"));
    if (!id)
        return std::nullopt;
    candidate.id = *id;

    auto title = PlatformJson::string(entry.value(u"title"));
    if (!title)
        title = PlatformJson::string(entry.value(u"songname"));
    // A title made of blanks is empty after trimming and drops the entry just as a missing one
    // does.
    candidate.title = Text::trimmed(title.value_or(QString()));
    if (candidate.title.isEmpty())
        return std::nullopt;

    QStringList singers;
    // A missing singer list, or one with an element that is not an object, gives no names. The
    // entry is still kept, with an empty artist.
    for (const QJsonObject &singer : PlatformJson::objectList(entry.value(u"singer")).value_or(QList<QJsonObject>())) {
        auto name = PlatformJson::string(singer.value(u"name"));
        if (!name)
            name = PlatformJson::string(singer.value(u"title"));
        if (name)
            singers.append(*name);
    }
    candidate.artist = Text::trimmed(singers.join(QLatin1Char(' ')));

    const auto album = PlatformJson::object(entry.value(u"album"));
    std::optional<QString> albumName;
    if (album) {
        albumName = PlatformJson::string(album->value(u"name"));
        if (!albumName)
            albumName = PlatformJson::string(album->value(u"title"));
    }
    // Covers both an entry without an album object and an album object that has no name of its
    // own.
    if (!albumName)
        albumName = PlatformJson::string(entry.value(u"albumname"));
    if (albumName)
        candidate.album = Text::trimmed(*albumName);

    if (album) {
        const QString albumMid = PlatformJson::string(album->value(u"mid")).value_or(QString());
        // Without this test an empty mid would still give an address, one that names no cover.
        if (!albumMid.isEmpty()) {
            // The mid goes into the path encoded, since it comes from the answer. A mid of "abc"
            // gives "/music/photo_new/T002R300x300M000abc.jpg".
            candidate.artworkURL = MusicPlatformRequests::address(
                imagesBase,
                QStringLiteral("/music/photo_new/T002R300x300M000") + MusicPlatformRequests::encoded(albumMid)
                    + QStringLiteral(".jpg"),
                {{QStringLiteral("max_age"), QStringLiteral("2592000")}});
        }
    }

    const QString published = PlatformJson::string(entry.value(u"time_public")).value_or(QString());
    if (!published.isEmpty())
        candidate.releaseDate = publicationDate(published);

    candidate.playbackID = playbackID(entry);
    candidate.playbackAvailability = playbackAvailability(entry);
    return candidate;
}

std::optional<QString> playbackID(const QJsonObject &entry)
{
    // "songid" wins over "id". A value that cannot be used, such as an empty string or a number
    // outside 64 bits, does not end the search but moves it on to the next key.
    for (const QStringView key : {u"songid", u"id"}) {
        const QJsonValue value = entry.value(key);
        if (value.isDouble()) {
            if (const auto number = PlatformJson::intValue(value))
                return QString::number(*number);
        } else if (value.isString() && !value.toString().isEmpty()) {
            return value.toString();
        }
    }
    return std::nullopt;
}

bool hasPreview(const QJsonObject &entry)
{
    const auto preview = PlatformJson::object(entry.value(u"preview"));
    if (!preview)
        return false;
    // Only integers count; anything else counts as 0.
    const auto integer = [&](QStringView key) {
        const QJsonValue value = preview->value(key);
        // The type test keeps out text: intValue alone would read "30" as 30, while here it counts
        // as 0.
        return value.isDouble() ? PlatformJson::intValue(value).value_or(0) : 0;
    };
    // Either sign is enough: a positive size, or a range that is not empty. With all three fields
    // missing the test is 0 > 0 or 0 < 0, so an empty preview object gives false.
    return integer(u"trysize") > 0 || integer(u"trybegin") < integer(u"tryend");
}

MusicPlatformPlaybackAvailability playbackAvailability(const QJsonObject &entry)
{
    using Availability = MusicPlatformPlaybackAvailability;
    // The preview must be tested first: an entry with a preview and "payplay" 1 is reported as
    // preview, and would be unavailable in the other order.
    if (hasPreview(entry))
        return Availability::preview;
    // This test and the two below look for an explicit value that rules playback out. Missing
    // fields rule out nothing, so an entry with none of them is playable.
    if (fieldEquals(entry, u"stream", 0))
        return Availability::unavailable;
    if (const auto action = PlatformJson::object(entry.value(u"action")); action && fieldEquals(*action, u"play", 0))
        return Availability::unavailable;
    if (const auto pay = PlatformJson::object(entry.value(u"pay")); pay && fieldEquals(*pay, u"payplay", 1))
        return Availability::unavailable;
    return Availability::playable;
}

} // namespace QQMusicSearch
