#pragma once

#include <QString>

#include <optional>

// Drops artwork references that are known to be unusable: one bundled cover
// that is no longer shipped and one outside broadcaster's site favicon.
namespace StationArtworkPolicy {

inline constexpr char16_t bundlePrefix[] = u"bundle://";

// The broadcaster whose "/favicon.ico" (bare host and www host) is blocked.
inline constexpr char16_t blockedFaviconHost[] = u"asiafm.hk";

struct RemoteFavicon
{
    QString host;
    QString path;
    bool operator==(const RemoteFavicon &) const = default;
};

// Trims the reference; gives absent for an empty or blocked reference, and
// otherwise the trimmed text unchanged.
std::optional<QString> cleanedFaviconURLString(const std::optional<QString> &reference);

bool isBlockedAssetName(const QString &lowercasedName);
bool isBlockedRemoteFavicon(const RemoteFavicon &favicon);

} // namespace StationArtworkPolicy
