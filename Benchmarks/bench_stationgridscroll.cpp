// By-hand measure (not a test): the discover page's grid with 500 stations
// whose favicons come from a fake server on 127.0.0.1, scrolled from top to
// bottom and back under the X display. Reports the longest gap between two
// frames and the longest stall of the GUI thread (a 4 ms timer's late ticks)
// while the favicons arrive and are decoded on the thread pool.
//
//     DISPLAY=:99 build/bin/bench_stationgridscroll [--settled]

#include "App/MainWindowHost.h"
#include "OrvaneCore/Radio/NetworkRadioBrowserHTTPClient.h"
#include "Platform/UserDefaults.h"
#include "ViewModels/DiscoverPageModel.h"

#include "Support/FakeHttpServer.h"
#include "Support/RunTask.h"
#include "Support/TempFolder.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTimer>

#include <cstdio>

namespace {

constexpr int stationCount = 500;

QByteArray favicon(int index)
{
    QImage image(128, 128, QImage::Format_RGB32);
    image.fill(QColor::fromHsv((index * 37) % 360, 200, 230));
    QPainter painter(&image);
    painter.setPen(Qt::white);
    painter.drawText(image.rect(), Qt::AlignCenter, QString::number(index));
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    QQuickStyle::setStyle(QStringLiteral("Basic"));

    TestSupport::FakeHttpServer server;
    QJsonArray records;
    for (int i = 0; i < stationCount; ++i) {
        records.append(QJsonObject{
            {QStringLiteral("stationuuid"), QStringLiteral("s%1").arg(i)},
            {QStringLiteral("name"), QStringLiteral("测试电台 %1").arg(i)},
            {QStringLiteral("url_resolved"), QStringLiteral("http://127.0.0.1:9/s%1").arg(i)},
            {QStringLiteral("favicon"), server.url(QStringLiteral("/icon/%1.png").arg(i)).toString()}});
    }
    server.route("GET", QStringLiteral("/json/stations/bystate/Beijing"),
                 TestSupport::FakeResponse::json(QJsonDocument(records).toJson(QJsonDocument::Compact)));
    // The favicons are made before the run: a remote server's work costs this
    // machine nothing, and neither should the fake one's.
    for (int i = 0; i < stationCount; ++i) {
        TestSupport::FakeResponse response;
        response.contentType = "image/png";
        response.body = favicon(i);
        server.route("GET", QStringLiteral("/icon/%1.png").arg(i), response);
    }

    TestSupport::TempFolder folder;
    UserDefaults defaults(folder.filePath(QStringLiteral("defaults.json")));
    DiscoverPageModel::Collaborators collaborators;
    collaborators.settings = &defaults;
    collaborators.directory =
        RadioBrowserService(QUrl(server.baseUrl()), std::make_shared<NetworkRadioBrowserHTTPClient>());
    DiscoverPageModel model(std::move(collaborators));

    QQmlApplicationEngine engine;
    MainWindowHost::prepareEngine(engine);
    engine.addImportPath(QStringLiteral("qrc:/"));
    engine.rootContext()->setContextProperty(QStringLiteral("benchModel"), &model);
    engine.loadData(QByteArrayLiteral(
        "import QtQuick\n"
        "import Orvane\n"
        "Window {\n"
        "    width: 780; height: 700; visible: true; color: NeonColors.darkBg\n"
        "    Flickable {\n"
        "        id: scroller; objectName: \"scroller\"; anchors.fill: parent; anchors.margins: 30\n"
        "        contentHeight: results.height; clip: true\n"
        "        DiscoverStationResults { id: results; width: parent.width; pageModel: benchModel; scrollView: scroller }\n"
        "    }\n"
        "}\n"));
    if (engine.rootObjects().isEmpty())
        return 1;
    auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().constFirst());
    auto *scroller = window->findChild<QQuickItem *>(QStringLiteral("scroller"));
    if (!scroller)
        return 1;

    QElapsedTimer clock;
    clock.start();
    model.setPageVisible(true);
    model.selectSource(QStringLiteral("province"));
    model.chooseProvince(QStringLiteral("北京"));
    if (!TestSupport::waitUntil([&] { return model.content() == QStringLiteral("stations"); },
                                std::chrono::seconds(30)))
        return 2;
    const qint64 listShownAt = clock.elapsed();
    // With "--settled": scroll only once the cards in view have been drawn
    // and a second passed without a new request (the grid builds, and asks
    // favicons for, the cards near the view only): the scroll without the
    // list's first frames.
    if (QCoreApplication::arguments().contains(QStringLiteral("--settled"))) {
        qsizetype requestsSeen = -1;
        while (server.requests().size() != requestsSeen) {
            requestsSeen = server.requests().size();
            QEventLoop pause;
            QTimer::singleShot(1000, &pause, &QEventLoop::quit);
            pause.exec();
        }
    }

    // Frame gaps (GUI thread, once per frame) and the GUI thread's stalls.
    qint64 lastFrame = -1;
    qint64 longestFrameGap = 0;
    qint64 longestFrameGapEnd = 0;
    int gapsOver50 = 0;
    int frames = 0;
    QObject::connect(window, &QQuickWindow::afterAnimating, window, [&] {
        const qint64 now = clock.elapsed();
        if (lastFrame >= 0 && now - lastFrame > 50)
            ++gapsOver50;
        if (lastFrame >= 0 && now - lastFrame > longestFrameGap) {
            longestFrameGap = now - lastFrame;
            longestFrameGapEnd = now;
        }
        lastFrame = now;
        ++frames;
    });
    qint64 lastTick = clock.elapsed();
    qint64 longestStall = 0;
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const qint64 now = clock.elapsed();
        longestStall = std::max(longestStall, now - lastTick - 4);
        lastTick = now;
    });
    ticker.start(4);

    // Scroll down and up again over 8 seconds, moving every frame.
    const qreal bottom = std::max<qreal>(0, scroller->property("contentHeight").toReal() - scroller->height());
    const qint64 start = clock.elapsed();
    QTimer mover;
    mover.setTimerType(Qt::PreciseTimer);
    QObject::connect(&mover, &QTimer::timeout, [&] {
        const double t = double(clock.elapsed() - start) / 8000.0;
        const double phase = t < 0.5 ? t * 2 : (1 - t) * 2;
        scroller->setProperty("contentY", bottom * std::clamp(phase, 0.0, 1.0));
        window->update();
        if (t >= 1)
            app.quit();
    });
    mover.start(16);
    app.exec();

    std::printf("stations: %d, list shown after %lld ms, scrolled %.0f px down and up in 8 s\n", stationCount,
                static_cast<long long>(listShownAt), bottom);
    std::printf("favicon requests: %lld, frames: %d\n",
                static_cast<long long>(server.requests().size() - 1), frames);
    std::printf("longest gap between frames: %lld ms (ending %lld ms into the scroll)\n",
                static_cast<long long>(longestFrameGap), static_cast<long long>(longestFrameGapEnd - start));
    std::printf("gaps between frames over 50 ms: %d\n", gapsOver50);
    std::printf("longest GUI-thread stall: %lld ms\n", static_cast<long long>(longestStall));
    return 0;
}
