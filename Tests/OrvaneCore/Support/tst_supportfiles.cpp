// Files the listener owns: atomic writes, and unreadable files kept aside
// rather than written over.

#include "OrvaneCore/Support/AtomicFile.h"
#include "OrvaneCore/Support/Errors.h"
#include "OrvaneCore/Support/Json.h"

#include "Support/CategoryLog.h"
#include "Support/FileSizeLimit.h"
#include "Support/TempFolder.h"
#include "Support/TestMain.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QRegularExpression>
#include <QTest>

#include <cerrno>
#include <dlfcn.h>
#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

using TestSupport::TempFolder;

namespace {

// What a state file holds in these tests: {"name": "<text>"}.
QString decodeName(const QByteArray &bytes)
{
    return Json::requireString(Json::parseObject(bytes), u"name");
}

QByteArray encodeName(const QString &name)
{
    return Json::serialize(QJsonObject{{QStringLiteral("name"), name}});
}

QStringList entries(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

const QRegularExpression asideName(QStringLiteral(R"(^state\.json\.unreadable-\d{8}-\d{6}(-\d+)?$)"));

} // namespace

class TestSupportFiles : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void readsWhatExists_data();
    void readsWhatExists();
    void folderThatCannotBeSearchedIsNoAbsentFile();
    void writeCreatesFoldersAndReplaces_data();
    void writeCreatesFoldersAndReplaces();
    void replacementIsAtomic();
    void writeSetsPermissions_data();
    void writeSetsPermissions();
    void writeFailuresLeaveThingsAlone_data();
    void writeFailuresLeaveThingsAlone();
    void setAsideKeepsEveryCopy();
    void shortWriteIsNeverCommitted();
    void writeSettingAsideUnreadable_data();
    void writeSettingAsideUnreadable();
    void storedFileKeepsUnreadableContent_data();
    void storedFileKeepsUnreadableContent();
    void storedFileSetsAsideOnlyOnce();
    void storedFileForgetsARepairedFile();
};

void TestSupportFiles::readsWhatExists_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QByteArray>("content");

    QTest::newRow("missing") << QStringLiteral("missing") << QByteArray();
    QTest::newRow("empty file") << QStringLiteral("file") << QByteArray();
    QTest::newRow("text") << QStringLiteral("file") << QByteArray("{\"name\":\"晴天\"}");
    QTest::newRow("binary with zero bytes") << QStringLiteral("file") << QByteArray("\0\x01\xff\0", 4);
    QTest::newRow("a folder in its place") << QStringLiteral("folder") << QByteArray();
}

void TestSupportFiles::readsWhatExists()
{
    QFETCH(QString, kind);
    QFETCH(QByteArray, content);

    TempFolder folder;
    const QString path = folder.filePath(QStringLiteral("state.json"));
    if (kind == u"file")
        folder.write(QStringLiteral("state.json"), content);
    else if (kind == u"folder")
        QVERIFY(QDir().mkpath(path));

    if (kind == u"missing") {
        QCOMPARE(AtomicFile::readIfExists(path), std::optional<QByteArray>());
    } else if (kind == u"folder") {
        QVERIFY_THROWS_EXCEPTION(FileError, AtomicFile::readIfExists(path));
    } else {
        const std::optional<QByteArray> read = AtomicFile::readIfExists(path);
        QVERIFY(read); // an empty file is not a missing one
        QCOMPARE(*read, content);
    }
}

void TestSupportFiles::folderThatCannotBeSearchedIsNoAbsentFile()
{
    if (geteuid() == 0) {
        // Root passes every file mode: the case runs again as an ordinary user.
        // That user may not reach the build folder (a clone in a private
        // temporary folder), so it runs a copy of this program and of the
        // framework library from a folder everyone can read.
        QTemporaryDir staging(QStringLiteral("/tmp/orvane-unprivileged-XXXXXX"));
        QVERIFY(staging.isValid());
        const QFileDevice::Permissions readable = QFileDevice::ReadOwner | QFileDevice::WriteOwner
            | QFileDevice::ExeOwner | QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther
            | QFileDevice::ExeOther;
        QVERIFY(QFile::setPermissions(staging.path(), readable));
        Dl_info library{};
        QVERIFY(::dladdr(reinterpret_cast<void *>(&AtomicFile::readIfExists), &library) != 0 && library.dli_fname);
        const QString libraryPath = QFile::decodeName(library.dli_fname);
        const QString program = staging.filePath(QFileInfo(QCoreApplication::applicationFilePath()).fileName());
        const QString libraryCopy = staging.filePath(QFileInfo(libraryPath).fileName());
        QVERIFY(QFile::copy(QCoreApplication::applicationFilePath(), program));
        QVERIFY(QFile::copy(QFileInfo(libraryPath).canonicalFilePath(), libraryCopy));
        QVERIFY(QFile::setPermissions(program, readable));
        QVERIFY(QFile::setPermissions(libraryCopy, readable));

        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("TMPDIR"), QStringLiteral("/tmp"));
        environment.insert(QStringLiteral("LD_LIBRARY_PATH"), staging.path());
        child.setProcessEnvironment(environment);
        child.setWorkingDirectory(staging.path());
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(QStringLiteral("setpriv"),
                    {QStringLiteral("--reuid=nobody"), QStringLiteral("--regid=nogroup"), QStringLiteral("--clear-groups"),
                     program, QString::fromLatin1(QTest::currentTestFunction())});
        QVERIFY2(child.waitForFinished(60000), "the unprivileged run did not end");
        const QByteArray output = child.readAll();
        QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0, output.constData());
        QVERIFY2(output.contains("PASS   : TestSupportFiles::folderThatCannotBeSearchedIsNoAbsentFile()"),
                 output.constData());
        return;
    }

    TempFolder folder;
    folder.write(QStringLiteral("data/state.json"), "{}");
    const QByteArray data = QFile::encodeName(folder.filePath(QStringLiteral("data")));
    QCOMPARE(::chmod(data.constData(), 0), 0);
    const auto restore = qScopeGuard([&] { ::chmod(data.constData(), 0700); });

    const QString reason = qt_error_string(EACCES);
    for (const QString &name : {QStringLiteral("data/state.json"), QStringLiteral("data/other.json")}) {
        try {
            AtomicFile::readIfExists(folder.filePath(name));
            QFAIL(qPrintable(name + QStringLiteral(" counted as absent or read")));
        } catch (const FileError &error) {
            QVERIFY2(error.diagnostic().endsWith(reason), qPrintable(error.diagnostic()));
            QCOMPARE(error.description(), QStringLiteral("没有读取权限"));
        }
    }
}

void TestSupportFiles::writeCreatesFoldersAndReplaces_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("existing");

    QTest::newRow("new file") << QStringLiteral("state.json") << false;
    QTest::newRow("new file in missing folders") << QStringLiteral("Orvane/cache/deep/state.json") << false;
    QTest::newRow("replacing a file") << QStringLiteral("state.json") << true;
    QTest::newRow("replacing a file in a folder") << QStringLiteral("电台/state.json") << true;
}

void TestSupportFiles::writeCreatesFoldersAndReplaces()
{
    QFETCH(QString, name);
    QFETCH(bool, existing);

    TempFolder folder;
    if (existing)
        folder.write(name, QByteArray("an older and much longer content than the new one"));
    const QString path = folder.filePath(name);
    const QByteArray content = encodeName(QStringLiteral("周杰伦"));

    AtomicFile::write(path, content);
    QCOMPARE(folder.read(name), content);
    // No temporary file is left beside it.
    QCOMPARE(entries(QFileInfo(path).absolutePath()), QStringList{QFileInfo(path).fileName()});

    AtomicFile::write(path, QByteArray());
    QCOMPARE(AtomicFile::readIfExists(path), std::optional<QByteArray>(QByteArray()));
}

void TestSupportFiles::replacementIsAtomic()
{
    TempFolder folder;
    const QByteArray old = QByteArray(64 * 1024, 'o');
    const QString path = folder.write(QStringLiteral("state.json"), old);

    // A reader that opened the file before the write keeps seeing the whole
    // old content: the new file replaces the old one instead of overwriting it.
    QFile reader(path);
    QVERIFY(reader.open(QIODevice::ReadOnly));
    AtomicFile::write(path, QByteArray("new"));
    QCOMPARE(reader.readAll(), old);
    QCOMPARE(folder.read(QStringLiteral("state.json")), QByteArray("new"));
}

void TestSupportFiles::writeSetsPermissions_data()
{
    QTest::addColumn<int>("existingMode"); // -1: no file yet
    QTest::addColumn<bool>("privateToUser");
    QTest::addColumn<int>("expectedMode");

    QTest::newRow("new private file") << -1 << true << 0600;
    QTest::newRow("a shared file made private") << 0644 << true << 0600;
    QTest::newRow("an existing file keeps its mode") << 0640 << false << 0640;
}

void TestSupportFiles::writeSetsPermissions()
{
    QFETCH(int, existingMode);
    QFETCH(bool, privateToUser);
    QFETCH(int, expectedMode);

    TempFolder folder;
    const QString path = folder.filePath(QStringLiteral("secret.json"));
    if (existingMode >= 0) {
        folder.write(QStringLiteral("secret.json"), QByteArray("old"));
        QCOMPARE(::chmod(QFile::encodeName(path).constData(), mode_t(existingMode)), 0);
    }
    std::optional<QFileDevice::Permissions> permissions;
    if (privateToUser)
        permissions = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

    AtomicFile::write(path, QByteArray("new"), permissions);
    struct stat status {};
    QCOMPARE(::stat(QFile::encodeName(path).constData(), &status), 0);
    QCOMPARE(int(status.st_mode & 0777), expectedMode);
    QCOMPARE(folder.read(QStringLiteral("secret.json")), QByteArray("new"));
}

void TestSupportFiles::writeFailuresLeaveThingsAlone_data()
{
    QTest::addColumn<QString>("blocker");
    QTest::addColumn<QString>("target");

    QTest::newRow("a file where a folder is needed") << QStringLiteral("Orvane") << QStringLiteral("Orvane/state.json");
    QTest::newRow("a file deeper where a folder is needed") << QStringLiteral("a/b") << QStringLiteral("a/b/c/state.json");
    QTest::newRow("a folder where the file goes") << QStringLiteral("state.json/keep") << QStringLiteral("state.json");
}

void TestSupportFiles::writeFailuresLeaveThingsAlone()
{
    QFETCH(QString, blocker);
    QFETCH(QString, target);

    TempFolder folder;
    folder.write(blocker, QByteArray("precious"));
    QVERIFY_THROWS_EXCEPTION(FileError, AtomicFile::write(folder.filePath(target), QByteArray("new")));
    QCOMPARE(folder.read(blocker), QByteArray("precious"));
}

void TestSupportFiles::setAsideKeepsEveryCopy()
{
    TempFolder folder;
    const QString path = folder.filePath(QStringLiteral("state.json"));
    QCOMPARE(AtomicFile::setAside(path), std::optional<QString>());

    QStringList asides;
    for (const QByteArray &content : {QByteArray("first"), QByteArray("second"), QByteArray("third")}) {
        folder.write(QStringLiteral("state.json"), content);
        const std::optional<QString> aside = AtomicFile::setAside(path);
        QVERIFY(aside);
        QCOMPARE(QFileInfo(*aside).absolutePath(), QFileInfo(path).absolutePath());
        QVERIFY2(asideName.match(QFileInfo(*aside).fileName()).hasMatch(), qPrintable(*aside));
        QVERIFY(!QFileInfo::exists(path));
        QVERIFY(!asides.contains(*aside));
        asides.append(*aside);
    }
    // Several in the same second never replace each other.
    QFile first(asides.at(0)), second(asides.at(1)), third(asides.at(2));
    QVERIFY(first.open(QIODevice::ReadOnly) && second.open(QIODevice::ReadOnly) && third.open(QIODevice::ReadOnly));
    QCOMPARE(first.readAll(), QByteArray("first"));
    QCOMPARE(second.readAll(), QByteArray("second"));
    QCOMPARE(third.readAll(), QByteArray("third"));
}

void TestSupportFiles::shortWriteIsNeverCommitted()
{
    // The disk takes only part of the new content (here: a file size limit,
    // which also stops root); the old file must stay as it was.
    TempFolder folder;
    const QString path = folder.write(QStringLiteral("state.json"), QByteArray("old"));
    {
        TestSupport::FileSizeLimit limit(16);
        QVERIFY(limit.isActive());
        QVERIFY_THROWS_EXCEPTION(FileError, AtomicFile::write(path, QByteArray(4096, 'n')));
    }
    QCOMPARE(folder.read(QStringLiteral("state.json")), QByteArray("old"));
    QCOMPARE(entries(folder.path()), QStringList{QStringLiteral("state.json")});
}

void TestSupportFiles::writeSettingAsideUnreadable_data()
{
    QTest::addColumn<QByteArray>("existing"); // empty: no file
    QTest::addColumn<bool>("setAside");
    QTest::newRow("no file") << QByteArray() << false;
    QTest::newRow("readable file") << encodeName(QStringLiteral("old")) << false;
    QTest::newRow("not JSON") << QByteArray("{\"name\": ") << true;
    QTest::newRow("wrong type") << QByteArray("{\"name\": 1}") << true;
}

void TestSupportFiles::writeSettingAsideUnreadable()
{
    QFETCH(QByteArray, existing);
    QFETCH(bool, setAside);
    TempFolder folder;
    const QString path = folder.filePath(QStringLiteral("state.json"));
    if (!existing.isEmpty())
        folder.write(QStringLiteral("state.json"), existing);

    AtomicFile::writeSettingAsideUnreadable(path, encodeName(QStringLiteral("new")),
                                            [](const QByteArray &bytes) { decodeName(bytes); });
    QCOMPARE(decodeName(folder.read(QStringLiteral("state.json"))), QStringLiteral("new"));
    const QStringList files = entries(folder.path());
    QCOMPARE(files.size(), setAside ? 2 : 1);
    if (setAside) {
        QVERIFY2(asideName.match(files.at(1)).hasMatch(), qPrintable(files.at(1)));
        QCOMPARE(folder.read(files.at(1)), existing);
    }
}

void TestSupportFiles::storedFileKeepsUnreadableContent_data()
{
    QTest::addColumn<std::optional<QByteArray>>("initial"); // absent: no file
    QTest::addColumn<std::optional<QString>>("loaded");
    QTest::addColumn<bool>("unreadable");

    using Bytes = std::optional<QByteArray>;
    using Name = std::optional<QString>;
    QTest::newRow("missing file") << Bytes() << Name() << false;
    QTest::newRow("readable file") << Bytes(encodeName(QStringLiteral("晴天"))) << Name(QStringLiteral("晴天")) << false;
    QTest::newRow("value of the wrong type") << Bytes(QByteArray(R"({"name": 5})")) << Name() << true;
    QTest::newRow("required key missing") << Bytes(QByteArray(R"({"title": "晴天"})")) << Name() << true;
    QTest::newRow("truncated") << Bytes(QByteArray(R"({"name": "晴)")) << Name() << true;
    QTest::newRow("empty file") << Bytes(QByteArray()) << Name() << true;
    QTest::newRow("binary") << Bytes(QByteArray("\x89PNG\r\n\x1a\n\0\0", 10)) << Name() << true;
}

void TestSupportFiles::storedFileKeepsUnreadableContent()
{
    QFETCH(std::optional<QByteArray>, initial);
    QFETCH(std::optional<QString>, loaded);
    QFETCH(bool, unreadable);

    TempFolder folder;
    const QString path = folder.filePath(QStringLiteral("state.json"));
    if (initial)
        folder.write(QStringLiteral("state.json"), *initial);

    StoredFile file(path);
    QCOMPARE(file.load<QString>(decodeName), loaded);
    QCOMPARE(file.isUnreadable(), unreadable);
    // Loading leaves the file as it was.
    QCOMPARE(entries(folder.path()), initial ? QStringList{QStringLiteral("state.json")} : QStringList{});

    const QByteArray log = [&] {
        const TestSupport::CategoryLog capture("orvane.storage");
        file.save(encodeName(QStringLiteral("稻香")));
        return capture.messages().join(u'\n').toUtf8();
    }();

    QCOMPARE(AtomicFile::readIfExists(path), std::optional<QByteArray>(encodeName(QStringLiteral("稻香"))));
    QVERIFY(!file.isUnreadable());
    const QStringList asides = entries(folder.path()).filter(QStringLiteral(".unreadable-"));
    if (!unreadable) {
        QCOMPARE(asides, QStringList{});
        return;
    }
    QCOMPARE(asides.size(), 1);
    QVERIFY2(asideName.match(asides.first()).hasMatch(), qPrintable(asides.first()));
    QCOMPARE(folder.read(asides.first()), *initial);
    // The rename is logged with both names.
    QVERIFY2(log.contains(path.toUtf8()) && log.contains(folder.filePath(asides.first()).toUtf8()), log.constData());
}

void TestSupportFiles::storedFileSetsAsideOnlyOnce()
{
    TempFolder folder;
    const QString path = folder.write(QStringLiteral("state.json"), QByteArray("garbage"));
    StoredFile file(path);
    QVERIFY(!file.load<QString>(decodeName));

    file.save(encodeName(QStringLiteral("一")));
    file.save(encodeName(QStringLiteral("二")));
    QCOMPARE(entries(folder.path()).size(), 2);
    QCOMPARE(StoredFile(path).load<QString>(decodeName), std::optional<QString>(QStringLiteral("二")));
}

void TestSupportFiles::storedFileForgetsARepairedFile()
{
    TempFolder folder;
    const QString path = folder.write(QStringLiteral("state.json"), QByteArray("garbage"));
    StoredFile file(path);
    QVERIFY(!file.load<QString>(decodeName));
    QVERIFY(file.isUnreadable());

    // Repaired (or removed) before the next load: nothing is set aside.
    folder.write(QStringLiteral("state.json"), encodeName(QStringLiteral("晴天")));
    QCOMPARE(file.load<QString>(decodeName), std::optional<QString>(QStringLiteral("晴天")));
    QVERIFY(!file.isUnreadable());
    file.save(encodeName(QStringLiteral("稻香")));
    QCOMPARE(entries(folder.path()), QStringList{QStringLiteral("state.json")});
}

ORVANE_TEST_GUILESS_MAIN(TestSupportFiles)
#include "tst_supportfiles.moc"
