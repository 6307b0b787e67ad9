/*
 * Takes station artwork from reference text to pixels: references are resolved, bundled covers are
 * drawn and kept on disk, placeholder tiles are derived from a station id, and remote pictures are
 * fetched from a local fake server. The helpers below build test pictures in memory and turn the
 * loader's callback into a plain return value. A null image means "no picture" wherever one is
 * expected to be missing. The cover cache test redirects the cache folder through the environment
 * and puts it back, since that setting is shared by the whole process.
 */
#include "Artwork/RemoteImage.h"
#include "Artwork/RemoteImageLoader.h"
#include "Artwork/StationArtwork.h"
#include "Artwork/StationAvatarSource.h"
#include "Artwork/StationPlaceholderArtwork.h"
#include "Support/FakeHttpServer.h"
#include "Support/RunTask.h"
#include "Support/TempFolder.h"
#include "Support/TestMain.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageWriter>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QPainter>
#include <QSvgRenderer>
#include <QTest>

namespace {

// The covers the preset stations refer to.
const QStringList presetCoverNames = {
    QStringLiteral("morning_music_cover"),     QStringLiteral("dongting_cover"),
    QStringLiteral("huaiji_cover"),            QStringLiteral("star_radio_cover"),
    QStringLiteral("eighties_music_cover"),    QStringLiteral("cnr3_cover_v2"),
    QStringLiteral("asiafm_music_cover"),      QStringLiteral("asiafm_hd_cover"),
    QStringLiteral("asiafm_cantonese_cover"),  QStringLiteral("tianlai_pop_cover"),
    QStringLiteral("cityfm_cover"),            QStringLiteral("cri_chinese_cover"),
    QStringLiteral("asiafm_classic_cover"),    QStringLiteral("yunmeng_cover"),
    QStringLiteral("fm891_cover"),             QStringLiteral("cctv15_cover"),
    QStringLiteral("beijing_music_cover"),     QStringLiteral("nostalgia_music_cover"),
    QStringLiteral("hit_fm_cover"),            QStringLiteral("beijing_traffic_cover"),
    QStringLiteral("grammy_music_cover"),      QStringLiteral("chinese_classics_500_cover"),
    QStringLiteral("mandarin_hits_500_cover"),
};

// Gives the text form of a bundled cover's address for comparison with QUrl::toString(), hence the
// single slash after the scheme.
QString cover(const char *name)
{
    return QStringLiteral("qrc:/Orvane/resources/covers/") + QLatin1String(name) + QStringLiteral(".svg");
}

// What the views show for a reference: the bundled cover, else the remote
// address, else nothing (the placeholder).
QUrl resolved(const QString &reference)
{
    // An empty first answer leads to the second lookup. A bundle reference with an unknown name
    // therefore reaches remoteURL as well, which has to turn it down too for the result to stay
    // empty.
    const QUrl bundled = StationArtwork::bundledCover(reference);
    return bundled.isEmpty() ? StationArtwork::remoteURL(reference) : bundled;
}

// Writes the picture into a byte array instead of a file. The format must be named because there
// is no file extension to derive it from.
QByteArray encoded(const QImage &image, const char *format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

// RGB32 has no transparency, so the pictures start fully opaque and a transparent corner in a
// loader's answer must come from the loader.
QImage filled(QSize size, QColor color)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(color);
    return image;
}

// Asks the loader and waits for its answer.
QImage load(RemoteImageLoader &loader, const QUrl &url, QSize target)
{
    // Ends with this function. After a timeout, the loader finds its context gone and does not
    // call back into the dead local variables.
    QObject context;
    // The optional tells "not answered yet" from a null image, which is a complete answer meaning
    // no picture.
    std::optional<QImage> answer;
    loader.request(url, target, &context, [&](const QImage &image) { answer = image; });
    // Throws because QVERIFY leaves by a bare return, which a function returning an image cannot
    // use.
    if (!TestSupport::waitUntil([&] { return answer.has_value(); }, std::chrono::seconds(30)))
        throw std::runtime_error("the loader did not answer");
    return *answer;
}

} // namespace

class StationArtworkTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void resolve_data()
    {
        QTest::addColumn<QString>("reference");
        QTest::addColumn<QString>("expected"); // empty: no image

        QTest::newRow("bundled") << QStringLiteral("bundle://morning_music_cover") << cover("morning_music_cover");
        QTest::newRow("shared cover") << QStringLiteral("bundle://asiafm_cantonese_cover") << cover("asiafm_cantonese_cover");
        QTest::newRow("name with spaces around") << QStringLiteral("bundle://  cnr3_cover_v2 \n") << cover("cnr3_cover_v2");
        // Trimming follows Unicode, so the ideographic space at the end goes as well as the plain
        // space and the tab.
        QTest::newRow("reference with spaces around") << QStringLiteral(" \tbundle://dongting_cover\u3000") << cover("dongting_cover");
        // Both lookups have to decline here: the name is not a cover, and the bundle scheme is not
        // a web address.
        QTest::newRow("unknown name") << QStringLiteral("bundle://unknown_cover") << QString();
        QTest::newRow("refused cover") << QStringLiteral("bundle://asiafm_new_cover") << QString();
        QTest::newRow("name with extension") << QStringLiteral("bundle://morning_music_cover.svg") << QString();
        QTest::newRow("no name") << QStringLiteral("bundle://") << QString();
        QTest::newRow("only spaces") << QStringLiteral("bundle://   ") << QString();
        QTest::newRow("parent folder") << QStringLiteral("bundle://../x") << QString();
        QTest::newRow("sub folder") << QStringLiteral("bundle://a/b") << QString();
        QTest::newRow("backslash parent") << QStringLiteral("bundle://..\\x") << QString();
        QTest::newRow("parent to a cover") << QStringLiteral("bundle://../covers/morning_music_cover") << QString();
        // Resolving the dots would give a valid cover path. The name is matched as written, so it
        // finds none.
        QTest::newRow("folder then cover") << QStringLiteral("bundle://covers/../morning_music_cover") << QString();
        QTest::newRow("upper-case prefix") << QStringLiteral("BUNDLE://morning_music_cover") << QString();
        QTest::newRow("one slash") << QStringLiteral("bundle:/morning_music_cover") << QString();
        QTest::newRow("http") << QStringLiteral("http://img.example.com/logo.png") << QStringLiteral("http://img.example.com/logo.png");
        QTest::newRow("https with query") << QStringLiteral("https://img.example.com/a/logo.png?s=64") << QStringLiteral("https://img.example.com/a/logo.png?s=64");
        // Scheme case is forgiven for web addresses, and QUrl hands it back in lower case; the
        // bundle prefix above gets no such leniency.
        QTest::newRow("upper-case https") << QStringLiteral("HTTPS://img.example.com/logo.png") << QStringLiteral("https://img.example.com/logo.png");
        QTest::newRow("https with spaces around") << QStringLiteral("  https://img.example.com/logo.png\n") << QStringLiteral("https://img.example.com/logo.png");
        QTest::newRow("https without host") << QStringLiteral("https:///logo.png") << QString();
        QTest::newRow("ftp") << QStringLiteral("ftp://img.example.com/logo.png") << QString();
        QTest::newRow("file") << QStringLiteral("file:///etc/passwd") << QString();
        QTest::newRow("qrc") << cover("morning_music_cover") << QString();
        QTest::newRow("resource path") << QStringLiteral(":/Orvane/resources/covers/morning_music_cover.svg") << QString();
        QTest::newRow("local path") << QStringLiteral("/etc/passwd") << QString();
        QTest::newRow("data") << QStringLiteral("data:image/png;base64,iVBORw0KGgo=") << QString();
        QTest::newRow("no scheme") << QStringLiteral("img.example.com/logo.png") << QString();
        QTest::newRow("javascript") << QStringLiteral("javascript:alert(1)") << QString();
        // Well formed and https, yet turned down: this particular address is excluded, not its
        // kind.
        QTest::newRow("refused favicon") << QStringLiteral("https://www.asiafm.hk/favicon.ico") << QString();
        QTest::newRow("empty") << QString() << QString();
    }

    void resolve()
    {
        QFETCH(QString, reference);
        QFETCH(QString, expected);
        const QUrl url = resolved(reference);
        if (expected.isEmpty())
            QVERIFY2(url.isEmpty(), qPrintable(url.toString()));
        else
            QCOMPARE(url.toString(), expected);
    }

    void bundledNamesAreThePresetCovers()
    {
        const QSet<QString> expected(presetCoverNames.cbegin(), presetCoverNames.cend());
        // The set drops duplicates, so a size of 23 shows that the list names 23 different covers
        // before the two sets are compared.
        QCOMPARE(expected.size(), 23);
        QCOMPARE(StationAvatarSource::bundledCoverNames(), expected);
    }

    void everyCoverLoadsAsASquareTile()
    {
        QSize commonSize;
        for (const QString &name : presetCoverNames) {
            const QUrl url = resolved(QStringLiteral("bundle://") + name);
            QCOMPARE(url.scheme(), QStringLiteral("qrc"));
            // Turns the resource URL into the colon path that the renderer and QImage open, for
            // instance "qrc:/a.svg" into ":/a.svg".
            const QString path = QLatin1Char(':') + url.path();

            QSvgRenderer renderer(path);
            QVERIFY2(renderer.isValid(), qPrintable(path));
            const QSize size = renderer.defaultSize();
            QVERIFY2(!size.isEmpty() && size.width() == size.height(), qPrintable(path));
            // Empty only on the first pass; that cover's size becomes the measure for the rest.
            if (commonSize.isEmpty())
                commonSize = size;
            QCOMPARE(size, commonSize);

            // The image plugin reads the same file (this is how the views load it).
            const QImage image(path);
            QVERIFY2(!image.isNull(), qPrintable(path));
            QCOMPARE(image.size(), commonSize);

            // The gradient fills the whole tile: no transparent corner.
            QImage tile(64, 64, QImage::Format_ARGB32_Premultiplied);
            // Starts from alpha 0 so that a corner the cover does not paint is caught below; a
            // fresh QImage has undefined content.
            tile.fill(Qt::transparent);
            QPainter painter(&tile);
            renderer.render(&painter);
            painter.end();
            for (const QPoint corner : {QPoint(0, 0), QPoint(63, 0), QPoint(0, 63), QPoint(63, 63)})
                QVERIFY2(qAlpha(tile.pixel(corner)) == 255, qPrintable(path));
        }
    }

    // A cover is drawn once per size and radius and then read from the cache
    // folder; a kept file that cannot be read is drawn again and replaced.
    void coversAreDrawnOnceAndKept()
    {
        TestSupport::TempFolder cache;
        // qgetenv returns a null array for an unset variable and an empty one for a variable set
        // to nothing. The guard below needs that difference to restore the exact state.
        const QByteArray previous = qgetenv("XDG_CACHE_HOME");
        qputenv("XDG_CACHE_HOME", cache.path().toUtf8());
        // A failing check returns early, so the restoring is tied to scope exit. Otherwise later
        // tests would use a cache folder that has already been deleted.
        const auto restore = qScopeGuard([&] {
            if (previous.isNull())
                qunsetenv("XDG_CACHE_HOME");
            else
                qputenv("XDG_CACHE_HOME", previous);
        });
        // Lists the folder afresh at each call, so the counts below reflect what is on disk at
        // that moment.
        const auto keptFiles = [&] {
            return QDir(cache.filePath(QStringLiteral("fm.orvane/covers"))).entryList(QDir::Files);
        };

        // The provider is called directly, without a QML engine. The id carries the cover name
        // before the question mark and the corner radius after it; the size comes as a separate
        // argument.
        StationCoverImageProvider provider;
        QSize size;
        const QImage drawn = provider.requestImage(QStringLiteral("cnr3_cover_v2?radius=12"), &size, QSize(96, 96));
        QCOMPARE(drawn.size(), QSize(96, 96));
        QCOMPARE(size, QSize(96, 96));
        // With radius 12 the arc is centred on (12, 12). The middle of the first pixel lies about
        // 16.3 away from that, well outside the arc, so it must be fully clear.
        QCOMPARE(qAlpha(drawn.pixel(0, 0)), 0);    // a rounded corner
        QCOMPARE(qAlpha(drawn.pixel(48, 48)), 255); // the tile
        const QStringList kept = keptFiles();
        QCOMPARE(kept.size(), 1);

        // Read back: the same picture (a level apart at most, from storing
        // the translucent rim unpremultiplied).
        const QImage read = provider.requestImage(QStringLiteral("cnr3_cover_v2?radius=12"), &size, QSize(96, 96));
        // The copy from disk has to come back in the premultiplied format, whatever format
        // decoding the file produced.
        QCOMPARE(read.format(), QImage::Format_ARGB32_Premultiplied);
        QCOMPARE(read.size(), QSize(96, 96));
        // Collects the largest difference of a single channel over all 9216 pixels, so that one
        // number can be judged and printed on failure.
        int worst = 0;
        for (int y = 0; y < 96; ++y)
            for (int x = 0; x < 96; ++x) {
                const QRgb a = drawn.pixel(x, y), b = read.pixel(x, y);
                worst = std::max({worst, std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                                  std::abs(qBlue(a) - qBlue(b)), std::abs(qAlpha(a) - qAlpha(b))});
            }
        QVERIFY2(worst <= 1, qPrintable(QString::number(worst)));

        // Another size or radius is another file.
        QCOMPARE(provider.requestImage(QStringLiteral("cnr3_cover_v2?radius=12"), &size, QSize(48, 48)).size(),
                 QSize(48, 48));
        provider.requestImage(QStringLiteral("cnr3_cover_v2?radius=6"), &size, QSize(96, 96));
        // Three files: 96 by 96 with radius 12, 48 by 48 with radius 12, and 96 by 96 with radius
        // 6. The second read of the first one added none.
        QCOMPARE(keptFiles().size(), 3);

        // A damaged file: drawn again and replaced.
        const QString path = cache.filePath(QStringLiteral("fm.orvane/covers/") + kept.constFirst());
        // The list in kept was taken while the folder held a single file, so this path is the 96
        // by 96 cover with radius 12, the one asked for again below.
        QFile damaged(path);
        QVERIFY(damaged.open(QIODevice::WriteOnly | QIODevice::Truncate));
        damaged.write("not a picture");
        // Closing flushes the bad bytes to disk before the provider looks at the file.
        damaged.close();
        const QImage again = provider.requestImage(QStringLiteral("cnr3_cover_v2?radius=12"), &size, QSize(96, 96));
        QCOMPARE(again.size(), QSize(96, 96));
        // Reads the file itself: a correct answer from the provider alone would not show that the
        // damaged copy was replaced.
        QVERIFY(QImage(path).size() == QSize(96, 96));

        // An unknown cover: nothing drawn, nothing kept.
        QVERIFY(provider.requestImage(QStringLiteral("no_such_cover?radius=12"), &size, QSize(96, 96)).isNull());
        // Still three, which also shows that the redrawn cover went back under its old name.
        QCOMPARE(keptFiles().size(), 3);
    }

    void sourceKind_data()
    {
        // The payload column is the asset name for a bundled source and the address for a remote
        // one. Placeholder rows leave it empty and it is not compared.
        QTest::addColumn<QString>("reference");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("payload");

        const int bundled = int(StationAvatarSource::Kind::bundledAsset);
        const int remote = int(StationAvatarSource::Kind::remote);
        const int placeholder = int(StationAvatarSource::Kind::placeholder);
        QTest::newRow("name with spaces") << QStringLiteral("bundle://  morning_music_cover ") << bundled
                                          << QStringLiteral("morning_music_cover");
        // An unknown name is still a bundled reference; it finds no file and
        // the view draws the placeholder.
        QTest::newRow("unknown name") << QStringLiteral("bundle://nothing") << bundled << QStringLiteral("nothing");
        // Sorting by kind looks at the prefix and does not judge the name. Refusing a path like
        // this is left to bundledCoverURL, which the test checks with the same payload.
        QTest::newRow("parent folder") << QStringLiteral("bundle://../x") << bundled << QStringLiteral("../x");
        // Nothing remains after trimming, so this is a placeholder and not a bundled source with
        // an empty name.
        QTest::newRow("only spaces") << QStringLiteral("bundle://   ") << placeholder << QString();
        QTest::newRow("upper-case prefix") << QStringLiteral("BUNDLE://x") << placeholder << QString();
        QTest::newRow("upper-case https") << QStringLiteral("HTTPS://a.example/x.png") << remote
                                          << QStringLiteral("https://a.example/x.png");
        QTest::newRow("no scheme") << QStringLiteral("a.example/x.png") << placeholder << QString();
        QTest::newRow("file") << QStringLiteral("file:///etc/passwd") << placeholder << QString();
        QTest::newRow("data") << QStringLiteral("data:image/png;base64,AAAA") << placeholder << QString();
        QTest::newRow("javascript") << QStringLiteral("javascript:alert(1)") << placeholder << QString();
        QTest::newRow("absent") << QString() << placeholder << QString();
    }

    void sourceKind()
    {
        QFETCH(QString, reference);
        QFETCH(int, kind);
        QFETCH(QString, payload);
        // A null string stands for an absent reference and is passed as nullopt. QString() in the
        // last row is null, while an empty literal would not be.
        const StationAvatarSource source =
            StationAvatarSource::make(reference.isNull() ? std::nullopt : std::optional<QString>(reference));
        QCOMPARE(int(source.kind), kind);
        if (source.kind == StationAvatarSource::Kind::bundledAsset)
            QCOMPARE(source.assetName, payload);
        if (source.kind == StationAvatarSource::Kind::remote)
            QCOMPARE(source.url.toString(), payload);
        // Only a bundled name that is one of the covers becomes a resource.
        if (source.kind == StationAvatarSource::Kind::bundledAsset)
            QCOMPARE(StationAvatarSource::bundledCoverURL(source.assetName).isEmpty(),
                     !StationAvatarSource::bundledCoverNames().contains(payload));
    }

    void placeholderFollowsTheIdOnly_data()
    {
        QTest::addColumn<QString>("id");
        QTest::newRow("uuid") << QStringLiteral("9617a958-0601-11e8-ae97-52543be04c81");
        QTest::newRow("preset") << QStringLiteral("preset-cnr-music");
        // A station without an id must still get a gradient, so the empty string has to give an
        // index in range.
        QTest::newRow("empty") << QString();
        QTest::newRow("chinese") << QStringLiteral("北京音乐广播");
    }

    void placeholderFollowsTheIdOnly()
    {
        QFETCH(QString, id);
        const int index = StationPlaceholderArtwork::gradientIndex(id);
        // The index is used directly on the ten-entry palette below, so a negative value or 10
        // would read outside it.
        QVERIFY(index >= 0 && index < 10);
        // Asking again with the same text must give the same index, or a station's colour would
        // change between draws.
        QCOMPARE(StationPlaceholderArtwork::gradientIndex(QString(id)), index);
        // The palette stores hex digits without the number sign. The expected list adds it and
        // lower-cases the digits before comparing.
        const auto &pair = StationPlaceholderArtwork::gradientPalette()[std::size_t(index)];
        QCOMPARE(StationPlaceholderArtwork::gradientHexColors(id),
                 (QStringList{QLatin1Char('#') + QString::fromLatin1(pair[0]).toLower(),
                              QLatin1Char('#') + QString::fromLatin1(pair[1]).toLower()}));
        // The image address holds the index and not the id, so stations that share a gradient
        // share one address.
        QCOMPARE(StationArtwork::placeholderSource(id),
                 QStringLiteral("image://stationplaceholder/") + QString::number(index));
    }

    void placeholderIndexesSpreadOverThePalette()
    {
        QSet<int> seen;
        for (int i = 0; i < 200; ++i)
            seen.insert(StationPlaceholderArtwork::gradientIndex(QStringLiteral("station-%1").arg(i)));
        // 200 ids over 10 gradients average 20 each. Seeing all ten shows that no gradient is out
        // of reach for ids that differ only in their number.
        QCOMPARE(seen.size(), 10);
    }

    void placeholderText_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("expected");
        QTest::newRow("plain") << QStringLiteral("中国之声") << QStringLiteral("中国之声");
        // Only the outer whitespace goes; the space inside the name stays.
        QTest::newRow("spaces around") << QStringLiteral("  Hit FM \n") << QStringLiteral("Hit FM");
        QTest::newRow("only spaces") << QStringLiteral("   ") << QString();
    }

    void placeholderText()
    {
        QFETCH(QString, name);
        QFETCH(QString, expected);
        QCOMPARE(StationArtwork::placeholderText(name), expected);
    }

    void placeholderTile_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<qsizetype>("dots");
        QTest::newRow("empty") << QSize(0, 0) << qsizetype(0);
        // The counts fit one dot per 80 square points, rounded down: 48 x 48 = 2304 gives 28.8 and
        // so 28, 100 x 100 gives 125, and 200 x 200 gives 500.
        QTest::newRow("row cover") << QSize(48, 48) << qsizetype(28);
        QTest::newRow("card cover") << QSize(100, 100) << qsizetype(125);
        QTest::newRow("200 points") << QSize(200, 200) << qsizetype(500);
    }

    void placeholderTile()
    {
        QFETCH(QSize, size);
        QFETCH(qsizetype, dots);
        QCOMPARE(StationPlaceholderArtwork::noiseDotCount(size), dots);
        // A fixed seed makes the noise the same on every run, so the colour checks below cannot
        // pass or fail by chance.
        QRandomGenerator random(7);
        const QImage tile = StationPlaceholderArtwork::render(3, size, random);
        // An empty size gives a null image. The pixel checks must be skipped then, as there is no
        // pixel to read.
        if (size.isEmpty()) {
            QVERIFY(tile.isNull());
            return;
        }
        QCOMPARE(tile.size(), size);
        // Rounded corners: the very corner is clear, the middle of the edges is not.
        QCOMPARE(qAlpha(tile.pixel(0, 0)), 0);
        QCOMPARE(qAlpha(tile.pixel(size.width() / 2, 0)), 255);
        // Gradient 3 runs from gold at the top left to magenta at the bottom right.
        const QColor start = tile.pixelColor(size.width() / 4, size.height() / 4);
        // Both samples lie on the diagonal, a quarter in from each end: (12, 12) and (36, 36) for
        // the 48 tile. That keeps them clear of the cut corners.
        const QColor end = tile.pixelColor(size.width() * 3 / 4, size.height() * 3 / 4);
        // Compares the two ends with each other instead of with exact colours, which leaves room
        // for the noise dots and for the blend at the quarter points.
        QVERIFY2(start.green() > end.green(), qPrintable(start.name() + QLatin1Char(' ') + end.name()));
        QVERIFY(end.blue() > start.blue());
    }

    void cropRectFillsTheItem_data()
    {
        QTest::addColumn<QSizeF>("image");
        QTest::addColumn<QSizeF>("item");
        QTest::addColumn<QRectF>("expected");
        // Equal proportions need no crop, whatever the scale; the result is in image pixels, not
        // item points.
        QTest::newRow("square") << QSizeF(64, 64) << QSizeF(48, 48) << QRectF(0, 0, 64, 64);
        // A square item needs a square part of the image. The full height of 100 is kept, and the
        // left edge is (200 - 100) / 2 = 50.
        QTest::newRow("wide") << QSizeF(200, 100) << QSizeF(100, 100) << QRectF(50, 0, 100, 100);
        // The same rule along the other axis: the full width of 100 is kept, and the top is (300 -
        // 100) / 2 = 100.
        QTest::newRow("tall") << QSizeF(100, 300) << QSizeF(50, 50) << QRectF(0, 100, 100, 100);
        // An item without area has no proportions to match, so the whole image is returned instead
        // of dividing by zero.
        QTest::newRow("empty item") << QSizeF(10, 10) << QSizeF(0, 0) << QRectF(0, 0, 10, 10);
    }

    void cropRectFillsTheItem()
    {
        QFETCH(QSizeF, image);
        QFETCH(QSizeF, item);
        QFETCH(QRectF, expected);
        QCOMPARE(RemoteImage::cropRect(image, item), expected);
    }

    void loaderAnswers_data()
    {
        QTest::addColumn<QByteArray>("path");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("contentType");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QSize>("expectedSize"); // empty: no picture

        const QByteArray png = encoded(filled(QSize(256, 128), Qt::red), "PNG");
        const QByteArray jpeg = encoded(filled(QSize(64, 64), Qt::blue), "JPEG");
        // The target is 64 by 64 and the picture must cover it, not fit inside it. The larger of
        // 64/256 and 64/128 is 0.5, which gives 128 by 64.
        QTest::newRow("png scaled to cover") << QByteArray("/a.png") << 200 << QByteArray("image/png") << png
                                             << QSize(128, 64);
        QTest::newRow("small jpeg kept") << QByteArray("/b.jpg") << 200 << QByteArray("image/jpeg") << jpeg
                                         << QSize(64, 64);
        // Smaller than the target and returned as it is: pictures are scaled down, not up.
        QTest::newRow("ico") << QByteArray("/favicon.ico") << 200 << QByteArray("image/x-icon")
                             << encoded(filled(QSize(32, 32), Qt::green), "ICO") << QSize(32, 32);
        QTest::newRow("html") << QByteArray("/c.png") << 200 << QByteArray("text/html")
                              << QByteArray("<html><body>not found</body></html>") << QSize();
        // The body is a valid picture, so it is the status alone that makes this one fail.
        QTest::newRow("404 with a picture") << QByteArray("/d.png") << 404 << QByteArray("image/png") << png
                                            << QSize();
        // A valid PNG followed by zeros. The picture at the front could be decoded, so the refusal
        // has to come from the size of the download.
        QTest::newRow("20 MiB") << QByteArray("/e.png") << 200 << QByteArray("image/png")
                                << (png + QByteArray(20 * 1024 * 1024, '\0')) << QSize();
        // 4000 x 8 is 32000 pixels, fewer than the 32768 of the accepted 256 x 128 picture. The
        // total is therefore not what rules this one out.
        QTest::newRow("too many pixels") << QByteArray("/f.png") << 200 << QByteArray("image/png")
                                         << encoded(filled(QSize(4000, 8), Qt::red), "PNG") << QSize();
        // Vector pictures are accepted from the bundle but not from the network, even when the
        // content type states them openly.
        QTest::newRow("svg") << QByteArray("/g.svg") << 200 << QByteArray("image/svg+xml")
                             << QByteArray("<svg xmlns='http://www.w3.org/2000/svg' width='10' height='10'/>")
                             << QSize();
        // Half a file must give no picture at all, not the rows decoded before the data ended.
        QTest::newRow("truncated png") << QByteArray("/h.png") << 200 << QByteArray("image/png")
                                       << png.left(png.size() / 2) << QSize();
    }

    void loaderAnswers()
    {
        QFETCH(QByteArray, path);
        QFETCH(int, status);
        QFETCH(QByteArray, contentType);
        QFETCH(QByteArray, body);
        QFETCH(QSize, expectedSize);

        TestSupport::FakeHttpServer server;
        TestSupport::FakeResponse response;
        response.status = status;
        response.contentType = contentType;
        response.body = body;
        server.route("GET", QString::fromLatin1(path), response);

        // A new loader for each row starts with an empty memory cache, so an earlier row cannot
        // supply the answer.
        RemoteImageLoader loader;
        const QImage image = load(loader, server.url(QString::fromLatin1(path)), QSize(64, 64));
        if (expectedSize.isEmpty())
            QVERIFY(image.isNull());
        else
            QCOMPARE(image.size(), expectedSize);
    }

    void loaderFetchesOnlyWebAddresses_data()
    {
        QTest::addColumn<QUrl>("url");
        QTest::newRow("file") << QUrl(QStringLiteral("file:///etc/passwd"));
        QTest::newRow("javascript") << QUrl(QStringLiteral("javascript:alert(1)"));
        QTest::newRow("data") << QUrl(QStringLiteral("data:image/png;base64,iVBORw0KGgo="));
        QTest::newRow("qrc") << QUrl(QStringLiteral("qrc:/Orvane/resources/covers/cctv15_cover.svg"));
        // An empty URL gets the same immediate null answer, so callers need not test for it first.
        QTest::newRow("empty") << QUrl();
    }

    void loaderFetchesOnlyWebAddresses()
    {
        QFETCH(QUrl, url);
        RemoteImageLoader loader;
        QObject context;
        bool answered = false;
        // Answered at once, without a request.
        loader.request(url, QSize(48, 48), &context, [&](const QImage &image) {
            // Set before the check because a failing QVERIFY leaves only the lambda; the test
            // would otherwise report a missing answer as well.
            answered = true;
            QVERIFY(image.isNull());
        });
        // No event loop has run since the request, so this holds only if the callback was called
        // from within request().
        QVERIFY(answered);
    }

    void loaderRefusesARedirectToAFile()
    {
        TestSupport::FakeHttpServer server;
        TestSupport::FakeResponse redirect;
        redirect.status = 302;
        // The first address is an ordinary web address and passes the scheme check. The target of
        // the redirect has to be held to the same rule.
        redirect.headers = {{"Location", "file:///etc/hostname"}};
        server.route("GET", QStringLiteral("/moved.png"), redirect);
        RemoteImageLoader loader;
        // A refusal still has to be answered: load() throws when no callback arrives within its
        // time limit.
        QVERIFY(load(loader, server.url(QStringLiteral("/moved.png")), QSize(48, 48)).isNull());
    }

    void loaderSharesOneDownloadAndKeepsThePicture()
    {
        TestSupport::FakeHttpServer server;
        TestSupport::FakeResponse response;
        response.contentType = "image/png";
        response.body = encoded(filled(QSize(48, 48), Qt::yellow), "PNG");
        // The delay keeps the download open while the second caller joins it and then goes away.
        response.delay = std::chrono::milliseconds(200);
        server.route("GET", QStringLiteral("/logo.png"), response);
        const QUrl url = server.url(QStringLiteral("/logo.png"));

        RemoteImageLoader loader;
        QObject first;
        // Held by pointer so that it can be destroyed in the middle of the test, while the
        // download is still under way.
        auto second = std::make_unique<QObject>();
        int firstAnswers = 0;
        int secondAnswers = 0;
        loader.request(url, QSize(48, 48), &first, [&](const QImage &image) {
            ++firstAnswers;
            QCOMPARE(image.size(), QSize(48, 48));
        });
        loader.request(url, QSize(48, 48), second.get(), [&](const QImage &) { ++secondAnswers; });
        // A caller that went away is not answered.
        second.reset();
        QVERIFY(TestSupport::waitUntil([&] { return firstAnswers == 1; }, std::chrono::seconds(30)));
        QCOMPARE(secondAnswers, 0);
        // Two callers, one request at the server: the second joined the running download.
        QCOMPARE(server.requests(QStringLiteral("/logo.png")).size(), 1);

        // From the cache, at once.
        bool cached = false;
        loader.request(url, QSize(48, 48), &first, [&](const QImage &image) { cached = !image.isNull(); });
        // Checked without waiting, so a picture already in memory must be handed over inside
        // request().
        QVERIFY(cached);
        // The count has not moved, which shows that the third answer cost no download.
        QCOMPARE(server.requests(QStringLiteral("/logo.png")).size(), 1);
    }

    // With a corner radius the answer fills exactly the asked size, cropped
    // to the middle of the picture, with its corners cut to transparent; the
    // same picture asked for without one keeps square corners.
    void loaderCutsTheCornersAtTheExactSize()
    {
        TestSupport::FakeHttpServer server;
        QImage picture = filled(QSize(200, 100), Qt::red);
        // Blue fills columns 50 to 149, exactly the middle square of the 200 by 100 picture, with
        // 50 red columns on either side. A crop that is off centre would let red in.
        for (int x = 50; x < 150; ++x) {
            for (int y = 0; y < 100; ++y)
                picture.setPixelColor(x, y, Qt::blue);
        }
        TestSupport::FakeResponse response;
        response.contentType = "image/png";
        // PNG is lossless, so the colours can be compared exactly below; JPEG could shift them.
        response.body = encoded(picture, "PNG");
        server.route("GET", QStringLiteral("/wide.png"), response);
        const QUrl url = server.url(QStringLiteral("/wide.png"));

        RemoteImageLoader loader;
        QObject context;
        std::optional<QImage> cut;
        // The last argument is the corner radius. The load() helper has no such parameter, so this
        // test makes the request itself.
        loader.request(url, QSize(50, 50), &context, [&](const QImage &image) { cut = image; }, 12);
        QVERIFY(TestSupport::waitUntil([&] { return cut.has_value(); }, std::chrono::seconds(30)));
        QCOMPARE(cut->size(), QSize(50, 50));
        QCOMPARE(qAlpha(cut->pixel(0, 0)), 0);
        QCOMPARE(qAlpha(cut->pixel(49, 49)), 0);
        // The middle square of the wide picture: blue from edge to edge.
        QCOMPARE(QColor(cut->pixel(25, 25)), QColor(Qt::blue));
        // At half scale, column 1 comes from about column 52 of the source and column 48 from
        // about 147. Both are just inside the blue area, so a shifted or missing crop shows here.
        QCOMPARE(QColor(cut->pixel(1, 25)), QColor(Qt::blue));
        QCOMPARE(QColor(cut->pixel(48, 25)), QColor(Qt::blue));
        // The radius is part of the lookup: the cut version is found again under the same address,
        // size and radius.
        QCOMPARE(loader.cachedImage(url, QSize(50, 50), 12), *cut);

        const QImage square = load(loader, url, QSize(50, 50));
        QVERIFY(!square.isNull());
        // Same loader, address and size, but no radius. An opaque corner shows that the cut
        // picture kept before was not handed out.
        QCOMPARE(qAlpha(square.pixel(0, 0)), 255);
        // Both versions are now in memory side by side, and leaving out the radius must find the
        // square-cornered one.
        QVERIFY(loader.cachedImage(url, QSize(50, 50)) != *cut);
    }
};

ORVANE_TEST_MAIN(StationArtworkTest)
#include "tst_stationartwork.moc"
