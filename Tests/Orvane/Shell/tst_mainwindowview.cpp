// The real main-window QML on the X display of the test run: the sidebar,
// the page switch and the page headers, with screenshots for review under
// <build>/screenshots.

#include "Support/FrameCounter.h"
#include "App/MainWindowHost.h"
#include "Support/GeneratedShaders.h"
#include "Support/QuickItems.h"
#include "Support/RunTask.h"
#include "Support/TestMain.h"
#include "Support/TestStation.h"
#include "ViewModels/MainWindowModel.h"

#include <QDir>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QtTest>

using TestSupport::findVisibleItem;
using TestSupport::hanFaces;
using TestSupport::screenshotPath;
using TestSupport::waitUntil;
using Status = MacAudioPlayer::PlaybackStatus;

class MainWindowViewTest : public QObject
{
    Q_OBJECT

    TestSupport::FreshShaderCache m_shaderCache;

    MainWindowModel m_model;
    std::unique_ptr<QQmlApplicationEngine> m_engine;
    QQuickWindow *m_window = nullptr;
    QStringList m_remembered;

    QQuickItem *item(const QString &name) { return findVisibleItem(m_window->contentItem(), name); }

    QString text(const QString &name)
    {
        QQuickItem *found = item(name);
        return found ? found->property("text").toString() : QString();
    }

    void click(QQuickItem *target)
    {
        // Rows drawn again after a change are laid out with the next frame.
        TestSupport::FrameCounter frames(m_window);
        m_window->update();
        QVERIFY(waitUntil([&] { return !frames.isEmpty(); }));
        const QPointF centre = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
        QTest::mouseClick(m_window, Qt::LeftButton, Qt::NoModifier, centre.toPoint());
    }

    QImage shot()
    {
        QImage image;
        waitUntil([&] {
            image = m_window->grabWindow();
            return !image.isNull();
        });
        return image;
    }

private Q_SLOTS:
    void cleanupTestCase()
    {
        // Every effect the views above drew used a shader baked with the program.
        const QStringList generated = m_shaderCache.generatedShaders();
        QVERIFY2(generated.isEmpty(), qPrintable(generated.join(QLatin1Char(' '))));
    }

    void initTestCase()
    {
        if (QGuiApplication::platformName() != QStringLiteral("xcb"))
            QFAIL("No X display: the view test needs one for its effects (scripts/test starts Xvfb).");
        QQuickStyle::setStyle(QStringLiteral("Basic"));
        m_model.rememberPlaybackNavigation = [this](MainWindowNavigationSection section, std::optional<QString> group) {
            m_remembered << toString(section) + QLatin1Char('/') + group.value_or(QStringLiteral("-"));
        };
        m_engine = std::make_unique<QQmlApplicationEngine>();
        QStringList warnings;
        // Only while the window loads: the list lives in this function.
        const auto collecting = connect(m_engine.get(), &QQmlEngine::warnings, this, [&](const QList<QQmlError> &errors) {
            for (const auto &error : errors)
                warnings << error.toString();
        });
        const auto stopCollecting = qScopeGuard([&] { disconnect(collecting); });
        m_window = MainWindowHost::load(*m_engine, m_model);
        QVERIFY(m_window);
        QVERIFY(QTest::qWaitForWindowExposed(m_window));
        QCOMPARE(m_window->size(), QSize(980, 760));
        QCOMPARE(m_window->minimumSize(), QSize(980, 760));
        QVERIFY2(warnings.isEmpty(), qPrintable(warnings.join(QLatin1Char('\n'))));
    }

    void init() { m_remembered.clear(); }

    // No image or texture of the first page asks for mipmaps: generating them
    // draws with a shader of the driver's own that the software rasteriser
    // compiles anew on every start, before the first frame.
    void theFirstPageAsksForNoMipmaps()
    {
        QStringList mipmapped;
        QList<QQuickItem *> items{m_window->contentItem()};
        for (qsizetype next = 0; next < items.size(); ++next) {
            QQuickItem *each = items[next];
            items += each->childItems();
            if (each->property("mipmap").toBool())
                mipmapped << QString::fromLatin1(each->metaObject()->className()) + QLatin1Char(' ') + each->objectName();
        }
        QVERIFY2(items.size() > 100, "the first page is not loaded");
        QVERIFY2(mipmapped.isEmpty(), qPrintable(mipmapped.join(QStringLiteral(", "))));
    }

    // A click on each row shows its page with the page's own header.
    void eachSidebarRowShowsItsPage_data()
    {
        QTest::addColumn<QString>("section");
        QTest::addColumn<QString>("page");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("subtitle");
        QTest::newRow("search") << "search" << "BrowserPage" << "搜索" << "搜索真实 radio-browser 电台、音乐类型或国家。";
        QTest::newRow("favorites") << "favorites" << "BrowserPage" << "我的收藏"
                                   << "保留常听电台，随时从主窗口和菜单栏进入播放。";
        QTest::newRow("stationHistory") << "stationHistory" << "BrowserPage" << "电台历史"
                                        << "按最近播放顺序回到刚刚听过的电台。";
        QTest::newRow("recognitionHistory") << "recognitionHistory" << "RecognitionHistoryPage" << "识别历史"
                                            << "识别成功的歌曲会自动保存到这里。";
        QTest::newRow("settings") << "settings" << "SettingsPage" << "设置" << "";
        QTest::newRow("discover") << "discover" << "DiscoverPage" << "发现" << "探索全球电台";
    }

    void eachSidebarRowShowsItsPage()
    {
        QFETCH(QString, section);
        QFETCH(QString, page);
        QFETCH(QString, title);
        QFETCH(QString, subtitle);

        QQuickItem *row = item(QStringLiteral("sidebarRow_") + section);
        QVERIFY2(row, qPrintable(section));
        QCOMPARE(row->width(), 168.0);
        click(row);
        QCOMPARE(m_model.selectedSectionName(), section);
        QVERIFY(waitUntil([&] { return item(page) != nullptr; }));
        QCOMPARE(text(QStringLiteral("pageHeaderTitle")), title);
        QQuickItem *subtitleItem = item(QStringLiteral("pageHeaderSubtitle"));
        QCOMPARE(subtitleItem ? subtitleItem->property("text").toString() : QString(), subtitle);
        // The rows are drawn again from the new sidebar items.
        row = item(QStringLiteral("sidebarRow_") + section);
        QVERIFY(row);
        QCOMPARE(row->property("selected").toBool(), true);
        QCOMPARE(m_remembered, QStringList{section + (section == QStringLiteral("favorites")
                                                          ? QStringLiteral("/__favorite_group_all__")
                                                          : QStringLiteral("/-"))});
        // The search page asks for the search field's focus; the others drop it.
        QCOMPARE(m_model.isSearchFieldFocused(), section == QStringLiteral("search"));

        const QImage image = shot();
        QVERIFY(image.save(screenshotPath(QStringLiteral("page-") + section)));
        // The page column starts 30 points right of the 200-point sidebar.
        QQuickItem *header = item(QStringLiteral("pageHeaderTitle"));
        QVERIFY(header);
        QCOMPARE(header->mapToScene(QPointF(0, 0)).x(), 230.0);
    }

    void sidebarCountsAndTheOnAirCard()
    {
        m_model.setLibraryCounts(0, 3, 12);
        m_model.setPlaybackStatus(Status::idle(), std::nullopt);
        QCOMPARE(text(QStringLiteral("statusLabel")), QStringLiteral("READY"));
        QCOMPARE(text(QStringLiteral("stationLine")), QStringLiteral("选择一个电台"));
        QVERIFY(!item(QStringLiteral("statusNotice")));
        QImage image = shot();
        QVERIFY(image.save(screenshotPath(QStringLiteral("sidebar-ready"))));

        const QString longName = QStringLiteral("CNR 中国之声 · 一个很长很长的电台名称会在两行之内截断");
        const Station station = TestSupport::makeStation(QStringLiteral("cnr"), longName, QStringLiteral("http://radio.example/cnr"));
        // Connecting is not on air yet.
        m_model.setPlaybackStatus(Status::loading(station), longName);
        QCOMPARE(text(QStringLiteral("statusLabel")), QStringLiteral("CONNECTING"));
        QVERIFY(!m_model.isOnAir());
        // A failure names its reason under the station.
        const QString failure = QStringLiteral("无法播放 ") + longName + QStringLiteral("：电台连接已断开");
        m_model.setPlaybackStatus(Status::failed(failure, station), longName);
        QCOMPARE(text(QStringLiteral("statusLabel")), QStringLiteral("NO SIGNAL"));
        QCOMPARE(text(QStringLiteral("statusNotice")), failure);
        QVERIFY(shot().copy(0, 0, 200, 760).save(screenshotPath(QStringLiteral("sidebar-no-signal"))));

        m_model.setPlaybackStatus(Status::playing(station), longName);
        QCOMPARE(text(QStringLiteral("statusLabel")), QStringLiteral("ON AIR"));
        QVERIFY(!item(QStringLiteral("statusNotice")));
        image = shot();
        QVERIFY(image.copy(0, 0, 200, 760).save(screenshotPath(QStringLiteral("sidebar-on-air"))));
        // The sidebar's divider sits at x = 199, a faint line over the background.
        const QColor divider = image.pixelColor(199, 380);
        const QColor inside = image.pixelColor(190, 380);
        QVERIFY2(divider.lightness() > inside.lightness(), qPrintable(divider.name() + inside.name()));
    }

    // The session's locale is not Chinese (the test runs under LANG=C.UTF-8,
    // where fontconfig answers Japanese forms for Han text): the interface's
    // Chinese still comes from the Simplified Chinese face, in plain texts
    // and in the controls alike.
    void hanTextUsesTheSimplifiedChineseFace()
    {
        QVERIFY2(QLocale::system().language() != QLocale::Chinese, "the test needs a session that is not Chinese");
        const QString sample = QStringLiteral("直骨");
        const QSet<QString> simplified{QStringLiteral("Noto Sans CJK SC")};
        // What this session gives a text that names no face of the interface.
        QVERIFY(!hanFaces(sample, QFont(QStringLiteral("Sans Serif"))).isEmpty());
        QVERIFY(hanFaces(sample, QFont(QStringLiteral("Sans Serif"))) != simplified);

        click(item(QStringLiteral("sidebarRow_search")));
        QVERIFY(waitUntil([&] {
            QQuickItem *title = item(QStringLiteral("pageHeaderTitle"));
            return title && title->property("text").toString() == QStringLiteral("搜索");
        }));
        for (const QString &name : {QStringLiteral("pageHeaderTitle"), QStringLiteral("pageHeaderSubtitle"),
                                    QStringLiteral("stationLine")}) {
            QQuickItem *text = item(name);
            QVERIFY2(text, qPrintable(name));
            QVERIFY2(!hanFaces(text).isEmpty(), qPrintable(name));
            QCOMPARE(hanFaces(text), simplified);
        }
        // A control of Qt Quick Controls: a sidebar row, whose font comes
        // from the controls' own font chain rather than from a Text item.
        QQuickItem *control = item(QStringLiteral("sidebarRow_search"));
        QVERIFY(control);
        QCOMPARE(hanFaces(QStringLiteral("搜索"), control->property("font").value<QFont>()), simplified);
        // Dates and numbers of the interface.
        QCOMPARE(QLocale().name(), QStringLiteral("zh_CN"));
    }

    // With a current station the mini player's place sits on its 118-point
    // scrim at the foot of the pages; the full player replaces the pages and
    // gives way to them again when a page is chosen.
    void playerPlaces()
    {
        // Hidden items too.
        QQuickWindow *content = m_window;
        auto *miniLayer = content->findChild<QQuickItem *>(QStringLiteral("miniPlayerLayer"));
        auto *fullPlayer = content->findChild<QQuickItem *>(QStringLiteral("fullPlayerSlot"));
        QVERIFY(miniLayer && fullPlayer && content->findChild<QQuickItem *>(QStringLiteral("miniPlayerSlot")));

        m_model.setPlaybackStatus(Status::idle(), std::nullopt);
        QVERIFY(waitUntil([&] { return !miniLayer->isVisible(); }));
        QVERIFY(!fullPlayer->isVisible());

        m_model.setPlaybackStatus(
                Status::playing(TestSupport::makeStation(QStringLiteral("cnr"), QStringLiteral("CNR 中国之声"),
                                                         QStringLiteral("http://radio.example/cnr"))),
                QStringLiteral("CNR 中国之声"));
        QVERIFY(waitUntil([&] { return miniLayer->isVisible() && miniLayer->opacity() == 1.0; }));
        QCOMPARE(miniLayer->height(), 118.0);
        QCOMPARE(miniLayer->mapToScene(QPointF(0, miniLayer->height())).y(), 760.0);
        QCOMPARE(miniLayer->mapToScene(QPointF(0, 0)).x(), 200.0);
        QCOMPARE(miniLayer->width(), 780.0);
        QVERIFY(shot().save(screenshotPath(QStringLiteral("mini-player-place"))));

        m_model.presentPlayer();
        QVERIFY(waitUntil([&] { return fullPlayer->y() == 0.0 && fullPlayer->opacity() == 1.0; }));
        QVERIFY(waitUntil([&] { return !miniLayer->isVisible(); }));
        QVERIFY(!item(QStringLiteral("DiscoverPage")) || !item(QStringLiteral("DiscoverPage"))->isVisible());
        QCOMPARE(fullPlayer->size(), QSizeF(780, 760));

        click(item(QStringLiteral("sidebarRow_discover")));
        QVERIFY(waitUntil([&] { return !fullPlayer->isVisible(); }));
        QVERIFY(waitUntil([&] { return miniLayer->isVisible(); }));
        m_model.setPlaybackStatus(Status::idle(), std::nullopt);
    }
};

static int runTest(int argc, char *argv[])
{
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    if (platform.isEmpty() || platform == "xcb")
        qputenv("QT_QPA_PLATFORM", "xcb;offscreen");
    QGuiApplication app(argc, argv);
    MainWindowViewTest test;
    return QTest::qExec(&test, argc, argv);
}
ORVANE_TEST_ENTRY(runTest)

#include "tst_mainwindowview.moc"
