/*
 * Converts lyric platforms and lyric source references to and from their text and JSON forms, and
 * lists the ids of the matching rule cases. A reference is written through toString and read back
 * through lyricPlatformFromString, so the two must keep the same strings or written references can
 * no longer be read.
 */
#include "OrvaneCore/Lyrics/MusicPlatformTypes.h"

#include "OrvaneCore/Support/Json.h"

QString toString(LyricPlatform platform)
{
    switch (platform) {
    case LyricPlatform::qqMusic: return QStringLiteral("qq");
    case LyricPlatform::netEase: return QStringLiteral("netease");
    }
    // Reached only by a value outside the enumerators. Without a default label, the compiler can
    // warn when a new enumerator is not handled.
    Q_UNREACHABLE();
    return {};
}

std::optional<LyricPlatform> lyricPlatformFromString(const QString &raw)
{
    if (raw == u"qq")
        return LyricPlatform::qqMusic;
    if (raw == u"netease")
        return LyricPlatform::netEase;
    return std::nullopt;
}

LyricSourceReference LyricSourceReference::fromJson(const QJsonObject &object)
{
    return LyricSourceReference{
        Json::requireEnum(object, u"platform", lyricPlatformFromString),
        Json::requireString(object, u"songID"),
    };
}

QJsonObject LyricSourceReference::toJson() const
{
    return QJsonObject{{QStringLiteral("platform"), toString(platform)}, {QStringLiteral("songID"), songID}};
}

namespace CrossPlatformMatchingRules {

const QStringList &parityCaseIDs()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid.
    static const QStringList ids{
        QStringLiteral("title-pinyin-equivalence"),
        QStringLiteral("traditional-simplified-equivalence"),
        QStringLiteral("chinese-numeral-equivalence"),
        QStringLiteral("exact-title-over-medley"),
        QStringLiteral("studio-rejects-live-or-derivative"),
        QStringLiteral("cross-provider-lyric-quality"),
        QStringLiteral("hls-partial-segment-tolerance"),
        QStringLiteral("server-first-translated-title"),
    };
    return ids;
}

} // namespace CrossPlatformMatchingRules
