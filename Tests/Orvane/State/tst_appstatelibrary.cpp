#include "Orvane/State/AppStateTestSupport.h"

#include "OrvaneCore/Library/FavoritesSyncRepository.h"
#include "OrvaneCore/Library/RecognitionHistorySyncRepository.h"
#include "OrvaneCore/Support/Errors.h"

#include <QtTest>

using namespace TestSupport;
using namespace AppStateTesting;

namespace {

// A favourites sync engine over the guest state file of a real repository,
// whose saves can be made to fail; it records what it was asked.
class GuestFavoritesCoordinator final : public FavoritesSyncCoordinating
{
public:
    explicit GuestFavoritesCoordinator(FavoritesSyncRepository repository)
        : m_repository(std::move(repository))
        , m_state(m_repository.loadGuest())
    {
    }

    FavoritesSyncState &state() override { return m_state; }
    std::optional<QString> activeAccountID() const override { return accountID; }
    bool toggle(const Station &station) override
    {
        const bool favorite = m_state.favorites.toggle(station);
        calls.append(QStringLiteral("toggle"));
        saveActiveState();
        return favorite;
    }
    std::optional<FavoriteGroup> createGroup(const QString &name) override
    {
        const std::optional<FavoriteGroup> group = m_state.favorites.createGroup(name);
        if (group)
            saveActiveState();
        return group;
    }
    bool renameGroup(const QString &id, const QString &name) override
    {
        const bool changed = m_state.favorites.renameGroup(id, name);
        if (changed)
            saveActiveState();
        return changed;
    }
    void deleteGroup(const QString &id) override
    {
        m_state.favorites.deleteGroup(id);
        saveActiveState();
    }
    void enqueueStation(const Station &station) override { calls.append(QStringLiteral("enqueue ") + station.id); }
    void enqueueReorder() override { calls.append(QStringLiteral("reorder")); }
    void saveActiveState() override
    {
        if (failSaves)
            throw FileError(m_repository.guestStateURL(), QStringLiteral("磁盘已满"));
        m_repository.saveGuest(m_state);
    }

    std::optional<QString> accountID;
    bool failSaves = false;
    QStringList calls;

private:
    FavoritesSyncRepository m_repository;
    FavoritesSyncState m_state;
};

// The recognition-history twin over a real repository's guest state.
class GuestHistoryCoordinator final : public RecognitionHistorySyncCoordinating
{
public:
    explicit GuestHistoryCoordinator(RecognitionHistorySyncRepository repository)
        : m_repository(std::move(repository))
        , m_state(m_repository.loadGuest())
    {
    }

    RecognitionHistorySyncState &state() override { return m_state; }
    void deleteEvent(const QUuid &eventID) override
    {
        m_state.history.remove(eventID);
        save();
    }
    void clear() override
    {
        m_state.history.clear();
        save();
    }
    bool updateSongInsightSnapshot(const SongInsightHistorySnapshot &snapshot, const QUuid &entryID) override
    {
        const bool changed = m_state.history.updateSongInsightSnapshot(snapshot, entryID);
        if (changed)
            save();
        return changed;
    }

    bool failSaves = false;

private:
    void save()
    {
        if (failSaves)
            throw FileError(m_repository.guestStateURL(), QStringLiteral("磁盘已满"));
        m_repository.saveGuest(m_state);
    }

    RecognitionHistorySyncRepository m_repository;
    RecognitionHistorySyncState m_state;
};

} // namespace

class AppStateLibraryTest : public QObject
{
    Q_OBJECT

private:
    Station m_a = station(QStringLiteral("a"), QStringLiteral("甲台"), QStringLiteral("http://127.0.0.1:9/a"));
    Station m_b = station(QStringLiteral("b"), QStringLiteral("乙台"), QStringLiteral("http://127.0.0.1:9/b"));
    Station m_c = station(QStringLiteral("c"), QStringLiteral("丙台"), QStringLiteral("http://127.0.0.1:9/c"));

    // A central state on the plain files, with `current` selected.
    std::unique_ptr<AppState> plainState(const Installation &installation, const Station &current)
    {
        AppState::Collaborators collaborators = installation.collaborators();
        collaborators.stations = QList<Station>{m_a, m_b, m_c};
        auto state = std::make_unique<AppState>(std::move(collaborators), AppState::Mode::testing);
        state->selectStation(current, std::nullopt, std::nullopt, std::nullopt, std::nullopt);
        return state;
    }

private Q_SLOTS:
    void initTestCase() { qputenv("ORVANE_AUDIO_SINK", "fakesink sync=true"); }

    void togglingAFavouriteWritesThePlainFile()
    {
        Installation installation;
        auto state = plainState(installation, m_b);
        state->toggleFavorite();
        QCOMPARE(state->isFavorite(), true);
        QCOMPARE(ids(FavoritesStore::load(installation.favoritesPath()).favoriteStations()), QStringList{m_b.id});
        state->toggleFavorite();
        QCOMPARE(state->isFavorite(), false);
        QVERIFY(FavoritesStore::load(installation.favoritesPath()).favoriteStations().isEmpty());
    }

    // A save that fails leaves the heart showing what the file holds.
    void aFailedSaveShowsTheKeptState()
    {
        Installation installation;
        const QString blocker = installation.folder.write(QStringLiteral("blocker"), "not a folder");
        AppState::Collaborators collaborators = installation.collaborators();
        collaborators.favoritesURL = blocker + QStringLiteral("/favorites.json");
        collaborators.stations = QList<Station>{m_a};
        AppState state(std::move(collaborators), AppState::Mode::testing);
        state.selectStation(m_a, std::nullopt, std::nullopt, std::nullopt, std::nullopt);
        QSignalSpy published(&state, &AppState::isFavoriteChanged);

        state.toggleFavorite();
        QVERIFY(state.playbackMessage().value_or(QString()).startsWith(QStringLiteral("收藏保存失败：")));
        QCOMPARE(state.isFavorite(), false);
        QVERIFY(published.count() >= 1);
        QVERIFY(state.favoritesStore().favoriteStations().isEmpty());
    }

    void toggleWithoutAStationSaysSo()
    {
        Installation installation;
        AppState::Collaborators collaborators = installation.collaborators();
        collaborators.stations = QList<Station>{};
        AppState state(std::move(collaborators), AppState::Mode::testing);
        state.toggleFavorite();
        QCOMPARE(state.playbackMessage(), std::optional<QString>(QStringLiteral("没有可收藏的电台")));
        QVERIFY(!QFile::exists(installation.favoritesPath()));
    }

    void groupsAssignmentAndOrderOnThePlainFile()
    {
        Installation installation;
        FavoritesStore({m_a, m_b, m_c}, {}, {}).save(installation.favoritesPath());
        auto state = plainState(installation, m_a);

        const std::optional<FavoriteGroup> group = state->createFavoriteGroup(QStringLiteral("夜晚"));
        QVERIFY(group);
        QCOMPARE(state->createFavoriteGroup(QStringLiteral("  ")), std::optional<FavoriteGroup>());
        QCOMPARE(state->renameFavoriteGroup(group->id, QStringLiteral(" ")), false);
        QCOMPARE(state->renameFavoriteGroup(group->id, QStringLiteral("深夜")), true);
        state->assignFavoriteStation(m_c, group->id);
        QCOMPARE(state->moveFavoriteStations(FavoritesStore::IndexSet{2}, 0), true);
        QCOMPARE(state->moveFavoriteStations(FavoritesStore::IndexSet{0}, 0), false);

        const FavoritesStore stored = FavoritesStore::load(installation.favoritesPath());
        QCOMPARE(stored, state->favoritesStore());
        QCOMPARE(ids(stored.favoriteStations()), (QStringList{m_c.id, m_a.id, m_b.id}));
        QCOMPARE(stored.favoriteGroups().size(), 1);
        QCOMPARE(stored.favoriteGroups().first().name, QStringLiteral("深夜"));
        QCOMPARE(stored.groupID(m_c), std::optional<QString>(group->id));

        state->deleteFavoriteGroup(group->id);
        QVERIFY(FavoritesStore::load(installation.favoritesPath()).favoriteGroups().isEmpty());
    }

    // With a coordinator, its state is the truth: the plain file is never
    // written, a failure shows the operation's text and publishes nothing.
    void theCoordinatorPath()
    {
        Installation installation;
        auto coordinator = std::make_shared<GuestFavoritesCoordinator>(FavoritesSyncRepository(
            installation.folder.filePath(QStringLiteral("AccountLibrary")), installation.favoritesPath()));
        AppState::Collaborators collaborators = installation.collaborators();
        collaborators.stations = QList<Station>{m_a, m_b};
        collaborators.favoritesSyncCoordinator = coordinator;
        AppState state(std::move(collaborators), AppState::Mode::testing);
        state.selectStation(m_a, std::nullopt, std::nullopt, std::nullopt, std::nullopt);

        state.toggleFavorite();
        QCOMPARE(state.isFavorite(), true);
        QCOMPARE(state.favoritesStore(), coordinator->state().favorites);
        QVERIFY(!QFile::exists(installation.favoritesPath()));
        QCOMPARE(ids(FavoritesSyncRepository(installation.folder.filePath(QStringLiteral("AccountLibrary")),
                                             installation.favoritesPath())
                         .loadGuest()
                         .favorites.favoriteStations()),
                 QStringList{m_a.id});

        const std::optional<FavoriteGroup> group = state.createFavoriteGroup(QStringLiteral("通勤"));
        QVERIFY(group);
        coordinator->accountID = QStringLiteral("acct-1");
        state.assignFavoriteStation(m_a, group->id);
        QCOMPARE(coordinator->calls.last(), QStringLiteral("enqueue a"));
        QCOMPARE(state.favoritesStore().groupID(m_a), std::optional<QString>(group->id));

        coordinator->failSaves = true;
        const FavoritesStore before = state.favoritesStore();
        state.toggleFavorite();
        const QString guestFile = FavoritesSyncRepository(installation.folder.filePath(QStringLiteral("AccountLibrary")),
                                                          installation.favoritesPath())
                                          .guestStateURL();
        QCOMPARE(state.playbackMessage(),
                 std::optional<QString>(QStringLiteral("收藏保存失败：")
                                        + FileError(guestFile, QStringLiteral("磁盘已满")).description()));
        QCOMPARE(state.isFavorite(), true);
        QCOMPARE(state.favoritesStore(), before);
        QCOMPARE(state.renameFavoriteGroup(group->id, QStringLiteral("上班")), false);
        QVERIFY(state.playbackMessage().value_or(QString()).startsWith(QStringLiteral("收藏分组保存失败：")));
    }

    // With a coordinator the guest state is written, never the plain file;
    // a failed save shows the operation's text and publishes nothing.
    void recognitionHistoryThroughTheCoordinator()
    {
        Installation installation;
        RecognitionHistoryStore legacy;
        const QUuid entry = *legacy.record(QStringLiteral("晴天"), QStringLiteral("周杰伦"), std::nullopt, std::nullopt,
                                           std::nullopt, Timestamp::fromReferenceSeconds(1000), QStringLiteral("Shazam"),
                                           std::nullopt);
        legacy.save(installation.recognitionHistoryPath());
        const QByteArray legacyBytes = installation.folder.read(QStringLiteral("recognition-history.json"));
        const RecognitionHistorySyncRepository repository(installation.folder.filePath(QStringLiteral("AccountLibrary")),
                                                          installation.recognitionHistoryPath());
        auto coordinator = std::make_shared<GuestHistoryCoordinator>(repository);
        AppState::Collaborators collaborators = installation.collaborators();
        collaborators.recognitionHistorySyncCoordinator = coordinator;
        AppState state(std::move(collaborators), AppState::Mode::testing);
        QCOMPARE(state.recognitionHistoryStore().entries().size(), 1);

        coordinator->failSaves = true;
        state.deleteRecognitionHistoryEntry(entry);
        QCOMPARE(state.playbackMessage(),
                 std::optional<QString>(QStringLiteral("识别历史删除失败：")
                                        + FileError(repository.guestStateURL(), QStringLiteral("磁盘已满")).description()));
        QCOMPARE(state.recognitionHistoryStore().entries().size(), 1);

        coordinator->failSaves = false;
        state.setActiveRecognitionHistoryEntryID(entry);
        state.clearRecognitionHistory();
        QVERIFY(state.recognitionHistoryStore().entries().isEmpty());
        QCOMPARE(state.activeRecognitionHistoryEntryID(), std::optional<QUuid>());
        QVERIFY(repository.loadGuest().history.entries().isEmpty());
        QCOMPARE(installation.folder.read(QStringLiteral("recognition-history.json")), legacyBytes);
    }

    void deletingRecognitionHistory()
    {
        Installation installation;
        RecognitionHistoryStore history;
        const QUuid first = *history.record(QStringLiteral("晴天"), QStringLiteral("周杰伦"), std::nullopt, std::nullopt,
                                            std::nullopt, Timestamp::fromReferenceSeconds(1000), QStringLiteral("Shazam"),
                                            std::nullopt);
        const QUuid second = *history.record(QStringLiteral("稻香"), QStringLiteral("周杰伦"), std::nullopt, std::nullopt,
                                             std::nullopt, Timestamp::fromReferenceSeconds(5000), QStringLiteral("Shazam"),
                                             std::nullopt);
        history.save(installation.recognitionHistoryPath());
        AppState state(installation.collaborators(), AppState::Mode::testing);
        state.setActiveRecognitionHistoryEntryID(second);
        const QDateTime modified = QFileInfo(installation.recognitionHistoryPath()).lastModified();

        // An id no entry has writes nothing.
        state.deleteRecognitionHistoryEntry(QUuid::createUuid());
        QCOMPARE(QFileInfo(installation.recognitionHistoryPath()).lastModified(), modified);
        QCOMPARE(state.recognitionHistoryStore().entries().size(), 2);

        state.deleteRecognitionHistoryEntry(second);
        QCOMPARE(state.activeRecognitionHistoryEntryID(), std::optional<QUuid>());
        const RecognitionHistoryStore stored =
            RecognitionHistoryStore::load(installation.recognitionHistoryPath(), std::nullopt);
        QCOMPARE(stored.entries().size(), 1);
        QCOMPARE(stored.entries().first().id, first);

        state.clearRecognitionHistory();
        QVERIFY(RecognitionHistoryStore::load(installation.recognitionHistoryPath(), std::nullopt).entries().isEmpty());
        QVERIFY(state.recognitionHistoryStore().entries().isEmpty());
    }
};

QTEST_MAIN(AppStateLibraryTest)
#include "tst_appstatelibrary.moc"
