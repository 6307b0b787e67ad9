// The one share routine: the song share of the result card and the
// song-insight share, against a recording card renderer and the real window
// model. (The waveform's own values are checked with the share cards.)

#include "Orvane/ViewModels/RecognitionActionsFakes.h"

#include "Share/ShareCardRendering.h"
#include "Share/ShareCardView.h"
#include "ViewModels/MainWindowModel.h"
#include "ViewModels/RecognitionShare.h"
#include "Support/TestMain.h"

#include <QGuiApplication>
#include <QScreen>
#include <QtTest>

using namespace RecognitionActionsTesting;

namespace {

// Images built with the same colour and width compare equal, so a test can rebuild the expected
// image instead of keeping the original.
QImage filled(QColor color, int width = 36)
{
    QImage image(width, 20, QImage::Format_ARGB32);
    // The size-and-format constructor leaves the pixels uninitialised, so the fill has to come
    // before the image is compared.
    image.fill(color);
    return image;
}

// Records every preload and render; answers renders from a queue (a null
// image when it runs out). Preloads wait for `gate` when one is set.
class RecordingRenderer final : public ShareCardRendering
{
public:
    // The URL is recorded before the wait, so a test can count a preload that is still held at the
    // gate.
    QCoro::Task<QImage> preloadArtwork(std::optional<QUrl> url) override
    {
        preloads.append(url);
        if (gate)
            co_await gate->wait();
        const QImage answer = artwork; // co_return would move a member away
        co_return answer;
    }
    // The card and scale are recorded before the queue is looked at, so a render that answers with
    // a null image still counts as an attempt.
    QImage renderSongCard(const ShareCardView &card, qreal scale) override
    {
        songCards.append(card);
        scales.append(scale);
        return answers.isEmpty() ? QImage() : answers.takeFirst();
    }
    QImage renderSongInsightCard(const SongInsightShareCardView &card, qreal scale) override
    {
        insightCards.append(card);
        scales.append(scale);
        return answers.isEmpty() ? QImage() : answers.takeFirst();
    }

    // Set this before the share starts. With no gate the preload never suspends.
    std::optional<AsyncEvent> gate;
    // Eight pixels wide against the default 36, so the artwork can never be equal to a rendered
    // card.
    QImage artwork = filled(Qt::green, 8);
    QList<QImage> answers;
    QList<std::optional<QUrl>> preloads;
    QList<ShareCardView> songCards;
    QList<SongInsightShareCardView> insightCards;
    // Both render methods append here, giving one entry per render in call order.
    QList<qreal> scales;
};

FullPlayerRecognitionCardState songCard()
{
    FullPlayerRecognitionCardState card;
    card.title = QStringLiteral("晴天");
    card.artistName = QStringLiteral("周杰伦");
    card.shareText = QStringLiteral("晴天 - 周杰伦");
    return card;
}

SongInsightPayload payload()
{
    SongInsightPayload payload;
    payload.story = QStringLiteral("写于 2003 年的夏天。");
    return payload;
}

// A fixed moment handed to the share as its clock, so the card's timestamp can be compared
// exactly.
const QDateTime shareMoment = QDateTime(QDate(2026, 5, 1), QTime(20, 15), QTimeZone::utc());

// Declaration order matters: share is built from model, renderer and song, so it must come after
// them and is destroyed before them. Its song callback captures this, so a Scene has to stay where
// it was built.
struct Scene
{
    MainWindowModel model;
    std::shared_ptr<RecordingRenderer> renderer = std::make_shared<RecordingRenderer>();
    // Read through the callback, so a test can fill it in after the Scene exists, as long as it
    // does so before calling share.
    RecognizedSongShareValues song;
    RecognitionShare share{model, renderer, [this] { return song; },
                           RecognitionShare::Options{[] { return 3.0; }, [] { return shareMoment; }}};

    // What a preview opened by an earlier share left behind.
    void earlierPreview()
    {
        // The title, the red image and the set flag all differ from what a successful share
        // leaves, which lets a test tell untouched state from overwritten state. The preview
        // itself is not opened here.
        model.setSharePreviewTitle(QStringLiteral("earlier"));
        model.setShareCardImage(filled(Qt::red));
        model.setShareCardIncludesQRCode(true);
    }
};

} // namespace

// Each test builds its own model, renderer and share, starts a share, lets the coroutines run with
// settle(), then compares the recorded cards and the window model's preview state.
class RecognitionShareTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void songShareRendersBothCardsThenOpensThePreview_data()
    {
        QTest::addColumn<bool>("complete");
        QTest::newRow("album, cover, station, release") << true;
        QTest::newRow("none of them") << false;
    }

    void songShareRendersBothCardsThenOpensThePreview()
    {
        QFETCH(bool, complete);
        Scene scene;
        scene.earlierPreview();
        if (complete) {
            scene.song.album = QStringLiteral("叶惠美");
            scene.song.song.artworkURL = QUrl(QStringLiteral("https://img.example.org/cover.jpg"));
            scene.song.stationName = QStringLiteral("Hit FM");
            scene.song.song.releaseDate = QDateTime(QDate(2003, 7, 31), QTime(0, 0), QTimeZone::utc());
        } else {
            // A null artwork image must not stop the share: both cards are still expected, each
            // carrying the null image.
            scene.renderer->artwork = QImage();
        }
        const QImage plain = filled(Qt::white);
        const QImage withQRCode = filled(Qt::black);
        scene.renderer->answers = {plain, withQRCode};
        // Holds the share inside its first preload, so the busy state and the second tap can be
        // checked at a known point.
        scene.renderer->gate = AsyncEvent();

        // The preview opens last, after everything it shows is in place.
        bool previewReady = false;
        // The state is sampled inside the signal because checks made after settle() could not show
        // that the preview opened last. It needs the new title, both images and the flag switched
        // back off from earlierPreview().
        connect(&scene.model, &MainWindowModel::showSharePreviewChanged, this, [&] {
            previewReady = scene.model.sharePreviewTitle() == QStringLiteral("晴天")
                && scene.model.shareCardImage() == plain && scene.model.shareCardQRCodeImage() == withQRCode
                && !scene.model.shareCardIncludesQRCode();
        });

        scene.share.shareCurrentSong(songCard());
        QVERIFY(scene.model.isGeneratingShareCard());
        scene.share.shareCurrentSong(songCard()); // a second tap while it renders
        QCOMPARE(scene.renderer->preloads.size(), 1);
        scene.renderer->gate->set();
        settle();

        // The artwork is requested once per card, so a complete share makes two preloads. The
        // single set() above has to let the second one through as well.
        QCOMPARE(scene.renderer->preloads.size(), 2);
        // Both sides are optionals: in the bare row the preload is still made, with no URL.
        QCOMPARE(scene.renderer->preloads.at(0), scene.song.song.artworkURL);
        QCOMPARE(scene.renderer->songCards.size(), 2);
        for (qsizetype i = 0; i < 2; ++i) {
            const ShareCardView &card = scene.renderer->songCards.at(i);
            // The plain card is rendered first and the QR card second, matching the order of the
            // queued answers.
            QCOMPARE(card.includesQRCode, i == 1);
            QCOMPARE(card.title, QStringLiteral("晴天"));
            QCOMPARE(card.artist, QStringLiteral("周杰伦"));
            QCOMPARE(card.album, scene.song.album);
            QCOMPARE(card.stationName, scene.song.stationName);
            QCOMPARE(card.releaseDate, scene.song.song.releaseDate);
            QCOMPARE(card.timestamp, shareMoment);
            QCOMPARE(card.artworkImage, scene.renderer->artwork);
            QCOMPARE(card.waveformHeights, ShareCardView::makeWaveformHeights(QStringLiteral("晴天"), QStringLiteral("周杰伦")));
        }
        QCOMPARE(scene.renderer->scales, (QList<qreal>{3.0, 3.0}));
        QVERIFY(previewReady);
        QVERIFY(scene.model.showSharePreview());
        QVERIFY(!scene.model.isGeneratingShareCard());
    }

    // The answer queue is empty, so the first render gives a null image. One card and one preload
    // show that the QR card is not attempted, and the earlier preview's values must survive.
    void emptyFirstRenderOnlyStopsTheSpinner()
    {
        Scene scene;
        scene.earlierPreview();
        scene.share.shareCurrentSong(songCard());
        settle();
        QCOMPARE(scene.renderer->songCards.size(), 1);
        QCOMPARE(scene.renderer->preloads.size(), 1);
        QVERIFY(!scene.model.isGeneratingShareCard());
        QVERIFY(!scene.model.showSharePreview());
        QCOMPARE(scene.model.sharePreviewTitle(), QStringLiteral("earlier"));
        QCOMPARE(scene.model.shareCardImage(), filled(Qt::red));
        QVERIFY(scene.model.shareCardIncludesQRCode());
    }

    // Only one answer is queued, so the QR render comes back null. That null has to replace the
    // blue image, or the new plain card would be paired with an older share's QR card.
    void emptySecondRenderStillOpensThePlainPreview()
    {
        Scene scene;
        scene.earlierPreview();
        scene.model.setShareCardQRCodeImage(filled(Qt::blue));
        scene.renderer->answers = {filled(Qt::white)};
        scene.share.shareCurrentSong(songCard());
        settle();
        QVERIFY(scene.model.showSharePreview());
        QCOMPARE(scene.model.shareCardImage(), filled(Qt::white));
        QVERIFY(scene.model.shareCardQRCodeImage().isNull());
        QVERIFY(!scene.model.shareCardIncludesQRCode());
        QVERIFY(!scene.model.isGeneratingShareCard());
    }

    void insightShareOfTheCurrentSong()
    {
        Scene scene;
        scene.earlierPreview();
        scene.model.setGeneratingShareCard(true); // a song share elsewhere: left alone
        scene.song.song.title = QStringLiteral("晴天");
        scene.song.song.artworkURL = QUrl(QStringLiteral("https://img.example.org/cover.jpg"));
        scene.song.song.releaseDate = QDateTime(QDate(2003, 7, 31), QTime(0, 0), QTimeZone::utc());
        scene.renderer->answers = {filled(Qt::white), filled(Qt::black)};
        scene.share.shareCurrentSongInsight(payload());
        settle();
        QCOMPARE(scene.renderer->insightCards.size(), 2);
        for (qsizetype i = 0; i < 2; ++i) {
            const SongInsightShareCardView &card = scene.renderer->insightCards.at(i);
            QCOMPARE(card.includesQRCode, i == 1);
            QCOMPARE(card.title, QStringLiteral("晴天"));
            // The scene sets no artist, so the card shows the fallback name.
            QCOMPARE(card.artist, QStringLiteral("未知歌手"));
            QCOMPARE(card.releaseDate, scene.song.song.releaseDate);
            QCOMPARE(card.artworkImage, scene.renderer->artwork);
            QCOMPARE(card.payload, payload());
        }
        QCOMPARE(scene.renderer->preloads, (QList<std::optional<QUrl>>{scene.song.song.artworkURL, scene.song.song.artworkURL}));
        QCOMPARE(scene.model.sharePreviewTitle(), QStringLiteral("晴天_关于这首歌"));
        QCOMPARE(scene.model.shareCardQRCodeImage(), filled(Qt::black));
        QVERIFY(!scene.model.shareCardIncludesQRCode());
        QVERIFY(scene.model.showSharePreview());
        // Still true from the start of the test: the insight share does not clear a flag it did
        // not set.
        QVERIFY(scene.model.isGeneratingShareCard());
    }

    // The first share has no title and stops before any preload. The second has a title but no
    // queued answer, so it gets as far as one card. Neither may alter the earlier preview.
    void insightShareChangesNothingWithoutTitleOrFirstImage()
    {
        Scene scene;
        scene.earlierPreview();
        scene.share.shareCurrentSongInsight(payload());
        settle();
        QVERIFY(scene.renderer->preloads.isEmpty());

        // A history entry's song whose first render fails.
        scene.share.shareSongInsight({QStringLiteral("稻香"), QStringLiteral("周杰伦"), std::nullopt, std::nullopt},
                                     payload());
        settle();
        QCOMPARE(scene.renderer->insightCards.size(), 1);
        QCOMPARE(scene.renderer->insightCards.constFirst().artist, QStringLiteral("周杰伦"));
        QVERIFY(!scene.model.showSharePreview());
        QCOMPARE(scene.model.sharePreviewTitle(), QStringLiteral("earlier"));
        QVERIFY(scene.model.shareCardIncludesQRCode());
    }

    // Built without Options, so the scale comes from the share's own default. With no queued
    // answer the share ends after one render, hence a single expected scale.
    void sharesUseThePrimaryScreensScale()
    {
        MainWindowModel model;
        auto renderer = std::make_shared<RecordingRenderer>();
        RecognitionShare share(model, renderer, [] { return RecognizedSongShareValues(); });
        share.shareCurrentSong(songCard());
        settle();
        QCOMPARE(renderer->scales, QList<qreal>{QGuiApplication::primaryScreen()->devicePixelRatio()});
    }
};

ORVANE_TEST_MAIN(RecognitionShareTest)
#include "tst_recognitionshare.moc"
