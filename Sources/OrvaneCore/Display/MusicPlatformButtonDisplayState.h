#pragma once

#include "OrvaneCore/Lyrics/MusicPlatformTypes.h"

#include <QString>

#include <optional>

// What a platform button of the result card shows. Exactly one of the three
// flags is set in every state the functions below make.
struct MusicPlatformButtonDisplayState
{
    bool isEnabled = false;     // the button can be pressed
    bool isDimmed = false;      // drawn faded
    bool showsProgress = false; // an activity indicator replaces the icon
    QString helpText;

    // `availability` is absent while it is not yet known. Opening wins over
    // checking, checking over the availability.
    static MusicPlatformButtonDisplayState make(const QString &platformName,
                                                std::optional<MusicPlatformPlaybackAvailability> availability,
                                                bool isChecking, bool isOpening);

    bool operator==(const MusicPlatformButtonDisplayState &) const = default;
};

// The buttons that open a platform's action menu (open, add to the liked
// songs, add to a playlist).
namespace NetEaseActionMenuDisplayState {
MusicPlatformButtonDisplayState make(std::optional<MusicPlatformPlaybackAvailability> availability, bool isChecking,
                                     bool isOpening);
} // namespace NetEaseActionMenuDisplayState

namespace QQMusicActionMenuDisplayState {
MusicPlatformButtonDisplayState make(std::optional<MusicPlatformPlaybackAvailability> availability, bool isChecking,
                                     bool isOpening);
} // namespace QQMusicActionMenuDisplayState
