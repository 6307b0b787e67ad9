// The desktop seam against the real desktop machinery: GIO's scheme handlers
// and desktop entries in the test's own XDG folders, a fake browser opener
// first on PATH (Support/FakeDesktop.h), real processes in /proc.

#include "Platform/DesktopServices.h"
#include "Support/FakeDesktop.h"
#include "Support/TestMain.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QtTest>

using namespace TestSupport;

namespace {

// Set by runTest() before any slot runs and points to an object on its stack, so slots use it
// without a null check. The folders behind it are shared by all tests.
DesktopFixture *fixture = nullptr;

} // namespace

class DesktopServicesTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls this before every data row, not just once per function, so each row counts its
    // records from zero.
    void init()
    {
        clearRecords(fixture->handlerRecords);
        clearRecords(fixture->browserRecords);
    }

    void musicClientLinksReachTheSchemeHandlerExactly_data()
    {
        QTest::addColumn<QString>("link");
        // The NetEase client's command: Base64 with "+", "/" and "=".
        QTest::newRow("orpheus base64")
            << QStringLiteral("orpheus://eyJjbWQiOiJwbGF5IiwidHlwZSI6InNvbmciLCJpZCI6Ij8+PiIsIl90Ijo/fQ==");
        // Doubled "=" and "&", quotes, braces and a space are not tidy URL text, and "%26" must
        // not become "&". Any parse and re-encode on the way would change the bytes and fail the
        // comparison.
        QTest::newRow("qqmusicmac command")
            << QStringLiteral("qqmusicmac://cmd_count==1&&cmd_0==playsong&&id_0==\"{a b}\"&&w==x%26y");
        QTest::newRow("qqmusicmac search") << QStringLiteral("qqmusicmac://qq.com/ui/search?w=%E6%99%B4%E5%A4%A9");
    }

    void musicClientLinksReachTheSchemeHandlerExactly()
    {
        QFETCH(QString, link);
        SystemDesktopServices desktop;
        QVERIFY(desktop.open(link));
        // open() can return before the handler process has written its record, so the count is
        // polled for up to 20 seconds. It must settle before onlyRecord() reads the content.
        QTRY_COMPARE_WITH_TIMEOUT(recordsIn(fixture->handlerRecords).size(), 1, 20000);
        QCOMPARE(onlyRecord(fixture->handlerRecords), link.toUtf8());
        QCOMPARE(recordsIn(fixture->browserRecords).size(), 0);
    }

    void webLinksReachTheBrowserOpener()
    {
        // The "#" puts the whole search in the fragment, and the escapes must arrive as typed:
        // encoding them again would turn "%E6" into "%25E6".
        const QString link = QStringLiteral("https://music.163.com/#/search/m/?s=%E6%99%B4%E5%A4%A9&type=1");
        SystemDesktopServices desktop;
        QVERIFY(desktop.open(link));
        QTRY_COMPARE_WITH_TIMEOUT(recordsIn(fixture->browserRecords).size(), 1, 20000);
        QCOMPARE(onlyRecord(fixture->browserRecords), link.toUtf8());
    }

    void otherSchemesLaunchNothing_data()
    {
        QTest::addColumn<QString>("link");
        // The file really exists, so a refusal can't be put down to a missing target.
        QTest::newRow("file") << QStringLiteral("file://") + fixture->root.write(QStringLiteral("note.txt"), "text");
        QTest::newRow("javascript") << QStringLiteral("javascript:alert(1)");
        QTest::newRow("data") << QStringLiteral("data:text/plain,x");
        QTest::newRow("no scheme") << QStringLiteral("music.163.com/#/song?id=1");
        QTest::newRow("empty") << QString();
    }

    void otherSchemesLaunchNothing()
    {
        QFETCH(QString, link);
        SystemDesktopServices desktop;
        QVERIFY(!desktop.open(link));
        // The desktop would have launched the handler for it.
        if (const auto scheme = DesktopServices::linkScheme(link); scheme && *scheme != u"file")
            QVERIFY(desktop.canOpen(link, QString()));
        // A later launch arrives alone: the refused one started nothing before it.
        const QString later = QStringLiteral("orpheus://song/later");
        // Absence can't be waited for, so this launch serves as a marker. Had the refused link
        // started the handler too, the count or the recorded text would differ.
        QVERIFY(desktop.open(later));
        QTRY_COMPARE_WITH_TIMEOUT(recordsIn(fixture->handlerRecords).size(), 1, 20000);
        QCOMPARE(onlyRecord(fixture->handlerRecords), later.toUtf8());
        QCOMPARE(recordsIn(fixture->browserRecords).size(), 0);
    }

    // The rows pin the precedence: no scheme is false even with the client installed, a web scheme
    // is true without a handler, and otherwise either an installed client or a scheme handler is
    // enough. They rely on the fixture having the NetEase client installed and QQ Music not.
    void canOpenAnswersInOrder_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<QString>("bundleID");
        QTest::addColumn<bool>("expected");
        QTest::newRow("no scheme, client installed")
            << QStringLiteral("music.163.com/song/1") << QStringLiteral("com.netease.163music") << false;
        QTest::newRow("https in capitals, no handler") << QStringLiteral("HTTPS://example.org/x") << QString() << true;
        QTest::newRow("http") << QStringLiteral("http://example.org/x") << QStringLiteral("com.apple.Music") << true;
        QTest::newRow("client installed, scheme unclaimed")
            << QStringLiteral("orvane-unclaimed://song/1") << QStringLiteral("com.netease.163music") << true;
        QTest::newRow("client missing, scheme unclaimed")
            << QStringLiteral("orvane-unclaimed://song/1") << QStringLiteral("com.tencent.QQMusicMac") << false;
        QTest::newRow("handler only")
            << QStringLiteral("qqmusicmac://cmd_count==1") << QStringLiteral("com.tencent.QQMusicMac") << true;
        // The capitals also show that the handler lookup ignores the case of the scheme.
        QTest::newRow("handler for an unknown client")
            << QStringLiteral("ORPHEUS://song/1") << QStringLiteral("org.example.player") << true;
        QTest::newRow("neither") << QStringLiteral("music://music.apple.com/song/1") << QStringLiteral("com.apple.Music")
                                 << false;
    }

    void canOpenAnswersInOrder()
    {
        QFETCH(QString, link);
        QFETCH(QString, bundleID);
        QFETCH(bool, expected);
        SystemDesktopServices desktop;
        QCOMPARE(desktop.canOpen(link, bundleID), expected);
        // Asking must not launch anything.
        QCOMPARE(recordsIn(fixture->handlerRecords).size(), 0);
    }

    void runningClientsAreFoundByExecutableName_data()
    {
        QTest::addColumn<QString>("bundleID");
        QTest::addColumn<QString>("executableName");
        // This name has 19 characters; the kernel's copy stops at "netease-cloud-m", so comparing
        // that alone with the full name would miss it.
        QTest::newRow("QQ Music") << QStringLiteral("com.tencent.QQMusicMac") << QStringLiteral("qqmusic");
        // Longer than the kernel's 15-character command name.
        QTest::newRow("NetEase") << QStringLiteral("com.netease.163music") << QStringLiteral("netease-cloud-music");
    }

    void runningClientsAreFoundByExecutableName()
    {
        QFETCH(QString, bundleID);
        QFETCH(QString, executableName);
        SystemDesktopServices desktop;
        // Baseline: without it, a client already running on the machine would make the later check
        // pass for the wrong reason.
        QVERIFY(!desktop.isApplicationRunning(bundleID));

        const QString program = fixture->root.filePath(QStringLiteral("bin/") + executableName);
        // A link to sleep gives a harmless process under the client's name. An existing file is
        // kept because QFile::link() fails when the name is taken.
        QVERIFY(QFile::exists(program) || QFile::link(QStringLiteral("/bin/sleep"), program));
        QProcess client;
        client.start(program, {QStringLiteral("600")});
        // Wait for the exec to succeed; until then the child is still a copy of the test under the
        // test's own name.
        QVERIFY(client.waitForStarted());
        QVERIFY(desktop.isApplicationRunning(bundleID));
        QVERIFY(!desktop.isApplicationRunning(QStringLiteral("com.apple.Music")));

        client.kill();
        // This also reaps the child. A killed process keeps its /proc entry as a zombie until its
        // parent collects it.
        QVERIFY(client.waitForFinished());
        QVERIFY(!desktop.isApplicationRunning(bundleID));
    }

    void linkSchemes_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<QString>("scheme");
        QTest::newRow("lower-cased") << QStringLiteral("QQMusicMac://x") << QStringLiteral("qqmusicmac");
        QTest::newRow("opaque") << QStringLiteral("javascript:x") << QStringLiteral("javascript");
        QTest::newRow("plus, dot, minus") << QStringLiteral("a+b.c-d:x") << QStringLiteral("a+b.c-d");
        QTest::newRow("starts with a digit") << QStringLiteral("1abc://x") << QString();
        // The slash is not a scheme character, so "music.163.com/a" before the colon doesn't count
        // as one.
        QTest::newRow("path before the colon") << QStringLiteral("music.163.com/a:b") << QString();
        QTest::newRow("no colon") << QStringLiteral("orpheus") << QString();
    }

    void linkSchemes()
    {
        QFETCH(QString, link);
        QFETCH(QString, scheme);
        // A missing scheme becomes an empty string here, which is how the rows with QString()
        // expect no result.
        QCOMPARE(DesktopServices::linkScheme(link).value_or(QString()), scheme);
    }
};

// The same binary plays two roles. A recorder result of zero or more is the exit code of a helper
// run; a negative one means a normal test run.
static int runTest(int argc, char **argv)
{
    // Started by the desktop as the recording handler or as "xdg-open".
    if (const int recorded = runAsRecorder(argc, argv); recorded >= 0)
        return recorded;

    // Declared before the application and the test object, so it is destroyed after both.
    DesktopFixture desktopFixture;
    desktopFixture.install(argv[0]);
    fixture = &desktopFixture;
    // Web links go through the desktop's own services, which the X11
    // platform provides (the off-screen one does not).
    qputenv("QT_QPA_PLATFORM", "xcb");
    // Qt picks its platform plugin in this constructor, so the variable has to be set by now. The
    // run needs an X display.
    QApplication app(argc, argv);
    DesktopServicesTest test;
    return QTest::qExec(&test, argc, argv);
}
ORVANE_TEST_ENTRY(runTest)

#include "tst_desktopservices.moc"
