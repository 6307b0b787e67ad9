#pragma once

#include "OrvaneCore/Display/MusicPlatformLink.h"
#include "OrvaneCore/Support/Timestamp.h"

#include <QString>

#include <optional>

namespace MusicPlatformLinkResolver {

// The addresses that open a song on a platform: its song page when the
// platform's song id is known, else a search for title and artist. None when
// the title is blank. `clock` stamps the NetEase desktop-application link.
std::optional<MusicPlatformLinkTargets> makeTargets(MusicPlatformLink platform, const std::optional<QString> &songID,
                                                    const QString &title, const QString &artist,
                                                    MusicPlatformLinkOpeningPreference openingPreference,
                                                    const Clock &clock = Clock::system());

} // namespace MusicPlatformLinkResolver
