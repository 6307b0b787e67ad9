#pragma once

#include "OrvaneCore/Lyrics/MusicPlatformTypes.h"

#include <QCoroTask>
#include <QString>

#include <optional>

// Completes a song's album, artwork and release date from the music
// platforms. Never fails: nothing found gives nothing.
class SongMetadataResolving
{
public:
    virtual ~SongMetadataResolving();
    virtual QCoro::Task<std::optional<MusicPlatformResolvedSongMetadata>>
    resolveSongMetadata(QString title, QString artist, std::optional<QString> album, std::optional<QString> appleMusicID) = 0;
};
