#pragma once

#include "OrvaneCore/Lyrics/MusicPlatformTypes.h"
#include "OrvaneCore/Lyrics/SongMetadataResolving.h"

#include <QCoroTask>
#include <QString>

#include <optional>
#include <utility>

// The music-platform look-ups that complete a recognised song: Chinese names,
// album data and lyrics. MusicPlatformService provides them; none of them
// fails (a failure gives nothing). Its album, artwork and release-date
// look-up (resolveSongMetadata) is the SongMetadataResolving one.
class MusicPlatformServicing : public SongMetadataResolving
{
public:
    ~MusicPlatformServicing() override;

    virtual QString toSimplifiedChinese(const QString &text) const = 0;
    virtual QString cleanTitle(const QString &title) const = 0;
    virtual QString cleanAlbum(const QString &album) const = 0;
    virtual bool isPinyinOrRomanized(const QString &text) const = 0;
    // (title, artist) in Chinese script.
    virtual QCoro::Task<std::optional<std::pair<QString, QString>>> fetchChineseMetadata(QString title, QString artist) = 0;
    virtual QCoro::Task<std::optional<LyricFetchResult>> fetchLyricsResult(QString title, QString artist) = 0;
};
