#pragma once

#include "OrvaneCore/Billing/SongInsightResponse.h"
#include "OrvaneCore/Display/FullPlayerRecognitionCardState.h"

#include <QCoroTask>
#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

class MainWindowModel;
class ShareCardRendering;

// The song a song-insight share card is about.
struct SongInsightShareSubject
{
    std::optional<QString> title; // none: there is nothing to share
    std::optional<QString> artist; // none reads "未知歌手"
    std::optional<QUrl> artworkURL;
    std::optional<QDateTime> releaseDate;
};

// The recognised song as the central state holds it when a share starts.
struct RecognizedSongShareValues
{
    SongInsightShareSubject song;
    std::optional<QString> album;
    std::optional<QString> stationName; // the current station's
};

// The one share routine of the main window: renders a card twice, without
// and with the QR code, and opens the window's share preview with both. The
// song share starts from the result card's share button; the song-insight
// share from the insight panel of the full player and from the
// recognition-history page. Runs on the GUI thread; a share that ends after
// the window's model is gone changes nothing.
class RecognitionShare : public QObject
{
    Q_OBJECT
public:
    struct Options
    {
        std::function<qreal()> scale;     // empty: the primary screen's, 2 without one
        std::function<QDateTime()> now;   // empty: the system clock
    };

    RecognitionShare(MainWindowModel &model, std::shared_ptr<ShareCardRendering> renderer,
                     std::function<RecognizedSongShareValues()> currentSong, Options options = {},
                     QObject *parent = nullptr);
    ~RecognitionShare() override;

    // The share button of the result card: ignored while a song share renders.
    void shareCurrentSong(const FullPlayerRecognitionCardState &card);
    // The song share itself: the card's title and artist with the central
    // state's album, cover, station and release date.
    QCoro::Task<void> shareSong(FullPlayerRecognitionCardState card);

    // The insight share of the song now recognised.
    void shareCurrentSongInsight(const SongInsightPayload &payload);
    // The insight share of any song (the history page passes its entry's
    // values). Nothing happens without a title.
    QCoro::Task<void> shareSongInsight(SongInsightShareSubject subject, SongInsightPayload payload);

private:
    void openPreview(const QString &title, const QImage &plain, const QImage &withQRCode);

    QPointer<MainWindowModel> m_model;
    std::shared_ptr<ShareCardRendering> m_renderer;
    std::function<RecognizedSongShareValues()> m_currentSong;
    Options m_options;
};
