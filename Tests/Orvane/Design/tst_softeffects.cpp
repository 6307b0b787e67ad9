// The design's soft shadows and blurs (SoftShadow, SoftBlur), drawn with a
// shader baked with the program, against Qt5Compat's DropShadow and
// GaussianBlur, which build a shader for each set of parameters while the
// program runs: the same source with the same parameters side by side in one
// window on the X display of the test run (OpenGL, Mesa's llvmpipe), and the
// two pictures compared pixel by pixel. The still decorations painted on the
// processor are compared the same way with the effects they stand for: the
// shadow of a rounded rectangle (RoundedRectShadow) with SoftShadow, the
// gradient card (CardOutline) with Qt5Compat's LinearGradient over the card's
// masks in a layer. Screenshots for review land in <build>/screenshots/soft-*.png.

#include "Support/FrameCounter.h"
#include "App/MainWindowHost.h"
#include "Design/RoundedRectShadow.h"
#include "Support/GeneratedShaders.h"
#include "Support/QuickItems.h"
#include "Support/RunTask.h"
#include "Support/TestMain.h"

#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>

using TestSupport::screenshotPath;
using TestSupport::waitUntil;

namespace {

// Each side of the window: a cell of this size, the source in its middle.
constexpr int cell = 200;

// How the effect gets its source: the item itself (hidden), as the source's
// layer effect, or through a hidden ShaderEffectSource of the (shown) item.
enum class Feed { item, layer, texture };

// Qt's effect on the left, the design's on the right, over the same source.
// `effect` is the effect's body (its type is set per side); `source` the
// source item's.
QString scene(const QString &qtType, const QString &ownType, const QString &effect, const QString &source,
              Feed feed)
{
    QString sides;
    for (const QString &type : {qtType, ownType}) {
        const QString side = sides.isEmpty() ? QStringLiteral("left") : QStringLiteral("right");
        const QString x = sides.isEmpty() ? QStringLiteral("0") : QString::number(cell);
        if (feed == Feed::texture) {
            sides += QStringLiteral("Item { objectName: '%1'; x: %2; width: %3; height: %3\n"
                                    "  Item { id: %1Art; x: 50; y: 50; width: 100; height: 100\n %6 }\n"
                                    "  ShaderEffectSource { id: %1Source; objectName: 'readTexture'; x: 50; y: 50;"
                                    " width: 100; height: 100; sourceItem: %1Art; hideSource: true; visible: false }\n"
                                    "  %4 { x: 50; y: 50; width: 100; height: 100; source: %1Source; %5 } }\n")
                         .arg(side, x, QString::number(cell), type, effect, source);
        } else if (feed == Feed::layer) {
            sides += QStringLiteral("Item { objectName: '%1'; x: %2; width: %3; height: %3\n"
                                    "  Item { x: 50; y: 50; width: 100; height: 100; layer.enabled: true\n"
                                    "    layer.effect: %4 { %5 }\n %6 } }\n")
                         .arg(side, x, QString::number(cell), type, effect, source);
        } else {
            sides += QStringLiteral("Item { objectName: '%1'; x: %2; width: %3; height: %3\n"
                                    "  Item { id: %1Source; x: 50; y: 50; width: 100; height: 100; visible: false\n %6 }\n"
                                    "  %4 { x: 50; y: 50; width: 100; height: 100; source: %1Source; %5 } }\n")
                         .arg(side, x, QString::number(cell), type, effect, source);
        }
    }
    return QStringLiteral("import QtQuick\nimport Qt5Compat.GraphicalEffects as GE\nimport Orvane\n"
                          "Window { width: %1; height: %2; visible: true; color: '#0A0A0F'\n%3}\n")
        .arg(2 * cell)
        .arg(cell)
        .arg(sides);
}

struct Comparison
{
    int allowed = 0;         // the difference of a channel let pass
    int worst = 0;           // the largest difference of a channel
    qsizetype differing = 0; // pixels off by more than `allowed`
    qsizetype drawn = 0;     // pixels of Qt's side that differ from the ground

    QString report() const
    {
        return QStringLiteral("%1 pixels differ by more than %2 levels (at most %3)")
            .arg(differing)
            .arg(allowed)
            .arg(worst);
    }
};

constexpr int tolerance = 3;

// The left cell against the right one, pixel by pixel, but the pixels
// `skipped` (a pixel's position in its cell) leaves out.
Comparison compare(const QImage &frame, int allowed = tolerance,
                   const std::function<bool(int x, int y)> &skipped = {})
{
    Comparison result;
    result.allowed = allowed;
    const QRgb ground = frame.pixel(0, 0);
    for (int y = 0; y < cell; ++y) {
        for (int x = 0; x < cell; ++x) {
            if (skipped && skipped(x, y))
                continue;
            const QRgb qt = frame.pixel(x, y);
            const QRgb own = frame.pixel(x + cell, y);
            const int difference = std::max({std::abs(qRed(qt) - qRed(own)), std::abs(qGreen(qt) - qGreen(own)),
                                             std::abs(qBlue(qt) - qBlue(own))});
            result.worst = std::max(result.worst, difference);
            if (difference > allowed)
                ++result.differing;
            if (qt != ground)
                ++result.drawn;
        }
    }
    return result;
}

} // namespace

class SoftEffectsTest : public QObject
{
    Q_OBJECT

    // Qt's effects store the shaders they build here, not in the user's cache.
    TestSupport::FreshShaderCache m_shaderCache;

    // Loads `qml` in a window of its own, lets cached effects and layers
    // settle (a few frames after their first), grabs the window into `frame`
    // and saves it as the screenshot `name`; `inspect` then looks at the
    // window's items. Fails on any warning of the engine.
    void drawScene(const QString &qml, const QString &name, QImage *frame,
                   const std::function<void(QQuickWindow *)> &inspect = {})
    {
        QQmlApplicationEngine engine;
        MainWindowHost::prepareEngine(engine);
        engine.addImportPath(QStringLiteral("qrc:/"));
        QStringList warnings;
        connect(&engine, &QQmlEngine::warnings, this, [&](const QList<QQmlError> &errors) {
            for (const QQmlError &error : errors)
                warnings << error.toString();
        });
        engine.loadData(qml.toUtf8(), QUrl(QStringLiteral("qrc:/tests/SoftEffects.qml")));
        QVERIFY2(!engine.rootObjects().isEmpty(), qPrintable(warnings.join(QLatin1Char('\n'))));
        auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().constFirst());
        QVERIFY(window);
        QVERIFY(QTest::qWaitForWindowExposed(window));
        for (int i = 0; i < 3; ++i) {
            TestSupport::FrameCounter frames(window);
            window->update();
            QVERIFY(waitUntil([&] { return !frames.isEmpty(); }));
        }
        *frame = window->grabWindow();
        QVERIFY(!frame->isNull());
        QVERIFY(frame->save(screenshotPath(name)));
        QVERIFY2(warnings.isEmpty(), qPrintable(warnings.join(QLatin1Char('\n'))));
        if (inspect)
            inspect(window);
    }

    void check(const QString &qtType, const QString &ownType, const QString &name, Feed feed)
    {
        QFETCH(QString, effect);
        QFETCH(QString, source);
        QImage frame;
        drawScene(scene(qtType, ownType, effect, source, feed),
                  QStringLiteral("soft-") + name + QLatin1Char('-') + QString::fromLatin1(QTest::currentDataTag()),
                  &frame, [feed](QQuickWindow *window) {
                      if (feed != Feed::texture)
                          return;
                      // On the design's side only the given texture draws its item.
                      auto *own = window->findChild<QQuickItem *>(QStringLiteral("right"));
                      QVERIFY(own);
                      const QList<QQuickItem *> items = own->findChildren<QQuickItem *>();
                      const auto drawing = std::count_if(items.cbegin(), items.cend(), [](QQuickItem *item) {
                          return item->inherits("QQuickShaderEffectSource")
                              && item->property("sourceItem").value<QQuickItem *>() != nullptr;
                      });
                      QCOMPARE(drawing, 1);
                  });
        if (QTest::currentTestFailed())
            return;

        const Comparison result = compare(frame);
        QVERIFY2(result.drawn > 1000, "Qt's effect drew nothing to compare with");
        QVERIFY2(result.differing == 0, qPrintable(result.report()));
    }

private Q_SLOTS:
    void initTestCase() { QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb")); }

    // Qt's effects above built their shaders while running, and the check
    // that the view tests make sees them.
    void cleanupTestCase() { QVERIFY(!m_shaderCache.generatedShaders().isEmpty()); }

    // The parameters the views use: kernels from 2 to 25 texels, the narrow
    // text shadow whose taps lie closer than a texel (radius below samples / 2),
    // offsets, spread, cached, no transparent border, translucent colours.
    void shadowsDrawAsQtsDropShadow_data()
    {
        QTest::addColumn<QString>("effect");
        QTest::addColumn<QString>("source");
        QTest::addColumn<bool>("asLayer");
        const QString card = QStringLiteral("Rectangle { anchors.fill: parent; radius: 14; color: '#1A1A2E' }");
        const QString text = QStringLiteral(
            "Text { anchors.centerIn: parent; text: '音乐之声'; color: 'white'; font.pixelSize: 22 }");
        const QString ring = QStringLiteral(
            "Rectangle { anchors.fill: parent; anchors.margins: 20; radius: 30; color: 'transparent'; "
            "border.width: 6; border.color: '#00D9FF' }");
        QTest::newRow("radius 2, samples 5") << QStringLiteral("radius: 2; samples: 5; color: Qt.rgba(0, 0.85, 1, 0.5)")
                                             << ring << true;
        QTest::newRow("narrow text shadow") << QStringLiteral(
            "radius: 1.5; samples: 5; verticalOffset: 1; color: Qt.rgba(0, 0, 0, 0.78)")
                                            << text << false;
        QTest::newRow("radius 4, samples 9") << QStringLiteral(
            "radius: 4; samples: 9; verticalOffset: 2; color: Qt.rgba(0, 0, 0, 0.3)")
                                             << card << false;
        QTest::newRow("radius 12, cached") << QStringLiteral(
            "radius: 12; samples: 25; cached: true; color: Qt.rgba(0.51, 0.22, 0.93, 0.46)")
                                           << card << false;
        QTest::newRow("radius 16, offset") << QStringLiteral(
            "radius: 16; samples: 33; verticalOffset: 8; cached: true; color: Qt.rgba(0.51, 0.22, 0.93, 0.22)")
                                           << card << false;
        QTest::newRow("radius 25, layer effect") << QStringLiteral(
            "radius: 25; samples: 51; verticalOffset: 15; color: Qt.rgba(0, 0, 0, 0.5)")
                                                 << card << true;
        QTest::newRow("spread, no border") << QStringLiteral(
            "radius: 8; samples: 17; spread: 0.4; transparentBorder: false; horizontalOffset: 3; color: '#FF006E'")
                                           << ring << false;
    }

    void shadowsDrawAsQtsDropShadow()
    {
        QFETCH(bool, asLayer);
        check(QStringLiteral("GE.DropShadow"), QStringLiteral("SoftShadow"), QStringLiteral("shadow"),
              asLayer ? Feed::layer : Feed::item);
    }

    // The full player's glows: wide kernels whose taps lie two texels apart,
    // cached; and a plain blur with and without the transparent border.
    void blursDrawAsQtsGaussianBlur_data()
    {
        QTest::addColumn<QString>("effect");
        QTest::addColumn<QString>("source");
        QTest::addColumn<bool>("asLayer");
        const QString disc = QStringLiteral(
            "Rectangle { anchors.centerIn: parent; width: 60; height: 60; radius: 30; color: '#FF006E' }");
        const QString stripes = QStringLiteral(
            "Row { anchors.fill: parent; Repeater { model: 10; Rectangle { width: 10; height: 100; "
            "color: index % 2 ? '#00D9FF' : '#8338EC' } } }");
        QTest::newRow("radius 42, deviation 21") << QStringLiteral(
            "radius: 42; samples: 43; deviation: 21; transparentBorder: true; cached: true")
                                                 << disc << false;
        QTest::newRow("radius 72, deviation 36") << QStringLiteral(
            "radius: 72; samples: 73; deviation: 36; transparentBorder: true; cached: true")
                                                 << disc << false;
        QTest::newRow("radius 6, samples 13") << QStringLiteral("radius: 6; samples: 13; transparentBorder: true")
                                              << stripes << false;
        QTest::newRow("radius 5, clamped edge") << QStringLiteral("radius: 5; samples: 11") << stripes << false;
    }

    void blursDrawAsQtsGaussianBlur()
    {
        QFETCH(bool, asLayer);
        check(QStringLiteral("GE.GaussianBlur"), QStringLiteral("SoftBlur"), QStringLiteral("blur"),
              asLayer ? Feed::layer : Feed::item);
    }

    // The full player's artwork glow blurs a hidden ShaderEffectSource of the
    // artwork: read as it is, widened by the transparent border, with no copy.
    void blurOfAHiddenTexture_data()
    {
        QTest::addColumn<QString>("effect");
        QTest::addColumn<QString>("source");
        const QString disc = QStringLiteral(
            "Rectangle { anchors.centerIn: parent; width: 60; height: 60; radius: 30; color: '#FF006E' }");
        QTest::newRow("radius 42, transparent border") << QStringLiteral(
            "radius: 42; samples: 43; deviation: 21; transparentBorder: true") << disc;
        QTest::newRow("radius 5, clamped edge") << QStringLiteral("radius: 5; samples: 11") << disc;
    }

    void blurOfAHiddenTexture()
    {
        check(QStringLiteral("GE.GaussianBlur"), QStringLiteral("SoftBlur"), QStringLiteral("blur-texture"),
              Feed::texture);
    }

    // The full player's pink glow is drawn as the blurred gradient it stands
    // for: the gradient disc blurred by SoftBlur on the left, the glow on the
    // right, compared pixel by pixel.
    void pinkGlowDrawsAsItsBlurredDisc()
    {
        const QString qml = QStringLiteral(R"(
            import QtQuick
            import QtQuick.Shapes as Shapes
            import Orvane
            Window {
                width: 1408; height: 704; visible: true; color: '#0A0A0F'
                Item {
                    x: 42; y: 42; width: 620; height: 620
                    Shapes.Shape {
                        id: disc
                        anchors.fill: parent
                        visible: false
                        Shapes.ShapePath {
                            strokeWidth: -1
                            fillGradient: Shapes.RadialGradient {
                                centerX: 310; centerY: 310; centerRadius: 300
                                focalX: 310; focalY: 310
                                GradientStop { position: 0; color: Qt.rgba(NeonColors.magenta.r, NeonColors.magenta.g, NeonColors.magenta.b, 0.16) }
                                GradientStop { position: 20 / 300; color: Qt.rgba(NeonColors.magenta.r, NeonColors.magenta.g, NeonColors.magenta.b, 0.16) }
                                GradientStop { position: 1; color: "transparent" }
                            }
                            PathAngleArc { centerX: 310; centerY: 310; radiusX: 310; radiusY: 310; startAngle: 0; sweepAngle: 360 }
                        }
                    }
                    SoftBlur {
                        anchors.fill: parent
                        source: disc
                        radius: 42
                        samples: 43
                        deviation: 21
                        transparentBorder: true
                    }
                }
                FullPlayerPinkGlow { x: 704 }
            }
        )");
        QImage grabbed;
        drawScene(qml, QStringLiteral("soft-pink-glow"), &grabbed);
        if (QTest::currentTestFailed())
            return;
        const QImage frame = grabbed.convertToFormat(QImage::Format_RGB32);
        const int side = frame.height();
        int worst = 0;
        qsizetype lit = 0;
        for (int y = 0; y < side; ++y) {
            for (int x = 0; x < side; ++x) {
                const QRgb blurred = frame.pixel(x, y);
                const QRgb drawn = frame.pixel(x + side, y);
                worst = std::max({worst, std::abs(qRed(blurred) - qRed(drawn)),
                                  std::abs(qGreen(blurred) - qGreen(drawn)), std::abs(qBlue(blurred) - qBlue(drawn))});
                if (blurred != frame.pixel(0, 0))
                    ++lit;
            }
        }
        QVERIFY2(lit > side * side / 2, "the blurred disc drew nothing to compare with");
        QVERIFY2(worst <= tolerance, qPrintable(QStringLiteral("differences up to %1 levels").arg(worst)));
    }

    // The mini player's shadow and its neighbours: a rounded rectangle's
    // shadow computed on the processor draws as SoftShadow draws it (the
    // rectangle itself over both), for wide and narrow blurs, square and
    // round corners, offsets and translucent colours.
    void roundedRectShadowDrawsAsSoftShadow_data()
    {
        QTest::addColumn<int>("shapeWidth");
        QTest::addColumn<int>("shapeHeight");
        QTest::addColumn<int>("corner");
        QTest::addColumn<int>("blur");
        QTest::addColumn<int>("offset");
        QTest::addColumn<QString>("color");
        QTest::newRow("the bar: radius 16, offset 8") << 140 << 72 << 20 << 16 << 8
                                                      << QStringLiteral("Qt.rgba(0.51, 0.22, 0.93, 0.19)");
        QTest::newRow("dense, square corners") << 100 << 100 << 0 << 12 << 0 << QStringLiteral("Qt.rgba(0, 0, 0, 0.8)");
        QTest::newRow("round corners, blur 8") << 120 << 90 << 30 << 8 << 3 << QStringLiteral("Qt.rgba(1, 0, 0.43, 0.6)");
    }

    void roundedRectShadowDrawsAsSoftShadow()
    {
        QFETCH(int, shapeWidth);
        QFETCH(int, shapeHeight);
        QFETCH(int, corner);
        QFETCH(int, blur);
        QFETCH(int, offset);
        QFETCH(QString, color);
        const QString shape = QStringLiteral("Rectangle { id: %1; x: (%2 - width) / 2; y: (%2 - height) / 2 - 10; "
                                             "width: %3; height: %4; radius: %5; color: '#2A2440'; visible: %6 }");
        const QString qml =
            QStringLiteral("import QtQuick\nimport Orvane\n"
                           "Window { width: %1; height: %2; visible: true; color: '#0A0A0F'\n"
                           "  Item { x: 0; width: %2; height: %2\n"
                           "    %3\n"
                           "    SoftShadow { anchors.fill: leftShape; source: leftShape; radius: %4; samples: %5;"
                           "      verticalOffset: %6; cached: true; color: %7 } }\n"
                           "  Item { x: %2; width: %2; height: %2\n"
                           "    RoundedRectShadow { objectName: 'shadow'; x: rightShape.x - margin;"
                           "      y: rightShape.y - margin + %6; width: rightShape.width + 2 * margin;"
                           "      height: rightShape.height + 2 * margin; cornerRadius: %8; blurRadius: %4; color: %7 }\n"
                           "    %9 } }\n")
                .arg(2 * cell)
                .arg(cell)
                .arg(shape.arg(QStringLiteral("leftShape")).arg(cell).arg(shapeWidth).arg(shapeHeight).arg(corner).arg(QStringLiteral("false")))
                .arg(blur)
                .arg(2 * blur + 1)
                .arg(offset)
                .arg(color)
                .arg(corner)
                .arg(shape.arg(QStringLiteral("rightShape")).arg(cell).arg(shapeWidth).arg(shapeHeight).arg(corner).arg(QStringLiteral("true")));
        QImage frame;
        drawScene(qml, QStringLiteral("soft-rounded-shadow-") + QString::fromLatin1(QTest::currentDataTag()), &frame);
        if (QTest::currentTestFailed())
            return;

        // Two rasterisers antialias the rectangle's rim (Qt Quick's and
        // QPainter's): under a dense, narrow shadow the rim may differ by a
        // level or two more than the blurs themselves.
        constexpr int rimTolerance = 5;
        const Comparison result = compare(frame, rimTolerance);
        QVERIFY2(result.drawn > 1000, "SoftShadow drew nothing to compare with");
        QVERIFY2(result.differing == 0, qPrintable(result.report()));
    }

    // The recognition cards', the mini player's and the lyrics panel's
    // outlines: the card painted on the processor against the same gradients
    // drawn by LinearGradient through the rounded shapes, in a layer.
    void cardOutlineDrawsAsItsGradients_data()
    {
        QTest::addColumn<QString>("look");
        QTest::addColumn<double>("radius");
        QTest::addColumn<double>("stroke");
        QTest::newRow("progress card") << QStringLiteral(
            "radius: 14; fillFrom: Qt.rgba(0, 0.85, 1, 0.12); fillTo: Qt.rgba(0.04, 0.04, 0.06, 0.88); "
            "strokeFrom: Qt.rgba(0, 0.85, 1, 0.38); strokeTo: Qt.rgba(0.51, 0.22, 0.93, 0.18)") << 14.0 << 1.0;
        QTest::newRow("mini player, three stops") << QStringLiteral(
            "radius: 20; strokeFrom: Qt.rgba(0, 0.85, 1, 0.38); strokeVia: Qt.rgba(0.51, 0.22, 0.93, 0.2); "
            "strokeTo: Qt.rgba(1, 0, 0.43, 0.28); hasStrokeVia: true") << 20.0 << 1.0;
        QTest::newRow("lyrics panel, vertical, fading") << QStringLiteral(
            "radius: 20; vertical: true; strokeFrom: Qt.rgba(0, 0.85, 1, 0.2); strokeTo: 'transparent'") << 20.0 << 1.0;
        QTest::newRow("wide stroke, opaque fill") << QStringLiteral(
            "radius: 24; strokeWidth: 3; fillFrom: '#1A1A2E'; fillTo: '#8338EC'; strokeFrom: '#00D9FF'; "
            "strokeTo: '#FF006E'") << 24.0 << 3.0;
    }

    void cardOutlineDrawsAsItsGradients()
    {
        QFETCH(QString, look);
        QFETCH(double, radius);
        QFETCH(double, stroke);
        // The outline as the effects drew it: both gradients through masks
        // of the rounded shape and its border, in one layer.
        const QString qml = QStringLiteral(R"(
            import QtQuick
            import Qt5Compat.GraphicalEffects as GE
            import Orvane
            Window {
                width: %1; height: %2; visible: true; color: '#0A0A0F'
                component Reference: Item {
                    id: ref
                    layer.enabled: true
                    property real radius: 14
                    property color fillFrom: "transparent"
                    property color fillTo: "transparent"
                    property color strokeFrom: "transparent"
                    property color strokeTo: "transparent"
                    property color strokeVia: "transparent"
                    property bool hasStrokeVia: false
                    property real strokeWidth: 1
                    property bool vertical: false
                    Rectangle { id: fillShape; anchors.fill: parent; radius: ref.radius; visible: false }
                    Rectangle { id: strokeShape; anchors.fill: parent; radius: ref.radius; color: "transparent"
                                border.width: ref.strokeWidth; border.color: "white"; visible: false }
                    GE.LinearGradient {
                        anchors.fill: parent
                        visible: ref.fillFrom.a > 0 || ref.fillTo.a > 0
                        source: fillShape
                        start: Qt.point(0, 0)
                        end: ref.vertical ? Qt.point(0, height) : Qt.point(width, height)
                        gradient: Gradient {
                            GradientStop { position: 0; color: ref.fillFrom }
                            GradientStop { position: 1; color: ref.fillTo }
                        }
                    }
                    Gradient {
                        id: direct
                        GradientStop { position: 0; color: ref.strokeFrom }
                        GradientStop { position: 1; color: ref.strokeTo }
                    }
                    Gradient {
                        id: through
                        GradientStop { position: 0; color: ref.strokeFrom }
                        GradientStop { position: 0.5; color: ref.strokeVia }
                        GradientStop { position: 1; color: ref.strokeTo }
                    }
                    GE.LinearGradient {
                        anchors.fill: parent
                        source: strokeShape
                        start: Qt.point(0, 0)
                        end: ref.vertical ? Qt.point(0, height) : Qt.point(width, height)
                        gradient: ref.hasStrokeVia ? through : direct
                    }
                }
                Reference { x: 20; y: 40; width: 160; height: 110; %3 }
                CardOutline { x: %2 + 20; y: 40; width: 160; height: 110; %3 }
            }
        )")
                                .arg(2 * cell)
                                .arg(cell)
                                .arg(look);
        QImage frame;
        drawScene(qml, QStringLiteral("soft-card-outline-") + QString::fromLatin1(QTest::currentDataTag()), &frame);
        if (QTest::currentTestFailed())
            return;
        // Each rasteriser antialiases the rounded corners its own way (Qt
        // Quick's ramp is a pixel wider): in the corners, the pixels within a
        // pixel and a half of the card's edge and of its outline's inner edge
        // are left out; the gradients, the fill, the straight outline and the
        // outline between the corners' edges are compared.
        const QRectF card(20, 40, 160, 110);
        const auto edgeDistance = [&](QPointF point, qreal inset) {
            const QRectF box = card.adjusted(inset, inset, -inset, -inset);
            const qreal corner = std::max<qreal>(0, radius - inset);
            const qreal qx = std::abs(point.x() - box.center().x()) - (box.width() / 2 - corner);
            const qreal qy = std::abs(point.y() - box.center().y()) - (box.height() / 2 - corner);
            return std::hypot(std::max<qreal>(qx, 0), std::max<qreal>(qy, 0)) + std::min<qreal>(std::max(qx, qy), 0)
                - corner;
        };
        // The effect reads its colours from a gradient texture of 256 texels:
        // a bright gradient steps by a level more than the painted one.
        constexpr int gradientTolerance = tolerance + 1;
        const Comparison result = compare(frame, gradientTolerance, [&](int x, int y) {
            const QPointF centre(x + 0.5, y + 0.5);
            const bool inCorner = std::min(centre.x() - card.left(), card.right() - centre.x()) < radius + 2
                && std::min(centre.y() - card.top(), card.bottom() - centre.y()) < radius + 2;
            return inCorner
                && (std::abs(edgeDistance(centre, 0)) < 1.5 || std::abs(edgeDistance(centre, stroke)) < 1.5);
        });
        QVERIFY2(result.drawn > 200, "the gradients drew nothing to compare with");
        QVERIFY2(result.differing == 0, qPrintable(result.report()));
    }

    // The picture itself: the shape plus the blur's reach on every side, as
    // dense as the colour well inside the shape, half as dense on its edge,
    // clear beyond the reach, the same on both sides, premultiplied; twice the
    // pixels at twice the scale; nothing for an empty shape.
    void roundedRectShadowPicture()
    {
        const QColor colour = QColor::fromRgbF(0.5f, 0.2f, 1.0f, 0.4f);
        const QImage image = RoundedRectShadow::render(QSizeF(120, 60), 20, 10, colour, 1);
        QCOMPARE(image.size(), QSize(140, 80));
        const QRgb centre = image.pixel(70, 40);
        QVERIFY2(std::abs(qAlpha(centre) - 102) <= 1, qPrintable(QString::number(qAlpha(centre))));
        QVERIFY(std::abs(qRed(centre) - 51) <= 1 && std::abs(qGreen(centre) - 20) <= 1 && std::abs(qBlue(centre) - 102) <= 1);
        // The middle of the top edge: half the density.
        const int edge = (qAlpha(image.pixel(70, 9)) + qAlpha(image.pixel(70, 10))) / 2;
        QVERIFY2(std::abs(edge - 51) <= 2, qPrintable(QString::number(edge)));
        QCOMPARE(qAlpha(image.pixel(0, 0)), 0);
        QCOMPARE(qAlpha(image.pixel(70, 0)), 0);
        for (const QPoint &point : {QPoint(12, 15), QPoint(30, 8), QPoint(5, 40), QPoint(18, 18)}) {
            const int alpha = qAlpha(image.pixel(point));
            QCOMPARE(qAlpha(image.pixel(image.width() - 1 - point.x(), point.y())), alpha);
            QCOMPARE(qAlpha(image.pixel(point.x(), image.height() - 1 - point.y())), alpha);
        }
        // A round corner casts less than a square one at the same place.
        const QImage square = RoundedRectShadow::render(QSizeF(120, 60), 0, 10, colour, 1);
        QVERIFY(qAlpha(square.pixel(12, 12)) > qAlpha(image.pixel(12, 12)));

        const QImage sharp = RoundedRectShadow::render(QSizeF(120, 60), 20, 10, colour, 2);
        QCOMPARE(sharp.size(), QSize(280, 160));
        QCOMPARE(sharp.devicePixelRatio(), 2.0);
        QVERIFY(RoundedRectShadow::render(QSizeF(0, 60), 20, 10, colour, 1).isNull());
        QCOMPARE(RoundedRectShadow::render(QSizeF(40, 30), 8, 0, colour, 1).size(), QSize(40, 30));
    }
};

ORVANE_TEST_MAIN(SoftEffectsTest)
#include "tst_softeffects.moc"
