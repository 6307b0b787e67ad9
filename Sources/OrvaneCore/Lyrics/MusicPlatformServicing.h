#pragma once

#include "OrvaneCore/Lyrics/MusicPlatformTypes.h"

#include <QCoroTask>
#include <QString>

#include <optional>
#include <utility>

// The music-platform look-ups that complete a recognised song: Chinese names,
// album data and lyrics. MusicPlatformService provides them; none of them
// fails (a failure gives nothing).
class MusicPlatformServicing
{
public:
    virtual ~MusicPlatformServicing();

    virtual QString toSimplifiedChinese(const QString &text) const = 0;
    virtual QString cleanTitle(const QString &title) const = 0;
    virtual QString cleanAlbum(const QString &album) const = 0;
    virtual bool isPinyinOrRomanized(const QString &text) const = 0;
    // (title, artist) in Chinese script.
    virtual QCoro::Task<std::optional<std::pair<QString, QString>>> fetchChineseMetadata(QString title, QString artist) = 0;
    virtual QCoro::Task<std::optional<MusicPlatformResolvedSongMetadata>>
    resolveSongMetadata(QString title, QString artist, std::optional<QString> album, std::optional<QString> appleMusicID) = 0;
    virtual QCoro::Task<std::optional<LyricFetchResult>> fetchLyricsResult(QString title, QString artist) = 0;
};
