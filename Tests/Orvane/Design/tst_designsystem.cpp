/*
 * Checks the parts the views are drawn from: colours parsed from hex text, the palette, symbol
 * icons, the play button's text, the visualizer bars and the music tile. The colour tests compare
 * channels with fixed tables, while the icon tests collect symbol names from the display models
 * and render each one. The visualizer takes its random source as a function, so bar heights can be
 * predicted. Its tests let the event loop run in real time, because the bars change on shared
 * decoration ticks that start and stop with setActive.
 */
#include "Design/ColorHex.h"
#include "Design/DecorationTicks.h"
#include "Design/EnhancedVisualizerModel.h"
#include "Design/NeonColors.h"
#include "Design/PlayButtonText.h"
#include "Design/SymbolIcons.h"
#include "OrvaneCore/Display/MainWindowNavigationItem.h"
#include "OrvaneCore/Display/StatusBarInlineLayoutModel.h"
#include "Design/MusicIconStyle.h"
#include "Support/TestMain.h"

#include <QFile>
#include <QSignalSpy>
#include <QtTest>

class DesignSystemTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void colorFromHex_data()
    {
        QTest::addColumn<QString>("hex");
        QTest::addColumn<int>("red");
        QTest::addColumn<int>("green");
        QTest::addColumn<int>("blue");
        QTest::addColumn<int>("alpha");

        QTest::newRow("hash and six digits") << "#00D9FF" << 0 << 217 << 255 << 255;
        QTest::newRow("six digits") << "00D9FF" << 0 << 217 << 255 << 255;
        QTest::newRow("between spaces") << "  00D9FF  " << 0 << 217 << 255 << 255;
        QTest::newRow("lower case, spaces and a newline") << "  ff3b30\n" << 255 << 59 << 48 << 255;
        // Eight digits are read as RRGGBBAA, so 80 gives alpha 128. Qt's own eight-digit form puts
        // alpha first, so the text cannot go to QColor unchanged.
        QTest::newRow("alpha last") << "00D9FF80" << 0 << 217 << 255 << 128;
        QTest::newRow("three digits doubled") << "#F0A" << 255 << 0 << 170 << 255;
        // A count other than 3, 6 or 8 falls back to opaque white, as in this row and the four
        // after it.
        QTest::newRow("empty") << "" << 255 << 255 << 255 << 255;
        QTest::newRow("a lone hash") << "#" << 255 << 255 << 255 << 255;
        QTest::newRow("four digits") << "ABCD" << 255 << 255 << 255 << 255;
        QTest::newRow("seven digits") << "ABCDEF1" << 255 << 255 << 255 << 255;
        // Only a hash at the ends is dropped. This one stays and makes seven characters, not six.
        QTest::newRow("inner hash counts") << "AB#CDEF" << 255 << 255 << 255 << 255;
        // The count alone decides on the fallback: six characters are accepted, and with no digit
        // to read the value is 0, opaque black.
        QTest::newRow("six non-digits read as zero") << "GGGGGG" << 0 << 0 << 0 << 255;
        // Reading stops at the first Z, leaving the number 0x12. It fills the lowest digits, so it
        // lands in blue rather than red.
        QTest::newRow("digits read up to the first non-digit") << "12ZZZZ" << 0 << 0 << 0x12 << 255;
        QTest::newRow("0x prefix is part of the count") << "0xFFFF" << 0 << 0xFF << 0xFF << 255;
        QTest::newRow("punctuation at both ends") << "(#FFD23F);" << 255 << 210 << 63 << 255;
        // Three characters remain, so the short form applies. Reading stops after AB, which as a
        // three-digit value is 0AB, doubled to 00, AA, BB.
        QTest::newRow("Han letters are kept and counted") << "#AB中" << 0 << 0xAA << 0xBB << 255;
    }

    void colorFromHex()
    {
        QFETCH(QString, hex);
        QFETCH(int, red);
        QFETCH(int, green);
        QFETCH(int, blue);
        QFETCH(int, alpha);

        const QColor color = ColorHex::color(hex);
        QCOMPARE(color.red(), red);
        QCOMPARE(color.green(), green);
        QCOMPARE(color.blue(), blue);
        QCOMPARE(color.alpha(), alpha);
        QVERIFY(color.isValid());
        // QColor equality also compares the colour model, so this requires an RGB colour, not just
        // one with matching channels.
        QCOMPARE(color, color.toRgb());
    }

    void paletteMatchesItsHexTexts()
    {
        const NeonColors colors;
        // A QRgb holds alpha in its top byte, so the leading FF makes each entry opaque.
        const QList<std::pair<QColor, QRgb>> expected{
            {colors.cyan, 0xFF00D9FF},    {colors.magenta, 0xFFFF006E}, {colors.purple, 0xFF8338EC},
            {colors.mint, 0xFF00F5D4},    {colors.gold, 0xFFFFD23F},    {colors.red, 0xFFFF3B30},
            {colors.darkBg, 0xFF0A0A0F},  {colors.cardBg, 0xFF151520},  {colors.surfaceBg, 0xFF1A1A2E},
            {colors.ink, 0xFF050509},
        };
        for (const auto &[color, rgba] : expected)
            QCOMPARE(color.rgba(), rgba);
    }

    // Every symbol a view model hands to the views must draw something.
    void everySymbolTheViewsUseHasAnIcon()
    {
        QStringList used;
        const auto items = MainWindowNavigationItem::items(MainWindowNavigationSection::discover, 0, 0, 0);
        for (const auto &item : items)
            used << item.systemImageName;
        // Runs through the four combinations of the flags, since the strip's symbols may depend on
        // either. Items without a symbol are skipped.
        for (const bool playing : {false, true}) {
            for (const bool favorite : {false, true}) {
                const StatusBarInlineLayoutModel strip(NowPlayingDisplayModel{}, playing, favorite);
                for (const auto &item : strip.items) {
                    if (item.systemImageName)
                        used << *item.systemImageName;
                }
            }
            used << PlayButtonText::symbol(playing);
        }
        used.removeDuplicates();
        // Pins the number of distinct names, so the loop below cannot pass on an empty list. A
        // symbol added to these models changes this count.
        QCOMPARE(used.size(), 12);

        for (const QString &name : std::as_const(used)) {
            const auto path = SymbolIcons::resourcePath(name);
            QVERIFY2(path.has_value(), qPrintable(name));
            QVERIFY2(QFile::exists(*path), qPrintable(*path));
            const QImage image = SymbolIcons::render(name, QColor(0x00, 0xD9, 0xFF), QSize(24, 24));
            QCOMPARE(image.size(), QSize(24, 24));
            // Some pixels drawn, all of them in the asked colour.
            int drawn = 0;
            for (int y = 0; y < image.height(); ++y) {
                for (int x = 0; x < image.width(); ++x) {
                    const QColor pixel = image.pixelColor(x, y);
                    if (pixel.alpha() > 0)
                        ++drawn;
                    // Only opaque pixels are compared. Smoothed edges are partly transparent, and
                    // rounding there can shift the colour slightly.
                    if (pixel.alpha() == 255)
                        QCOMPARE(pixel.rgb(), qRgb(0x00, 0xD9, 0xFF));
                }
            }
            // The icon has 24 × 24 = 576 pixels; more than 20 must be touched, so a stray dot does
            // not pass.
            QVERIFY2(drawn > 20, qPrintable(name));
        }
    }

    void theIconLicenceShipsWithTheIcons()
    {
        QFile licence(QStringLiteral(":/Orvane/resources/icons/LICENSE"));
        QVERIFY(licence.open(QIODevice::ReadOnly));
        QVERIFY(licence.readAll().contains("Apache License"));
    }

    void anUnknownSymbolDrawsNothing()
    {
        QVERIFY(!SymbolIcons::resourcePath(QStringLiteral("no.such.symbol")).has_value());
        // The result is a null image, not a blank one of the asked size, so callers can tell that
        // nothing was found.
        QVERIFY(SymbolIcons::render(QStringLiteral("no.such.symbol"), Qt::white, QSize(16, 16)).isNull());
    }

    void playButtonFollowsThePlayingFlag()
    {
        // The button shows what a press will do, not the current state: while playing it offers
        // pause.
        QCOMPARE(PlayButtonText::symbol(true), QStringLiteral("pause.fill"));
        QCOMPARE(PlayButtonText::label(true), QStringLiteral("暂停"));
        QCOMPARE(PlayButtonText::symbol(false), QStringLiteral("play.fill"));
        QCOMPARE(PlayButtonText::label(false), QStringLiteral("播放"));
    }

    void visualizerStartsFlatAndStaysStillWhileInactive()
    {
        EnhancedVisualizerModel model(nullptr, [] { return 0.5; });
        // A draw of 0.5 would give a height of 20, so 5.0 shows that no draw has been applied yet.
        QCOMPARE(model.heights(), QList<qreal>(30, 5.0));
        QVERIFY(!model.isActive());
        QSignalSpy changes(&model, &EnhancedVisualizerModel::heightsChanged);
        QTest::qWait(250);
        QCOMPARE(changes.count(), 0);
    }

    void visualizerHeightsStayWithinTheirRange()
    {
        // A draw maps to 5 + 30 × draw, so 0.5 gives 20. The last two would give 65 and -25 and
        // must be held to 35 and 5.
        QList<double> draws{0.0, 1.0, 0.5, 2.0, -1.0};
        int next = 0;
        // Wraps around the list, as 30 bars need more draws than it holds. The checks on bars 0 to
        // 2 rely on one draw per bar, in order.
        EnhancedVisualizerModel model(nullptr, [&] { return draws[next++ % draws.size()]; });
        model.setActive(true); // new heights at once, not a tick later
        const QList<qreal> heights = model.heights();
        QCOMPARE(heights.size(), 30);
        QCOMPARE(heights[0], 5.0);
        QCOMPARE(heights[1], 35.0);
        QCOMPARE(heights[2], 20.0);
        for (const qreal height : heights)
            QVERIFY(height >= 5.0 && height <= 35.0);
    }

    // The bars change on every decoration tick, the ticks that advance the
    // orb: shown together, both change in the same frames.
    void visualizerUpdatesOnTheDecorationTicks()
    {
        EnhancedVisualizerModel model(nullptr, [] { return 0.5; });
        QList<quint64> ticks;
        connect(&model, &EnhancedVisualizerModel::heightsChanged, this,
                [&] { ticks.append(DecorationTicks::shared().tickCount()); });
        model.setActive(true);
        QVERIFY(QTest::qWaitFor([&] { return ticks.size() >= 6; }, 5000));
        model.setActive(false);
        QVERIFY(!DecorationTicks::shared().isRunning());
        // Entry 0 comes from setActive(true) itself, not from a tick, so its distance to entry 1
        // is not fixed. From entry 2 on, consecutive changes must be exactly one tick apart.
        for (qsizetype i = 2; i < ticks.size(); ++i)
            QCOMPARE(ticks.at(i) - ticks.at(i - 1), quint64(1));
    }

    void stoppingKeepsTheBarsAndRestartingRunsOneTimer()
    {
        double value = 0.25;
        EnhancedVisualizerModel model(nullptr, [&] { return value; });
        QSignalSpy active(&model, &EnhancedVisualizerModel::activeChanged);
        model.setActive(true);
        model.setActive(false);
        model.setActive(true);
        // Repeating the same state emits nothing, hence 3 signals for 4 calls. The single stop
        // below must be enough to end the updates.
        model.setActive(true);
        QCOMPARE(active.count(), 3);
        model.setActive(false);
        const QList<qreal> kept = model.heights();
        // Any update after the stop would raise the bars to 27.5, so this shows up a timer left
        // running. The kept height is 5 + 30 × 0.25 = 12.5.
        value = 0.75;
        QTest::qWait(250);
        QCOMPARE(model.heights(), kept);
        QCOMPARE(kept, QList<qreal>(30, 12.5));
    }

    // The platform tile: a white tile is filled white with a dark border and
    // a dark note; any other colour a faint tint, a light border, its note.
    void theMusicIconColours_data()
    {
        QTest::addColumn<QColor>("color");
        QTest::addColumn<QColor>("fill");
        QTest::addColumn<QColor>("border");
        QTest::addColumn<QColor>("note");
        const QColor mint(0x00, 0xF5, 0xD4);
        QTest::newRow("white") << QColor(Qt::white) << QColor(Qt::white) << QColor::fromRgbF(0, 0, 0, 0.1f)
                               << QColor::fromRgbF(0, 0, 0, 0.72f);
        QTest::newRow("mint") << mint << QColor::fromRgbF(mint.redF(), mint.greenF(), mint.blueF(), 0.1f)
                              << QColor::fromRgbF(1, 1, 1, 0.1f) << mint;
        // Counts as any other colour. The fill's alpha is set to 0.1, not scaled from 0.5, while
        // the note keeps its 0.5.
        QTest::newRow("white at half opacity is not white")
            << QColor::fromRgbF(1, 1, 1, 0.5f) << QColor::fromRgbF(1, 1, 1, 0.1f) << QColor::fromRgbF(1, 1, 1, 0.1f)
            << QColor::fromRgbF(1, 1, 1, 0.5f);
    }

    void theMusicIconColours()
    {
        QFETCH(QColor, color);
        QFETCH(QColor, fill);
        QFETCH(QColor, border);
        QFETCH(QColor, note);
        // Compared as 8-bit values, so small differences from the float channels do not matter.
        QCOMPARE(MusicIconStyle::fillColor(color).rgba(), fill.rgba());
        QCOMPARE(MusicIconStyle::borderColor(color).rgba(), border.rgba());
        QCOMPARE(MusicIconStyle::noteColor(color).rgba(), note.rgba());
        QCOMPARE(MusicIconStyle::cornerRadius(32), 8.0);
    }

    // Only the names of the bundled logos become resources.
    void theMusicIconLogos()
    {
        for (const QString &name : {QStringLiteral("NetEaseLogo"), QStringLiteral("QQMusicLogo")}) {
            const QUrl logo = MusicIconStyle::logo(name);
            QCOMPARE(logo, QUrl(QStringLiteral("qrc:/Orvane/resources/logos/") + name + QStringLiteral(".svg")));
            // QImage reads resource paths, not qrc URLs, so the URL's path gets a colon in front.
            QImage image(QLatin1Char(':') + logo.path());
            QVERIFY2(!image.isNull(), qPrintable(name));
        }
        // A name with a directory or a suffix yields an empty URL, as do an unknown and an empty
        // one.
        for (const QString &name : {QStringLiteral("SpotifyLogo"), QStringLiteral("../icons/radio"),
                                    QStringLiteral("NetEaseLogo.svg"), QString()})
            QVERIFY2(MusicIconStyle::logo(name).isEmpty(), qPrintable(name));
    }

    // The account and platform views' symbols draw something.
    void theAccountSymbolsHaveIcons()
    {
        for (const char *name : {"person.crop.circle", "person.crop.circle.fill", "person.crop.circle.badge.clock",
                                 "questionmark.circle", "qrcode", "xmark.circle", "lock.fill", "plus.circle.fill"}) {
            const QImage image = SymbolIcons::render(QString::fromLatin1(name), Qt::white, QSize(24, 24));
            QVERIFY2(!image.isNull(), name);
        }
    }
};

ORVANE_TEST_MAIN(DesignSystemTest)
#include "tst_designsystem.moc"
