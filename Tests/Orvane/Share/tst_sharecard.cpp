// The share cards: their display texts, release line, waveform, credits and
// story rules, and the drawn pictures.

#include "Orvane/Share/ShareTestSupport.h"

#include "Share/ShareCardRenderer.h"
#include "Share/ShareCardView.h"

#include "Design/NeonColors.h"
#include "Support/TestMain.h"

#include <QDir>
#include <QPainter>
#include <QRawFont>
#include <QtTest>

using ShareTesting::scanCodes;

namespace {

// Checks the share cards in two stages: first the values computed without drawing (texts, release
// line, waveform heights, credits, story), then the pictures and the layout they are drawn by. The
// drawing tests take a renderer with a fixed clock, zone and random seed, build a card view, ask
// the renderer for the layout, and look up pixels at the layout's coordinates times two, since
// they render at scale 2. Most pictures make a round trip through a PNG file before they are
// examined. The constants here are shared by the helpers and tests, and the home page is also the
// text expected from a scanned code.
const QUrl homePage(QStringLiteral("https://www.orvane.invalid/"));
const QTimeZone shanghai("Asia/Shanghai");

// Pins down everything that could vary between runs. makeRandom returns a newly seeded generator
// on each call, so two cards drawn by one renderer get the same random numbers; the pixel
// comparison in qrCodeChangesOnlyItsTile depends on that.
ShareCardRenderer fixedRenderer()
{
    ShareCardRenderOptions options;
    options.homePageURL = homePage;
    options.now = [] { return QDateTime(QDate(2026, 1, 1), QTime(8, 0), shanghai); };
    options.timeZone = shanghai;
    options.makeRandom = [] { return QRandomGenerator(20260101); };
    return ShareCardRenderer(options);
}

// A card with fixed artist, album and dates, so that a test varies only what it is about. The 2003
// release is late enough for the release row to show. Passing an empty optional as station
// overrides the default name and gives a card without a station.
ShareCardView songCard(const QString &title, const QImage &artwork = QImage(),
                       std::optional<QString> station = QStringLiteral("Hit FM 88.7"), bool includesQRCode = false)
{
    return ShareCardView::make(title, QStringLiteral("周杰伦"), QStringLiteral("叶惠美"), artwork, station,
                               QDateTime(QDate(2026, 1, 1), QTime(9, 30), shanghai),
                               QDateTime(QDate(2003, 7, 31), QTime(0, 0), shanghai), includesQRCode);
}

// The card as the listener gets it: through a PNG file, kept for review.
QImage throughPNG(const QImage &image, const QString &name)
{
    // QImage::save doesn't create missing directories.
    QDir().mkpath(QStringLiteral(ORVANE_BINARY_DIR "/screenshots"));
    const QString path = QStringLiteral(ORVANE_BINARY_DIR "/screenshots/share-card-") + name + QStringLiteral(".png");
    // A failed save gives a null image, whose width of 0 then fails the caller's size checks.
    if (!image.save(path, "PNG"))
        return {};
    // The PNG reader picks the format by the file's contents; the conversion gives the callers
    // plain, not premultiplied, colour and alpha values.
    return QImage(path).convertToFormat(QImage::Format_ARGB32);
}

// Bars are strongly blue with limited red. White text has enough blue but fails on its red of 255,
// and a dark background fails on blue.
bool isBarPixel(QRgb pixel)
{
    return qBlue(pixel) > 150 && qRed(pixel) < 160;
}

// Runs of pixels that pass `test` along a row: (start, length).
QList<std::pair<int, int>> runsInRow(const QImage &image, int y, int from, int to, bool (*test)(QRgb))
{
    QList<std::pair<int, int>> runs;
    int start = -1;
    // The range excludes `to`, yet the loop visits it once so that a run reaching the end is
    // closed too. There `inside` is false before any pixel is read, so `to` may equal the image
    // width. With from 0, to 5 and matches at 3 and 4, the run (3, 2) is appended at x = 5.
    for (int x = from; x <= to; ++x) {
        const bool inside = x < to && test(image.pixel(x, y));
        if (inside && start < 0)
            start = x;
        if (!inside && start >= 0) {
            runs.append({start, x - start});
            start = -1;
        }
    }
    return runs;
}

SongInsightCredit credit(const QString &role, const QString &name)
{
    SongInsightCredit value;
    value.role = role;
    value.name = name;
    return value;
}

} // namespace

// The first group of slots needs no picture; the second draws cards with fixedRenderer. QCOMPARE
// and QVERIFY return from the slot on failure, so a size check ahead of an indexed access also
// guards that access.
class ShareCardTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void displayModel_data();
    void displayModel();
    void releaseLine_data();
    void releaseLine();
    void releaseRowFromNineteenSeventyOne_data();
    void releaseRowFromNineteenSeventyOne();
    void waveform_data();
    void waveform();
    void waveformSeparatesTitleFromArtist();
    void creditsKeepThreeDistinctNamesPerRole();
    void storyIsCutAfterTwoHundredTwentyCharacters_data();
    void storyIsCutAfterTwoHundredTwentyCharacters();
    void workGroupAccent();

    void songCardPictureAtScaleTwo();
    void waveformBarsAsDrawn();
    void coverIsCroppedToTheSquare();
    void placeholderWithoutCover();
    void stationPartOnlyWithAName_data();
    void stationPartOnlyWithAName();
    void longTitleTakesTwoLines();
    void titleIsSetInTheSimplifiedChineseFont();
    void qrCodeChangesOnlyItsTile();
    void emptyInsightHasOnlyTheFrame();
    void fullInsightCard();
};

void ShareCardTest::displayModel_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("artist");
    QTest::addColumn<std::optional<QString>>("album");
    QTest::addColumn<QString>("expectedTitle");
    QTest::addColumn<QString>("expectedArtist");
    QTest::addColumn<QString>("expectedLine");

    // Surrounding spaces and line breaks go from all three texts before the line is joined with
    // two spaces on either side of the middle dot.
    QTest::newRow("all three") << QStringLiteral(" 晴天\n") << QStringLiteral("周杰伦 ")
                               << std::optional<QString>(QStringLiteral(" 叶惠美 ")) << QStringLiteral("晴天")
                               << QStringLiteral("周杰伦") << QStringLiteral("周杰伦  \u00B7  叶惠美");
    // U+3000, the ideographic space, counts as whitespace, so nothing is left of this artist and
    // the fallback name stands in, both alone and in the joined line.
    QTest::newRow("blank artist") << QStringLiteral("晴天") << QStringLiteral(" \u3000\n")
                                  << std::optional<QString>() << QStringLiteral("晴天") << QStringLiteral("未知歌手")
                                  << QStringLiteral("未知歌手");
    // An album that is blank after trimming counts as none: the line ends with the artist and has
    // no dangling separator.
    QTest::newRow("album of spaces") << QStringLiteral("晴天") << QStringLiteral("周杰伦")
                                     << std::optional<QString>(QStringLiteral("   ")) << QStringLiteral("晴天")
                                     << QStringLiteral("周杰伦") << QStringLiteral("周杰伦");
}

void ShareCardTest::displayModel()
{
    QFETCH(QString, title);
    QFETCH(QString, artist);
    QFETCH(std::optional<QString>, album);
    QFETCH(QString, expectedTitle);
    QFETCH(QString, expectedArtist);
    QFETCH(QString, expectedLine);

    const ShareCardDisplayModel model = ShareCardDisplayModel::make(title, artist, album);
    QCOMPARE(model.title, expectedTitle);
    QCOMPARE(model.artist, expectedArtist);
    // An absent album and a blank one both come out empty; QString's comparison makes no
    // difference between null and empty.
    QCOMPARE(model.album, album ? album->trimmed() : QString());
    QCOMPARE(model.artistAlbumLine, expectedLine);
}

void ShareCardTest::releaseLine_data()
{
    QTest::addColumn<QDateTime>("release");
    QTest::addColumn<QString>("expected");

    const QTimeZone shanghai("Asia/Shanghai");
    QTest::newRow("seven years") << QDateTime(QDate(2019, 6, 1), QTime(12, 0), shanghai)
                                 << QStringLiteral("发行于 2019 年，已经 7 年了");
    // Only nine hours lie between this release and the test's now, 08:00 on 1 January 2026, but
    // 2026 - 2025 still counts as one year.
    QTest::newRow("calendar years, not elapsed") << QDateTime(QDate(2025, 12, 31), QTime(23, 0), shanghai)
                                                 << QStringLiteral("发行于 2025 年，已经 1 年了");
    QTest::newRow("this year") << QDateTime(QDate(2026, 1, 2), QTime(9, 0), shanghai)
                               << QStringLiteral("发行于 2026 年");
    // 2026 - 2028 is negative, and like a difference of 0 it leaves out the part about the years
    // passed.
    QTest::newRow("future") << QDateTime(QDate(2028, 3, 1), QTime(9, 0), shanghai) << QStringLiteral("发行于 2028 年");
    // New Year in Shanghai while it is still 2025 in UTC: the zone decides.
    QTest::newRow("year of the zone") << QDateTime(QDate(2025, 12, 31), QTime(17, 0), QTimeZone::utc())
                                      << QStringLiteral("发行于 2026 年");
    // The text itself has no lower limit for the year, 2026 - 1970 = 56; leaving out early
    // releases is up to showsReleaseRow.
    QTest::newRow("1970") << QDateTime(QDate(1970, 5, 1), QTime(0, 0), shanghai)
                          << QStringLiteral("发行于 1970 年，已经 56 年了");
}

void ShareCardTest::releaseLine()
{
    QFETCH(QDateTime, release);
    QFETCH(QString, expected);
    const QTimeZone shanghai("Asia/Shanghai");
    const QDateTime now(QDate(2026, 1, 1), QTime(8, 0), shanghai);
    // The leading :: is needed because inside the class the plain name finds this slot, which
    // hides the free function.
    QCOMPARE(::releaseLine(release, now, shanghai), expected);
}

void ShareCardTest::releaseRowFromNineteenSeventyOne_data()
{
    QTest::addColumn<std::optional<QDateTime>>("release");
    QTest::addColumn<bool>("shown");

    const QTimeZone shanghai("Asia/Shanghai");
    QTest::newRow("none") << std::optional<QDateTime>() << false;
    QTest::newRow("1970") << std::optional<QDateTime>(QDateTime(QDate(1970, 12, 31), QTime(12, 0), shanghai))
                          << false;
    // The first moment that counts. In UTC it is still 16:00 on 31 December 1970, so this row
    // would fail if the year were taken in UTC instead of the zone passed in.
    QTest::newRow("1971") << std::optional<QDateTime>(QDateTime(QDate(1971, 1, 1), QTime(0, 0), shanghai)) << true;
    QTest::newRow("2019") << std::optional<QDateTime>(QDateTime(QDate(2019, 1, 1), QTime(0, 0), shanghai)) << true;
}

void ShareCardTest::releaseRowFromNineteenSeventyOne()
{
    QFETCH(std::optional<QDateTime>, release);
    QFETCH(bool, shown);
    // The current time only fills an argument here; the expected results depend on the release
    // date and the zone alone.
    const ShareCardView card = ShareCardView::make(QStringLiteral("t"), QStringLiteral("a"), std::nullopt, QImage(),
                                                   std::nullopt, QDateTime::currentDateTime(), release, false);
    QCOMPARE(card.showsReleaseRow(QTimeZone("Asia/Shanghai")), shown);
}

void ShareCardTest::waveform_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("artist");
    QTest::addColumn<QList<double>>("first");
    QTest::addColumn<double>("last");

    // Worked out by hand from the hash and generator rule.
    QTest::newRow("abc") << QStringLiteral("abc") << QString() << QList<double>{14.08, 35.98, 23.89, 32.91} << 19.63;
    QTest::newRow("empty") << QString() << QString() << QList<double>{25.88, 35.61, 39.75, 10.89} << 33.37;
    QTest::newRow("chinese") << QStringLiteral("晴天") << QStringLiteral("周杰伦")
                             << QList<double>{11.25, 28.38, 19.36, 27.53} << 19.73;
}

void ShareCardTest::waveform()
{
    QFETCH(QString, title);
    QFETCH(QString, artist);
    QFETCH(QList<double>, first);
    QFETCH(double, last);

    // The rows give the first four heights and the last one. The last pins the whole sequence, as
    // a generator that drifts or stops early would miss it.
    const auto heights = ShareCardView::makeWaveformHeights(title, artist);
    for (qsizetype i = 0; i < first.size(); ++i)
        QVERIFY2(qAbs(heights[size_t(i)] - first[i]) < 1e-9, qPrintable(QString::number(i)));
    QVERIFY(qAbs(heights.back() - last) < 1e-9);
    // Heights lie between 8 and 40 and are rounded to two decimals. The check allows a small error
    // because a value such as 14.08 has no exact binary form, so 100 times it need not be exactly
    // 1408.
    for (const double height : heights) {
        QVERIFY(height >= 8.0 && height <= 40.0);
        QVERIFY(qAbs(height * 100 - std::round(height * 100)) < 1e-6);
    }
    const ShareCardView card = ShareCardView::make(title, artist, std::nullopt, QImage(), std::nullopt,
                                                   QDateTime::currentDateTime(), std::nullopt, true);
    // The card must carry the very heights the static function gives for its title and artist,
    // with a QR code switched on as well.
    QCOMPARE(card.waveformHeights, heights);
}

// Joining title and artist without a mark between them would give "abc" in both cases and so equal
// waveforms. The second call with the same texts shows that the heights depend on nothing but the
// input.
void ShareCardTest::waveformSeparatesTitleFromArtist()
{
    const auto together = ShareCardView::makeWaveformHeights(QStringLiteral("abc"), QString());
    const auto moved = ShareCardView::makeWaveformHeights(QStringLiteral("ab"), QStringLiteral("c"));
    QVERIFY(together != moved);
    QCOMPARE(moved, ShareCardView::makeWaveformHeights(QStringLiteral("ab"), QStringLiteral("c")));
}

void ShareCardTest::creditsKeepThreeDistinctNamesPerRole()
{
    SongInsightShareCardView card;
    // Roles keep the order in which they first appear, even when their entries are scattered. For
    // the first role the names arrive as A, B, A, C, D: the second A is a repeat and D comes after
    // the limit of three, which leaves A, B, C.
    card.payload.credits = {credit(QStringLiteral("作曲"), QStringLiteral("A")),
                            credit(QStringLiteral("作词"), QStringLiteral("X")),
                            credit(QStringLiteral("作曲"), QStringLiteral("B")),
                            credit(QStringLiteral("作曲"), QStringLiteral("A")),
                            credit(QStringLiteral("作曲"), QStringLiteral("C")),
                            credit(QStringLiteral("作曲"), QStringLiteral("D")),
                            credit(QStringLiteral("编曲"), QStringLiteral(" Y "))};
    const auto credits = card.credits();
    QCOMPARE(credits.size(), 3);
    QCOMPARE(credits[0].first, QStringLiteral("作曲"));
    QCOMPARE(credits[0].second.join(QStringLiteral(" · ")), QStringLiteral("A · B · C"));
    QCOMPARE(credits[1].first, QStringLiteral("作词"));
    QCOMPARE(credits[1].second, QStringList{QStringLiteral("X")});
    // Names are passed on as they are, with their spaces, unlike the texts of
    // ShareCardDisplayModel.
    QCOMPARE(credits[2].second, QStringList{QStringLiteral(" Y ")});
}

void ShareCardTest::storyIsCutAfterTwoHundredTwentyCharacters_data()
{
    QTest::addColumn<QString>("story");
    QTest::addColumn<QString>("expected");

    // A family emoji is one character of seven code points.
    const QString family = QStringLiteral("👨‍👩‍👧‍👦");
    const QString twoHundredNineteen = QString(219, QChar(0x6B4C));
    // 219 + 1 = 220 characters, just within the limit. In UTF-16 the emoji takes 11 units, so the
    // string's size() is 230, and a limit counted in units would cut it too soon.
    QTest::newRow("220 with an emoji") << twoHundredNineteen + family << twoHundredNineteen + family;
    // The ellipsis comes on top of the 220 characters kept; it doesn't take the place of one.
    QTest::newRow("221 with an emoji") << twoHundredNineteen + family + QStringLiteral("曲")
                                       << twoHundredNineteen + family + QStringLiteral("…");
    // Here the emoji is character 221 and goes as a whole. Cutting inside it would leave a smaller
    // family or half a surrogate pair.
    QTest::newRow("emoji at the cut") << twoHundredNineteen + QStringLiteral("曲") + family
                                      << twoHundredNineteen + QStringLiteral("曲…");
    QTest::newRow("empty") << QString() << QString();
}

void ShareCardTest::storyIsCutAfterTwoHundredTwentyCharacters()
{
    QFETCH(QString, story);
    QFETCH(QString, expected);
    SongInsightShareCardView card;
    card.payload.story = story;
    QCOMPARE(card.shortenedStory(), expected);
}

void ShareCardTest::workGroupAccent()
{
    QCOMPARE(shareCardWorkGroupAccent(QStringLiteral("作词")), NeonColors::palette().cyan);
    // QColor compares 16-bit components, so the expected colour has to be built from the same
    // fractions: 0.69 becomes 45219, whereas the nearest 8-bit value, 176, would become 45232.
    const QColor violet = QColor::fromRgbF(0.69f, 0.36f, 1.0f);
    QCOMPARE(shareCardWorkGroupAccent(QStringLiteral("作曲")), violet);
    // The role is matched exactly: one trailing space is enough to get the accent of the other
    // roles.
    QCOMPARE(shareCardWorkGroupAccent(QStringLiteral("作词 ")), violet);
}

void ShareCardTest::songCardPictureAtScaleTwo()
{
    const ShareCardRenderer renderer = fixedRenderer();
    const ShareCardView card = songCard(QStringLiteral("晴天"));
    const QImage image = throughPNG(renderer.renderSongCard(card, 2), QStringLiteral("song-placeholder"));
    QCOMPARE(image.width(), 720);
    const auto layout = renderer.songCardLayout(card);
    // The card is 360 units wide, but its height follows from the content and may be a fraction;
    // rounding up keeps the last partial row of pixels.
    QCOMPARE(image.height(), qCeil(layout.size.height() * 2));
    QVERIFY(layout.has(QStringLiteral("releaseRow")));
    QVERIFY(!layout.has(QStringLiteral("qrTile")));

    // Clear outside the rounded corners, opaque inside the card.
    const int w = image.width() - 1;
    const int h = image.height() - 1;
    // The points six pixels in from the top corners show that the corners are really rounded, not
    // just softened at the outermost pixel.
    for (const QPoint corner : {QPoint(0, 0), QPoint(w, 0), QPoint(0, h), QPoint(w, h), QPoint(6, 6), QPoint(w - 6, h - 6)})
        QCOMPARE(qAlpha(image.pixel(corner)), 0);
    // The edge points lie one pixel inside, clear of any blending with the transparent
    // surroundings.
    for (const QPoint inside : {QPoint(w / 2, 1), QPoint(1, h / 2), QPoint(w / 2, h / 2), QPoint(20, 20)})
        QCOMPARE(qAlpha(image.pixel(inside)), 255);
}

void ShareCardTest::waveformBarsAsDrawn()
{
    const ShareCardRenderer renderer = fixedRenderer();
    const ShareCardView card = ShareCardView::make(QStringLiteral("abc"), QString(), std::nullopt, QImage(), std::nullopt,
                                                   QDateTime(QDate(2026, 1, 1), QTime(9, 30), shanghai), std::nullopt,
                                                   false);
    const QImage image = throughPNG(renderer.renderSongCard(card, 2), QStringLiteral("song-waveform"));
    const QRectF band = renderer.songCardLayout(card).part(QStringLiteral("waveform"));
    QVERIFY(!band.isEmpty());

    // A row through the middle of the band should cross every bar, as even the shortest height
    // allowed, 8 units, is 16 pixels.
    const int middle = qRound(band.center().y() * 2);
    const auto bars = runsInRow(image, middle, 0, image.width(), isBarPixel);
    QCOMPARE(bars.size(), 32);
    for (qsizetype i = 0; i < bars.size(); ++i) {
        // Bars are 4 units wide with gaps of 3, so 8 and 6 pixels; all 32 together span 32 * 8 +
        // 31 * 6 = 442 pixels.
        QCOMPARE(bars[i].second, 8);
        if (i > 0)
            QCOMPARE(bars[i].first - (bars[i - 1].first + bars[i - 1].second), 6);
        // The middle column of the bar, where rounded ends reach their full height.
        const int x = bars[i].first + 4;
        int height = 0;
        // The scan goes four pixels beyond the band on both sides, so a bar that sticks out is
        // measured with its excess and not cut to fit.
        for (int y = qFloor(band.top() * 2) - 4; y < qCeil(band.bottom() * 2) + 4; ++y)
            height += isBarPixel(image.pixel(x, y)) ? 1 : 0;
        // For "abc" the first height is 14.08 units, or 28.16 pixels: a count of 28 or 29 passes,
        // 27 doesn't. The tolerance covers the blended pixels at the ends.
        const double expected = 2 * card.waveformHeights[size_t(i)];
        QVERIFY2(qAbs(height - expected) <= 1.0,
                 qPrintable(QStringLiteral("bar %1: %2 px, expected %3").arg(i).arg(height).arg(expected)));
    }
}

void ShareCardTest::coverIsCroppedToTheSquare()
{
    // A 3:2 cover: a red square between two blue side bands.
    QImage cover(300, 200, QImage::Format_RGB32);
    cover.fill(QColor(0, 0, 255));
    // The temporary painter is destroyed at the end of the statement, which finishes the painting
    // before the cover is used.
    QPainter(&cover).fillRect(QRect(50, 0, 200, 200), QColor(255, 0, 0));

    const ShareCardRenderer renderer = fixedRenderer();
    const ShareCardView card = songCard(QStringLiteral("晴天"), cover);
    const QImage image = throughPNG(renderer.renderSongCard(card, 2), QStringLiteral("song-cover"));
    const QRectF square = renderer.songCardLayout(card).part(QStringLiteral("artwork"));
    QCOMPARE(square.size(), QSizeF(200, 200));
    const QRect pixels(qRound(square.left() * 2), qRound(square.top() * 2), 400, 400);
    int red = 0;
    // Away from the rounded corners and the thin edge.
    for (int y = pixels.top() + 14; y <= pixels.bottom() - 14; ++y) {
        for (int x = pixels.left() + 14; x <= pixels.right() - 14; ++x) {
            const QRgb pixel = image.pixel(x, y);
            // A cover squeezed into the square instead of cropped would show blue bands about 67
            // pixels wide (50 / 300 of 400), well past the 14 pixels skipped.
            QVERIFY2(!(qBlue(pixel) > 120 && qRed(pixel) < 120), qPrintable(QStringLiteral("blue at %1,%2").arg(x).arg(y)));
            red += qRed(pixel) > 200 && qGreen(pixel) < 60 ? 1 : 0;
        }
    }
    // Each of the 372 * 372 = 138384 pixels has to be red, which also rules out gaps and any other
    // colour the blue check lets through.
    QCOMPARE(red, (pixels.width() - 28) * (pixels.height() - 28));
}

void ShareCardTest::placeholderWithoutCover()
{
    const ShareCardRenderer renderer = fixedRenderer();
    const ShareCardView card = songCard(QStringLiteral("晴天"));
    const auto layout = renderer.songCardLayout(card);
    const QRectF bars = layout.part(QStringLiteral("placeholderBars"));
    QVERIFY(layout.part(QStringLiteral("artwork")).contains(bars));
    const QImage image = renderer.renderSongCard(card, 2).convertToFormat(QImage::Format_ARGB32);

    // Inside the square: the dark placeholder fill, then the eight bars.
    const QRectF square = layout.part(QStringLiteral("artwork"));
    // 30 pixels, or 15 units, in from the corner: past the rounding, and outside the bars.
    const QRgb corner = image.pixel(qRound(square.left() * 2 + 30), qRound(square.top() * 2 + 30));
    QVERIFY(qRed(corner) < 40 && qBlue(corner) < 60);
    auto isPlaceholderBar = [](QRgb pixel) { return qGreen(pixel) > 60 && qRed(pixel) < 40; };
    // The 20 pixels left out at each side keep the square's edge from counting as a run. The unary
    // plus turns the lambda, which captures nothing, into the function pointer runsInRow takes.
    const auto runs = runsInRow(image, qRound(bars.center().y() * 2), qRound(square.left() * 2) + 20,
                                qRound(square.right() * 2) - 20, +isPlaceholderBar);
    QCOMPARE(runs.size(), 8);
    // Placeholder bars are 3 units wide; a blended edge may add or take a pixel.
    for (const auto &run : runs)
        QVERIFY(qAbs(run.second - 6) <= 1);
}

void ShareCardTest::stationPartOnlyWithAName_data()
{
    QTest::addColumn<std::optional<QString>>("station");
    QTest::addColumn<bool>("shown");
    QTest::newRow("absent") << std::optional<QString>() << false;
    // A name that is present but empty is treated like none at all.
    QTest::newRow("empty") << std::optional<QString>(QString()) << false;
    QTest::newRow("named") << std::optional<QString>(QStringLiteral("Hit FM 88.7")) << true;
}

void ShareCardTest::stationPartOnlyWithAName()
{
    QFETCH(std::optional<QString>, station);
    QFETCH(bool, shown);
    const ShareCardRenderer renderer = fixedRenderer();
    const auto layout = renderer.songCardLayout(songCard(QStringLiteral("晴天"), QImage(), station));
    QCOMPARE(layout.has(QStringLiteral("station")), shown);
    // The time keeps to the right edge of the column either way.
    QCOMPARE(layout.part(QStringLiteral("time")).right(), 336.0);
    if (shown)
        throughPNG(renderer.renderSongCard(songCard(QStringLiteral("晴天"), QImage(), station), 2),
                   QStringLiteral("song-station"));
}

void ShareCardTest::longTitleTakesTwoLines()
{
    const ShareCardRenderer renderer = fixedRenderer();
    QString title;
    for (int i = 0; i < 8; ++i)
        title += QStringLiteral("故事的小黄花从出生那年");
    // Eight times eleven characters; the card gets the first 80 of them, still too many for two
    // lines.
    QCOMPARE(title.size(), 88);
    const ShareCardView card = songCard(title.left(80));
    const QStringList lines = renderer.songCardTitleLines(card);
    QCOMPARE(lines.size(), 2);
    // Only the second line is shortened. The first must be an unchanged beginning of the title.
    QVERIFY(lines[1].endsWith(QStringLiteral("…")));
    QVERIFY(title.startsWith(lines[0]));
    throughPNG(renderer.renderSongCard(card, 2), QStringLiteral("song-long-title"));

    QCOMPARE(renderer.songCardTitleLines(songCard(QStringLiteral("晴天"))), QStringList{QStringLiteral("晴天")});
}

void ShareCardTest::titleIsSetInTheSimplifiedChineseFont()
{
    const ShareCardRenderer renderer = fixedRenderer();
    // Qt splits text into glyph runs by font, so a character taken from a fallback font shows up
    // as a run with another family name.
    auto glyphsOf = [&](const QString &title) {
        QList<quint32> glyphs;
        QStringList families;
        for (const QGlyphRun &run : renderer.songCardTitleGlyphRuns(songCard(title))) {
            families.append(run.rawFont().familyName());
            glyphs += run.glyphIndexes();
        }
        return std::pair{glyphs, families};
    };

    // Mixes Chinese, Latin letters and brackets. 骨 and 直 have one code point each but are drawn
    // differently in Chinese and Japanese fonts, so the wrong family would be visible to a reader.
    const auto [glyphs, families] = glyphsOf(QStringLiteral("晴天 Sunny Day 骨 直 (Live)"));
    QVERIFY(!glyphs.isEmpty());
    // Glyph index 0 is the font's sign for a missing character.
    QVERIFY(!glyphs.contains(0));
    for (const QString &family : families)
        QCOMPARE(family, ShareCardRenderer::fontFamily());

    // An unassigned code point has no glyph: the check above can fail.
    const auto [missing, unused] = glyphsOf(QStringLiteral("晴\u0378天"));
    QVERIFY(missing.contains(0));
}

void ShareCardTest::qrCodeChangesOnlyItsTile()
{
    const ShareCardRenderer renderer = fixedRenderer();
    const ShareCardView plain = songCard(QStringLiteral("晴天"), QImage(), QStringLiteral("Hit FM 88.7"), false);
    const ShareCardView withCode = songCard(QStringLiteral("晴天"), QImage(), QStringLiteral("Hit FM 88.7"), true);
    const QImage plainImage = throughPNG(renderer.renderSongCard(plain, 2), QStringLiteral("song-plain"));
    const QImage codeImage = throughPNG(renderer.renderSongCard(withCode, 2), QStringLiteral("song-qr"));
    // The loop below reads both pictures at the same coordinates, so the sizes have to agree
    // first.
    QCOMPARE(codeImage.size(), plainImage.size());

    const QRectF tile = renderer.songCardLayout(withCode).part(QStringLiteral("qrTile"));
    QCOMPARE(tile.size(), QSizeF(68, 68));
    // 68 units are 136 pixels; rounding down the origin and adding one pixel to the size takes in
    // pixels the tile covers only in part.
    const QRect tilePixels(qFloor(tile.left() * 2), qFloor(tile.top() * 2), qCeil(tile.width() * 2) + 1,
                           qCeil(tile.height() * 2) + 1);
    int changedInside = 0;
    for (int y = 0; y < plainImage.height(); ++y) {
        for (int x = 0; x < plainImage.width(); ++x) {
            if (plainImage.pixel(x, y) == codeImage.pixel(x, y))
                continue;
            QVERIFY2(tilePixels.contains(x, y), qPrintable(QStringLiteral("changed at %1,%2").arg(x).arg(y)));
            ++changedInside;
        }
    }
    // Without a lower bound the test would pass if the code were never drawn, since two equal
    // pictures have no change outside the tile either.
    QVERIFY(changedInside > 1000);

    QCOMPARE(scanCodes(codeImage), std::make_pair(0, homePage.toString()));
    // Status 4 means no code was found, so the code read above comes from the tile and nothing
    // else on the card.
    QCOMPARE(scanCodes(plainImage).first, 4);
}

void ShareCardTest::emptyInsightHasOnlyTheFrame()
{
    const ShareCardRenderer renderer = fixedRenderer();
    SongInsightShareCardView card;
    card.title = QStringLiteral("晴天");
    card.artist = QStringLiteral("周杰伦");
    const auto layout = renderer.songInsightCardLayout(card);
    QStringList parts = layout.parts.keys();
    // Sorted so that the comparison doesn't depend on the order in which the keys are returned.
    parts.sort();
    QCOMPARE(parts, (QStringList{QStringLiteral("appIcon"), QStringLiteral("appName"), QStringLiteral("artwork"),
                                 QStringLiteral("divider"), QStringLiteral("footer"), QStringLiteral("header"),
                                 QStringLiteral("kicker"), QStringLiteral("title")}));
    // Kicker, header, divider and footer follow one another by their fixed gaps.
    QCOMPARE(layout.part(QStringLiteral("header")).top(), layout.part(QStringLiteral("kicker")).bottom() + 14);
    QCOMPARE(layout.part(QStringLiteral("divider")).top(), layout.part(QStringLiteral("header")).bottom() + 16);
    QCOMPARE(layout.part(QStringLiteral("footer")).top(), layout.part(QStringLiteral("divider")).bottom() + 16);
    QCOMPARE(layout.size.height(), layout.part(QStringLiteral("footer")).bottom() + 24);
    const QImage image = throughPNG(renderer.renderSongInsightCard(card, 2), QStringLiteral("insight-empty"));
    QCOMPARE(image.width(), 720);
}

void ShareCardTest::fullInsightCard()
{
    const ShareCardRenderer renderer = fixedRenderer();
    SongInsightShareCardView card;
    card.title = QStringLiteral("晴天");
    card.artist = QStringLiteral("周杰伦");
    card.releaseDate = QDateTime(QDate(2003, 7, 31), QTime(0, 0), shanghai);
    card.payload.credits = {credit(QStringLiteral("作词"), QStringLiteral("周杰伦")),
                            credit(QStringLiteral("作曲"), QStringLiteral("周杰伦")),
                            credit(QStringLiteral("编曲"), QStringLiteral("钟兴民"))};
    SongInsightCreatorWork work;
    work.creator = QStringLiteral("周杰伦");
    work.role = QStringLiteral("作曲");
    work.title = QStringLiteral("七里香");
    work.artist = QStringLiteral("周杰伦");
    card.payload.creatorWorks = {work};
    // 300 characters are over the limit of 220, so the story section is laid out with a shortened
    // text.
    card.payload.story = QString(300, QChar(0x6545));
    card.includesQRCode = true;

    const auto layout = renderer.songInsightCardLayout(card);
    for (const QString &part : {QStringLiteral("creditsSection"), QStringLiteral("worksSection"),
                                QStringLiteral("storySection"), QStringLiteral("qrTile")})
        QVERIFY2(layout.has(part), qPrintable(part));
    // The sections may touch but not overlap, and their order is credits, works, story.
    QVERIFY(layout.part(QStringLiteral("creditsSection")).bottom() <= layout.part(QStringLiteral("worksSection")).top());
    QVERIFY(layout.part(QStringLiteral("worksSection")).bottom() <= layout.part(QStringLiteral("storySection")).top());
    const QImage image = throughPNG(renderer.renderSongInsightCard(card, 2), QStringLiteral("insight-full"));
    // The code has to stay readable on the fullest card as well, below or beside all the text.
    QCOMPARE(scanCodes(image), std::make_pair(0, homePage.toString()));
}

// Laying out and drawing text needs a GUI application, unlike the plain QImage work of the QR-code
// test.
ORVANE_TEST_MAIN(ShareCardTest)
#include "tst_sharecard.moc"
