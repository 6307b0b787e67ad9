// Fetching covers for the share cards from a fake server, and saving a
// rendered card through a file chooser that the test answers.

#include "Orvane/Share/ShareTestSupport.h"
#include "Support/CategoryLog.h"
#include "Support/FakeHttpServer.h"
#include "Support/RunTask.h"
#include "Support/TempFolder.h"
#include "Support/TestMain.h"

#include "Share/ShareCardGenerator.h"
#include "Share/ShareCardPreviewModel.h"
#include "ViewModels/MainWindowModel.h"

#include <QBuffer>
#include <QDir>
#include <QPainter>
#include <QtTest>

using namespace std::chrono_literals;
using namespace TestSupport;
using ShareTesting::FakeChooser;

namespace {

// Paints a plain picture and encodes it in memory, so a test can serve a cover without a file on
// disk. RGB32 has no transparency and PNG loses nothing, so a decoded pixel can be compared
// exactly with the colour given here.
QByteArray pngBytes(QSize size, QColor colour)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Wraps a body as an image/png answer. The content type stays the same whatever the status, so a
// test that passes 404 changes nothing but the status.
FakeResponse picture(QByteArray body, int status = 200)
{
    FakeResponse response;
    response.status = status;
    response.contentType = "image/png";
    response.body = std::move(body);
    return response;
}

// A card with transparent corners and a half-see-through violet fill (alpha 200), so a save that
// drops or flattens the alpha channel changes the pixels.
QImage sampleCard()
{
    QImage image(720, 400, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(QColor(0x83, 0x38, 0xEC, 200));
    painter.drawRoundedRect(QRectF(10, 10, 700, 380), 48, 48);
    // Set after the drawing: with a ratio of 2 in place beforehand, the painter would double the
    // coordinates and the 700 by 380 rectangle would run off the 720 by 400 image.
    image.setDevicePixelRatio(2);
    return image;
}

// Hidden names are listed too, so a leftover temporary file whose name starts with a dot would
// also break a comparison of the folder's contents.
QStringList entries(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
}

} // namespace

// Covers two halves of the generator. The artwork tests start a fake server of their own, run
// preloadArtwork to its end with runTask, then look at the image, the request count or the log.
// The save tests hand over a chooser whose answer is set beforehand and check file, log and
// failure text straight after the call, without waiting, so they rely on the save finishing before
// it returns.
class ShareCardGeneratorTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs this before each test and each data row. The cache is cleared through a static
    // call and outlives a single generator, so a cover fetched in one test could otherwise answer
    // a later one.
    void init() { ShareCardGenerator::clearArtworkCache(); }

    void secondPreloadIsAnsweredFromTheCache();
    void pictureWithAnErrorStatusIsUsed();
    void stalledServerEndsInTheFailureLine();
    void refusedWithoutReading_data();
    void refusedWithoutReading();
    void bodyThatIsNoPicture();

    void saveWritesTheShownPixels();
    void cancelledSaveWritesAndPrintsNothing();
    void failedWriteIsPrintedAndShown();
    void dialogChooserAnswersOnce();
};

void ShareCardGeneratorTest::secondPreloadIsAnsweredFromTheCache()
{
    FakeHttpServer server;
    server.route("GET", QStringLiteral("/cover.png"), picture(pngBytes({64, 48}, Qt::red)));
    ShareCardGenerator generator;

    const QImage first = runTask(generator.preloadArtwork(server.url(QStringLiteral("/cover.png"))));
    // Starts after the first task has ended, so this covers a finished download being reused, not
    // two downloads of one address at once.
    const QImage second = runTask(generator.preloadArtwork(server.url(QStringLiteral("/cover.png"))));
    QCOMPARE(first.size(), QSize(64, 48));
    QCOMPARE(first.pixelColor(10, 10), QColor(Qt::red));
    QCOMPARE(second, first);
    // One request for two preloads: the second image came from the cache.
    QCOMPARE(server.requests(QStringLiteral("/cover.png")).size(), 1);

    // No address: nothing asked, nothing answered.
    QVERIFY(runTask(generator.preloadArtwork(std::nullopt)).isNull());
    QCOMPARE(server.requests().size(), 1);
}

void ShareCardGeneratorTest::pictureWithAnErrorStatusIsUsed()
{
    FakeHttpServer server;
    // A valid 30 by 30 picture sent with status 404: the body decides whether there is a cover,
    // not the status.
    server.route("GET", QStringLiteral("/gone.png"), picture(pngBytes({30, 30}, Qt::blue), 404));
    ShareCardGenerator generator;
    const QImage image = runTask(generator.preloadArtwork(server.url(QStringLiteral("/gone.png"))));
    QCOMPARE(image.size(), QSize(30, 30));
}

void ShareCardGeneratorTest::stalledServerEndsInTheFailureLine()
{
    FakeHttpServer server;
    server.route("GET", QStringLiteral("/stall.png"), FakeResponse::hold());
    ShareCardGenerator::Limits limits;
    // A limit of 150 ms, handed in through the constructor, lets the held request run out quickly.
    limits.artworkTimeout = 150ms;
    ShareCardGenerator generator(nullptr, ShareCardRenderer(), limits);

    // Created before the preload so that the warning written during it is caught.
    CategoryLog log("orvane.app");
    const QImage image = runTask(generator.preloadArtwork(server.url(QStringLiteral("/stall.png"))));
    QVERIFY(image.isNull());
    const QStringList lines = log.messages();
    QCOMPARE(lines.size(), 1);
    // The text after the dash is the reason for the failure and is left open; the fixed start is
    // what counts.
    QVERIFY2(lines[0].startsWith(QStringLiteral("warning: ShareCardGenerator: 封面图下载失败 - ")), qPrintable(lines[0]));

    // The card then shows its placeholder.
    const ShareCardView card = ShareCardView::make(QStringLiteral("晴天"), QStringLiteral("周杰伦"), std::nullopt, image,
                                                   std::nullopt, QDateTime::currentDateTime(), std::nullopt, false);
    QVERIFY(generator.renderer().songCardLayout(card).has(QStringLiteral("placeholderBars")));
}

// A row fills either path, for the fake server, or address, for a URL of its own. The last column
// is how many requests the server may see: the oversized picture has to be asked for once before
// its size can be known, while the file and ftp addresses must be turned down without any request.
void ShareCardGeneratorTest::refusedWithoutReading_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("address");
    QTest::addColumn<int>("requests");

    QTest::newRow("11 MiB") << QStringLiteral("/huge.png") << QString() << 1;
    QTest::newRow("file") << QString() << QStringLiteral("file") << 0;
    QTest::newRow("ftp") << QString() << QStringLiteral("ftp://127.0.0.1/cover.png") << 0;
}

void ShareCardGeneratorTest::refusedWithoutReading()
{
    QFETCH(QString, path);
    QFETCH(QString, address);
    QFETCH(int, requests);

    FakeHttpServer server;
    QByteArray huge = pngBytes({8, 8}, Qt::green);
    // The body still begins with a complete 8 by 8 PNG, so the null result comes from the 11 MiB
    // behind it and not from a broken picture.
    huge.append(QByteArray(11 * 1024 * 1024, '\0'));
    server.route("GET", QStringLiteral("/huge.png"), picture(huge));
    TempFolder folder;
    // A real picture on disk, so the file row cannot pass merely because there was nothing to
    // read.
    const QString localPicture = folder.write(QStringLiteral("cover.png"), pngBytes({8, 8}, Qt::green));

    QUrl url = path.isEmpty() ? QUrl(address) : server.url(path);
    // The word "file" in the data row is a marker. The temporary path is not known until the test
    // runs, so the real URL is put in here.
    if (address == QStringLiteral("file"))
        url = QUrl::fromLocalFile(localPicture);
    ShareCardGenerator generator;
    QVERIFY(runTask(generator.preloadArtwork(url)).isNull());
    QCOMPARE(server.requests().size(), requests);
}

void ShareCardGeneratorTest::bodyThatIsNoPicture()
{
    FakeHttpServer server;
    server.route("GET", QStringLiteral("/page"), FakeResponse::text("<html>not a picture</html>"));
    ShareCardGenerator generator;
    CategoryLog log("orvane.app");
    QVERIFY(runTask(generator.preloadArtwork(server.url(QStringLiteral("/page")))).isNull());
    // Unlike the timeout, a body that cannot be decoded gives a null image without a log line.
    QVERIFY(log.messages().isEmpty());
}

void ShareCardGeneratorTest::saveWritesTheShownPixels()
{
    TempFolder folder;
    FakeChooser chooser;
    chooser.answer = folder.filePath(QStringLiteral("晴天_分享图.png"));
    const QImage card = sampleCard();

    CategoryLog log("orvane.app");
    QStringList failures;
    ShareCardGenerator::saveImageToLocal(card, QStringLiteral("晴天_分享图.png"), chooser,
                                         [&](const QString &reason) { failures.append(reason); });
    QCOMPARE(chooser.proposedNames, QStringList{QStringLiteral("晴天_分享图.png")});
    QVERIFY(failures.isEmpty());
    // Exactly one entry: the save leaves no temporary file beside the card.
    QCOMPARE(entries(folder.path()), QStringList{QStringLiteral("晴天_分享图.png")});
    const QImage written(*chooser.answer);
    // Both sizes count real pixels, 720 by 400, whatever the card's device pixel ratio of 2.
    QCOMPARE(written.size(), card.size());
    QCOMPARE(ShareTesting::pixels(written), ShareTesting::pixels(card));
    QCOMPARE(log.messages(), QStringList{QStringLiteral("info: ShareCardGenerator: 保存分享图成功至 ") + *chooser.answer});

    // An existing file is replaced.
    QImage other = sampleCard();
    // The corner at (0, 0) is transparent in the first card, as its rectangle starts at (10, 10),
    // so a white pixel there shows that the second card was written over it.
    other.fill(Qt::white);
    ShareCardGenerator::saveImageToLocal(other, QStringLiteral("晴天_分享图.png"), chooser);
    QCOMPARE(QImage(*chooser.answer).pixelColor(0, 0), QColor(Qt::white));
}

void ShareCardGeneratorTest::cancelledSaveWritesAndPrintsNothing()
{
    TempFolder folder;
    // The answer is left unset, which stands for a listener who closes the chooser.
    FakeChooser chooser;
    CategoryLog log("orvane.app");
    bool failed = false;
    ShareCardGenerator::saveImageToLocal(sampleCard(), QStringLiteral("a_分享图.png"), chooser,
                                         [&](const QString &) { failed = true; });
    QCOMPARE(chooser.proposedNames.size(), 1);
    QVERIFY(!failed);
    QVERIFY(log.messages().isEmpty());
    QVERIFY(entries(folder.path()).isEmpty());
}

void ShareCardGeneratorTest::failedWriteIsPrintedAndShown()
{
    // A folder that is really a file: no one, not even root, writes below it.
    TempFolder folder;
    folder.write(QStringLiteral("blocker"), "x");
    // Declared before the window, so it is destroyed after the window whose preview keeps a
    // pointer to it.
    FakeChooser chooser;
    chooser.answer = folder.filePath(QStringLiteral("blocker/card.png"));

    MainWindowModel window;
    window.setShareCardImage(sampleCard());
    window.setSharePreviewTitle(QStringLiteral("晴天"));
    window.setShowSharePreview(true);
    ShareCardPreviewModel *preview = window.sharePreview();
    preview->setFileChooser(&chooser);

    CategoryLog log("orvane.app");
    preview->save();
    QCOMPARE(chooser.proposedNames, QStringList{QStringLiteral("晴天_分享图.png")});
    const QStringList lines = log.messages();
    QCOMPARE(lines.size(), 1);
    QVERIFY2(lines[0].startsWith(QStringLiteral("warning: ShareCardGenerator: 写入文件失败 - ")), qPrintable(lines[0]));
    const QString reason = lines[0].mid(QStringLiteral("warning: ShareCardGenerator: 写入文件失败 - ").size());
    QVERIFY(!reason.isEmpty());
    // The reason is cut out of the log line and must reappear in the sheet, so both places tell
    // the same story.
    QCOMPARE(preview->statusMessage(), QStringLiteral("保存失败：") + reason);
    QCOMPARE(entries(folder.path()), QStringList{QStringLiteral("blocker")});

    // The line stays until the next action, and goes with the sheet.
    preview->setIncludesQRCode(true);
    QVERIFY(preview->statusMessage().isEmpty());
    preview->save();
    QVERIFY(!preview->statusMessage().isEmpty());
    preview->dismiss();
    QVERIFY(preview->statusMessage().isEmpty());
}

void ShareCardGeneratorTest::dialogChooserAnswersOnce()
{
    DialogShareFileChooser chooser;
    QSignalSpy requests(&chooser, &DialogShareFileChooser::requested);
    QList<std::optional<QString>> answers;
    // Collects the answers in order, with nullopt for a cancelled request, so the count shows how
    // many times the callback has run.
    auto record = [&](std::optional<QString> path) { answers.append(path); };

    chooser.chooseSaveLocation(QStringLiteral("晴天_分享图.png"), record);
    QCOMPARE(requests.size(), 1);
    QCOMPARE(requests[0][1].toString(), QStringLiteral("晴天_分享图.png"));
    QVERIFY(requests[0][0].toUrl().isLocalFile());
    chooser.accept(QUrl::fromLocalFile(QStringLiteral("/tmp/a b/晴天.png")));
    // No request is open any more, so this second accept must add nothing: the list still holds
    // one path.
    chooser.accept(QUrl::fromLocalFile(QStringLiteral("/tmp/again.png")));
    QCOMPARE(answers, (QList<std::optional<QString>>{QStringLiteral("/tmp/a b/晴天.png")}));

    // A new request while one is open: the open one counts as cancelled.
    chooser.chooseSaveLocation(QStringLiteral("1"), record);
    // Asking for "2" answers "1" with nullopt, which takes the count from 1 to 2, while "2" itself
    // stays open.
    chooser.chooseSaveLocation(QStringLiteral("2"), record);
    QCOMPARE(answers.size(), 2);
    QCOMPARE(answers[1], std::nullopt);
    // Only a local file is a place to save.
    chooser.accept(QUrl(QStringLiteral("https://example.invalid/x.png")));
    // The web address closes request "2" as cancelled instead of leaving it waiting, and the count
    // goes to 3.
    QCOMPARE(answers.size(), 3);
    QCOMPARE(answers[2], std::nullopt);
    chooser.chooseSaveLocation(QStringLiteral("3"), record);
    chooser.cancel();
    QCOMPARE(answers.size(), 4);
    QCOMPARE(answers[3], std::nullopt);
}

ORVANE_TEST_MAIN(ShareCardGeneratorTest)
#include "tst_sharecardgenerator.moc"
