/*
 * Converts the platform enum to its text names and back. Parsing compares against toString, so the
 * names are spelled in one place only.
 */
#include "OrvaneCore/Display/MusicPlatformLink.h"

QString toString(MusicPlatformLink platform)
{
    switch (platform) {
    case MusicPlatformLink::appleMusic: return QStringLiteral("appleMusic");
    case MusicPlatformLink::netease: return QStringLiteral("netease");
    case MusicPlatformLink::qq: return QStringLiteral("qq");
    }
    Q_UNREACHABLE();
    return {};
}

std::optional<MusicPlatformLink> musicPlatformLinkFromString(const QString &raw)
{
    // A new platform must be added to this list as well, or its name would not parse. Case counts:
    // "QQ" gives none.
    for (const auto platform : {MusicPlatformLink::appleMusic, MusicPlatformLink::netease, MusicPlatformLink::qq}) {
        if (raw == toString(platform))
            return platform;
    }
    return std::nullopt;
}
