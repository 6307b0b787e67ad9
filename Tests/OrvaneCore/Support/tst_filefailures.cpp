// Files that cannot be written, on real places: a full file system, a
// read-only one, a folder without write permission and a folder that is a
// file. The error tells the listener why in plain words, keeps the path and
// the system's reason for the log, and the file that was there stays as it was.

#include "OrvaneCore/Support/AtomicFile.h"
#include "OrvaneCore/Support/Errors.h"

#include "Support/FailingPlaces.h"
#include "Support/TempFolder.h"
#include "Support/TestMain.h"

#include <QDir>
#include <QFile>
#include <QtTest>

#include <cstring>
#include <memory>

using namespace TestSupport;

namespace {

const QByteArray keptBytes("{\"kept\": \"原来的内容\"}\n");

// A folder of `folder` named `name` holding state.json (keptBytes), made into
// the place `place` names; the returned objects keep it so.
struct Place
{
    std::unique_ptr<ScratchFileSystem> fileSystem;
    std::unique_ptr<WithoutPermissionOverride> noOverride;
    QString filePath;
    QString problem;
};

Place preparePlace(const TempFolder &folder, const QString &place)
{
    Place prepared;
    const QString dir = folder.filePath(QStringLiteral("place"));
    QDir().mkpath(dir);
    prepared.filePath = dir + QStringLiteral("/state.json");
    if (place == u"parent is a file") {
        folder.write(QStringLiteral("place/blocker"), "a file");
        prepared.filePath = dir + QStringLiteral("/blocker/state.json");
        return prepared;
    }
    if (place == u"full disk" || place == u"read-only") {
        prepared.fileSystem = std::make_unique<ScratchFileSystem>(dir);
        if (!prepared.fileSystem->problem().isEmpty()) {
            prepared.problem = prepared.fileSystem->problem();
            return prepared;
        }
    }
    folder.write(QStringLiteral("place/state.json"), keptBytes);
    if (place == u"full disk" && !prepared.fileSystem->fill())
        prepared.problem = QStringLiteral("the small file system did not fill up");
    if (place == u"read-only" && !prepared.fileSystem->makeReadOnly())
        prepared.problem = QStringLiteral("the small file system cannot be made read-only");
    if (place == u"no permission") {
        QFile::setPermissions(dir, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        prepared.noOverride = std::make_unique<WithoutPermissionOverride>();
    }
    return prepared;
}

} // namespace

class FileFailuresTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void writesThatFailSayWhy_data()
    {
        QTest::addColumn<QString>("place");
        QTest::addColumn<int>("cause");
        QTest::addColumn<QString>("description");
        QTest::addColumn<QString>("systemReason");
        QTest::newRow("full disk") << QStringLiteral("full disk") << int(FileError::Cause::diskFull)
                                   << QStringLiteral("磁盘空间不足") << QString::fromLocal8Bit(strerror(ENOSPC));
        QTest::newRow("read-only") << QStringLiteral("read-only") << int(FileError::Cause::readOnly)
                                   << QStringLiteral("文件夹是只读的") << QStringLiteral("is not writable"); // Qt's own words
        QTest::newRow("no permission") << QStringLiteral("no permission") << int(FileError::Cause::noPermission)
                                       << QStringLiteral("没有写入权限") << QString::fromLocal8Bit(strerror(EACCES));
        QTest::newRow("parent is a file") << QStringLiteral("parent is a file") << int(FileError::Cause::other)
                                          << QStringLiteral("文件无法写入") << QString::fromLocal8Bit(strerror(EEXIST));
    }

    void writesThatFailSayWhy()
    {
        QFETCH(QString, place);
        QFETCH(int, cause);
        QFETCH(QString, description);
        QFETCH(QString, systemReason);
        TempFolder folder;
        Place prepared = preparePlace(folder, place);
        if (!prepared.problem.isEmpty())
            QSKIP(qPrintable(prepared.problem));
        const QByteArray replacement = QByteArray("{\"new\": \"") + QByteArray(20000, 'n') + "\"}";
        try {
            AtomicFile::write(prepared.filePath, replacement);
            QFAIL("the write succeeded");
        } catch (const FileError &error) {
            QCOMPARE(int(error.cause()), cause);
            QCOMPARE(error.operation(), FileError::Operation::write);
            QCOMPARE(error.description(), description);
            QCOMPARE(error.path(), prepared.filePath);
            // The log keeps the path and the system's own reason.
            QVERIFY2(error.diagnostic().startsWith(prepared.filePath + QStringLiteral(": ")), qPrintable(error.diagnostic()));
            QVERIFY2(error.diagnostic().contains(systemReason), qPrintable(error.diagnostic()));
        }
        prepared.noOverride.reset();
        QFile::setPermissions(folder.filePath(QStringLiteral("place")),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        if (place != u"parent is a file") {
            QCOMPARE(folder.read(QStringLiteral("place/state.json")), keptBytes);
            // No temporary file is left behind.
            QCOMPARE(QDir(folder.filePath(QStringLiteral("place"))).entryList(QDir::Files),
                     QStringList{QStringLiteral("state.json")});
        }
    }

    // A file that may not be read is no missing file, and says so.
    void readWithoutPermission()
    {
        TempFolder folder;
        const QString path = folder.write(QStringLiteral("state.json"), keptBytes);
        QVERIFY(QFile::setPermissions(path, QFileDevice::WriteOwner));
        WithoutPermissionOverride noOverride;
        try {
            AtomicFile::readIfExists(path);
            QFAIL("the read succeeded");
        } catch (const FileError &error) {
            QCOMPARE(error.cause(), FileError::Cause::noPermission);
            QCOMPARE(error.operation(), FileError::Operation::read);
            QCOMPARE(error.description(), QStringLiteral("没有读取权限"));
        }
    }
};

// The mount namespace comes first: a user namespace needs a process of one thread.
ORVANE_TEST_WRAPPER(FileFailuresTest, TestSupport::enterOwnMountNamespace(); QTEST_QAPP_SETUP(QCoreApplication))
#include "tst_filefailures.moc"
