// The two playing indicators as real QML views on the X display of the run:
// when the small one's bars swing (a change of `isPlaying` with `animates`,
// never its first value), that nothing is drawn for an indicator nobody can
// see, and that a still indicator leaves the window without new frames.

#include "Support/FrameCounter.h"
#include "Design/EnhancedVisualizerModel.h"
#include "Support/GeneratedShaders.h"
#include "Support/QmlViewWindow.h"
#include "Support/XcbTestMain.h"

#include <QSignalSpy>
#include <QtTest>

using namespace TestSupport;

namespace {

const QList<qreal> barHeights{5, 8, 12, 7, 14, 10, 16, 8, 13, 9, 15, 6};

// One small indicator made with `madePlaying` and `animates`, and one large one.
std::unique_ptr<QmlViewWindow> indicatorWindow(bool madePlaying, bool animates)
{
    return std::make_unique<QmlViewWindow>(QStringLiteral(R"(
        TinyVisualizer {
            objectName: "tiny"
            x: 20; y: 20
            isPlaying: %1
            animates: %2
            heights: [5, 8, 12, 7, 14, 10, 16, 8, 13, 9, 15, 6]
        }
        EnhancedVisualizer {
            objectName: "enhanced"
            x: 20; y: 60
            isPlaying: false
        }
    )")
                                               .arg(madePlaying ? QStringLiteral("true") : QStringLiteral("false"),
                                                    animates ? QStringLiteral("true") : QStringLiteral("false")),
                                           QVariantMap(), QSize(240, 140));
}

// Shown or not.
void collectBars(QQuickItem *root, QList<QQuickItem *> &found)
{
    for (QQuickItem *child : root->childItems()) {
        if (child->objectName() == QStringLiteral("tinyVisualizerBar"))
            found.append(child);
        collectBars(child, found);
    }
}

QList<QQuickItem *> bars(QQuickItem *view)
{
    QList<QQuickItem *> found;
    collectBars(view, found);
    std::sort(found.begin(), found.end(), [](QQuickItem *a, QQuickItem *b) { return a->x() < b->x(); });
    return found;
}

QList<QObject *> swings(QQuickItem *view)
{
    QList<QObject *> found;
    for (QQuickItem *bar : bars(view))
        found += bar->findChildren<QObject *>(QStringLiteral("tinyVisualizerSwing"));
    return found;
}

bool anySwingRunning(QQuickItem *view)
{
    const QList<QObject *> all = swings(view);
    return std::any_of(all.cbegin(), all.cend(), [](QObject *swing) {
        return swing->property("running").toBool() && !swing->property("paused").toBool();
    });
}

// Every bar exactly at its own height while playing, or flat (6) when not.
bool barsStandAt(QQuickItem *view, bool playing)
{
    const QList<QQuickItem *> all = bars(view);
    if (all.size() != barHeights.size())
        return false;
    for (qsizetype i = 0; i < all.size(); ++i) {
        if (all.at(i)->height() != (playing ? barHeights.at(i) : 6.0))
            return false;
    }
    return true;
}

// A bar between the flat height and its own: caught mid-swing.
bool aBarMidSwing(QQuickItem *view)
{
    const QList<QQuickItem *> all = bars(view);
    for (qsizetype i = 0; i < all.size(); ++i) {
        const qreal height = all.at(i)->height();
        if (height > 6.0 + 0.01 && height < barHeights.at(i) - 0.01)
            return true;
    }
    return false;
}

} // namespace

class VisualizerViewsTest : public QObject
{
    Q_OBJECT

    TestSupport::FreshShaderCache m_shaderCache;

private Q_SLOTS:
    void cleanupTestCase()
    {
        // Every effect the views above drew used a shader baked with the program.
        const QStringList generated = m_shaderCache.generatedShaders();
        QVERIFY2(generated.isEmpty(), qPrintable(generated.join(QLatin1Char(' '))));
    }

    // The swing belongs to a change of `isPlaying`: a view made playing
    // stands at its heights, one without `animates` changes at once.
    void swingFollowsAChangeOfPlaying_data()
    {
        QTest::addColumn<bool>("madePlaying");
        QTest::addColumn<bool>("animates");
        QTest::addColumn<bool>("swings");
        QTest::newRow("made playing, animated: still") << true << true << false;
        QTest::newRow("turned on, animated: swings") << false << true << true;
        QTest::newRow("turned on, not animated: at once") << false << false << false;
    }

    void swingFollowsAChangeOfPlaying()
    {
        QFETCH(bool, madePlaying);
        QFETCH(bool, animates);
        QFETCH(bool, swings);
        const auto view = indicatorWindow(madePlaying, animates);
        QVERIFY(view->window);
        QVERIFY(QTest::qWaitForWindowExposed(view->window));
        QQuickItem *tiny = view->item(QStringLiteral("tiny"));
        QVERIFY(tiny);
        QVERIFY(barsStandAt(tiny, madePlaying));
        if (!madePlaying)
            tiny->setProperty("isPlaying", true);

        if (swings) {
            TestSupport::FrameCounter frames(view->window);
            QVERIFY(waitUntil([&] { return frames.size() >= 10 && aBarMidSwing(tiny); }));
        } else {
            QVERIFY(barsStandAt(tiny, true));
            QVERIFY(fallsStill(view->window));
            QVERIFY(barsStandAt(tiny, true));
        }
        QCOMPARE(anySwingRunning(tiny), swings);
        QVERIFY2(view->warnings.isEmpty(), qPrintable(view->warnings.join(QLatin1Char('\n'))));
        QVERIFY(QTest::qWaitForWindowExposed(view->window));
        QString tag = QString::fromUtf8(QTest::currentDataTag()).section(QLatin1Char(':'), 0, 0);
        view->window->grabWindow().save(
            screenshotPath(QStringLiteral("visualizers-") + tag.remove(QLatin1Char(',')).replace(QLatin1Char(' '), QLatin1Char('-'))));
    }

    // A swinging indicator waits while its window or the view is hidden,
    // and goes on once it shows again; stopping play lays the bars flat.
    void swingWaitsWhileUnseen()
    {
        const auto view = indicatorWindow(false, true);
        QVERIFY(QTest::qWaitForWindowExposed(view->window));
        QQuickItem *tiny = view->item(QStringLiteral("tiny"));
        QVERIFY(tiny);
        tiny->setProperty("isPlaying", true);
        QVERIFY(waitUntil([&] { return anySwingRunning(tiny); }));

        view->window->hide();
        QVERIFY(waitUntil([&] { return !anySwingRunning(tiny); }));
        QCOMPARE(swings(tiny).size(), barHeights.size());
        for (QObject *swing : swings(tiny))
            QVERIFY(swing->property("paused").toBool());
        view->window->show();
        QVERIFY(QTest::qWaitForWindowExposed(view->window));
        QVERIFY(waitUntil([&] { return anySwingRunning(tiny); }));

        tiny->setVisible(false);
        QVERIFY(waitUntil([&] { return !anySwingRunning(tiny); }));
        QVERIFY(fallsStill(view->window));
        tiny->setVisible(true);
        QVERIFY(waitUntil([&] { return anySwingRunning(tiny); }));

        tiny->setProperty("isPlaying", false);
        QVERIFY(!anySwingRunning(tiny));
        QVERIFY(barsStandAt(tiny, false));
        QVERIFY(fallsStill(view->window));
        for (QQuickItem *bar : bars(tiny))
            QCOMPARE(bar->opacity(), 0.35);
    }

    // The large indicator takes new heights only while its station plays
    // and somebody can see it.
    void enhancedIndicatorRunsOnlyWhileSeen()
    {
        const auto view = indicatorWindow(false, false);
        QVERIFY(QTest::qWaitForWindowExposed(view->window));
        QQuickItem *enhanced = view->item(QStringLiteral("enhanced"));
        QVERIFY(enhanced);
        auto *model = enhanced->findChild<EnhancedVisualizerModel *>();
        QVERIFY(model);
        QVERIFY(!model->isActive());
        QVERIFY(fallsStill(view->window));

        enhanced->setProperty("isPlaying", true);
        QVERIFY(model->isActive());
        QSignalSpy changes(model, &EnhancedVisualizerModel::heightsChanged);
        QVERIFY(waitUntil([&] { return changes.size() >= 3; }));

        view->window->hide();
        QVERIFY(waitUntil([&] { return !model->isActive(); }));
        view->window->show();
        QVERIFY(waitUntil([&] { return model->isActive(); }));
        enhanced->setVisible(false);
        QVERIFY(!model->isActive());
        enhanced->setVisible(true);
        QVERIFY(model->isActive());
        enhanced->setProperty("isPlaying", false);
        QVERIFY(!model->isActive());
    }

    // Each large bar draws its glow itself, in one pass; it looks as the bars
    // did when their row was blurred into a cyan shadow (radius 2, half
    // opacity) through a layer. Both are drawn at the same heights, flat and
    // after a few updates, and compared pixel by pixel.
    void enhancedBarsLookAsTheirBlurredShadow()
    {
        QmlViewWindow view(QStringLiteral(R"(
            EnhancedVisualizer {
                objectName: "enhanced"
                x: 20; y: 20
                isPlaying: false
            }
            // The bars as a row of rectangles blurred through a layer.
            Item {
                objectName: "reference"
                property var heights: []
                x: 20; y: 80
                width: reference.width; height: 40
                Row {
                    id: reference
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 3
                    layer.enabled: true
                    layer.effect: SoftShadow {
                        color: Qt.rgba(NeonColors.cyan.r, NeonColors.cyan.g, NeonColors.cyan.b, 0.5)
                        radius: 2
                        samples: 5
                        transparentBorder: true
                    }
                    Repeater {
                        model: parent.parent.heights
                        Rectangle {
                            required property real modelData
                            anchors.verticalCenter: parent.verticalCenter
                            width: 4
                            height: modelData
                            radius: 2
                            gradient: Gradient {
                                GradientStop { position: 0; color: NeonColors.purple }
                                GradientStop { position: 1; color: NeonColors.cyan }
                            }
                        }
                    }
                }
            }
        )"),
                           QVariantMap(), QSize(260, 140));
        QVERIFY(QTest::qWaitForWindowExposed(view.window));
        QQuickItem *enhanced = view.item(QStringLiteral("enhanced"));
        QQuickItem *reference = view.item(QStringLiteral("reference"));
        QVERIFY(enhanced && reference);
        auto *model = enhanced->findChild<EnhancedVisualizerModel *>();
        QVERIFY(model);

        for (const bool updated : {false, true}) {
            if (updated) {
                QSignalSpy changes(model, &EnhancedVisualizerModel::heightsChanged);
                enhanced->setProperty("isPlaying", true);
                QVERIFY(waitUntil([&] { return changes.size() >= 3; }));
                enhanced->setProperty("isPlaying", false); // the bars stay where they are
            }
            QVariantList heights;
            for (const qreal height : model->heights())
                heights.append(height);
            reference->setProperty("heights", heights);
            QVERIFY(view.settle() && view.settle());
            const QImage frame = view.window->grabWindow().convertToFormat(QImage::Format_RGB32);
            const qreal ratio = view.window->devicePixelRatio();
            // Both areas, with room for the glow around the bars.
            const QRect drawn = QRectF(QPointF(16, 18) * ratio, QSizeF(216, 44) * ratio).toAlignedRect();
            const int offset = qRound(60 * ratio);
            const QColor ground = frame.pixelColor(drawn.topLeft());
            const auto lift = [&](const QColor &pixel) {
                return std::max({std::abs(pixel.red() - ground.red()), std::abs(pixel.green() - ground.green()),
                                 std::abs(pixel.blue() - ground.blue())});
            };
            int largest = 0;
            qint64 total = 0;
            int tinted = 0;
            // How much the glow lifts the pixels around the bars, in each.
            qint64 ourGlow = 0;
            qint64 theirGlow = 0;
            for (int y = drawn.top(); y <= drawn.bottom(); ++y) {
                for (int x = drawn.left(); x <= drawn.right(); ++x) {
                    // Edges may fall half a pixel apart: each pixel is compared
                    // with the nearest like it around the same place.
                    const QColor ours = frame.pixelColor(x, y);
                    const QColor theirs = frame.pixelColor(x, y + offset);
                    int difference = 255;
                    for (int dy = -1; dy <= 1; ++dy) {
                        for (int dx = -1; dx <= 1; ++dx) {
                            const QColor near = frame.pixelColor(x + dx, y + offset + dy);
                            difference = std::min(difference, std::max({std::abs(ours.red() - near.red()),
                                                                        std::abs(ours.green() - near.green()),
                                                                        std::abs(ours.blue() - near.blue())}));
                        }
                    }
                    largest = std::max(largest, difference);
                    total += difference;
                    if (theirs != ground)
                        ++tinted;
                    if (lift(theirs) > 2 && lift(theirs) < 60) {
                        ourGlow += lift(ours);
                        theirGlow += lift(theirs);
                    }
                }
            }
            const double mean = double(total) / (drawn.width() * drawn.height());
            const double glow = theirGlow > 0 ? double(ourGlow) / double(theirGlow) : 0;
            const QString account = QStringLiteral("%1: largest difference %2, mean %3, %4 drawn pixels, glow %5")
                                        .arg(updated ? QStringLiteral("updated") : QStringLiteral("flat"))
                                        .arg(largest).arg(mean).arg(tinted).arg(glow);
            QVERIFY(view.shoot(QStringLiteral("enhanced-bars-against-blurred-") + (updated ? QStringLiteral("updated") : QStringLiteral("flat"))));
            QVERIFY2(tinted > 30 * 4 * 5 * ratio * ratio, qPrintable(account));
            // Round caps and gradients fall a few levels apart where the two
            // sample the edge differently; the glow must not.
            QVERIFY2(updated ? largest <= 64 && mean <= 2.5 : largest <= 24 && mean <= 1.5, qPrintable(account));
            QVERIFY2(!updated || (glow >= 0.9 && glow <= 1.5), qPrintable(account));
        }
    }
};

ORVANE_XCB_TEST_MAIN(VisualizerViewsTest)
#include "tst_visualizerviews.moc"
