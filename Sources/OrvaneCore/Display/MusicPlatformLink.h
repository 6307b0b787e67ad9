#pragma once

// Where a recognised song is opened: the music platforms, how the listener
// wants them opened, and the addresses to open.

#include <QString>
#include <QStringView>

#include <optional>

enum class MusicPlatformLink { appleMusic, netease, qq };

QString toString(MusicPlatformLink platform); // "appleMusic", "netease", "qq"
// Compares the whole text exactly.
std::optional<MusicPlatformLink> musicPlatformLinkFromString(const QString &raw);

enum class MusicPlatformLinkOpeningPreference {
    appPreferred,      // the app-scheme address, the web page as fallback
    directWeb,         // the web page only
    neteaseDesktopApp, // the NetEase Cloud Music desktop application
    qqDesktopApp,      // the QQ Music desktop application
};

// Addresses are kept as the exact text handed to the system's opener: some
// desktop-application addresses ("orpheus://" followed by Base64,
// "qqmusicmac://cmd_count==1&&...") are not hierarchical URLs that QUrl keeps
// intact.

// Open `url` once more after `delay` seconds.
struct MusicPlatformLinkFollowUpLaunch
{
    QString url;
    double delay = 0;

    bool operator==(const MusicPlatformLinkFollowUpLaunch &) const = default;
};

struct MusicPlatformLinkTargets
{
    QString primaryURL;                                     // open this first
    std::optional<MusicPlatformLinkFollowUpLaunch> followUpLaunch;
    std::optional<QString> fallbackURL;                     // when the primary one cannot be opened

    bool operator==(const MusicPlatformLinkTargets &) const = default;
};

// The hosts of the platforms' web pages, and the domain inside QQ Music's
// app-scheme addresses.
namespace MusicPlatformLinkHosts {
inline constexpr QStringView appleMusicWeb = u"music.apple.com";
inline constexpr QStringView neteaseWeb = u"music.163.com";
inline constexpr QStringView qqMusicWeb = u"y.qq.com";
inline constexpr QStringView qqMusicDomain = u"qq.com";
} // namespace MusicPlatformLinkHosts
