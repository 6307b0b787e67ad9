#pragma once

#include "Recognition/RecognitionTimingRecorder.h"

#include "OrvaneCore/Lyrics/MusicPlatformTypes.h"
#include "OrvaneCore/Recognition/SongRecognitionResult.h"

#include <QCoroTask>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

// The music-platform look-ups that complete a recognised song. The shared
// music-platform service provides them; none of them fails (a failure gives
// nothing).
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

// Completes a catalogue hit (Chinese names, album data, lyrics), recording its
// stages into the recognition's recorder. Never fails.
using RecognitionEnrichment =
    std::function<QCoro::Task<SongRecognitionResult>(SongRecognitionResult, std::shared_ptr<RecognitionTimingRecorder>)>;

namespace RecognitionEnrichments {

// Hands the result back as it is, recording nothing.
RecognitionEnrichment passThrough();

} // namespace RecognitionEnrichments
