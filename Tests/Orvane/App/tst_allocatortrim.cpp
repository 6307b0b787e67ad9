#include "App/AllocatorTrim.h"
#include "Orvane/State/AppStateTestSupport.h"
#include "Support/TestMain.h"

#include <QFile>
#include <QtTest>

#include <cstring>
#include <memory>
#include <vector>

using AppStateTesting::ManualTimers;

class AllocatorTrimTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // One trim once the changes have settled: each change starts the quiet
    // wait again, and a trim done leaves nothing waiting.
    void trimsOnceAfterTheLastChange()
    {
        ManualTimers timers;
        int trims = 0;
        AllocatorTrim trim(timers, [&] { ++trims; });
        QVERIFY(!trim.isWaiting());

        trim.changed();
        trim.changed();
        trim.changed();
        QCOMPARE(timers.running().size(), 1);
        QCOMPARE(timers.running().constFirst()->delay, AllocatorTrim::quiet);
        QCOMPARE(trims, 0);

        QVERIFY(timers.fire(AllocatorTrim::quiet));
        QCOMPARE(trims, 1);
        QVERIFY(!trim.isWaiting());
        QVERIFY(timers.running().isEmpty());

        trim.changed();
        QVERIFY(timers.fire(AllocatorTrim::quiet));
        QCOMPARE(trims, 2);
    }

    // The real trim gives back what a freed burst of small allocations held.
    void systemTrimReturnsFreedPages()
    {
        const auto resident = [] {
            QFile status(QStringLiteral("/proc/self/statm"));
            if (!status.open(QIODevice::ReadOnly))
                return qint64(-1);
            return status.readAll().split(' ').value(1).toLongLong() * 4096;
        };
        std::vector<std::unique_ptr<char[]>> blocks;
        // 64 MiB in pieces below the allocator's mapping threshold, all
        // touched, then all but the last freed (which keeps the top in use).
        for (int i = 0; i < 64 * 16; ++i) {
            blocks.push_back(std::make_unique<char[]>(64 * 1024));
            std::memset(blocks.back().get(), 1, 64 * 1024);
        }
        std::unique_ptr<char[]> last = std::move(blocks.back());
        blocks.pop_back();
        blocks.clear();
        const qint64 before = resident();
        AllocatorTrim::systemTrim();
        const qint64 after = resident();
        QVERIFY2(before - after > 32 * 1024 * 1024, qPrintable(QStringLiteral("%1 -> %2").arg(before).arg(after)));
    }
};

ORVANE_TEST_GUILESS_MAIN(AllocatorTrimTest)
#include "tst_allocatortrim.moc"
