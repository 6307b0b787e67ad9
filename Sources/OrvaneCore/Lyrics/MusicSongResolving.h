#pragma once

#include "OrvaneCore/Lyrics/MusicPlatformTypes.h"
#include "OrvaneCore/Lyrics/MusicSearchTypes.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>

// The song search through which the library actions find a platform song id
// when the recognised song brought none. Neither search fails: a failure
// gives an empty list. MusicPlatformService implements both.
class NetEaseSongResolving
{
public:
    virtual ~NetEaseSongResolving() = default;
    // Matches in ranking order, whatever their playback availability.
    virtual QCoro::Task<QList<MusicPlatformPlaybackMatch>> findNetEasePlaybackMatches(QString title, QString artist,
                                                                                      MatchStrictness strictness) = 0;
};

class QQMusicSongResolving
{
public:
    virtual ~QQMusicSongResolving() = default;
    // Song ids in ranking order.
    virtual QCoro::Task<QStringList> findQQMusicIDs(QString title, QString artist, MatchStrictness strictness) = 0;
};
