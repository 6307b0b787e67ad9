/*
 * Checks what AppState makes of the files, preferences and stored account it finds when it is
 * constructed, and what StartupActions does after that. Most tests follow one path: prepare an
 * Installation on disk, take its collaborators, adjust them, move them into an AppState in testing
 * mode, then compare the state and the files left behind. Functions ending in _data supply the
 * rows for the test of the same name. Many rows run twice, once with the state reading its data
 * itself and once with a libraryRead handed in, and both must give the same result. The order
 * matters throughout: files and credentials have to be in place before the state is built.
 */
#include "Orvane/Account/InMemoryAccountCredentialStore.h"
#include "Orvane/State/AccountFlowTestSupport.h"
#include "Orvane/State/AppStateTestSupport.h"

#include "App/StartupActions.h"
#include "Account/AccountClient.h"
#include "OrvaneCore/Support/Async.h"

#include "OrvaneCore/Radio/PresetStationData.h"
#include "OrvaneCore/Support/Errors.h"
#include "Support/AudioFixtures.h"
#include "Support/TestMain.h"

#include <QtTest>

using namespace std::chrono_literals;
using namespace TestSupport;
using namespace AppStateTesting;

namespace {

// A directory whose discover list answers when the test says so; it counts
// the requests.
class HeldDirectory final : public StationSearching
{
public:
    // The limit is noted before the first suspension, so a test can see that a request was made
    // while its answer is still held back.
    QCoro::Task<QList<Station>> discoverStations(int limit) override
    {
        limits.append(limit);
        // The coroutine waits on its own copy of the event, while the test sets the member; both
        // have to stand for one event, or the wait would never end.
        const AsyncEvent answered = answer;
        co_await answered.wait();
        // Read only after the wait, so the answer is the list as it stands when the event is set,
        // not when the request came in.
        const QList<Station> list = stations;
        co_return list;
    }
    // Finishes at once with an empty list: a search is neither held back nor added to limits.
    QCoro::Task<QList<Station>> searchStations(QString, int) override { co_return QList<Station>(); }

    // Until this is set, a discover request stays suspended; once set, it goes on to return
    // stations.
    AsyncEvent answer;
    QList<Station> stations;
    QList<int> limits;
};

// The files of the folder whose names start with `name` + ".unreadable-".
QStringList keptAside(const TempFolder &folder, const QString &name)
{
    // Gives bare file names relative to the folder, so a result can be passed straight to
    // folder.read. Subfolders are not searched.
    return QDir(folder.path()).entryList({name + QStringLiteral(".unreadable-*")}, QDir::Files);
}

// Encodes a playback context as compact JSON, the form badInputStartsCleanly stores under
// lastPlaybackStateKey. The selected ID and the stations need not agree, which is how the rows
// make contexts that contradict themselves.
QByteArray contextJson(const QString &selectedID, const QList<Station> &stations, const QString &section)
{
    // Built through the real type so that the other fields stay valid; favorites is only a
    // placeholder here, replaced below.
    QJsonObject object = LastPlaybackState(selectedID, QStringLiteral("我的收藏"), stations,
                                           MainWindowNavigationSection::favorites, QStringLiteral("group-1"))
                             .toJson();
    // The section goes in as plain text because the enum cannot express an unknown one such as
    // "radar". QJsonObject::insert replaces the value already under that key.
    object.insert(QStringLiteral("navigationSection"), section);
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

} // namespace

// QtTest runs each private slot as a test, except the _data slots and initTestCase. The members
// are shared by all tests, while each test makes its own Installation, so files from one never
// reach another.
class AppStateStartupTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Runs once before the other slots. A failure here ends the whole run, since tests that play a
    // station need both the engine and the local stream.
    void initTestCase()
    {
        // Must be set before the engine is initialised. The fakesink element discards the audio,
        // so no sound device is needed, and sync=true makes it consume the stream in real time as
        // a device would.
        qputenv("ORVANE_AUDIO_SINK", "fakesink sync=true");
        QVERIFY(GStreamerAudioEngine::initialise());
        // 128 kbit/s, the rate of the MP3 fixture.
        m_radio.route("GET", QStringLiteral("/local.mp3"),
                      FakeResponse::endless(AudioFixtures::toneMp3(m_work.path(), 2.0), 16000));
    }

    // Each row spoils one source; the others hold valid data that must all
    // be restored.
    void badInputStartsCleanly_data()
    {
        // An empty favoritesFile or historyFile means "not spoiled": the test then writes a valid
        // file in its place.
        QTest::addColumn<QByteArray>("context");
        QTest::addColumn<QByteArray>("favoritesFile");
        QTest::addColumn<QByteArray>("historyFile");
        QTest::addColumn<bool>("contextRestored");
        // The preferences read as the application reads them, from before
        // the central state is made.
        QTest::addColumn<bool>("readBeforehand");

        const Station local = localStation();
        // Used by the rows that spoil another source, so that a restored context proves one bad
        // file does not take the context down with it.
        const QByteArray valid = contextJson(local.id, {local}, QStringLiteral("favorites"));

        // Five rows, each with and without an earlier read, plus the history row below make
        // eleven. The suffix keeps the row names apart.
        for (const bool before : {false, true}) {
            const char *const suffix = before ? ", read beforehand" : "";
            // Cut off after the key, so the parser meets the end of input where a value belongs.
            QTest::addRow("context not JSON%s", suffix)
                << QByteArray("{\"selectedStationID\": ") << QByteArray() << QByteArray() << false << before;
            // Well-formed JSON whose parts disagree: "gone" is selected, but the queue holds only
            // the local station.
            QTest::addRow("selected station no longer listed%s", suffix)
                << contextJson(QStringLiteral("gone"), {local}, QStringLiteral("favorites")) << QByteArray()
                << QByteArray() << false << before;
            // The selected ID is a real one, yet with no stations in the queue there is nothing it
            // can refer to.
            QTest::addRow("empty queue%s", suffix)
                << contextJson(local.id, {}, QStringLiteral("favorites")) << QByteArray() << QByteArray() << false
                << before;
            // Only the section name is bad; the queue and the selection are good, and still the
            // whole context is expected to be dropped rather than restored in part.
            QTest::addRow("unknown navigation section%s", suffix)
                << contextJson(local.id, {local}, QStringLiteral("radar")) << QByteArray() << QByteArray() << false
                << before;
            // Bytes that are not JSON at all. The context is valid here, so it is expected back
            // although the favourites are lost.
            QTest::addRow("unreadable favourites%s", suffix)
                << valid << QByteArray("\x89PNG not favourites") << QByteArray() << true << before;
        }
        // This one is JSON and even an array, but its station is a number where an object belongs,
        // so parsing alone does not reveal the damage.
        QTest::newRow("unreadable history")
            << valid << QByteArray() << QByteArray("[{\"station\": 7}]") << true << false;
    }

    // Writes all sources, spoiling the one the row names, starts a state on them and checks each
    // source on its own. For a spoiled library it then makes an edit and looks at both the kept
    // file and the new one.
    void badInputStartsCleanly()
    {
        QFETCH(QByteArray, context);
        QFETCH(QByteArray, favoritesFile);
        QFETCH(QByteArray, historyFile);
        QFETCH(bool, contextRestored);
        QFETCH(bool, readBeforehand);

        const Station local = localStation();
        // This station is only listed, never played, so its address does not have to answer.
        const Station favourite = station(QStringLiteral("fav-1"), QStringLiteral("收藏台"),
                                          QStringLiteral("http://127.0.0.1:9/fav.mp3"));
        Installation installation;
        {
            // The block ends this object before the state under test is built, so the state is the
            // only one left working on the preferences.
            UserDefaults defaults(installation.defaultsPath());
            defaults.setValue(AppState::lastPlaybackStateKey, context);
            defaults.setValue(AppState::playbackVolumeKey, 0.4);
            defaults.setValue(AppState::autoRecognitionEnabledKey, true);
            SearchHistoryStore({QStringLiteral("交通")}, 20).save(defaults, SearchHistoryStore::defaultsKey);
        }
        // The valid file holds exactly one favourite, so the later comparison can tell a library
        // that was loaded from an empty one.
        if (favoritesFile.isEmpty())
            FavoritesStore({favourite}, {}, {}).save(installation.favoritesPath());
        else
            installation.folder.write(QStringLiteral("favorites.json"), favoritesFile);
        // Same rule as for the favourites: one entry when valid, the row's bytes when not.
        if (historyFile.isEmpty()) {
            HistoryStore history;
            history.record(favourite, Timestamp::fromReferenceSeconds(800'000'000));
            history.save(installation.historyPath());
        } else {
            installation.folder.write(QStringLiteral("history.json"), historyFile);
        }

        AppState::Collaborators collaborators = installation.collaborators();
        // The list the queue falls back to when the context is refused. It differs from the
        // context's own station, so the queue's content shows which of the two was used.
        collaborators.stations = QList<Station>{favourite};
        // With userDefaults taken away, the volume, search terms and context checked below have to
        // arrive through the read. The last argument, true, is passed only in this test, the one
        // that needs the preferences from the read.
        if (readBeforehand) {
            collaborators.userDefaults.reset();
            collaborators.libraryRead = installation.libraryRead(
                std::make_shared<AccountSessionStore>(std::make_shared<InMemoryAccountCredentialStore>()), true);
        }
        AppState state(std::move(collaborators), AppState::Mode::testing);

        // The context: restored whole, or not at all.
        if (contextRestored) {
            QCOMPARE(ids(state.queue().stations()), QStringList{local.id});
            QCOMPARE(state.queue().selectedStationID(), std::optional<QString>(local.id));
            QCOMPARE(state.playlistTitle(), QStringLiteral("我的收藏"));
            QCOMPARE(ids(state.playlistStations()), QStringList{local.id});
            QVERIFY(state.lastPlaybackState());
        } else {
            // Refused means all of it: the queue shows the given stations, nothing is selected and
            // the title is the general one, not the title stored in the context.
            QCOMPARE(ids(state.queue().stations()), QStringList{favourite.id});
            QCOMPARE(state.queue().selectedStationID(), std::optional<QString>());
            QCOMPARE(state.playlistTitle(), QStringLiteral("播放列表"));
            QVERIFY(state.playlistStations().isEmpty());
            QVERIFY(!state.lastPlaybackState());
        }
        // Holds for a restored context too: a start brings back the selection but does not begin
        // to play it.
        QCOMPARE(state.isPlaying(), false);

        // Everything else is there.
        QCOMPARE(state.volume(), 0.4F);
        // Stored as true because false is what a first start shows; a lost preference would
        // therefore be noticed.
        QCOMPARE(state.autoRecognitionEnabled(), true);
        QCOMPARE(state.searchHistoryStore().terms(), QStringList{QStringLiteral("交通")});
        QCOMPARE(ids(state.favoritesStore().favoriteStations()),
                 favoritesFile.isEmpty() ? QStringList{favourite.id} : QStringList{});
        // A spoiled history starts empty instead of with whatever part of it could be read.
        QCOMPARE(state.historyStore().entries().size(), historyFile.isEmpty() ? 1 : 0);
        QVERIFY(state.billingIdentity());

        // An unreadable file is kept aside, unchanged, at start; saves go to a
        // fresh file.
        if (!favoritesFile.isEmpty()) {
            // Checked before any edit: the file has been moved away by the start itself, not by
            // the first save.
            QVERIFY(!installation.folder.exists(QStringLiteral("favorites.json")));
            // The restored context makes the local station the current one, so this adds local-1
            // to the empty favourites and causes favorites.json to be written anew.
            state.toggleFavorite();
            QCOMPARE(state.isFavorite(), true);
            // Looked up after the save, so a count of one also shows that saving did not set a
            // second file aside.
            const QStringList aside = keptAside(installation.folder, QStringLiteral("favorites.json"));
            QCOMPARE(aside.size(), 1);
            QCOMPARE(installation.folder.read(aside.first()), favoritesFile);
            // Loaded from disk rather than asked of the state, which proves that the edit reached
            // the file the next start will read.
            QCOMPARE(ids(FavoritesStore::load(installation.favoritesPath()).favoriteStations()), QStringList{local.id});
        }
        if (!historyFile.isEmpty()) {
            // Needs the restored selection, which this row has: the station played is the local
            // one, served by m_radio.
            state.playCurrentStation();
            // Recorded, and saved, once it plays.
            QVERIFY(waitUntil([&] { return state.isPlaying(); }, 60s));
            // Stops the playback begun above before the files are examined.
            state.togglePlayback();
            const QStringList aside = keptAside(installation.folder, QStringLiteral("history.json"));
            QCOMPARE(aside.size(), 1);
            QCOMPARE(installation.folder.read(aside.first()), historyFile);
            // The one entry is the station just played; nothing from the damaged file has been
            // mixed into the new one.
            QCOMPARE(HistoryStore::load(installation.historyPath(), std::nullopt).entries().size(), 1);
        }
    }

    // Each kind of damaged file found at start: the file is kept (set aside
    // with its bytes), one notice names the data and where the file went, an
    // edit made afterwards goes where the next start reads it, and the next
    // start has nothing to tell. The libraries run on their sync state files,
    // as in the application.
    void damagedFilesAreKeptAndEditsStay_data()
    {
        // The path may lead into subfolders, as for the sync state files of the guest.
        QTest::addColumn<QString>("file");      // relative to the data folder
        QTest::addColumn<QByteArray>("damaged");
        QTest::addColumn<QString>("title");     // of the one notice
        // The libraries read as the application reads them, from before the
        // central state is made.
        QTest::addColumn<bool>("readBeforehand");

        // Ends in the middle of a key, as a write that was broken off would leave it. The readable
        // fav-1 before the cut must not turn up as a favourite later.
        const QByteArray truncatedFavorites("{\"favorites\":{\"stations\":[{\"id\":\"fav-1\",\"na");
        // Complete, valid JSON with text where a list belongs: it fails on the type of the value,
        // not on the syntax.
        const QByteArray entriesAsText(R"({"entries":"晴天 周杰伦"})");
        QTest::newRow("truncated favourites state")
            << QStringLiteral("AccountLibrary/guest/favorites-state.json") << truncatedFavorites
            << QStringLiteral("收藏本地数据暂时无法读取") << false;
        QTest::newRow("truncated favourites state, read beforehand")
            << QStringLiteral("AccountLibrary/guest/favorites-state.json") << truncatedFavorites
            << QStringLiteral("收藏本地数据暂时无法读取") << true;
        QTest::newRow("station history replaced by text")
            << QStringLiteral("history.json") << QByteArray("这不是电台历史\n") << QStringLiteral("电台历史本地数据暂时无法读取")
            << false;
        QTest::newRow("a string where the recognition-history entries belong")
            << QStringLiteral("AccountLibrary/guest/recognition-history-state.json") << entriesAsText
            << QStringLiteral("识别历史本地数据暂时无法读取") << false;
        QTest::newRow("a string where the recognition-history entries belong, read beforehand")
            << QStringLiteral("AccountLibrary/guest/recognition-history-state.json") << entriesAsText
            << QStringLiteral("识别历史本地数据暂时无法读取") << true;
        // Cut inside the stored volume, so this row damages the very value that the test later
        // sets to 0.3 and expects back.
        QTest::newRow("truncated defaults")
            << QStringLiteral("defaults.json") << QByteArray("{\"playbackVolume\":{\"type\":\"dou")
            << QStringLiteral("设置本地数据暂时无法读取") << false;
    }

    // Starts twice on one installation. The first start must keep the damaged file and report it,
    // then takes one edit for each kind of data; the second must find all those edits and have
    // nothing to report.
    void damagedFilesAreKeptAndEditsStay()
    {
        QFETCH(QString, file);
        QFETCH(QByteArray, damaged);
        QFETCH(QString, title);
        QFETCH(bool, readBeforehand);

        const Station local = localStation();
        Installation installation;
        installation.folder.write(file, damaged);
        // Both starts are built by the same code, so any difference between them comes from the
        // files. Each call makes fresh collaborators, since the previous ones were moved into
        // their state.
        const auto start = [&] {
            AppState::Collaborators collaborators = installation.collaborators();
            if (readBeforehand)
                collaborators.libraryRead = installation.libraryRead(
                    std::make_shared<AccountSessionStore>(std::make_shared<InMemoryAccountCredentialStore>()));
            collaborators.stations = QList<Station>{local};
            // With an account client the state has its sync coordinators, as the two checks after
            // the first start confirm; the edit of the recognition history needs one of them.
            collaborators.accountClient = std::make_shared<AccountClient>(QUrl(QStringLiteral("http://127.0.0.1:9")));
            // On the heap, so that the first state can be destroyed before the second is made.
            return std::make_unique<AppState>(std::move(collaborators), AppState::Mode::testing);
        };

        auto state = start();
        // Shows that the libraries really run on the sync state files; without this, the rows
        // damaging files under AccountLibrary would test little.
        QVERIFY(state->favoritesSyncCoordinator());
        QVERIFY(state->recognitionHistorySyncCoordinator());
        // Taken from the full path because keptAside lists only the top folder, and the damaged
        // file may lie deeper.
        const QFileInfo damagedFile(installation.folder.filePath(file));
        const QStringList aside = QDir(damagedFile.absolutePath())
                                      .entryList({damagedFile.fileName() + QStringLiteral(".unreadable-*")}, QDir::Files);
        QCOMPARE(aside.size(), 1);
        // For "history.json" the path part is ".", giving "./history.json.unreadable-…"; for a
        // guest file it is "AccountLibrary/guest". Either way the name stays relative to the
        // installation's folder.
        QCOMPARE(installation.folder.read(QFileInfo(file).path() + u'/' + aside.first()), damaged);
        QCOMPARE(state->libraryNotices().size(), 1);
        QCOMPARE(state->libraryNotices().first().title, title);
        // The name has to be the actual one on disk, so that the user can find the file from the
        // notice alone.
        QVERIFY2(state->libraryNotices().first().message.contains(aside.first()),
                 qPrintable(state->libraryNotices().first().message));

        // One edit of each kind of data.
        state->selectStation(local, std::nullopt, std::nullopt, std::nullopt, std::nullopt);
        // Applies to the station just selected, so local-1 becomes the only favourite, whichever
        // file was damaged.
        state->toggleFavorite();
        // The station history gets its entry once the station plays.
        QVERIFY(waitUntil([&] { return state->isPlaying(); }, 60s));
        // Reached only once the station plays, so the history entry is there before playback is
        // stopped.
        state->togglePlayback();
        // The edit of the preferences. It differs from the 1.0 of a first start, so a lost write
        // would show in the second start.
        state->setVolume(0.3F);
        RecognizedSongHistoryEntry entry;
        entry.id = QUuid::createUuid();
        entry.source = QStringLiteral("Shazam");
        entry.title = QStringLiteral("晴天");
        entry.artist = QStringLiteral("周杰伦");
        entry.recognizedAt = Timestamp::fromReferenceSeconds(1000);
        // Recorded through the coordinator, so that the entry goes to the sync state file the next
        // start reads; the return value reports whether it was taken.
        QVERIFY(state->recognitionHistorySyncCoordinator()->record(entry));
        state->dismissLibraryNotice();
        QVERIFY(state->libraryNotices().isEmpty());
        // The first state must be gone before the second start, as it would be between two runs of
        // the application; otherwise both would work on the same files.
        state.reset();

        auto again = start();
        QVERIFY(again->libraryNotices().isEmpty());
        // Exactly one: the edit was kept, and fav-1 from the truncated file was not brought back.
        QCOMPARE(ids(again->favoritesStore().favoriteStations()), QStringList{local.id});
        QCOMPARE(again->historyStore().entries().size(), 1);
        QCOMPARE(again->volume(), 0.3F);
        QCOMPARE(again->recognitionHistoryStore().entries().size(), 1);
        // The damaged file is still there, once.
        QCOMPARE(QDir(damagedFile.absolutePath())
                     .entryList({damagedFile.fileName() + QStringLiteral(".unreadable-*")}, QDir::Files),
                 aside);
    }

    // Several damaged files at one start: one notice with a line for each.
    void severalDamagedFilesMakeOneNotice()
    {
        // Two files with different kinds of damage: text that is no JSON, and an object that is
        // never closed.
        Installation installation;
        installation.folder.write(QStringLiteral("history.json"), "text");
        installation.folder.write(QStringLiteral("defaults.json"), "{");
        AppState state(installation.collaborators(), AppState::Mode::testing);
        QCOMPARE(state.libraryNotices().size(), 1);
        // A general title, unlike the rows of damagedFilesAreKeptAndEditsStay, where a single
        // damaged file gives a title naming its data.
        QCOMPARE(state.libraryNotices().first().title, QStringLiteral("部分本地数据暂时无法读取"));
        const QStringList lines = state.libraryNotices().first().message.split(u'\n');
        // One line per file, the preferences first and the station history second, although the
        // history file was written first here. The order is therefore fixed by the state, not by
        // the files.
        QCOMPARE(lines.size(), 2);
        QVERIFY(lines.at(0).startsWith(QStringLiteral("设置：原文件已另存为 ")));
        QVERIFY(lines.at(0).contains(QStringLiteral("defaults.json.unreadable-")));
        QVERIFY(lines.at(1).startsWith(QStringLiteral("电台历史：原文件已另存为 ")));
        QVERIFY(lines.at(1).contains(QStringLiteral("history.json.unreadable-")));
    }

    // The preference is stored as a double but the volume is a float, so the limits have to be
    // applied before the conversion. In C++, converting a double outside float's range is
    // undefined behaviour; the largest float is about 3.4e38, far below 1e300.
    void storedVolumeIsClamped_data()
    {
        QTest::addColumn<double>("stored");
        QTest::addColumn<float>("expected");
        QTest::newRow("above 1") << 1.7 << 1.0F;
        QTest::newRow("below 0") << -0.2 << 0.0F;
        QTest::newRow("inside") << 0.25 << 0.25F;
        // Beyond float's range: never narrowed as it is.
        QTest::newRow("1e300") << 1e300 << 1.0F;
        QTest::newRow("-1e300") << -1e300 << 0.0F;
        // One more than the largest signed 64-bit integer, so a path through an integer type would
        // overflow here, while a clamp on the double gives 1.
        QTest::newRow("2^63") << 9223372036854775808.0 << 1.0F;
        // A stored 0 is a real choice and stays 0; it must not be taken for a missing value, which
        // would give 1.
        QTest::newRow("0") << 0.0 << 0.0F;
    }

    void storedVolumeIsClamped()
    {
        QFETCH(double, stored);
        QFETCH(float, expected);
        Installation installation;
        // A temporary object: it is destroyed at the end of this statement, before the state opens
        // the same preferences.
        UserDefaults(installation.defaultsPath()).setValue(AppState::playbackVolumeKey, stored);
        AppState state(installation.collaborators(), AppState::Mode::testing);
        QCOMPARE(state.volume(), expected);
        // The player has to start with the clamped value as well, or the sound would not match the
        // volume shown.
        QCOMPARE(state.audioPlayer().volume(), expected);
    }

    // Signed in only with both a summary and a token. A signed-in account
    // whose library cannot be loaded (no sync engine) starts empty rather
    // than showing the guest's files as the account's.
    void theStoredAccount_data()
    {
        // The first two columns say what is written to the credential store; the next two say how
        // it is spoiled.
        QTest::addColumn<bool>("summary");
        QTest::addColumn<bool>("token");
        QTest::addColumn<bool>("summaryUnreadable");
        QTest::addColumn<QByteArray>("tokenBytes");
        QTest::addColumn<bool>("signedIn");
        // The session read as the application reads it, before the central
        // state is made.
        QTest::addColumn<bool>("readBeforehand");
        for (const bool before : {false, true}) {
            const char *const suffix = before ? ", read beforehand" : "";
            QTest::addRow("summary and token%s", suffix) << true << true << false << QByteArray("token-7") << true << before;
            QTest::addRow("token only%s", suffix) << false << true << false << QByteArray("token-7") << false << before;
            // The token bytes are listed but not used, since the token column is false and the
            // test then writes none.
            QTest::addRow("summary only%s", suffix) << true << false << false << QByteArray("token-7") << false << before;
            QTest::addRow("unreadable summary%s", suffix) << true << true << true << QByteArray("token-7") << false << before;
            // The byte 0xff occurs nowhere in valid UTF-8, so this token cannot be read as text
            // and the start falls back to the guest.
            QTest::addRow("token not UTF-8%s", suffix) << true << true << false << QByteArray("\xff\xfe") << false << before;
        }
    }

    // Gives the guest one favourite and one recognised song, stores the credentials the row
    // describes and starts. The sizes then tell whose libraries are shown: 1 for the guest's, 0
    // for an account without a loaded library.
    void theStoredAccount()
    {
        QFETCH(bool, summary);
        QFETCH(bool, token);
        QFETCH(bool, summaryUnreadable);
        QFETCH(QByteArray, tokenBytes);
        QFETCH(bool, signedIn);
        QFETCH(bool, readBeforehand);

        const Station favourite = station(QStringLiteral("fav-1"), QStringLiteral("收藏台"),
                                          QStringLiteral("http://127.0.0.1:9/fav.mp3"));
        Installation installation;
        FavoritesStore({favourite}, {}, {}).save(installation.favoritesPath());
        RecognitionHistoryStore history;
        history.record(QStringLiteral("晴天"), QStringLiteral("周杰伦"), std::nullopt, std::nullopt, std::nullopt,
                       Timestamp::fromReferenceSeconds(1000), QStringLiteral("Shazam"), std::nullopt);
        history.save(installation.recognitionHistoryPath());
        auto credentials = std::make_shared<InMemoryAccountCredentialStore>();
        auto session = std::make_shared<AccountSessionStore>(credentials);
        // The broken variant stops after the key, so a summary is present but cannot be parsed;
        // that must count as not signed in, even with a good token.
        const QByteArray summaryJson = summaryUnreadable
            ? QByteArray(R"({"accountID":)")
            : QJsonDocument(AccountSummary{QStringLiteral("account-7")}.toJson()).toJson();
        if (summary)
            credentials->write(summaryJson, AccountSessionStore::accountSummaryKey);
        if (token)
            credentials->write(tokenBytes, AccountSessionStore::sessionTokenKey);
        // No account client is set here, unlike in theLibrariesOfTheStoredAccount, where the
        // account's own library is expected to load.
        AppState::Collaborators collaborators = installation.collaborators();
        // The session is handed over by one way only, inside the read or directly, so each row
        // tests the way it names.
        if (readBeforehand)
            collaborators.libraryRead = installation.libraryRead(session);
        else
            collaborators.accountSessionStore = session;
        AppState state(std::move(collaborators), AppState::Mode::testing);

        QCOMPARE(state.accountState(), signedIn ? AccountState::authenticated(AccountSummary{QStringLiteral("account-7")})
                                                : AccountState::guest());
        // A signed-in account must not show the guest's one favourite, not even when it has
        // nothing else to show.
        QCOMPARE(state.favoritesStore().favoriteStations().size(), signedIn ? 0 : 1);
        QCOMPARE(state.recognitionHistoryStore().entries().size(), signedIn ? 0 : 1);
        // The guest's files stay as they were.
        QCOMPARE(FavoritesStore::load(installation.favoritesPath()).favoriteStations().size(), 1);
    }

    // The libraries the central state starts on are those of the stored
    // account (the guest's without one), whether it reads them itself or
    // takes them from the read begun before it; a read of other files is
    // not taken.
    void theLibrariesOfTheStoredAccount_data()
    {
        // Every library holds a favourite and a song of its own name, so the expected IDs say
        // exactly which files were used.
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<QString>("readBeforehand"); // "no", "these files", "other files"
        QTest::addColumn<QString>("expectedFavorite");
        QTest::addColumn<QString>("expectedSong");
        // The "other files" rows expect the same content as the "no" rows: a read that does not
        // fit must leave no trace in the libraries.
        for (const QString &read : {QStringLiteral("no"), QStringLiteral("these files"), QStringLiteral("other files")}) {
            QTest::addRow("guest, read beforehand: %s", qPrintable(read))
                << false << read << QStringLiteral("guest-fav") << QStringLiteral("客人的歌");
            QTest::addRow("signed in, read beforehand: %s", qPrintable(read))
                << true << read << QStringLiteral("account-fav") << QStringLiteral("账户的歌");
        }
    }

    void theLibrariesOfTheStoredAccount()
    {
        QFETCH(bool, signedIn);
        QFETCH(QString, readBeforehand);
        QFETCH(QString, expectedFavorite);
        QFETCH(QString, expectedSong);

        // One favourite and one song in each library: the guest's, the
        // account's, and those of another installation.
        const auto library = [](const QString &favoritesPath, const QString &historyPath,
                                const std::optional<QString> &accountID, const QString &favoriteID, const QString &song) {
            // Favourites and history are written as a pair, so a start that took one from the
            // right library and the other from a wrong one would be caught.
            FavoritesSyncState favorites;
            favorites.favorites = FavoritesStore(
                {station(favoriteID, favoriteID, QStringLiteral("http://127.0.0.1:9/") + favoriteID + QStringLiteral(".mp3"))}, {}, {});
            RecognitionHistorySyncState history;
            history.history.record(song, QStringLiteral("歌手"), std::nullopt, std::nullopt, std::nullopt,
                                   Timestamp::fromReferenceSeconds(1000), QStringLiteral("Shazam"), std::nullopt);
            // The repositories come from the code that does the startup read, so the files are
            // written to the places where that read looks for them.
            const FavoritesSyncRepository favoritesFiles = StartupLibraryRead::favoritesRepository(favoritesPath);
            const RecognitionHistorySyncRepository historyFiles =
                StartupLibraryRead::recognitionHistoryRepository(historyPath);
            // One pair of paths serves the guest and the accounts alike; the repository tells them
            // apart by whether an account ID is given.
            if (accountID) {
                favoritesFiles.save(favorites, *accountID);
                historyFiles.save(history, *accountID);
            } else {
                favoritesFiles.saveGuest(favorites);
                historyFiles.saveGuest(history);
            }
        };
        Installation installation;
        Installation other;
        library(installation.favoritesPath(), installation.recognitionHistoryPath(), std::nullopt,
                QStringLiteral("guest-fav"), QStringLiteral("客人的歌"));
        library(installation.favoritesPath(), installation.recognitionHistoryPath(), QStringLiteral("account-7"),
                QStringLiteral("account-fav"), QStringLiteral("账户的歌"));
        // The other installation has a guest library and one for account-7 as well, so a wrongly
        // accepted read would show other-fav in either case instead of merely being empty.
        library(other.favoritesPath(), other.recognitionHistoryPath(), std::nullopt, QStringLiteral("other-fav"),
                QStringLiteral("别处的歌"));
        library(other.favoritesPath(), other.recognitionHistoryPath(), QStringLiteral("account-7"),
                QStringLiteral("other-fav"), QStringLiteral("别处的歌"));

        auto credentials = std::make_shared<InMemoryAccountCredentialStore>();
        // Without credentials the session store stays empty, which is the guest's case.
        if (signedIn) {
            credentials->write(QJsonDocument(AccountSummary{QStringLiteral("account-7")}.toJson()).toJson(),
                               AccountSessionStore::accountSummaryKey);
            credentials->write("token-7", AccountSessionStore::sessionTokenKey);
        }
        const auto session = std::make_shared<AccountSessionStore>(credentials);
        AppState::Collaborators collaborators = installation.collaborators();
        collaborators.accountClient = std::make_shared<AccountClient>(QUrl(QStringLiteral("http://127.0.0.1:9")));
        if (readBeforehand == u"these files")
            collaborators.libraryRead = installation.libraryRead(session);
        else if (readBeforehand == u"other files")
            collaborators.libraryRead = other.libraryRead(session);
        else
            collaborators.accountSessionStore = session;
        AppState state(std::move(collaborators), AppState::Mode::testing);

        // Holds in the "other files" rows too. There the session arrives only with the read, so
        // the account is still taken from a read whose libraries are refused.
        QCOMPARE(state.accountState().isAuthenticated(), signedIn);
        QCOMPARE(ids(state.favoritesStore().favoriteStations()), QStringList{expectedFavorite});
        QCOMPARE(state.recognitionHistoryStore().entries().size(), 1);
        QCOMPARE(state.recognitionHistoryStore().entries().first().title, expectedSong);
        // Refusing a read of other files is no damage, so the user is told nothing.
        QVERIFY(state.libraryNotices().isEmpty());
    }

    // Nothing stored at all: the presets, nothing selected, the defaults.
    void aFirstStartShowsThePresets()
    {
        // Left without preferences, libraries or credentials from the test, so what the checks
        // find are the defaults.
        Installation installation;
        AppState::Collaborators collaborators = installation.collaborators();
        AppState state(std::move(collaborators), AppState::Mode::testing);
        QCOMPARE(ids(state.queue().stations()), ids(PresetStationData::stations()));
        QCOMPARE(state.queue().selectedStationID(), std::optional<QString>());
        QCOMPARE(state.volume(), 1.0F);
        QCOMPARE(state.autoRecognitionEnabled(), false);
        QCOMPARE(state.isFavorite(), false);
        QCOMPARE(state.accountState(), AccountState::guest());
        QCOMPARE(state.fullPlayerDetailSection(), AppState::FullPlayerDetailSection::lyrics);
        // With nothing selected there is no station to name, so the display falls back to its
        // default name.
        QCOMPARE(state.displayModel().stationName, NowPlayingDisplayModel::defaultStationName());
        // The identity is made once and kept.
        const std::optional<BillingIdentity> identity = state.billingIdentity();
        QVERIFY(identity);
        // A second state on the same installation: an equal identity must come from what the first
        // one stored, since a newly made one would differ.
        AppState again(installation.collaborators(), AppState::Mode::testing);
        QCOMPARE(again.billingIdentity(), identity);
    }

    // Each activation synchronises recognition history, then favourites,
    // also while both wait out the back-off of a failed run; another
    // activation does it again.
    void everyActivationSyncsHistoryThenFavourites()
    {
        using namespace AccountFlowTesting;
        // Supplies a server that keeps a journal of its requests, so the order of the syncs can be
        // read from what arrived there.
        AccountFlow flow;
        flow.storeSession(QStringLiteral("acct-7"));
        AppState &state = flow.start();
        // The stored session counts only after this has run to its end; the syncs below are those
        // of a signed-in account.
        runTask(state.restoreAccountSession());
        QVERIFY(state.accountState().isAuthenticated());
        const StartupActions actions(state);
        const QString history = QStringLiteral("account/library/recognition-events");
        const QString favourites = QStringLiteral("account/library/favorites");

        // A failed run of each library: from now on their own syncs wait.
        for (const QString &path : {history, favourites})
            flow.server.injectFault(path, FakeAccountServer::Fault::withStatus(500, "{}"));
        // Passing true makes the sync run at once. Both runs meet the injected status 500 and so
        // start their back-off.
        runTask(state.syncRecognitionHistory(true));
        runTask(state.syncFavorites(true));
        const qsizetype afterFailure = flow.server.journal().size();
        // Passing false respects the back-off. The unchanged journal size proves that both are
        // really waiting, without which the activations below would show nothing about getting
        // past it.
        runTask(state.syncRecognitionHistory(false));
        runTask(state.syncFavorites(false));
        QCOMPARE(flow.server.journal().size(), afterFailure);

        // The first round shows that an activation gets past the back-off, the second that it is
        // not limited to once.
        for (int activation = 1; activation <= 2; ++activation) {
            // Remembering the count lets mid(before) pick out just the requests of this round,
            // which are then compared with their order: history first, favourites second.
            const qsizetype before = flow.requestPaths().size();
            runTask(actions.applicationBecameActive());
            QCOMPARE(flow.requestPaths().mid(before), (QStringList{history, favourites}));
        }
    }

    // The discover list is asked for once per process, however often the
    // window appears; the flag is set before the request, and nothing is
    // selected or played.
    void theDiscoverListIsAskedForOnce()
    {
        Installation installation;
        const auto directory = std::make_shared<HeldDirectory>();
        directory->stations = {station(QStringLiteral("d-1"), QStringLiteral("发现一"), QStringLiteral("http://127.0.0.1:9/1")),
                               station(QStringLiteral("d-2"), QStringLiteral("发现二"), QStringLiteral("http://127.0.0.1:9/2"))};
        // The address leads to no server of this test; the discover list comes from the held
        // directory instead.
        AppState state(installation.collaborators(QStringLiteral("http://127.0.0.1:9"), directory), AppState::Mode::testing);
        const StartupActions actions(state);
        QCOMPARE(state.hasLoadedInitialDiscovery(), false);

        // A QCoro task starts running as soon as it is called and goes on to its first real wait.
        // The call therefore returns with the request made and the answer outstanding, which is
        // the moment the next checks need.
        QCoro::Task<void> first = actions.mainWindowAppeared();
        QCOMPARE(state.hasLoadedInitialDiscovery(), true);
        QCOMPARE(directory->limits, QList<int>{30});
        // Shown again while the list is on its way: no second request.
        runTask(actions.mainWindowAppeared());
        // The second call ran to its end although the answer is still held, so it neither asked
        // again nor waited for the first.
        QCOMPARE(directory->limits.size(), 1);

        // Lets the held request finish; the first task is then run to its end, and moved because a
        // QCoro task cannot be copied.
        directory->answer.set();
        runTask(std::move(first));
        QCOMPARE(ids(state.stations()), (QStringList{QStringLiteral("d-1"), QStringLiteral("d-2")}));
        QCOMPARE(state.queue().selectedStationID(), std::optional<QString>());
        QCOMPARE(state.isPlaying(), false);
        // Asked a third time, now with the list in place: the flag stays set after the answer too,
        // so the count remains one.
        runTask(actions.mainWindowAppeared());
        QCOMPARE(directory->limits.size(), 1);
    }

    // Testing mode without given files keeps everything in one temporary
    // folder of the process and starts with empty preferences.
    void testingModeUsesATemporaryFolder()
    {
        // No files or preferences are given, so the state has to choose its own. Only the billing
        // client is set, with an address on this machine.
        AppState::Collaborators collaborators;
        collaborators.billingClient = std::make_shared<BillingClient>(QUrl(QStringLiteral("http://127.0.0.1:9")));
        AppState state(std::move(collaborators), AppState::Mode::testing);
        // A static call, so the folder can be asked for without a state; the three library paths
        // below must lie directly in it.
        const QString folder = AppState::testSessionDirectoryURL();
        QVERIFY(QFileInfo(folder).fileName().startsWith(QStringLiteral("Orvane-Test-")));
        QVERIFY(QFileInfo(folder).isDir());
        QCOMPARE(state.favoritesURL(), QDir(folder).filePath(QStringLiteral("favorites.json")));
        QCOMPARE(state.historyURL(), QDir(folder).filePath(QStringLiteral("history.json")));
        QCOMPARE(state.recognitionHistoryURL(), QDir(folder).filePath(QStringLiteral("recognition-history.json")));
        QCOMPARE(state.userDefaults().value(AppState::playbackVolumeKey), std::optional<KeyValue>());
        // Changes the first state while it stays alive, to see whether the change leaks into the
        // next one.
        state.setVolume(0.5F);
        AppState::Collaborators second;
        second.billingClient = std::make_shared<BillingClient>(QUrl(QStringLiteral("http://127.0.0.1:9")));
        AppState fresh(std::move(second), AppState::Mode::testing);
        // 1.0 and not 0.5: each state in testing mode starts with empty preferences of its own,
        // even within one process.
        QCOMPARE(fresh.volume(), 1.0F);
    }

private:
    // A station that plays: the station history records only what played.
    Station localStation() const
    {
        // The ID is the same on each call, so a station made in a helper equals the one a test
        // compares with. The address is asked of the server and is valid only while m_radio lives.
        return station(QStringLiteral("local-1"), QStringLiteral("本地台"),
                       m_radio.url(QStringLiteral("/local.mp3")).toString());
    }

    // Holds the generated MP3 fixture; the tests keep their own data in their Installation
    // instead.
    TempFolder m_work;
    // Streams the two-second tone without end at 16000 bytes per second, which is 128000 bits
    // divided by 8, so a station keeps playing as long as a test waits for it.
    FakeHttpServer m_radio;
};

// The class is declared in a .cpp file, so the meta-object code generated for Q_OBJECT has to be
// included here, after the class definition it relies on.
ORVANE_TEST_MAIN(AppStateStartupTest)
#include "tst_appstatestartup.moc"
