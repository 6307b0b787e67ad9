/*
 * Renders a share card as two images, plain and with a QR code, and hands both to the main
 * window's model for its preview. Songs and song insights run in separate coroutines that end in
 * the same openPreview(). Each waits twice for artwork and checks after each wait that the objects
 * it still needs exist. Only the song path reads and sets the model's generating flag.
 */
#include "ViewModels/RecognitionShare.h"

#include "Share/ShareCardRendering.h"
#include "Share/ShareCardView.h"
#include "ViewModels/MainWindowModel.h"

#include <utility>

RecognitionShare::RecognitionShare(MainWindowModel &model, std::shared_ptr<ShareCardRendering> renderer,
                                   std::function<RecognizedSongShareValues()> currentSong, Options options,
                                   QObject *parent)
    : QObject(parent)
    , m_model(&model)
    , m_renderer(std::move(renderer))
    , m_currentSong(std::move(currentSong))
    , m_options(std::move(options))
{
    // Empty options are filled in once here, because the share routines call both functions
    // unchecked and an empty std::function throws when called.
    if (!m_options.scale)
        m_options.scale = &ShareCardRendering::defaultScale;
    if (!m_options.now)
        m_options.now = [] { return QDateTime::currentDateTime(); };
}

RecognitionShare::~RecognitionShare() = default;

void RecognitionShare::shareCurrentSong(const FullPlayerRecognitionCardState &card)
{
    if (!m_model || m_model->isGeneratingShareCard())
        return;
    // The task runs up to its first wait before this call returns, so a second press already finds
    // the flag set. shareSong() itself doesn't test the flag.
    shareSong(card);
}

QCoro::Task<void> RecognitionShare::shareSong(FullPlayerRecognitionCardState card)
{
    const QPointer<RecognitionShare> self(this);
    const QPointer<MainWindowModel> model = m_model;
    if (!model)
        co_return;
    model->setGeneratingShareCard(true);

    // Everything the two renders show, read once.
    const RecognizedSongShareValues song = m_currentSong ? m_currentSong() : RecognizedSongShareValues();
    const QDateTime timestamp = m_options.now();
    const qreal scale = m_options.scale();
    // The coroutine keeps its own reference, since the lambda below runs after waits during which
    // this object and its m_renderer may go away.
    const std::shared_ptr<ShareCardRendering> renderer = m_renderer;
    const auto render = [&](const QImage &artwork, bool includesQRCode) {
        return renderer->renderSongCard(ShareCardView::make(card.title, card.artistName, song.album, artwork,
                                                            song.stationName, timestamp, song.song.releaseDate,
                                                            includesQRCode),
                                        scale);
    };

    const QImage firstArtwork = co_await renderer->preloadArtwork(song.song.artworkURL);
    if (!self || !model)
        co_return;
    const QImage plain = render(firstArtwork, false);
    // A null plain image ends the share without a preview. The flag must be cleared on this way
    // out too, or shareCurrentSong() would ignore later presses.
    if (plain.isNull()) {
        model->setGeneratingShareCard(false);
        co_return;
    }
    const QImage secondArtwork = co_await renderer->preloadArtwork(song.song.artworkURL);
    if (!self || !model)
        co_return;
    const QImage withQRCode = render(secondArtwork, true);
    openPreview(card.title, plain, withQRCode);
    model->setGeneratingShareCard(false);
}

void RecognitionShare::shareCurrentSongInsight(const SongInsightPayload &payload)
{
    // Without a source for the current song the subject is empty, and its missing title makes
    // shareSongInsight() return at once.
    shareSongInsight(m_currentSong ? m_currentSong().song : SongInsightShareSubject(), payload);
}

QCoro::Task<void> RecognitionShare::shareSongInsight(SongInsightShareSubject subject, SongInsightPayload payload)
{
    if (!subject.title)
        co_return;
    const QPointer<RecognitionShare> self(this);
    const QString title = *subject.title;
    const QString artist = subject.artist.value_or(QStringLiteral("未知歌手"));
    const qreal scale = m_options.scale();
    const std::shared_ptr<ShareCardRendering> renderer = m_renderer;
    const auto render = [&](const QImage &artwork, bool includesQRCode) {
        return renderer->renderSongInsightCard(
            SongInsightShareCardView{title, artist, artwork, subject.releaseDate, payload, includesQRCode}, scale);
    };

    const QImage firstArtwork = co_await renderer->preloadArtwork(subject.artworkURL);
    if (!self)
        co_return;
    const QImage plain = render(firstArtwork, false);
    if (plain.isNull())
        co_return;
    const QImage secondArtwork = co_await renderer->preloadArtwork(subject.artworkURL);
    if (!self)
        co_return;
    // A title "A" reaches the preview as "A_关于这首歌".
    openPreview(title + QStringLiteral("_关于这首歌"), plain, render(secondArtwork, true));
}

void RecognitionShare::openPreview(const QString &title, const QImage &plain, const QImage &withQRCode)
{
    if (!m_model)
        return;
    m_model->setSharePreviewTitle(title);
    m_model->setShareCardImage(plain);
    m_model->setShareCardQRCodeImage(withQRCode);
    m_model->setShareCardIncludesQRCode(false);
    // Set last, so that title, both images and the choice of the plain one are in place when the
    // preview opens.
    m_model->setShowSharePreview(true);
}
