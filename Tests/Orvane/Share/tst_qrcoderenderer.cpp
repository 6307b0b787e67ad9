// QR-code pictures: the refusals, the whole-number scaling that keeps the
// modules sharp, and what a real reader (zbarimg) reads back.

#include "Orvane/Share/ShareTestSupport.h"

#include "Share/PaymentQRCodeRenderer.h"
#include "Support/TestMain.h"

#include <QtTest>

// Checks the pictures PaymentQRCodeRenderer makes from a text, a logical edge length and a scale.
// The checks go from the inputs that yield a null image, over the pixel grid and the device pixel
// ratio, to a scan of the finished picture by zbarimg. Qt Test calls a slot ending in _data first,
// then the slot of the same name once per row, which picks up its values with QFETCH. The slots
// share no state, so their order is free.
class QRCodeRendererTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void refusals_data();
    void refusals();
    void scalesByTheLargestWholeFactor();
    void factorIsAtLeastOne();
    void readsBackTheExactText_data();
    void readsBackTheExactText();
};

void QRCodeRendererTest::refusals_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<qreal>("logicalSize");
    QTest::addColumn<qreal>("scale");
    QTest::addColumn<bool>("hasImage");

    QTest::newRow("empty") << QString() << 96.0 << 2.0 << false;
    QTest::newRow("a space is content") << QStringLiteral(" ") << 96.0 << 2.0 << true;
    QTest::newRow("size 0") << QStringLiteral("x") << 0.0 << 2.0 << false;
    QTest::newRow("size -1") << QStringLiteral("x") << -1.0 << 2.0 << false;
    QTest::newRow("scale 0") << QStringLiteral("x") << 96.0 << 0.0 << false;
    // The largest QR symbol, version 40, holds 2331 bytes in byte mode at error correction level
    // M. One byte more has no symbol to go into.
    QTest::newRow("2331 bytes fit") << QString(2331, QLatin1Char('a')) << 96.0 << 2.0 << true;
    QTest::newRow("2332 bytes do not") << QString(2332, QLatin1Char('a')) << 96.0 << 2.0 << false;
}

void QRCodeRendererTest::refusals()
{
    QFETCH(QString, text);
    QFETCH(qreal, logicalSize);
    QFETCH(qreal, scale);
    QFETCH(bool, hasImage);
    QCOMPARE(!PaymentQRCodeRenderer::image(text, logicalSize, scale).isNull(), hasImage);
}

void QRCodeRendererTest::scalesByTheLargestWholeFactor()
{
    const QString text = QStringLiteral("https://www.orvane.invalid/");
    // At one pixel in all, the factor is 1: the edge is the module count plus the border.
    const int w = PaymentQRCodeRenderer::image(text, 1, 1).width();
    // The smallest QR symbol has 21 modules to an edge, and the border adds one on each side.
    QVERIFY(w >= 21 + 2);

    const QImage image = PaymentQRCodeRenderer::image(text, 96, 2);
    QCOMPARE(image.width(), image.height());
    // 96 units at scale 2 leave 192 pixels. For w = 31 the factor would be 6 and the edge 186; one
    // step more gives 217, past 192.
    QCOMPARE(image.width() % w, 0);
    QVERIFY(image.width() <= 192);
    QVERIFY(image.width() + w > 192);
    // The device pixel ratio takes up what the whole factor leaves over: 186 pixels shown as 96
    // units need a ratio of 1.9375, not 2.
    QCOMPARE(image.deviceIndependentSize(), QSizeF(96, 96));

    // A one-module white border, then the finder pattern's dark corner.
    const int factor = image.width() / w;
    for (int i = 0; i < image.width(); ++i) {
        QCOMPARE(image.pixel(i, 0), qRgb(255, 255, 255));
        QCOMPARE(image.pixel(0, i), qRgb(255, 255, 255));
    }
    QCOMPARE(image.pixel(factor, factor), qRgb(0, 0, 0));
    QCOMPARE(image.pixel(factor - 1, factor - 1), qRgb(255, 255, 255));
    // Every module is a whole square of one colour.
    for (int y = 0; y < image.height(); y += factor)
        for (int x = 0; x < image.width(); x += factor)
            QCOMPARE(image.pixel(x + factor - 1, y + factor - 1), image.pixel(x, y));

    QCOMPARE(PaymentQRCodeRenderer::image(text, 96, 2), image);
}

void QRCodeRendererTest::factorIsAtLeastOne()
{
    // Even the smallest code needs 23 pixels with its border, so 10 can't hold one. The picture
    // exceeds the request in pixels, and only its device pixel ratio brings it back to 10 units.
    const QImage image = PaymentQRCodeRenderer::image(QStringLiteral("https://www.orvane.invalid/"), 10, 1);
    QVERIFY(!image.isNull());
    QVERIFY(image.width() > 10);
    QCOMPARE(image.deviceIndependentSize(), QSizeF(10, 10));
}

void QRCodeRendererTest::readsBackTheExactText_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("home page") << QStringLiteral("https://www.orvane.invalid/");
    QTest::newRow("chinese and ampersand") << QStringLiteral("鸥帆FM 晴天 & 周杰伦");
    QTest::newRow("query") << QStringLiteral("https://example.invalid/a?b=1&c=二");
}

void QRCodeRendererTest::readsBackTheExactText()
{
    QFETCH(QString, text);
    const QImage image = PaymentQRCodeRenderer::image(text, 96, 2);
    QVERIFY(!image.isNull());
    QCOMPARE(ShareTesting::scanCodes(image), std::make_pair(0, text));
}

ORVANE_TEST_GUILESS_MAIN(QRCodeRendererTest)
#include "tst_qrcoderenderer.moc"
