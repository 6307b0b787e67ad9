/*
 * Checks the storage behind one recognition run: a byte budget for downloads, a separate one for
 * files on disk, a folder that goes away on close, and the purge of old entries under a shared
 * root. The tests place that root inside a TempFolder, so runs don't touch the real one. A
 * breached budget arrives as an exception, which budgetFailure turns into a value to compare. Ages
 * are counted from a fixed time, which touch uses to date the files and FixedClock hands to the
 * code under test.
 */
#include "Recognition/AutoRecognitionAudioResources.h"

#include "Support/TempFolder.h"
#include "Support/TestMain.h"

#include <QDir>
#include <QFile>
#include <QtTest>

#include <sys/time.h>

using namespace TestSupport;

namespace {

const Timestamp now = Timestamp::fromIso8601(QStringLiteral("2025-05-01T12:00:00Z")).value();

// Sets the modification time of a file or folder.
void touch(const QString &path, double secondsAgo)
{
    // Counting back from the fixed time and not from the system clock keeps an age such as 601 s
    // exact. The cast drops fractions of a second, which whole-second ages don't have.
    const double unix = now.addingSeconds(-secondsAgo).unixSeconds();
    timeval times[2];
    times[0].tv_sec = times[1].tv_sec = time_t(unix);
    times[0].tv_usec = times[1].tv_usec = 0;
    QCOMPARE(::utimes(QFile::encodeName(path).constData(), times), 0);
}

// An empty result means the call stayed within budget. Other exception types pass through and fail
// the test.
template<typename Call>
std::optional<AudioBudgetError::Kind> budgetFailure(Call &&call)
{
    try {
        call();
    } catch (const AudioBudgetError &error) {
        return error.kind();
    }
    return std::nullopt;
}

} // namespace

class AutoRecognitionAudioResourcesTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void downloadBudget()
    {
        TempFolder temp;
        AutoRecognitionAudioResources resources(temp.filePath(QStringLiteral("root")));
        // 2560 reads of 4096 bytes make 10485760, exactly the limit, so the loop must pass and the
        // next read must fail.
        for (int i = 0; i < 2560; ++i)
            resources.consume(4096);
        QCOMPARE(budgetFailure([&] { resources.consume(4096); }), std::optional(AudioBudgetError::Kind::fileReadTooLarge));
        // The count keeps the bytes: even nothing more fails now.
        QCOMPARE(budgetFailure([&] { resources.consume(0); }), std::optional(AudioBudgetError::Kind::fileReadTooLarge));

        AutoRecognitionAudioResources exact(temp.filePath(QStringLiteral("root")));
        // The limit itself is allowed, even in one step; a single byte more is not.
        QCOMPARE(budgetFailure([&] { exact.consume(10485760); }), std::nullopt);
        QCOMPARE(budgetFailure([&] { exact.consume(1); }), std::optional(AudioBudgetError::Kind::fileReadTooLarge));
    }

    void diskBudget()
    {
        TempFolder temp;
        AutoRecognitionAudioResources resources(temp.filePath(QStringLiteral("root")));
        // This leaves exactly 100 bytes of the 20971520 allowed on disk.
        const QString first = resources.write(QByteArray(20971520 - 100, 'a'), QStringLiteral("mp3"));
        QVERIFY(first.endsWith(u".mp3"));
        QCOMPARE(QFileInfo(first).absolutePath(), resources.directory());
        // One byte too many. Unlike a failed download, a refused write leaves neither a file nor a
        // count behind, or the 100 bytes written next would not fit.
        QCOMPARE(budgetFailure([&] { resources.write(QByteArray(101, 'b'), QStringLiteral("aac")); }),
                 std::optional(AudioBudgetError::Kind::fileWriteOutOfSpace));
        QCOMPARE(QDir(resources.directory()).entryList(QDir::Files).size(), 1);
        QString second;
        QCOMPARE(budgetFailure([&] { second = resources.write(QByteArray(100, 'c'), QStringLiteral("aac")); }), std::nullopt);
        QCOMPARE(QFileInfo(second).size(), 100);
    }

    void closeDeletesAndRefuses()
    {
        TempFolder temp;
        AutoRecognitionAudioResources resources(temp.filePath(QStringLiteral("root")));
        resources.write("abc", QStringLiteral("ts"));
        const QString directory = resources.directory();
        resources.close();
        QVERIFY(!QFileInfo::exists(directory));
        // Zero bytes can't break a budget, so this error comes from the closed state alone.
        QVERIFY_THROWS_EXCEPTION(CancellationError, resources.consume(0));
        QVERIFY_THROWS_EXCEPTION(CancellationError, resources.write("x", QStringLiteral("ts")));
        resources.close();
    }

    void runsGetTheirOwnFolders()
    {
        TempFolder temp;
        const QString root = temp.filePath(QStringLiteral("root"));
        QString firstDirectory;
        {
            // Both objects live at once, so their folders must differ; the end of the scope then
            // shows that destruction deletes the folder without a call to close.
            AutoRecognitionAudioResources first(root);
            firstDirectory = first.directory();
            QVERIFY(QFileInfo(firstDirectory).isDir());
            AutoRecognitionAudioResources second(root);
            QVERIFY(second.directory() != firstDirectory);
            QCOMPARE(QFileInfo(firstDirectory).absolutePath(), QFileInfo(root).absoluteFilePath());
        }
        QVERIFY(!QFileInfo::exists(firstDirectory));
        QVERIFY(AutoRecognitionAudioResources::root().endsWith(u"/orvane-auto-recognition"));
    }

    void stalePurge()
    {
        TempFolder temp;
        const QString root = temp.filePath(QStringLiteral("root"));
        QVERIFY(QDir().mkpath(root + QStringLiteral("/LEFT-BEHIND")));
        temp.write(QStringLiteral("root/LEFT-BEHIND/sample.mp3"), "old");
        // Dated after the sample is written, because adding a file renews the folder's own
        // modification time.
        touch(root + QStringLiteral("/LEFT-BEHIND"), 601);
        temp.write(QStringLiteral("root/recent.mp3"), "new");
        // 599 s and 601 s sit on either side of the age limit, for a file here and for a folder
        // above.
        touch(root + QStringLiteral("/recent.mp3"), 599);
        temp.write(QStringLiteral("root/old.aac"), "old");
        touch(root + QStringLiteral("/old.aac"), 601);

        FixedClock clock(now);
        // The constructor does the purge, so the checks can follow at once.
        AutoRecognitionAudioResources resources(root, clock);

        QVERIFY(!QFileInfo::exists(root + QStringLiteral("/LEFT-BEHIND")));
        QVERIFY(!QFileInfo::exists(root + QStringLiteral("/old.aac")));
        QVERIFY(QFileInfo::exists(root + QStringLiteral("/recent.mp3")));
        QVERIFY(QFileInfo(resources.directory()).isDir());
    }

    void rootThatCannotBeCreated()
    {
        TempFolder temp;
        // A plain file can't hold a subfolder, so creating the root below it has to fail.
        const QString blocker = temp.write(QStringLiteral("file"), "not a folder");
        QVERIFY_THROWS_EXCEPTION(FileError, AutoRecognitionAudioResources(blocker + QStringLiteral("/root")));
    }
};

ORVANE_TEST_GUILESS_MAIN(AutoRecognitionAudioResourcesTest)
#include "tst_autorecognitionaudioresources.moc"
