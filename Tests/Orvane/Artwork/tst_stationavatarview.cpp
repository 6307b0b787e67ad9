// The station cover view with the real QML: a remote picture from a fake
// server, a refused address and a bundled cover, drawn with the software
// renderer; the screenshot goes to <build>/screenshots.

#include "App/MainWindowHost.h"
#include "Artwork/StationPlaceholderArtwork.h"
#include "Design/ColorHex.h"
#include "Support/FakeHttpServer.h"
#include "Support/QuickItems.h"
#include "Support/RunTask.h"
#include "Support/TestMain.h"

#include <QBuffer>
#include <QDir>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtTest>

using TestSupport::findVisibleItem;
using TestSupport::screenshotPath;
using TestSupport::waitUntil;

namespace {

// Draws four station tiles in one QML window and judges them by their pixels and their
// showsPicture property. A fake server answers the first tile with a PNG encoded in memory and the
// second with HTML, while the other two name a local file and a bundled cover. The test waits
// until pictures and placeholders have loaded, then takes one screenshot and compares it with red
// and with the gradient colours for each station id. QML warnings collected from loading onwards
// must still be empty at the end.
QByteArray png(QSize size, QColor color)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Compares channel by channel with an inclusive limit. Against pure red, the default of 40 accepts
// red from 215 up and green and blue up to 40.
bool near(QColor a, QColor b, int tolerance = 40)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance
        && std::abs(a.blue() - b.blue()) <= tolerance;
}

} // namespace

class StationAvatarViewTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The graphics API has to be chosen before the first QQuickWindow exists, so this runs ahead
    // of the test that loads the scene.
    void initTestCase() { QQuickWindow::setGraphicsApi(QSGRendererInterface::Software); }

    void coversPlaceholdersAndRemotePictures()
    {
        // Declared before the engine and so destroyed after it, which keeps the server up for as
        // long as the tiles exist.
        TestSupport::FakeHttpServer server;
        TestSupport::FakeResponse picture;
        picture.contentType = "image/png";
        picture.body = png(QSize(300, 200), QColor(255, 0, 0));
        server.route("GET", QStringLiteral("/logo.png"), picture);
        // The path ends in .png and the status is 200, so only the content type and the body tell
        // that this is no picture.
        TestSupport::FakeResponse page = TestSupport::FakeResponse::text("<html></html>", 200, "text/html");
        server.route("GET", QStringLiteral("/page.png"), page);

        // The row starts at 10 and each tile takes 100 plus a gap of 20, so the tiles begin at x
        // 10, 130, 250 and 370. The pixel checks below rely on these positions.
        const QString qml = QStringLiteral(
            "import QtQuick\n"
            "import Orvane\n"
            "Window {\n"
            "    width: 480; height: 120; visible: true; color: \"black\"\n"
            "    Row {\n"
            "        x: 10; y: 10; spacing: 20\n"
            "        StationAvatar { objectName: \"remote\"; width: 100; height: 100; urlString: \"%1\"; stationName: \"Remote\"; stationID: \"r\" }\n"
            "        StationAvatar { objectName: \"html\"; width: 100; height: 100; urlString: \"%2\"; stationName: \"网页\"; stationID: \"h\" }\n"
            "        StationAvatar { objectName: \"file\"; width: 100; height: 100; urlString: \"file:///etc/hostname\"; stationName: \"中国之声\"; stationID: \"f\" }\n"
            "        StationAvatar { objectName: \"bundled\"; width: 100; height: 100; urlString: \"bundle://cctv15_cover\"; stationName: \"CCTV\"; stationID: \"c\" }\n"
            "    }\n"
            "}\n")
                                .arg(server.url(QStringLiteral("/logo.png")).toString(),
                                     server.url(QStringLiteral("/page.png")).toString());

        QQmlApplicationEngine engine;
        MainWindowHost::prepareEngine(engine);
        engine.addImportPath(QStringLiteral("qrc:/"));
        QStringList warnings;
        // Connected before loadData, so that errors in the QML text itself reach the message of
        // the next check.
        connect(&engine, &QQmlEngine::warnings, this, [&](const QList<QQmlError> &errors) {
            for (const auto &error : errors)
                warnings << error.toString();
        });
        engine.loadData(qml.toUtf8());
        QVERIFY2(!engine.rootObjects().isEmpty(), qPrintable(warnings.join(QLatin1Char('\n'))));
        auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().constFirst());
        QVERIFY(window);
        QVERIFY(QTest::qWaitForWindowExposed(window));

        QQuickItem *remote = findVisibleItem(window->contentItem(), QStringLiteral("remote"));
        QQuickItem *html = findVisibleItem(window->contentItem(), QStringLiteral("html"));
        QVERIFY(remote && html);
        QVERIFY(waitUntil([&] { return remote->property("showsPicture").toBool(); }, std::chrono::seconds(30)));
        // Waits for the page to be requested, since a tile that had not asked yet would also show
        // no picture.
        QVERIFY(waitUntil([&] { return server.requests(QStringLiteral("/page.png")).size() == 1; }));
        // The placeholder tiles are decoded off the GUI thread too.
        const auto placeholderLoaded = [&](const QString &avatar) {
            QQuickItem *tile = findVisibleItem(findVisibleItem(window->contentItem(), avatar),
                                               QStringLiteral("stationPlaceholder"));
            return tile && !tile->childItems().isEmpty()
                && tile->childItems().constFirst()->property("status").toInt() == 1; // Image.Ready
        };
        // Polls real frames as well as properties, because a picture can be loaded before it is
        // drawn. Pixel (60, 60) is the centre of the first tile.
        QVERIFY(waitUntil([&] {
            const QImage image = window->grabWindow();
            return !image.isNull() && near(image.pixelColor(60, 60), QColor(255, 0, 0))
                && findVisibleItem(window->contentItem(), QStringLiteral("bundled"))->property("showsPicture").toBool()
                && placeholderLoaded(QStringLiteral("html")) && placeholderLoaded(QStringLiteral("file"));
        }, std::chrono::seconds(30)));
        const QImage shot = window->grabWindow();
        // Saved before the colour checks, so the image is there to look at when one of them fails.
        QVERIFY(shot.save(screenshotPath(QStringLiteral("station-avatars"))));

        // The picture fills the tile (cropped to its height).
        QVERIFY(near(shot.pixelColor(12, 60), QColor(255, 0, 0)));
        // An HTML answer and a local file both leave the placeholder, in the
        // gradient of the station's id.
        QVERIFY(!html->property("showsPicture").toBool());
        // Each pair holds a tile's left edge and its stationID from the QML. The sample lies 12
        // pixels in from the tile's top left corner, for example (142, 22) for "h", and the
        // tolerance of 60 leaves room for the gradient moving away from its first colour.
        for (const auto &[x, id] : {std::pair{130, QStringLiteral("h")}, std::pair{250, QStringLiteral("f")}}) {
            const QColor leading = ColorHex::color(StationPlaceholderArtwork::gradientHexColors(id).at(0));
            QVERIFY2(near(shot.pixelColor(x + 12, 22), leading, 60),
                     qPrintable(shot.pixelColor(x + 12, 22).name() + QLatin1Char(' ') + leading.name()));
        }
        // Covers the refused addresses too: falling back to the placeholder must not raise a QML
        // warning.
        QVERIFY2(warnings.isEmpty(), qPrintable(warnings.join(QLatin1Char('\n'))));
    }
};

ORVANE_TEST_MAIN(StationAvatarViewTest)
#include "tst_stationavatarview.moc"
