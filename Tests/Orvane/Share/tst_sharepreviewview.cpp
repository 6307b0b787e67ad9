// The share preview in the real main-window QML on the X display of the test
// run: which card it shows, the QR-code toggle, closing, the proposed file
// name, saving and copying. Screenshots under <build>/screenshots.

#include "Support/FrameCounter.h"
#include "Orvane/Share/ShareTestSupport.h"
#include "Orvane/Shell/WindowDriver.h"
#include "Support/GeneratedShaders.h"
#include "Support/QuickItems.h"
#include "Support/RunTask.h"
#include "Support/TempFolder.h"
#include "Support/TestMain.h"

#include "App/MainWindowHost.h"
#include "Share/ShareCardPreviewModel.h"
#include "Share/ShareCardRenderer.h"
#include "Share/ShareFileChooser.h"
#include "ViewModels/MainWindowModel.h"

#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QQuickItemGrabResult>
#include <QtTest>

using namespace TestSupport;
using namespace ShareTesting;

namespace {

// Given to the renderer for the QR code and expected back from the scan, so both ends compare the
// same address. Names under .invalid are reserved and do not resolve.
const QUrl homePage(QStringLiteral("https://www.orvane.invalid/"));

} // namespace

// Loads one window and one model in initTestCase and uses them for all the tests. A test fills the
// model through share(), waits with settled() for the layer to fade in, clicks real items and then
// compares model, screen, file or clipboard. What a test leaves in the model is still there for
// the next one, apart from the sheet, which init() closes.
class SharePreviewViewTest : public QObject
{
    Q_OBJECT

    TestSupport::FreshShaderCache m_shaderCache;

    // Declared before the engine and so destroyed after it: the QML objects go while the model
    // they are bound to still exists.
    MainWindowModel m_model;
    std::unique_ptr<QQmlApplicationEngine> m_engine;
    // Null until initTestCase has loaded the QML; the helpers below use it unchecked.
    QQuickWindow *m_window = nullptr;
    // Both cards are rendered once in initTestCase and then compared as they are, so a test must
    // not change them.
    QImage m_plain;
    QImage m_withCode;
    // Filled by the engine's warnings signal and not emptied between tests, so one QML warning
    // also fails the tests that follow.
    QStringList m_warnings;

    // Gives null when no visible item has the name, so the tests use it to check for absence as
    // well. Items are looked up afresh at most uses because the layer comes and goes.
    QQuickItem *item(const QString &name) { return findVisibleItem(m_window->contentItem(), name); }

    // The texts of the visible texts and buttons under `node`, popups included
    // (they live in the window's overlay).
    static QStringList visibleTexts(QQuickItem *node)
    {
        QStringList texts;
        // Stops at a hidden or fully faded item and skips everything below it. The children's own
        // opacity may still be 1, so checking them alone would report text that nobody sees.
        if (!node->isVisible() || node->opacity() == 0)
            return texts;
        // Matches the C++ base classes, so types derived from them, such as the buttons of a
        // control style, count too.
        if (node->inherits("QQuickText") || node->inherits("QQuickAbstractButton")) {
            const QString text = node->property("text").toString();
            if (!text.isEmpty())
                texts.append(text);
        }
        const auto children = node->childItems();
        for (QQuickItem *child : children)
            texts += visibleTexts(child);
        return texts;
    }

    // Waits until the window has drawn once more and gives false if it does not. The counter
    // exists before the update is requested, so that frame cannot be missed, and the update is
    // needed because a still scene draws nothing by itself.
    bool nextFrame()
    {
        TestSupport::FrameCounter frames(m_window);
        m_window->update();
        return waitUntil([&] { return !frames.isEmpty(); });
    }

    // Clicks the middle of the target, or a point in the target's own coordinates. The QVERIFYs
    // return from this helper alone: a failure is recorded, but the calling test carries on with
    // its next line.
    void click(QQuickItem *target, QPointF at = {-1, -1})
    {
        QVERIFY(target);
        // A frame first, so the position is read after pending layout changes have been applied.
        QVERIFY(nextFrame());
        // A negative x stands for "no point given".
        if (at.x() < 0)
            at = QPointF(target->width() / 2, target->height() / 2);
        // The click is given in the window's logical coordinates, so the scale factor of 2 needs
        // no correction here.
        QTest::mouseClick(m_window, Qt::LeftButton, Qt::NoModifier, target->mapToScene(at).toPoint());
    }

    // The layer after its fade: fully shown, or gone.
    bool settled(bool shown)
    {
        // The layer is searched for again at each check, because it may appear or vanish while
        // waiting. Opacity has to reach exactly 1.0, which rules out a layer still fading in.
        return waitUntil([&] {
            QQuickItem *layer = findVisibleItem(m_window->contentItem(), QStringLiteral("sharePreviewLayer"));
            return shown ? layer && layer->opacity() == 1.0 : layer == nullptr;
        });
    }

    // Draws a fresh frame, saves it under the given name and returns the picture, so a caller can
    // also scan what was on screen.
    QImage shot(const QString &name)
    {
        nextFrame();
        const QImage image = m_window->grabWindow();
        image.save(screenshotPath(QStringLiteral("share-preview-") + name));
        return image;
    }

    // The item as the scene graph draws it, `scale` times its size.
    static QImage drawnLarger(QQuickItem *target, qreal scale)
    {
        if (!target)
            return QImage();
        // The scene graph draws the item anew at the larger size. Enlarging a screenshot would not
        // bring back detail lost in the shrunk card.
        const QSharedPointer<QQuickItemGrabResult> result = target->grabToImage((target->size() * scale).toSize());
        if (!result)
            return QImage();
        // The grab finishes later, in the render loop. The spy is attached before events run
        // again, so the signal cannot slip past; after ten seconds without it the result is a null
        // image.
        QSignalSpy ready(result.data(), &QQuickItemGrabResult::ready);
        if (!ready.wait(10000))
            return QImage();
        return result->image();
    }

    // What a finished share leaves in the window's fields.
    void share(const QString &title, const QImage &plain, const QImage &withCode)
    {
        m_model.setSharePreviewTitle(title);
        m_model.setShareCardImage(plain);
        m_model.setShareCardQRCodeImage(withCode);
        // Set on each share, since the toggle may still be on from the card before.
        m_model.setShareCardIncludesQRCode(false);
        // Comes last, so the sheet opens with title and cards already in place.
        m_model.setShowSharePreview(true);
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
        // The variable set in runTest has to have taken effect; on another platform the results
        // below would mean little.
        QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
        // Has to be chosen before any QML that uses the controls is loaded; later calls have no
        // effect.
        QQuickStyle::setStyle(QStringLiteral("Basic"));

        ShareCardRenderOptions options = ShareCardRenderOptions::system();
        options.homePageURL = homePage;
        // A new generator with the same seed for each call, so the random parts of a card come out
        // the same in each rendering.
        options.makeRandom = [] { return QRandomGenerator(7); };
        const ShareCardRenderer renderer(options);
        auto card = [](bool code) {
            return ShareCardView::make(QStringLiteral("晴天"), QStringLiteral("周杰伦"), QStringLiteral("叶惠美"), QImage(),
                                       QStringLiteral("Hit FM 88.7"), QDateTime::currentDateTime(), std::nullopt, code);
        };
        // Two pixels per point, matching the scale factor set in runTest.
        m_plain = renderer.renderSongCard(card(false), 2);
        m_withCode = renderer.renderSongCard(card(true), 2);
        QVERIFY(!m_plain.isNull() && !m_withCode.isNull());

        m_engine = std::make_unique<QQmlApplicationEngine>();
        // Connected before loading, so warnings raised while the QML is being built are caught as
        // well.
        connect(m_engine.get(), &QQmlEngine::warnings, this, [this](const QList<QQmlError> &errors) {
            for (const auto &error : errors)
                m_warnings << error.toString();
        });
        m_window = MainWindowHost::load(*m_engine, m_model);
        QVERIFY(m_window);
        QVERIFY(QTest::qWaitForWindowExposed(m_window));
        QVERIFY2(m_warnings.isEmpty(), qPrintable(m_warnings.join(QLatin1Char('\n'))));
    }

    void cleanup() { QVERIFY2(m_warnings.isEmpty(), qPrintable(m_warnings.join(QLatin1Char('\n')))); }

    // Closes what the previous test left open and waits out the fade, so the next test does not
    // find an old layer.
    void init()
    {
        m_model.setShowSharePreview(false);
        QVERIFY(settled(false));
    }

    // Has to stay the first test: Qt Test runs the slots in the order they are declared, and the
    // initial title checked here is overwritten by the first call to share().
    void startsHidden()
    {
        QVERIFY(!m_model.showSharePreview());
        QCOMPARE(m_model.sharePreviewTitle(), QStringLiteral("鸥帆FM分享图"));
        QVERIFY(!item(QStringLiteral("sharePreviewSheet")));
        // Shown without any image: still nothing.
        m_model.setShareCardImage(QImage());
        m_model.setShareCardQRCodeImage(QImage());
        m_model.setShowSharePreview(true);
        QVERIFY(nextFrame());
        QVERIFY(!m_model.sharePreview()->isShown());
        QVERIFY(!item(QStringLiteral("sharePreviewSheet")));
    }

    void toggleSwapsTheShownCard()
    {
        share(QStringLiteral("晴天"), m_plain, m_withCode);
        QVERIFY(settled(true));
        QQuickItem *toggle = item(QStringLiteral("sharePreviewQRCodeToggle"));
        QVERIFY(toggle);
        QCOMPARE(toggle->property("checked").toBool(), false);
        QCOMPARE(item(QStringLiteral("sharePreviewImage"))->property("source").toUrl(),
                 m_model.sharePreview()->imageSource());
        QCOMPARE(m_model.sharePreview()->shownImage(), m_plain);
        // The scan reports 4 for this card without a code; further down, the card with one gives 0
        // and the decoded address.
        QCOMPARE(scanCodes(shot(QStringLiteral("plain"))).first, 4);

        click(toggle);
        QVERIFY(waitUntil([&] { return m_model.shareCardIncludesQRCode(); }));
        QCOMPARE(m_model.sharePreview()->shownImage(), m_withCode);
        // A new source may still be loading after the model has changed, so the screenshot waits
        // until the image is ready.
        QVERIFY(waitUntil([&] {
            return item(QStringLiteral("sharePreviewImage"))->property("status").toInt() == 1; // Image.Ready
        }));
        shot(QStringLiteral("qr"));
        // The window is fitted into the run's screen, where the shrunk card's
        // code is too small to scan; drawn larger, the shown card scans.
        QCOMPARE(scanCodes(drawnLarger(item(QStringLiteral("sharePreviewImage")), 3)),
                 std::make_pair(0, homePage.toString()));

        // The next share starts with the toggle off again.
        share(QStringLiteral("七里香"), m_plain, m_withCode);
        QVERIFY(nextFrame());
        // The toggle has been clicked by now and must still follow the model when that is reset.
        QCOMPARE(item(QStringLiteral("sharePreviewQRCodeToggle"))->property("checked").toBool(), false);
        QCOMPARE(m_model.sharePreview()->shownImage(), m_plain);
    }

    void missingCodeVariantKeepsThePlainCard()
    {
        // A null image in place of the card with the code: the toggle can still be switched on,
        // but the plain card stays on show.
        share(QStringLiteral("晴天"), m_plain, QImage());
        QVERIFY(settled(true));
        click(item(QStringLiteral("sharePreviewQRCodeToggle")));
        QVERIFY(waitUntil([&] { return m_model.shareCardIncludesQRCode(); }));
        QVERIFY(nextFrame());
        QCOMPARE(item(QStringLiteral("sharePreviewQRCodeToggle"))->property("checked").toBool(), true);
        QCOMPARE(m_model.sharePreview()->shownImage(), m_plain);
        QVERIFY(item(QStringLiteral("sharePreviewImage")));
        shot(QStringLiteral("missing-qr"));
    }

    void backdropClosesTheImageDoesNot()
    {
        share(QStringLiteral("晴天"), m_plain, m_withCode);
        QVERIFY(settled(true));
        click(item(QStringLiteral("sharePreviewImage")));
        // Gives a wrongly triggered close the chance to take effect before the check.
        QVERIFY(nextFrame());
        QVERIFY(m_model.showSharePreview());

        // The middle of the backdrop lies behind the sheet, so the click goes near the left edge,
        // 20 points in and halfway down.
        click(item(QStringLiteral("sharePreviewBackdrop")), QPointF(20, m_window->height() / 2.0));
        QVERIFY(waitUntil([&] { return !m_model.showSharePreview(); }));
        QVERIFY(settled(false));
        // The cards stay for the next opening.
        QCOMPARE(m_model.shareCardImage(), m_plain);

        // Opened again, as the close button is a second way out.
        share(QStringLiteral("晴天"), m_plain, m_withCode);
        QVERIFY(settled(true));
        click(item(QStringLiteral("sharePreviewCloseButton")));
        QVERIFY(waitUntil([&] { return !m_model.showSharePreview(); }));
    }

    // Forbidden characters are replaced one by one and runs are not merged: "a:*b" becomes "a__b".
    // In the row with all nine, nine underscores come from the title and the tenth belongs to the
    // "_分享图.png" ending.
    void proposedFileName_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("name");
        QTest::newRow("slash") << QStringLiteral("AC/DC Live") << QStringLiteral("AC_DC Live_分享图.png");
        QTest::newRow("two in a row") << QStringLiteral("a:*b") << QStringLiteral("a__b_分享图.png");
        QTest::newRow("all nine") << QStringLiteral("\\/:*?\"<>|") << QStringLiteral("__________分享图.png");
        QTest::newRow("kept") << QStringLiteral("晴天 Sunny 1_关于这首歌") << QStringLiteral("晴天 Sunny 1_关于这首歌_分享图.png");
        QTest::newRow("initial") << QStringLiteral("鸥帆FM分享图") << QStringLiteral("鸥帆FM分享图_分享图.png");
    }

    void proposedFileName()
    {
        QFETCH(QString, title);
        QFETCH(QString, name);
        share(title, m_plain, m_withCode);
        QVERIFY(settled(true));
        FakeChooser chooser;
        m_model.sharePreview()->setFileChooser(&chooser);
        click(item(QStringLiteral("sharePreviewSaveButton")));
        // Taken out before the comparison, which leaves the function when it fails; the shared
        // model would then keep a pointer to a chooser that no longer exists.
        m_model.sharePreview()->setFileChooser(nullptr);
        QCOMPARE(chooser.proposedNames, QStringList{name});
    }

    void saveWritesTheShownVariant()
    {
        share(QStringLiteral("晴天"), m_plain, m_withCode);
        QVERIFY(settled(true));
        // Switched through the model, so this test does not depend on the toggle's click.
        m_model.setShareCardIncludesQRCode(true);
        TempFolder folder;
        FakeChooser chooser;
        chooser.answer = folder.filePath(QStringLiteral("card.png"));
        m_model.sharePreview()->setFileChooser(&chooser);
        click(item(QStringLiteral("sharePreviewSaveButton")));
        m_model.sharePreview()->setFileChooser(nullptr);
        QCOMPARE(pixels(QImage(*chooser.answer)), pixels(m_withCode));

        // A write that fails is shown under the buttons.
        chooser.answer = folder.filePath(QStringLiteral("card.png/inside.png"));
        m_model.sharePreview()->setFileChooser(&chooser);
        click(item(QStringLiteral("sharePreviewSaveButton")));
        m_model.sharePreview()->setFileChooser(nullptr);
        QVERIFY(waitUntil([&] { return item(QStringLiteral("sharePreviewStatus")) != nullptr; }));
        QVERIFY(item(QStringLiteral("sharePreviewStatus"))->property("text").toString().startsWith(QStringLiteral("保存失败：")));
        shot(QStringLiteral("save-failed"));
    }

    // Without a test chooser the save button opens the window's file dialog,
    // which proposes the name and writes where the listener confirms.
    void saveGoesThroughTheFileDialog()
    {
        share(QStringLiteral("AC/DC Live"), m_plain, m_withCode);
        QVERIFY(settled(true));
        // Searched for among the QObject children of the loaded root, because a dialog is not an
        // item in the window's visual tree.
        QObject *dialog = m_engine->rootObjects().constLast()->findChild<QObject *>(QStringLiteral("sharePreviewFileDialog"));
        QVERIFY(dialog);
        TempFolder folder;
        // Points the dialog at the temporary folder, so the test does not write into the
        // listener's own folders.
        m_model.sharePreview()->fileDialog()->setInitialFolder(folder.path());
        auto openDialog = [&] {
            click(item(QStringLiteral("sharePreviewSaveButton")));
            return waitUntil([&] { return dialog->property("visible").toBool(); });
        };

        // A save dialog, and every text Qt draws in it is Chinese.
        QVERIFY(openDialog());
        QCOMPARE(dialog->property("fileMode").toInt(), 2); // FileDialog.SaveFile
        QCOMPARE(dialog->property("title").toString(), QStringLiteral("保存到文件"));
        QCOMPARE(dialog->property("selectedFile").toUrl().fileName(), QStringLiteral("AC_DC Live_分享图.png"));
        QStringList drawn;
        // The dialog can count as visible before its contents are drawn. The list is rebuilt at
        // each check, and the last one is used by the comparisons below.
        QVERIFY(waitUntil([&] {
            drawn = visibleTexts(m_window->contentItem());
            return drawn.contains(QStringLiteral("保存"));
        }));
        for (const QString &text : {QStringLiteral("取消"), QStringLiteral("文件类型")})
            QVERIFY2(drawn.contains(text), qPrintable(drawn.join(QLatin1Char('|'))));
        // These compare whole texts, so a longer text that merely contains one of the words would
        // not be found.
        for (const QString &text : {QStringLiteral("Open"), QStringLiteral("Save"), QStringLiteral("Cancel"),
                                    QStringLiteral("File name"), QStringLiteral("Filter")})
            QVERIFY2(!drawn.contains(text), qPrintable(drawn.join(QLatin1Char('|'))));
        // The proposed name stands in the name field, ready to confirm.
        QQuickItem *nameField = item(QStringLiteral("fileNameTextField"));
        QVERIFY(nameField);
        QCOMPARE(nameField->property("text").toString(), QStringLiteral("AC_DC Live_分享图.png"));
        shot(QStringLiteral("file-dialog"));

        // Cancelling writes nothing.
        QVERIFY(QMetaObject::invokeMethod(dialog, "reject"));
        QVERIFY(waitUntil([&] { return !dialog->property("visible").toBool(); }));
        QVERIFY(QDir(folder.path()).isEmpty());

        // "保存" writes the card on show under the proposed name.
        QVERIFY(openDialog());
        QQuickItem *save = nullptr;
        // The dialog's button may not be enabled at once, and a click on a disabled button would
        // do nothing.
        QVERIFY(waitUntil([&] {
            save = WindowDriver{m_window}.itemWithText("QQuickAbstractButton", QStringLiteral("保存"));
            return save && save->isEnabled();
        }));
        click(save);
        // The model is shared, so the temporary folder is taken back out before the checks below
        // can end the test early.
        m_model.sharePreview()->fileDialog()->setInitialFolder(QString());
        const QString target = folder.filePath(QStringLiteral("AC_DC Live_分享图.png"));
        // Confirming goes through the dialog, so the file may appear a little after the click.
        QVERIFY(waitUntil([&] { return QFile::exists(target); }));
        QCOMPARE(pixels(QImage(target)), pixels(m_plain));
    }

    void copyPutsTheShownVariantOnTheClipboard()
    {
        share(QStringLiteral("晴天"), m_plain, m_withCode);
        QVERIFY(settled(true));
        // Emptied first, so the wait below cannot be satisfied by an image that was already there.
        QGuiApplication::clipboard()->clear();
        click(item(QStringLiteral("sharePreviewCopyButton")));
        QVERIFY(waitUntil([] { return !QGuiApplication::clipboard()->image().isNull(); }));
        QCOMPARE(pixels(QGuiApplication::clipboard()->image()), pixels(m_plain));
        QVERIFY(waitUntil([&] { return item(QStringLiteral("sharePreviewStatus")) != nullptr; }));
        QCOMPARE(item(QStringLiteral("sharePreviewStatus"))->property("text").toString(), QStringLiteral("已复制到剪贴板"));
        shot(QStringLiteral("copied"));

        m_model.setShareCardIncludesQRCode(true);
        click(item(QStringLiteral("sharePreviewCopyButton")));
        // The clipboard still holds the plain card from the first copy, so waiting for just any
        // image would end too soon; this waits for the pixels of the other card.
        QVERIFY(waitUntil([&] {
            return pixels(QGuiApplication::clipboard()->image()) == pixels(m_withCode);
        }));
    }
};

// The environment is set before the application object exists, because Qt reads the platform and
// the scale factor while constructing it. The test object is created after the application and so
// destroyed before it, taking engine and window along while Qt is still running.
static int runTest(int argc, char **argv)
{
    // The sheet's effects need the X display of the test run.
    qputenv("QT_QPA_PLATFORM", "xcb");
    // Two pixels per point, as on the listeners' HiDPI screens.
    qputenv("QT_SCALE_FACTOR", "2");
    QApplication app(argc, argv);
    SharePreviewViewTest test;
    return QTest::qExec(&test, argc, argv);
}
ORVANE_TEST_ENTRY(runTest)
#include "tst_sharepreviewview.moc"
