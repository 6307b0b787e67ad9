/*
 * Turns the search enums into log labels and text, reads a platform back from its text, and maps
 * search platforms to lyric platforms.
 */
#include "OrvaneCore/Lyrics/MusicSearchTypes.h"

QString logLabel(MatchStrictness strictness)
{
    switch (strictness) {
    case MatchStrictness::strict: return QStringLiteral("严格匹配");
    case MatchStrictness::titleOnly: return QStringLiteral("仅歌名匹配");
    case MatchStrictness::fuzzy: return QStringLiteral("模糊匹配");
    }
    Q_UNREACHABLE();
    return {};
}

// These strings differ from those of LyricPlatform ("QQMusic" against "qq"), so neither parser
// accepts the other's text.
QString toString(MusicSearchPlatform platform)
{
    switch (platform) {
    case MusicSearchPlatform::qqMusic: return QStringLiteral("QQMusic");
    case MusicSearchPlatform::netEase: return QStringLiteral("NetEase");
    }
    Q_UNREACHABLE();
    return {};
}

std::optional<MusicSearchPlatform> musicSearchPlatformFromString(const QString &raw)
{
    if (raw == u"QQMusic")
        return MusicSearchPlatform::qqMusic;
    if (raw == u"NetEase")
        return MusicSearchPlatform::netEase;
    return std::nullopt;
}

LyricPlatform toLyricPlatform(MusicSearchPlatform platform)
{
    // Everything except qqMusic becomes netEase, so a new search platform would need its own case
    // here.
    return platform == MusicSearchPlatform::qqMusic ? LyricPlatform::qqMusic : LyricPlatform::netEase;
}
