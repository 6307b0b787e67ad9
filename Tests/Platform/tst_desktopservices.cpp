// The desktop seam against the real desktop machinery: GIO's scheme handlers
// and desktop entries in the test's own XDG folders, a fake browser opener
// first on PATH, real processes in /proc. The fake handler and the fake
// "xdg-open" are this executable itself, started in a recording mode: it
// writes the argument it was given to a file, byte for byte.

#include "Platform/DesktopServices.h"
#include "Support/TempFolder.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QUuid>
#include <QtTest>

#include <cstdlib>
#include <cstring>

using namespace TestSupport;

namespace {

const char *const recordArgumentFlag = "--record-argument";
const char *const xdgOpenRecordVariable = "ORVANE_TEST_XDG_OPEN_RECORD";

// Writes `argument` as a new file in `folder`, complete or not at all.
int recordArgument(const QString &folder, const char *argument)
{
    const QString name = QUuid::createUuid().toString(QUuid::WithoutBraces);
    QFile file(folder + QStringLiteral("/.") + name);
    if (!file.open(QIODevice::WriteOnly))
        return 1;
    file.write(argument, qint64(std::strlen(argument)));
    file.close();
    return file.rename(folder + QLatin1Char('/') + name + QStringLiteral(".arg")) ? 0 : 1;
}

// The folders every GIO look-up of this process reads, made before the first one.
struct DesktopFixture
{
    TempFolder root;
    QString executable;
    QString handlerRecords = root.filePath(QStringLiteral("handler-records"));
    QString browserRecords = root.filePath(QStringLiteral("browser-records"));

    QString desktopEntry(const QString &name, const QString &mimeTypes) const
    {
        return QStringLiteral("[Desktop Entry]\nType=Application\nName=%1\nExec=\"%2\" %3 \"%4\" %u\n"
                              "MimeType=%5\nNoDisplay=true\n")
            .arg(name, executable, QString::fromLatin1(recordArgumentFlag), handlerRecords, mimeTypes);
    }

    void install(const char *argv0)
    {
        executable = QFileInfo(QString::fromLocal8Bit(argv0)).absoluteFilePath();
        QDir().mkpath(handlerRecords);
        QDir().mkpath(browserRecords);
        // A handler for the music clients' schemes and for schemes and files
        // that must never be launched, so that refusing them is the seam's doing.
        root.write(QStringLiteral("data/applications/orvane-test-handler.desktop"),
                   desktopEntry(QStringLiteral("Recording handler"),
                                QStringLiteral("x-scheme-handler/orpheus;x-scheme-handler/qqmusicmac;"
                                               "x-scheme-handler/javascript;x-scheme-handler/data;text/plain;"))
                       .toUtf8());
        // The NetEase client installed, claiming no scheme.
        root.write(QStringLiteral("data/applications/netease-cloud-music.desktop"),
                   desktopEntry(QStringLiteral("NetEase client"), QString()).toUtf8());
        root.write(QStringLiteral("config/mimeapps.list"),
                   "[Default Applications]\n"
                   "x-scheme-handler/orpheus=orvane-test-handler.desktop\n"
                   "x-scheme-handler/qqmusicmac=orvane-test-handler.desktop\n"
                   "x-scheme-handler/javascript=orvane-test-handler.desktop\n"
                   "x-scheme-handler/data=orvane-test-handler.desktop\n"
                   "text/plain=orvane-test-handler.desktop\n");
        root.write(QStringLiteral("system-data/.keep"), QByteArray());
        root.write(QStringLiteral("system-config/.keep"), QByteArray());
        qputenv("XDG_DATA_HOME", root.filePath(QStringLiteral("data")).toLocal8Bit());
        qputenv("XDG_CONFIG_HOME", root.filePath(QStringLiteral("config")).toLocal8Bit());
        qputenv("XDG_DATA_DIRS", root.filePath(QStringLiteral("system-data")).toLocal8Bit());
        qputenv("XDG_CONFIG_DIRS", root.filePath(QStringLiteral("system-config")).toLocal8Bit());

        // This executable as "xdg-open", first on PATH.
        const QString bin = root.filePath(QStringLiteral("bin"));
        QDir().mkpath(bin);
        QFile::link(executable, bin + QStringLiteral("/xdg-open"));
        qputenv("PATH", (bin + QLatin1Char(':')).toLocal8Bit() + qgetenv("PATH"));
        qputenv(xdgOpenRecordVariable, browserRecords.toLocal8Bit());
        // Tell the browser detection it runs on no particular desktop.
        qunsetenv("DEFAULT_BROWSER");
        qunsetenv("BROWSER");
    }
};

DesktopFixture *fixture = nullptr;

QStringList recordsIn(const QString &folder)
{
    return QDir(folder).entryList({QStringLiteral("*.arg")}, QDir::Files);
}

QByteArray onlyRecord(const QString &folder)
{
    const QStringList records = recordsIn(folder);
    if (records.size() != 1)
        return QByteArray("<" + QByteArray::number(records.size()) + " records>");
    QFile file(folder + QLatin1Char('/') + records.constFirst());
    file.open(QIODevice::ReadOnly);
    return file.readAll();
}

void clearRecords(const QString &folder)
{
    for (const QString &name : QDir(folder).entryList(QDir::Files | QDir::Hidden))
        QFile::remove(folder + QLatin1Char('/') + name);
}

} // namespace

class DesktopServicesTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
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
        QTest::newRow("qqmusicmac command")
            << QStringLiteral("qqmusicmac://cmd_count==1&&cmd_0==playsong&&id_0==\"{a b}\"&&w==x%26y");
        QTest::newRow("qqmusicmac search") << QStringLiteral("qqmusicmac://qq.com/ui/search?w=%E6%99%B4%E5%A4%A9");
    }

    void musicClientLinksReachTheSchemeHandlerExactly()
    {
        QFETCH(QString, link);
        SystemDesktopServices desktop;
        QVERIFY(desktop.open(link));
        QTRY_COMPARE_WITH_TIMEOUT(recordsIn(fixture->handlerRecords).size(), 1, 20000);
        QCOMPARE(onlyRecord(fixture->handlerRecords), link.toUtf8());
        QCOMPARE(recordsIn(fixture->browserRecords).size(), 0);
    }

    void webLinksReachTheBrowserOpener()
    {
        const QString link = QStringLiteral("https://music.163.com/#/search/m/?s=%E6%99%B4%E5%A4%A9&type=1");
        SystemDesktopServices desktop;
        QVERIFY(desktop.open(link));
        QTRY_COMPARE_WITH_TIMEOUT(recordsIn(fixture->browserRecords).size(), 1, 20000);
        QCOMPARE(onlyRecord(fixture->browserRecords), link.toUtf8());
    }

    void otherSchemesLaunchNothing_data()
    {
        QTest::addColumn<QString>("link");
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
        QVERIFY(desktop.open(later));
        QTRY_COMPARE_WITH_TIMEOUT(recordsIn(fixture->handlerRecords).size(), 1, 20000);
        QCOMPARE(onlyRecord(fixture->handlerRecords), later.toUtf8());
        QCOMPARE(recordsIn(fixture->browserRecords).size(), 0);
    }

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
        QCOMPARE(recordsIn(fixture->handlerRecords).size(), 0);
    }

    void runningClientsAreFoundByExecutableName_data()
    {
        QTest::addColumn<QString>("bundleID");
        QTest::addColumn<QString>("executableName");
        QTest::newRow("QQ Music") << QStringLiteral("com.tencent.QQMusicMac") << QStringLiteral("qqmusic");
        // Longer than the kernel's 15-character command name.
        QTest::newRow("NetEase") << QStringLiteral("com.netease.163music") << QStringLiteral("netease-cloud-music");
    }

    void runningClientsAreFoundByExecutableName()
    {
        QFETCH(QString, bundleID);
        QFETCH(QString, executableName);
        SystemDesktopServices desktop;
        QVERIFY(!desktop.isApplicationRunning(bundleID));

        const QString program = fixture->root.filePath(QStringLiteral("bin/") + executableName);
        QVERIFY(QFile::exists(program) || QFile::link(QStringLiteral("/bin/sleep"), program));
        QProcess client;
        client.start(program, {QStringLiteral("600")});
        QVERIFY(client.waitForStarted());
        QVERIFY(desktop.isApplicationRunning(bundleID));
        QVERIFY(!desktop.isApplicationRunning(QStringLiteral("com.apple.Music")));

        client.kill();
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
        QTest::newRow("path before the colon") << QStringLiteral("music.163.com/a:b") << QString();
        QTest::newRow("no colon") << QStringLiteral("orpheus") << QString();
    }

    void linkSchemes()
    {
        QFETCH(QString, link);
        QFETCH(QString, scheme);
        QCOMPARE(DesktopServices::linkScheme(link).value_or(QString()), scheme);
    }
};

int main(int argc, char **argv)
{
    // Started by the desktop as the recording handler or as "xdg-open".
    if (argc == 4 && std::strcmp(argv[1], recordArgumentFlag) == 0)
        return recordArgument(QString::fromLocal8Bit(argv[2]), argv[3]);
    if (QFileInfo(QString::fromLocal8Bit(argv[0])).fileName() == QStringLiteral("xdg-open"))
        return argc == 2 ? recordArgument(qEnvironmentVariable(xdgOpenRecordVariable), argv[1]) : 2;

    DesktopFixture desktopFixture;
    desktopFixture.install(argv[0]);
    fixture = &desktopFixture;
    // Web links go through the desktop's own services, which the X11
    // platform provides (the off-screen one does not).
    qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication app(argc, argv);
    DesktopServicesTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_desktopservices.moc"
