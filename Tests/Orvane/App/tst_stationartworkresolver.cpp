/*
 * Runs station artwork references through the resolver and compares the resulting address as text,
 * with an empty string standing for no image. The list of preset cover names is the shared
 * yardstick: the resolver's own set must equal it, and each name in it must resolve to a resource
 * that loads as an opaque square picture. A failed check leaves the running test at once, so later
 * steps rely on the earlier ones having passed.
 */
#include "App/StationArtworkResolver.h"

#include <QImage>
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

// Builds the exact text that QUrl::toString() gives for a bundled cover, with a single slash after
// the scheme. The resolver adds the folder and the extension itself, so callers here pass the bare
// name.
QString cover(const char *name)
{
    return QStringLiteral("qrc:/Orvane/resources/covers/") + QLatin1String(name) + QStringLiteral(".svg");
}

} // namespace

class StationArtworkResolverTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void resolve_data()
    {
        QTest::addColumn<QString>("reference");
        QTest::addColumn<QString>("expected"); // empty: no image

        QTest::newRow("bundled") << QStringLiteral("bundle://morning_music_cover") << cover("morning_music_cover");
        QTest::newRow("shared cover") << QStringLiteral("bundle://asiafm_cantonese_cover") << cover("asiafm_cantonese_cover");
        // Whitespace is removed twice: here between the prefix and the name, in the next row
        // around the whole reference, where the ideographic space U+3000 counts as whitespace too.
        QTest::newRow("name with spaces around") << QStringLiteral("bundle://  cnr3_cover_v2 \n") << cover("cnr3_cover_v2");
        QTest::newRow("reference with spaces around") << QStringLiteral(" \tbundle://dongting_cover\u3000") << cover("dongting_cover");
        QTest::newRow("unknown name") << QStringLiteral("bundle://unknown_cover") << QString();
        // Shaped like a cover name but absent from the preset list, so it must give no address
        // rather than one that points at nothing.
        QTest::newRow("refused cover") << QStringLiteral("bundle://asiafm_new_cover") << QString();
        // The name is matched whole. Since the extension is added afterwards, a name that already
        // carries it is not a known cover.
        QTest::newRow("name with extension") << QStringLiteral("bundle://morning_music_cover.svg") << QString();
        QTest::newRow("no name") << QStringLiteral("bundle://") << QString();
        QTest::newRow("only spaces") << QStringLiteral("bundle://   ") << QString();
        QTest::newRow("parent folder") << QStringLiteral("bundle://../x") << QString();
        QTest::newRow("sub folder") << QStringLiteral("bundle://a/b") << QString();
        QTest::newRow("backslash parent") << QStringLiteral("bundle://..\\x") << QString();
        // Normalising this path would land on an existing cover. It still gives nothing, because
        // the name is compared as written.
        QTest::newRow("parent to a cover") << QStringLiteral("bundle://../covers/morning_music_cover") << QString();
        QTest::newRow("folder then cover") << QStringLiteral("bundle://covers/../morning_music_cover") << QString();
        // The bundle prefix is case-sensitive, unlike the web scheme a few rows down.
        QTest::newRow("upper-case prefix") << QStringLiteral("BUNDLE://morning_music_cover") << QString();
        QTest::newRow("one slash") << QStringLiteral("bundle:/morning_music_cover") << QString();
        QTest::newRow("http") << QStringLiteral("http://img.example.com/logo.png") << QStringLiteral("http://img.example.com/logo.png");
        QTest::newRow("https with query") << QStringLiteral("https://img.example.com/a/logo.png?s=64") << QStringLiteral("https://img.example.com/a/logo.png?s=64");
        // QUrl lower-cases the scheme when it parses, so the expected text differs from the input
        // in the first five letters.
        QTest::newRow("upper-case https") << QStringLiteral("HTTPS://img.example.com/logo.png") << QStringLiteral("https://img.example.com/logo.png");
        QTest::newRow("https with spaces around") << QStringLiteral("  https://img.example.com/logo.png\n") << QStringLiteral("https://img.example.com/logo.png");
        QTest::newRow("https without host") << QStringLiteral("https:///logo.png") << QString();
        QTest::newRow("ftp") << QStringLiteral("ftp://img.example.com/logo.png") << QString();
        QTest::newRow("file") << QStringLiteral("file:///etc/passwd") << QString();
        // The resolver's own output is not valid input: a stored reference reaches a resource
        // through the bundle prefix or not at all.
        QTest::newRow("qrc") << cover("morning_music_cover") << QString();
        QTest::newRow("resource path") << QStringLiteral(":/Orvane/resources/covers/morning_music_cover.svg") << QString();
        QTest::newRow("local path") << QStringLiteral("/etc/passwd") << QString();
        QTest::newRow("data") << QStringLiteral("data:image/png;base64,iVBORw0KGgo=") << QString();
        QTest::newRow("no scheme") << QStringLiteral("img.example.com/logo.png") << QString();
        QTest::newRow("empty") << QString() << QString();
    }

    void resolve()
    {
        QFETCH(QString, reference);
        QFETCH(QString, expected);
        const QUrl url = StationArtworkResolver::resolve(reference);
        if (expected.isEmpty())
            QVERIFY2(url.isEmpty(), qPrintable(url.toString()));
        else
            QCOMPARE(url.toString(), expected);
    }

    void bundledNamesAreThePresetCovers()
    {
        const QSet<QString> expected(presetCoverNames.cbegin(), presetCoverNames.cend());
        // A duplicate in the list would shrink the set below 23, so this guards the list itself
        // before it is compared with the resolver's names.
        QCOMPARE(expected.size(), 23);
        QCOMPARE(StationArtworkResolver::bundledCoverNames(), expected);
    }

    void everyCoverLoadsAsASquareTile()
    {
        QSize commonSize;
        for (const QString &name : presetCoverNames) {
            const QUrl url = StationArtworkResolver::resolve(QStringLiteral("bundle://") + name);
            // A name that did not resolve has an empty scheme and stops here, before a path is
            // built from it.
            QCOMPARE(url.scheme(), QStringLiteral("qrc"));
            // QSvgRenderer and QImage take file paths, not URLs. The resource scheme is swapped
            // for a colon, so "qrc:/a.svg" becomes ":/a.svg".
            const QString path = QLatin1Char(':') + url.path();

            QSvgRenderer renderer(path);
            QVERIFY2(renderer.isValid(), qPrintable(path));
            const QSize size = renderer.defaultSize();
            QVERIFY2(!size.isEmpty() && size.width() == size.height(), qPrintable(path));
            // The first cover sets the size that the later ones must share.
            if (commonSize.isEmpty())
                commonSize = size;
            QCOMPARE(size, commonSize);

            // The image plugin reads the same file (this is how the views load it).
            const QImage image(path);
            QVERIFY2(!image.isNull(), qPrintable(path));
            QCOMPARE(image.size(), commonSize);

            // The gradient fills the whole tile: no transparent corner.
            QImage tile(64, 64, QImage::Format_ARGB32_Premultiplied);
            // A new QImage holds undefined pixels. Clearing it makes a corner the cover leaves
            // unpainted read as alpha 0.
            tile.fill(Qt::transparent);
            QPainter painter(&tile);
            renderer.render(&painter);
            painter.end();
            // The last pixel of a 64 wide tile has index 63, so these are the outermost corners.
            for (const QPoint corner : {QPoint(0, 0), QPoint(63, 0), QPoint(0, 63), QPoint(63, 63)})
                QVERIFY2(qAlpha(tile.pixel(corner)) == 255, qPrintable(path));
        }
    }
};

QTEST_MAIN(StationArtworkResolverTest)
#include "tst_stationartworkresolver.moc"
