/*
 * Works out which addresses open a song on a music platform. makeTargets first turns title and
 * artist into an encoded search query, then checks for a song id, and finally chooses between
 * desktop, app-scheme and web addresses by the opening preference. The small builders above it
 * each produce one kind of address as plain text; ids are encoded inside them, whereas search
 * queries must arrive already encoded. No state is kept, and only the NetEase desktop command
 * depends on the clock.
 */
#include "OrvaneCore/Display/MusicPlatformLinkResolver.h"

#include "OrvaneCore/Support/Text.h"

#include <QUrl>

#include <cmath>

namespace MusicPlatformLinkResolver {
namespace {

// In seconds, the unit of MusicPlatformLinkFollowUpLaunch::delay.
constexpr double neteaseDesktopFollowUpDelay = 4.0;

QString https(QStringView host)
{
    return QStringLiteral("https://") + host.toString();
}

// Letters, digits, "-._~" and "!$'()*,/:;?@" stay; everything else, "&", "=",
// "+" and "#" among them, becomes UTF-8 percent escapes, so a title can
// neither end the query value nor add another one.
QString queryEncoded(const QString &text)
{
    // Percent-encoded output is pure ASCII, so the Latin-1 conversion loses nothing. "A&B C"
    // becomes "A%26B%20C".
    return QString::fromLatin1(QUrl::toPercentEncoding(text, QByteArrayLiteral("!$'()*,/:;?@")));
}

// Only letters, digits and "-._~" stay: a song id from a platform's answer
// cannot add a path segment, a query item or a desktop command.
QString idEncoded(const QString &id)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(id));
}

// The content of a JSON string: backslashes doubled, then double quotes
// escaped; control characters, which a JSON string cannot hold raw, become
// \u escapes.
QString jsonStringContent(const QString &text)
{
    QString escaped = text;
    // Backslashes must go first. If quotes were escaped first, the backslash added before each
    // quote would be doubled here, and the quote would end the JSON string after all.
    escaped.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    escaped.replace(QLatin1Char('"'), QStringLiteral("\\\""));
    QString result;
    result.reserve(escaped.size());
    for (const QChar c : escaped) {
        if (c.unicode() < 0x20)
            result += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
        else
            result += c;
    }
    return result;
}

// Returns the query already percent-encoded, ready to be appended to an address. Title "A&B" with
// artist "C" gives "A%26B%20C"; a blank title gives none, even if there is an artist.
std::optional<QString> searchQuery(const QString &title, const QString &artist)
{
    const QString trimmedTitle = Text::trimmed(title);
    if (trimmedTitle.isEmpty())
        return std::nullopt;
    const QString trimmedArtist = Text::trimmed(artist);
    // "未知歌手" stands for an unknown singer; searching for those words would only spoil the query,
    // so the title is used alone.
    if (trimmedArtist.isEmpty() || trimmedArtist == u"未知歌手")
        return queryEncoded(trimmedTitle);
    return queryEncoded(trimmedTitle + QLatin1Char(' ') + trimmedArtist);
}

QString appSongURL(MusicPlatformLink platform, const QString &id)
{
    switch (platform) {
    case MusicPlatformLink::appleMusic:
        return QStringLiteral("music://") + MusicPlatformLinkHosts::appleMusicWeb.toString() + QStringLiteral("/song/")
            + idEncoded(id);
    case MusicPlatformLink::netease:
        return QStringLiteral("orpheus://song/") + idEncoded(id);
    case MusicPlatformLink::qq: {
        // The id passes through two layers: JSON escaping keeps it inside its string, then
        // queryEncoded protects the whole object as one query value. Swapping them would leave the
        // JSON's own quotes and braces unencoded.
        const QString songJson = QStringLiteral("{\"song\":[{\"type\":\"0\",\"songmid\":\"") + jsonStringContent(id)
            + QStringLiteral("\"}],\"action\":\"play\"}");
        return QStringLiteral("qqmusic://") + MusicPlatformLinkHosts::qqMusicDomain.toString()
            + QStringLiteral("/media/playSonglist?p=") + queryEncoded(songJson);
    }
    }
    Q_UNREACHABLE();
    return {};
}

QString webSongURL(MusicPlatformLink platform, const QString &id)
{
    switch (platform) {
    case MusicPlatformLink::appleMusic:
        return https(MusicPlatformLinkHosts::appleMusicWeb) + QStringLiteral("/song/") + idEncoded(id);
    case MusicPlatformLink::netease:
        // The id sits behind "#", in the fragment, so this address relies on being passed on with
        // its fragment intact.
        return https(MusicPlatformLinkHosts::neteaseWeb) + QStringLiteral("/#/song?id=") + idEncoded(id);
    case MusicPlatformLink::qq:
        return https(MusicPlatformLinkHosts::qqMusicWeb) + QStringLiteral("/n/ryqq/songDetail/") + idEncoded(id);
    }
    Q_UNREACHABLE();
    return {};
}

// `query` must come from searchQuery. Encoding it again here would turn "%20" into "%2520" and
// search for the wrong text.
QString appSearchURL(MusicPlatformLink platform, const QString &query)
{
    switch (platform) {
    case MusicPlatformLink::appleMusic:
        return QStringLiteral("music://") + MusicPlatformLinkHosts::appleMusicWeb.toString()
            + QStringLiteral("/search?term=") + query;
    case MusicPlatformLink::netease:
        return QStringLiteral("orpheus://search?keyword=") + query + QStringLiteral("&type=1");
    case MusicPlatformLink::qq:
        return QStringLiteral("qqmusic://") + MusicPlatformLinkHosts::qqMusicDomain.toString()
            + QStringLiteral("/ui/search?w=") + query;
    }
    Q_UNREACHABLE();
    return {};
}

// The web counterpart of appSearchURL, with the same demand that `query` is already encoded.
QString webSearchURL(MusicPlatformLink platform, const QString &query)
{
    switch (platform) {
    case MusicPlatformLink::appleMusic:
        return https(MusicPlatformLinkHosts::appleMusicWeb) + QStringLiteral("/search?term=") + query;
    case MusicPlatformLink::netease:
        return https(MusicPlatformLinkHosts::neteaseWeb) + QStringLiteral("/#/search/m/?s=") + query
            + QStringLiteral("&type=1");
    case MusicPlatformLink::qq:
        return https(MusicPlatformLinkHosts::qqMusicWeb) + QStringLiteral("/n/ryqq/search?w=") + query;
    }
    Q_UNREACHABLE();
    return {};
}

// The NetEase desktop application takes its command as Base64 of a compact
// JSON object whose members come in a fixed order.
QString neteaseDesktopSongURL(const QString &id, const Clock &clock)
{
    // The fraction is cut off, not rounded: 1700000000.9 is sent as 1700000000.
    const auto unixSeconds = static_cast<qint64>(std::trunc(clock.now().unixSeconds()));
    const QString command = QStringLiteral("{\"cmd\":\"play\",\"type\":\"song\",\"id\":\"") + jsonStringContent(id)
        + QStringLiteral("\",\"channel\":\"webset\",\"_t\":") + QString::number(unixSeconds) + QLatin1Char('}');
    // Standard Base64 may contain "/", "+" and "=", so the result must be handed on as exact text
    // and not normalised as a URL.
    return QStringLiteral("orpheus://") + QString::fromLatin1(command.toUtf8().toBase64());
}

QString qqDesktopSongURL(const QString &id)
{
    return QStringLiteral("qqmusicmac://cmd_count==1&&cmd_0==playsong&&id_0==") + idEncoded(id);
}

QString qqDesktopSearchURL(const QString &query)
{
    return QStringLiteral("qqmusicmac://") + MusicPlatformLinkHosts::qqMusicDomain.toString()
        + QStringLiteral("/ui/search?w=") + query;
}

} // namespace

// Each branch returns a complete set of targets. The two desktop preferences apply only to their
// own platform; combined with another one they fall through to the general case and act like
// appPreferred.
std::optional<MusicPlatformLinkTargets> makeTargets(MusicPlatformLink platform, const std::optional<QString> &songID,
                                                    const QString &title, const QString &artist,
                                                    MusicPlatformLinkOpeningPreference openingPreference,
                                                    const Clock &clock)
{
    // The title is required even when the id is known, because this check comes before the id is
    // looked at.
    const auto query = searchQuery(title, artist);
    if (!query)
        return std::nullopt;
    // A blank id counts as unknown, which leads to a search instead of a song address with nothing
    // after the last slash.
    const auto id = Text::nonBlank(songID);

    if (openingPreference == MusicPlatformLinkOpeningPreference::qqDesktopApp && platform == MusicPlatformLink::qq) {
        // Even with a known id the fallback is the search page.
        return MusicPlatformLinkTargets{id ? qqDesktopSongURL(*id) : qqDesktopSearchURL(*query), std::nullopt,
                                        webSearchURL(platform, *query)};
    }

    if (openingPreference == MusicPlatformLinkOpeningPreference::neteaseDesktopApp
        && platform == MusicPlatformLink::netease) {
        // Without an id there is no play command to build, so the search goes through the ordinary
        // app-scheme address and is not sent a second time.
        if (!id)
            return MusicPlatformLinkTargets{appSearchURL(platform, *query), std::nullopt,
                                            webSearchURL(platform, *query)};
        // The application may still be starting when the first opening
        // arrives; the same command is sent again a little later.
        const QString desktopURL = neteaseDesktopSongURL(*id, clock);
        // The address is built once and used twice, so both launches carry the same time stamp.
        // Calling the builder again could give a different "_t".
        return MusicPlatformLinkTargets{desktopURL,
                                        MusicPlatformLinkFollowUpLaunch{desktopURL, neteaseDesktopFollowUpDelay},
                                        webSongURL(platform, *id)};
    }

    // App and web address are chosen by the same test, so the fallback leads to the same kind of
    // page, song or search, as the primary address.
    const QString appURL = id ? appSongURL(platform, *id) : appSearchURL(platform, *query);
    const QString webURL = id ? webSongURL(platform, *id) : webSearchURL(platform, *query);
    // The web page is already the primary target here, so there is nothing left to fall back to.
    if (openingPreference == MusicPlatformLinkOpeningPreference::directWeb)
        return MusicPlatformLinkTargets{webURL, std::nullopt, std::nullopt};
    return MusicPlatformLinkTargets{appURL, std::nullopt, webURL};
}

} // namespace MusicPlatformLinkResolver
