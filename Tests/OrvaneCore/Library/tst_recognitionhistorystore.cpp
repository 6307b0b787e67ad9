/*
 * Checks a history of recognized songs that stays sorted by recognition time, newest first, and
 * merges a repeat of the same title and artist within a time window into the existing entry. Small
 * builders create songs at offsets from one fixed base time, so expectations can be read as plain
 * seconds. The tests go from merging, ordering and limits on stores in memory to loading and
 * saving JSON, where bad data either fails the whole load or is dropped, depending on the field.
 * Recording returns the id of the entry that now holds the song, or nothing if none was stored,
 * and many checks rest on that result.
 */
#include "OrvaneCore/Library/RecognitionHistoryStore.h"
#include "OrvaneCore/Support/Errors.h"
#include "OrvaneCore/Support/Json.h"
#include "OrvaneCore/Support/Uuid.h"

#include "Support/CategoryLog.h"
#include "Support/TempFolder.h"
#include "Support/TestMain.h"

#include <QDir>
#include <QFile>
#include <QtTest>

#include <algorithm>
#include <random>

using TestSupport::TempFolder;

namespace {

// Equals 2025-01-31T07:06:40Z, counted from the start of 2001. The ISO text in snapshotDateForms
// lies one day after it.
const Timestamp t0 = Timestamp::fromReferenceSeconds(760000000);

QString text(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

// The text must be a form that Uuid::fromText accepts, because the result is dereferenced without
// a check.
QUuid uuid(const char *textForm)
{
    return *Uuid::fromText(QString::fromUtf8(textForm));
}

// Each call makes a new id, even for equal texts. That is how the merge tests can tell which of
// two recognitions gave its id to the merged entry. Album, artwork, station, release date and
// snapshot start out absent.
RecognizedSongHistoryEntry song(const char *title, const char *artist, double secondsAfterT0,
                                const char *source = "shazam")
{
    return RecognizedSongHistoryEntry{Uuid::make(), text(title),        text(artist), std::nullopt,
                                      std::nullopt, std::nullopt,       t0.addingSeconds(secondsAfterT0),
                                      text(source), std::nullopt,       std::nullopt};
}

// The cache key is the same for all snapshots built here; they differ only by story and saving
// time.
SongInsightHistorySnapshot snapshot(const char *story, double savedAfterT0)
{
    return SongInsightHistorySnapshot{SongInsightPayload{text(story), {}, {}, {}}, text("key"), t0.addingSeconds(savedAfterT0)};
}

// Keeps the store's order, so one comparison checks both which entries remain and how they are
// sorted.
QList<double> timesOf(const RecognitionHistoryStore &store)
{
    QList<double> times;
    for (const auto &entry : store.entries())
        times.append(entry.recognizedAt.secondsSince(t0));
    return times;
}

QByteArray fixture(const char *name)
{
    QFile file(QStringLiteral(ORVANE_SOURCE_DIR "/Tests/OrvaneCore/Library/Fixtures/") + QString::fromUtf8(name));
    // Stops the whole run, since QVERIFY can only be used in functions that return nothing.
    if (!file.open(QIODevice::ReadOnly))
        qFatal("missing fixture %s", name);
    return file.readAll();
}

} // namespace

class RecognitionHistoryStoreTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void repeatWindow_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("artist");
        QTest::addColumn<double>("secondsLater");
        QTest::addColumn<bool>("merges");

        QTest::newRow("5 minutes later") << text("晴天") << text("周杰伦") << 300.0 << true;
        QTest::newRow("599 s") << text("晴天") << text("周杰伦") << 599.0 << true;
        // The window includes its end: 600 s still merges, while 600.001 s below does not, so the
        // gap is not rounded to whole seconds.
        QTest::newRow("600 s, the window itself") << text("晴天") << text("周杰伦") << 600.0 << true;
        QTest::newRow("601 s") << text("晴天") << text("周杰伦") << 601.0 << false;
        QTest::newRow("600.001 s") << text("晴天") << text("周杰伦") << 600.001 << false;
        QTest::newRow("same time") << text("晴天") << text("周杰伦") << 0.0 << true;
        // The window reaches backwards too. The test then expects the merged entry to take the
        // time recorded last, here 600 s before the base time, and not the later of the two.
        QTest::newRow("600 s earlier") << text("晴天") << text("周杰伦") << -600.0 << true;
        QTest::newRow("601 s earlier") << text("晴天") << text("周杰伦") << -601.0 << false;
        // From here on the gap of 60 s is well inside the window, so the texts alone keep the
        // entries apart. Title and artist must match exactly: letter case, outer spaces and
        // character variants all count.
        QTest::newRow("artist in other letter case") << text("Sunny Day") << text("jay chou") << 60.0 << false;
        QTest::newRow("artist with an extra space") << text("Sunny Day") << text("Jay Chou ") << 60.0 << false;
        QTest::newRow("title with an extra space") << text(" Sunny Day") << text("Jay Chou") << 60.0 << false;
        QTest::newRow("other title") << text("七里香") << text("周杰伦") << 60.0 << false;
        QTest::newRow("traditional characters") << text("晴天") << text("周杰倫") << 60.0 << false;
    }

    void repeatWindow()
    {
        QFETCH(QString, title);
        QFETCH(QString, artist);
        QFETCH(double, secondsLater);
        QFETCH(bool, merges);

        // The earlier entry: Latin names for the letter-case rows, Chinese otherwise.
        const bool latin = title.contains(QLatin1String("Sunny"));
        RecognitionHistoryStore store;
        const auto firstID = latin ? store.record(song("Sunny Day", "Jay Chou", 0)) : store.record(song("晴天", "周杰伦", 0));
        QVERIFY(firstID);

        // The builder takes C strings while the rows hold QString, so the texts are filled in
        // afterwards. The different source shows later whether the merge took it over.
        RecognizedSongHistoryEntry later = song("", "", secondsLater, "lyrics");
        later.title = title;
        later.artist = artist;
        const auto laterID = store.record(later);

        if (merges) {
            // The earlier id survives a merge, so an id a caller already holds stays valid, while
            // time and source come from the new recognition.
            QCOMPARE(laterID, firstID);
            QCOMPARE(store.entries().size(), 1);
            QCOMPARE(store.entries().first().recognizedAt, later.recognizedAt);
            QCOMPARE(store.entries().first().source, QStringLiteral("lyrics"));
        } else {
            QCOMPARE(laterID, std::optional<QUuid>(later.id));
            QCOMPARE(store.entries().size(), 2);
        }
    }

    // The station plays no part in deciding whether two recognitions are the same song; it is only
    // one of the values merged.
    void sameSongOnAnotherStationMerges()
    {
        RecognitionHistoryStore store;
        RecognizedSongHistoryEntry first = song("晴天", "周杰伦", 0);
        first.stationName = text("Hit FM");
        first.albumName = text("叶惠美");
        first.artworkURL = QUrl(QStringLiteral("https://img.example.com/a.jpg"));
        first.releaseDate = Timestamp::fromReferenceSeconds(65318400);
        first.songInsightSnapshot = snapshot("旧的", 10);
        store.record(first);

        // Leaves artwork, release date and snapshot absent, so these must come from the first
        // entry, while album and station are given and must win.
        RecognizedSongHistoryEntry second = song("晴天", "周杰伦", 300, "lyrics");
        second.stationName = text("中国之声");
        second.albumName = text("叶惠美 (Deluxe)");
        QCOMPARE(store.record(second), std::optional<QUuid>(first.id));

        // The newer values where the newer recognition has them, the earlier ones otherwise.
        const RecognizedSongHistoryEntry expected{first.id,
                                                  first.title,
                                                  first.artist,
                                                  second.albumName,
                                                  first.artworkURL,
                                                  second.stationName,
                                                  second.recognizedAt,
                                                  second.source,
                                                  first.releaseDate,
                                                  first.songInsightSnapshot};
        QCOMPARE(store.entries(), (QList<RecognizedSongHistoryEntry>{expected}));

        // A newer snapshot replaces the kept one.
        RecognizedSongHistoryEntry third = song("晴天", "周杰伦", 400);
        third.songInsightSnapshot = snapshot("新的", 400);
        store.record(third);
        QCOMPARE(store.entries().first().songInsightSnapshot, third.songInsightSnapshot);
        QCOMPARE(store.entries().first().stationName, second.stationName);
    }

    // The window is measured from the entry's latest time, not its first. Thirteen recognitions 5
    // minutes apart stay one entry although the last is 3600 s after the first, six times the
    // window.
    void chainOfRepeatsStaysOneEntry()
    {
        RecognitionHistoryStore store;
        QList<RecognizedSongHistoryEntry> chain;
        for (int minute = 0; minute <= 60; minute += 5)
            chain.append(song("晴天", "周杰伦", minute * 60.0));
        for (const auto &entry : chain)
            QCOMPARE(store.record(entry), std::optional<QUuid>(chain.first().id));
        QCOMPARE(store.entries().size(), 1);
        QCOMPARE(store.entries().first().recognizedAt, chain.last().recognizedAt);

        // Construction from the same recordings in any order gives the same.
        auto shuffled = chain;
        // The fixed seed makes a failure repeatable with the same standard library.
        std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(7));
        // Works only if construction sorts by time before merging. Taken as shuffled, recognitions
        // more than 600 s apart could meet first and start separate entries, or a later id could
        // be kept.
        QCOMPARE(RecognitionHistoryStore(shuffled), store);
    }

    void blankSongsAreNotRecorded_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("artist");

        QTest::newRow("title of spaces") << text("   ") << text("周杰伦");
        QTest::newRow("empty artist") << text("晴天") << QString();
        QTest::newRow("line breaks and tabs") << text("\n\t") << text("周杰伦");
        // U+3000 is the full-width space of Chinese text; it counts as blank just like an ASCII
        // space.
        QTest::newRow("ideographic space") << text("晴天") << text("\u3000");
    }

    void blankSongsAreNotRecorded()
    {
        QFETCH(QString, title);
        QFETCH(QString, artist);
        RecognitionHistoryStore store({song("后来", "刘若英", 0)});
        // A full copy, so the comparison below catches a change to any part that store equality
        // covers, not just to the number of entries.
        const RecognitionHistoryStore before = store;
        QCOMPARE(store.record(title, artist, std::nullopt, std::nullopt, std::nullopt, t0, text("shazam"), std::nullopt),
                 std::nullopt);
        QCOMPARE(store, before);

        // Construction drops them too.
        RecognizedSongHistoryEntry blank = song("x", "y", 10);
        blank.title = title;
        blank.artist = artist;
        QCOMPARE(RecognitionHistoryStore({blank, song("后来", "刘若英", 0)}).entries().size(), 1);
    }

    // Outer white space is ignored only when deciding whether a text is blank. It is stored
    // untouched and, as the repeat window rows show, also counts when songs are compared.
    void textsAreStoredAsGiven()
    {
        RecognitionHistoryStore store;
        const auto id = store.record(text("  晴天 "), text("周杰伦\n"), std::nullopt, std::nullopt, text("Hit FM"), t0,
                                     text("shazam"), std::nullopt);
        // Ends the test on an empty result, before the id is dereferenced.
        QVERIFY(id);
        QCOMPARE(store.entries().first().id, *id);
        QCOMPARE(store.entries().first().title, text("  晴天 "));
        QCOMPARE(store.entries().first().artist, text("周杰伦\n"));
        QVERIFY(!store.entries().first().songInsightSnapshot);
    }

    // Recording inserts by time instead of always at the front: D at 1500 arrives last and lands
    // between C at 2000 and A at 1000.
    void entriesAreOrderedByTime()
    {
        RecognitionHistoryStore store;
        store.record(song("A", "a", 1000));
        store.record(song("B", "b", 0));
        store.record(song("C", "c", 2000));
        store.record(song("D", "d", 1500));
        QCOMPARE(timesOf(store), (QList<double>{2000, 1500, 1000, 0}));

        // With equal times the entry recorded last comes first.
        const auto later = song("E", "e", 1000);
        store.record(later);
        QCOMPARE(store.entries().at(2).id, later.id);
        QCOMPARE(store.entries().at(3).title, QStringLiteral("A"));
    }

    void limit()
    {
        // One newer entry kept; an older, different song falls out at once.
        RecognitionHistoryStore one({song("新", "n", 100)}, 1);
        const RecognitionHistoryStore before = one;
        // The song would sort behind the newer one, at index 1, and a limit of 1 cuts it off at
        // once. The empty result tells the caller that there is no entry to refer to later.
        QCOMPARE(one.record(song("旧", "o", 0)), std::nullopt);
        QCOMPARE(one, before);

        // A newer song pushes the oldest out.
        const auto newest = song("更新", "m", 200);
        QCOMPARE(one.record(newest), std::optional<QUuid>(newest.id));
        QCOMPARE(one.entries().size(), 1);
        QCOMPARE(one.entries().first().id, newest.id);

        // Construction keeps the newest.
        const RecognitionHistoryStore three({song("A", "a", 0), song("B", "b", 30), song("C", "c", 20)}, 2);
        // Sorting comes before cutting: from times 0, 30 and 20 the two newest remain, whatever
        // their place in the list.
        QCOMPARE(timesOf(three), (QList<double>{30, 20}));
        QCOMPARE(three.limit(), std::optional<qsizetype>(2));

        RecognitionHistoryStore none({}, 0);
        QCOMPARE(none.record(song("A", "a", 0)), std::nullopt);
        QVERIFY(none.entries().isEmpty());
    }

    // Title and artist identify a song, not the id, so ids may repeat within a store. The 60 s gap
    // is inside the window, so only the different texts prevent a merge here.
    void sameIDForAnotherSongIsAddedBeside()
    {
        RecognitionHistoryStore store;
        const auto first = song("晴天", "周杰伦", 0);
        store.record(first);
        auto other = song("后来", "刘若英", 60);
        other.id = first.id;
        QCOMPARE(store.record(other), std::optional<QUuid>(first.id));
        QCOMPARE(store.entries().size(), 2);
        QCOMPARE(store.entries().at(0).title, text("后来"));
        QCOMPARE(store.entries().at(1).title, text("晴天"));

        // Removing that id removes both.
        QVERIFY(store.remove(first.id));
        QVERIFY(store.entries().isEmpty());
    }

    void constructionIgnoresInputOrder()
    {
        const QList<RecognizedSongHistoryEntry> newestFirst{song("A", "a", 5000), song("A", "a", 4500),
                                                            song("B", "b", 4000), song("C", "c", 1000),
                                                            song("A", "a", 900)};
        // The same recordings reversed, so a result that depends on list order shows up as a
        // difference.
        const QList<RecognizedSongHistoryEntry> oldestFirst(newestFirst.crbegin(), newestFirst.crend());
        const RecognitionHistoryStore fromNewest(newestFirst);
        QCOMPARE(fromNewest, RecognitionHistoryStore(oldestFirst));
        // 5000 merged into the recognition at 4500; 900 is too far from both.
        QCOMPARE(timesOf(fromNewest), (QList<double>{5000, 4000, 1000, 900}));
        // The kept id belongs to the recognition at 4500, the earlier of the pair, although the
        // input lists the one at 5000 first.
        QCOMPARE(fromNewest.entries().first().id, newestFirst.at(1).id);
    }

    // Recording puts the last of several equal times in front, but a list given to construction or
    // read from a file already has its final order. Ties in it must stay as listed, or each start
    // of the program could reshuffle them.
    void equalTimesKeepTheirOrder_data()
    {
        QTest::addColumn<std::optional<qsizetype>>("limit");
        QTest::newRow("no limit") << std::optional<qsizetype>();
        QTest::newRow("limit keeps the first of a tie") << std::optional<qsizetype>(2);
    }

    void equalTimesKeepTheirOrder()
    {
        QFETCH(std::optional<qsizetype>, limit);
        TempFolder folder;
        const QList<RecognizedSongHistoryEntry> newestFirst{song("A", "a", 100), song("B", "b", 100),
                                                            song("C", "c", 100), song("D", "d", 50)};
        const QString path = folder.filePath(QStringLiteral("recognition-history.json"));
        RecognitionHistoryStore(newestFirst).save(path);

        QStringList expected{QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C"), QStringLiteral("D")};
        if (limit)
            expected = expected.first(*limit);
        for (int round = 0; round < 3; ++round) {
            const RecognitionHistoryStore loaded = RecognitionHistoryStore::load(path, limit);
            QStringList titles;
            for (const auto &entry : loaded.entries())
                titles.append(entry.title);
            QCOMPARE(titles, expected);
            // The next round reads this output, so an order that drifts from one load and save to
            // the next is caught too.
            loaded.save(path);
        }
    }

    void snapshots()
    {
        RecognitionHistoryStore store({song("A", "a", 0), song("B", "b", 100)});
        const RecognitionHistoryStore unchanged = store;
        // An unknown id changes nothing and is reported as false; no entry is created for it.
        QVERIFY(!store.updateSongInsightSnapshot(snapshot("x", 1), Uuid::make()));
        QCOMPARE(store, unchanged);

        // Index 1 is A, the older song, because the newest comes first. Using an entry that is not
        // at the front shows that the update goes by id.
        const QUuid older = store.entries().at(1).id;
        QVERIFY(store.updateSongInsightSnapshot(snapshot("first", 1), older));
        QVERIFY(store.updateSongInsightSnapshot(snapshot("second", 2), older));
        QCOMPARE(store.entries().at(1).songInsightSnapshot, std::optional(snapshot("second", 2)));
        // Attaching a snapshot is not a new recognition: it leaves the recognition time, and with
        // it the position, alone.
        QCOMPARE(timesOf(store), timesOf(unchanged));
        QVERIFY(!store.entries().at(0).songInsightSnapshot);
    }

    void removeAndClear()
    {
        // Limit and window differ from the defaults, so the checks at the end can tell kept
        // settings from reset ones.
        RecognitionHistoryStore store({song("A", "a", 0), song("B", "b", 1000), song("C", "c", 2000)}, 10, 120);
        QVERIFY(!store.remove(Uuid::make()));
        QCOMPARE(store.entries().size(), 3);
        QVERIFY(store.remove(store.entries().at(1).id));
        QCOMPARE(timesOf(store), (QList<double>{2000, 0}));

        store.record(song("D", "d", 3000));
        // Returns how many entries were removed: C, A and the new D, then 0 on a store already
        // empty. Limit and window are settings and outlive the clearing.
        QCOMPARE(store.clear(), 3);
        QCOMPARE(store.clear(), 0);
        QCOMPARE(store.limit(), std::optional<qsizetype>(10));
        QCOMPARE(store.dedupeWindow(), 120.0);
    }

    void loadsHandWrittenFile()
    {
        TempFolder folder;
        const QString path = folder.write(QStringLiteral("recognition-history.json"), fixture("recognition-history.json"));
        const RecognitionHistoryStore store = RecognitionHistoryStore::load(path, std::nullopt);
        // Neither the file nor the call names a window, so this is the default, the same 600 s the
        // repeat rows rely on.
        QCOMPARE(store.dedupeWindow(), 600.0);
        QCOMPARE(store.limit(), std::nullopt);
        QCOMPARE(store.entries().size(), 3);

        // 700 s after the merged pair: an entry of its own.
        QCOMPARE(store.entries().at(0).id, uuid("9A8B7C6D-5E4F-4321-8765-0FEDCBA98765"));

        // The two recognitions 5 minutes apart: the earlier one's id (written
        // in lower case), the later one's time, source and values.
        const RecognizedSongHistoryEntry &merged = store.entries().at(1);
        QCOMPARE(merged.id, uuid("5D7E1F20-8A4B-4C6D-B2E3-9F0A1B2C3D4E"));
        QCOMPARE(merged.recognizedAt, Timestamp::fromReferenceSeconds(760000300.25));
        QCOMPARE(merged.source, QStringLiteral("shazam"));
        QCOMPARE(merged.albumName, std::optional<QString>(text("叶惠美")));
        QCOMPARE(merged.artworkURL, std::optional<QUrl>(QUrl(QStringLiteral("https://is1.example.com/image/thumb/a1/600x600bb.jpg"))));
        QCOMPARE(merged.releaseDate, std::optional<Timestamp>(Timestamp::fromReferenceSeconds(65318400)));
        // Must come before the arrow accesses below, which need a snapshot to be present.
        QVERIFY(merged.songInsightSnapshot);
        QCOMPARE(merged.songInsightSnapshot->cacheKey, std::optional<QString>(QStringLiteral("insight:qingtian")));
        QCOMPARE(merged.songInsightSnapshot->savedAt, Timestamp::fromReferenceSeconds(760000400.5));
        QCOMPARE(merged.songInsightSnapshot->payload.sources.first().url, QUrl(QStringLiteral("https://example.org/liner")));

        // "albumName": null reads as absent; the blank title was dropped.
        QCOMPARE(store.entries().at(2).title, text("后来"));
        QVERIFY(!store.entries().at(2).albumName);

        // With a limit only the newest survive.
        QCOMPARE(RecognitionHistoryStore::load(path, 1).entries().size(), 1);
    }

    void saveAndLoadAgain()
    {
        TempFolder folder;
        const QString source = folder.write(QStringLiteral("in.json"), fixture("recognition-history.json"));
        const RecognitionHistoryStore store = RecognitionHistoryStore::load(source, std::nullopt);

        // Neither folder exists yet; saving has to create both.
        const QString path = folder.filePath(QStringLiteral("deeper/still/recognition-history.json"));
        store.save(path);
        // Loading runs the merge rules again, so this also shows that entries already merged are
        // not merged any further.
        QCOMPARE(RecognitionHistoryStore::load(path, std::nullopt), store);

        // Looks at the JSON itself, because a mistake made alike in writing and reading would pass
        // the round trip. The first time, 760001000.25, is exactly 700 s after the merged entry's
        // 760000300.25.
        const QJsonArray written = Json::parseArray(folder.read(QStringLiteral("deeper/still/recognition-history.json")));
        QCOMPARE(written.size(), 3);
        const QJsonObject first = written.at(0).toObject();
        QCOMPARE(first.value(QStringLiteral("id")).toString(), QStringLiteral("9A8B7C6D-5E4F-4321-8765-0FEDCBA98765"));
        QCOMPARE(first.value(QStringLiteral("recognizedAt")).toDouble(), 760001000.25);
        QStringList keys = first.keys();
        keys.sort();
        // Only these five keys: absent values are left out of the file, not written as null.
        QCOMPARE(keys, (QStringList{QStringLiteral("artist"), QStringLiteral("id"), QStringLiteral("recognizedAt"),
                                    QStringLiteral("source"), QStringLiteral("title")}));
        // Lower-case ids read from a file are written in upper case.
        QCOMPARE(written.at(1).toObject().value(QStringLiteral("id")).toString(),
                 QStringLiteral("5D7E1F20-8A4B-4C6D-B2E3-9F0A1B2C3D4E"));
    }

    void missingFileIsAnEmptyStore()
    {
        TempFolder folder;
        const auto store = RecognitionHistoryStore::load(folder.filePath(QStringLiteral("none.json")), 5);
        QVERIFY(store.entries().isEmpty());
        QCOMPARE(store.limit(), std::optional<qsizetype>(5));
        QVERIFY(!folder.exists(QStringLiteral("none.json")));
    }

    void unreadableFilesFailToLoad_data()
    {
        QTest::addColumn<QByteArray>("content");

        // The inside of an entry, without braces, time or source. The rows add what they need
        // around it, so each has one thing wrong.
        const QByteArray good = "\"id\":\"0F8E6A52-1C3B-4D7E-9A61-2B5C8D3E4F70\",\"title\":\"t\",\"artist\":\"a\"";
        QTest::newRow("entry without source") << "[{" + good + ",\"recognizedAt\":1}]";
        QTest::newRow("null title")
            << QByteArray("[{\"id\":\"0F8E6A52-1C3B-4D7E-9A61-2B5C8D3E4F70\",\"title\":null,\"artist\":\"a\","
                          "\"recognizedAt\":1,\"source\":\"s\"}]");
        // Qt's own UUID parser accepts braces, so this row holds the loader to the stricter bare
        // form.
        QTest::newRow("id with braces")
            << QByteArray("[{\"id\":\"{0F8E6A52-1C3B-4D7E-9A61-2B5C8D3E4F70}\",\"title\":\"t\",\"artist\":\"a\","
                          "\"recognizedAt\":1,\"source\":\"s\"}]");
        QTest::newRow("date as ISO text") << "[{" + good + ",\"recognizedAt\":\"2025-01-01T00:00:00Z\",\"source\":\"s\"}]";
        // A relative name has no scheme. A bad artwork address fails the load, while an absent one
        // is allowed.
        QTest::newRow("artwork not a URL") << "[{" + good + ",\"recognizedAt\":1,\"source\":\"s\",\"artworkURL\":\"cover.jpg\"}]";
        QTest::newRow("snapshot without savedAt")
            << "[{" + good + ",\"recognizedAt\":1,\"source\":\"s\",\"songInsightSnapshot\":{\"payload\":"
                             "{\"story\":\"\",\"credits\":[],\"creatorWorks\":[],\"sources\":[]}}}]";
        QTest::newRow("snapshot payload without sources")
            << "[{" + good + ",\"recognizedAt\":1,\"source\":\"s\",\"songInsightSnapshot\":{\"savedAt\":1,\"payload\":"
                             "{\"story\":\"\",\"credits\":[],\"creatorWorks\":[]}}}]";
        QTest::newRow("recognition time in the year 31,690,708") << "[{" + good + ",\"recognizedAt\":1e18,\"source\":\"s\"}]";
        // The time is 36,890 days and one second before the start of 2001, so
        // 1898-12-31T23:59:59Z. Entries are sorted and merged by this time, so it cannot be
        // treated as unknown the way a release date can.
        QTest::newRow("recognition time before 1900") << "[{" + good + ",\"recognizedAt\":-3187296001,\"source\":\"s\"}]";
        QTest::newRow("object instead of array") << "{" + good + ",\"recognizedAt\":1,\"source\":\"s\"}";
        QTest::newRow("not JSON") << QByteArray("[{\"id\":");
    }

    void unreadableFilesFailToLoad()
    {
        QFETCH(QByteArray, content);
        TempFolder folder;
        const QString path = folder.write(QStringLiteral("recognition-history.json"), content);
        QVERIFY_THROWS_EXCEPTION(DecodingError, RecognitionHistoryStore::load(path, std::nullopt));

        // A save keeps the unreadable file aside instead of writing over it.
        const RecognitionHistoryStore store({song("A", "a", 0)});
        store.save(path);
        QCOMPARE(RecognitionHistoryStore::load(path, std::nullopt), store);
        const QStringList aside =
            QDir(folder.path()).entryList({QStringLiteral("recognition-history.json.unreadable-*")}, QDir::Files);
        QCOMPARE(aside.size(), 1);
        // The content must be unchanged, even for the row that is not JSON at all.
        QCOMPARE(folder.read(aside.first()), content);
    }

    // A release date outside the plausible years is dropped as unknown, with
    // one line; the entry itself stays.
    void implausibleReleaseDatesReadAsAbsent_data()
    {
        QTest::addColumn<QByteArray>("releaseDate");
        QTest::addColumn<std::optional<Timestamp>>("read");
        QTest::newRow("2^53") << QByteArray("9007199254740992") << std::optional<Timestamp>();
        // One more than the largest signed 64-bit integer, so converting it to such an integer
        // without a range check would overflow.
        QTest::newRow("2^63") << QByteArray("9223372036854775808") << std::optional<Timestamp>();
        QTest::newRow("-2^63") << QByteArray("-9223372036854775808") << std::optional<Timestamp>();
        QTest::newRow("1e18") << QByteArray("1e18") << std::optional<Timestamp>();
        // Zero is a real date, the start of 2001, and must not be taken for a missing one.
        QTest::newRow("0") << QByteArray("0") << std::optional(Timestamp::fromReferenceSeconds(0));
        QTest::newRow("normal") << QByteArray("65318400") << std::optional(Timestamp::fromReferenceSeconds(65318400));
    }

    void implausibleReleaseDatesReadAsAbsent()
    {
        QFETCH(QByteArray, releaseDate);
        QFETCH(std::optional<Timestamp>, read);
        TempFolder folder;
        const QString path = folder.write(
            QStringLiteral("recognition-history.json"),
            "[{\"id\":\"0F8E6A52-1C3B-4D7E-9A61-2B5C8D3E4F70\",\"title\":\"t\",\"artist\":\"a\",\"recognizedAt\":1,"
            "\"source\":\"s\",\"releaseDate\":" + releaseDate + "}]");
        // Created before the load so that it is listening when the message is written.
        TestSupport::CategoryLog log("orvane.input");
        const RecognitionHistoryStore store = RecognitionHistoryStore::load(path, std::nullopt);
        QCOMPARE(store.entries().size(), 1);
        QCOMPARE(store.entries().first().title, QStringLiteral("t"));
        QCOMPARE(store.entries().first().releaseDate, read);
        // One message for a dropped date and none for a kept one, so ordinary files load without
        // noise.
        QCOMPARE(log.messages().size(), read ? 0 : 1);
    }

    void failedSaveReachesTheCaller()
    {
        TempFolder folder;
        // A regular file takes the place of the parent folder, so the folder cannot be created and
        // the save has to fail.
        folder.write(QStringLiteral("blocker"), "a file where a folder should be");
        const RecognitionHistoryStore store({song("A", "a", 0)});
        // The error must reach the caller as an exception; the store in memory keeps its entry, so
        // a later save to another path remains possible.
        QVERIFY_THROWS_EXCEPTION(FileError, store.save(folder.filePath(QStringLiteral("blocker/history.json"))));
        QCOMPARE(store.entries().size(), 1);
    }

    // The same snapshot has two date forms: seconds as a number, with the fraction kept, and ISO
    // text. The caller names the form, and reading does not guess it from the value.
    void snapshotDateForms()
    {
        const SongInsightHistorySnapshot value = snapshot("故事", 86400.75);
        const QJsonObject file = value.toJson(DateForm::ReferenceSeconds);
        QCOMPARE(file.value(QStringLiteral("savedAt")).toDouble(), 760086400.75);
        QCOMPARE(SongInsightHistorySnapshot::fromJson(file, DateForm::ReferenceSeconds), value);

        const QJsonObject message = value.toJson(DateForm::Iso8601);
        // The fraction is cut, not rounded: 40.75 s becomes 40. Going through this form therefore
        // loses up to a second, and the equality check above is made only for the numeric form.
        QCOMPARE(message.value(QStringLiteral("savedAt")).toString(), QStringLiteral("2025-02-01T07:06:40Z"));
        // Each form rejects the other, a number where text is expected and text where a number is
        // expected, so mixing them up fails instead of giving a wrong date.
        QVERIFY_THROWS_EXCEPTION(DecodingError, SongInsightHistorySnapshot::fromJson(file, DateForm::Iso8601));
        QVERIFY_THROWS_EXCEPTION(DecodingError, SongInsightHistorySnapshot::fromJson(message, DateForm::ReferenceSeconds));

        QJsonObject noKey = file;
        // The cache key is optional, unlike the saving time, whose absence fails the load in the
        // rows for unreadable files.
        noKey.remove(QStringLiteral("cacheKey"));
        QVERIFY(!SongInsightHistorySnapshot::fromJson(noKey, DateForm::ReferenceSeconds).cacheKey);
    }
};

// As a Q_OBJECT class in a .cpp file, the test needs its moc output included at the end, under a
// name derived from this file's own.
ORVANE_TEST_GUILESS_MAIN(RecognitionHistoryStoreTest)
#include "tst_recognitionhistorystore.moc"
