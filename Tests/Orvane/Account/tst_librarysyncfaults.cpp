// Two installations signed in to one account on the fake account server,
// each with its own folders and clock, through network and server faults.
// Every case ends with both clients and the server holding the same library,
// nothing lost and no id twice.

#include "Orvane/Account/AccountTestSupport.h"

#include "Account/AccountClient.h"
#include "Account/FavoritesSyncCoordinator.h"
#include "Account/RecognitionHistorySyncCoordinator.h"
#include "OrvaneCore/Support/AtomicFile.h"
#include "OrvaneCore/Support/OutsideNumber.h"
#include "Support/CategoryLog.h"
#include "Support/FakeAccountServer.h"
#include "Support/RunTask.h"
#include "Support/TempFolder.h"
#include "Support/TestMain.h"
#include "Support/TestStation.h"

#include <QJsonArray>
#include <QTest>

using namespace AccountTestSupport;
using namespace Qt::StringLiterals;
using TestSupport::FakeAccountServer;
using TestSupport::runTask;

namespace {

// Used both as the path a fault is tied to and as the text searched for in the journal's request
// targets, so one spelling serves both.
const QString stationsPath = QStringLiteral("account/library/favorite-stations");

// The same id gives the same name and URL, so a case can build s1 afresh for each call. A second
// toggle of it then removes the favourite the first one added.
Station station(const QString &id)
{
    return TestSupport::makeStation(id, QStringLiteral("电台 ") + id,
                                    QStringLiteral("https://stream.example.test/") + id);
}

// One installation: its folders, its clock and its account client.
struct Client
{
    // Declared first and so destroyed last: the files outlive the client and both coordinators
    // below.
    TestSupport::TempFolder folder;
    // No case moves this clock, which lets a retry time be compared exactly with now plus the
    // delay.
    Timestamp now = at("2025-03-01T10:00:00Z");
    std::shared_ptr<AccountClient> client;
    std::unique_ptr<FavoritesSyncCoordinator> favorites;
    std::unique_ptr<RecognitionHistorySyncCoordinator> history;

    // The cases that stall a request pass a short timeout, since the held run ends only when the
    // client gives up. Both coordinators get a clock that captures this, so a Client has to stay
    // at the address where it was built.
    explicit Client(const QUrl &server, std::chrono::milliseconds timeout = AccountClient::defaultTimeout)
        : client(std::make_shared<AccountClient>(server, nullptr, timeout))
    {
        // No account yet: the client starts as a guest, and what is added before activateAccount
        // belongs to the guest library. make() reads folder and client, which are both set by the
        // time the constructor body runs.
        favorites = make(std::nullopt);
        history = std::make_unique<RecognitionHistorySyncCoordinator>(
            RecognitionHistorySyncRepository(folder.filePath(QStringLiteral("AccountLibrary")),
                                             folder.filePath(QStringLiteral("recognition-history.json"))),
            client, std::nullopt, [this] { return now; });
    }
    // A fresh repository over the same paths as the coordinator's own. Reading through it shows
    // what reached the disk, not what the coordinator holds in memory.
    FavoritesSyncRepository repository() const
    {
        return FavoritesSyncRepository(folder.filePath(QStringLiteral("AccountLibrary")),
                                       folder.filePath(QStringLiteral("favorites.json")));
    }
    std::unique_ptr<FavoritesSyncCoordinator> make(std::optional<QString> account)
    {
        return std::make_unique<FavoritesSyncCoordinator>(repository(), client, std::move(account),
                                                          [this] { return now; });
    }
};

// "id" or "id>group name", in list order.
QStringList describe(const FavoritesStore &store)
{
    QStringList words;
    for (const Station &favorite : store.favoriteStations()) {
        QString word = favorite.id;
        // The store gives only the group's id, so the name is looked up among the groups. s1 filed
        // under 夜晚 becomes "s1>夜晚"; an id that matches no group adds nothing, and the word stays
        // "s1".
        if (const auto group = store.groupID(favorite)) {
            for (const FavoriteGroup &candidate : store.favoriteGroups()) {
                if (candidate.id == *group)
                    word += u'>' + candidate.name;
            }
        }
        words.append(word);
    }
    return words;
}

// The server's live favourites in list order, described the same way.
QStringList describeServer(const FakeAccountServer &server, const QString &accountID)
{
    // Names of the live groups by id. Deleted groups are left out, so a favourite that still
    // points at one is described as ungrouped.
    QHash<QString, QString> groups;
    for (const QJsonObject &group : server.favoriteGroups(accountID)) {
        if (!group.value(QStringLiteral("deleted")).toBool())
            groups.insert(group.value(QStringLiteral("id")).toString(), group.value(QStringLiteral("name")).toString());
    }
    QList<QJsonObject> live;
    for (const QJsonObject &record : server.favoriteStations(accountID)) {
        if (!record.value(QStringLiteral("deleted")).toBool())
            live.append(record);
    }
    // The server's records are put in order here by sortIndex, with the id settling equal indexes.
    // Records c, b and a with indexes 0, 0 and 1 come out as b, c, a. Without the second key,
    // equal indexes would follow whatever order the server returned.
    std::stable_sort(live.begin(), live.end(), [](const QJsonObject &a, const QJsonObject &b) {
        const auto left = a.value(QStringLiteral("sortIndex")).toInteger();
        const auto right = b.value(QStringLiteral("sortIndex")).toInteger();
        return left != right ? left < right
                             : a.value(QStringLiteral("id")).toString() < b.value(QStringLiteral("id")).toString();
    });
    QStringList words;
    for (const QJsonObject &record : live) {
        QString word = record.value(QStringLiteral("id")).toString();
        const QString group = record.value(QStringLiteral("groupID")).toString();
        if (groups.contains(group))
            word += u'>' + groups.value(group);
        words.append(word);
    }
    return words;
}

// Each call makes a new id, so two songs with the same title are still two events. The time is
// counted from 12:00 UTC: 30 minutes gives 12:30. Cases use different minutes for their songs,
// which leaves no ties in a newest-first list.
RecognizedSongHistoryEntry song(const QString &title, int minutes)
{
    RecognizedSongHistoryEntry entry;
    entry.id = QUuid::createUuid();
    entry.title = title;
    entry.artist = QStringLiteral("歌手甲");
    entry.recognizedAt = at("2025-03-01T12:00:00Z").addingSeconds(60.0 * minutes);
    entry.source = QStringLiteral("shazam");
    return entry;
}

// The id is part of each word, so comparing two lists also catches an event that was stored again
// under a new id.
QStringList titles(const RecognitionHistoryStore &history)
{
    QStringList words;
    for (const auto &entry : history.entries())
        words.append(entry.title + u'@' + entry.id.toString(QUuid::WithoutBraces));
    return words;
}

// The server's live events, newest first, as titles() writes them.
QStringList serverTitles(const FakeAccountServer &server, const QString &accountID)
{
    // A deleted event stays in the server's list with its flag set, so it has to be filtered out
    // before comparing with a client.
    QList<QJsonObject> live;
    for (const QJsonObject &event : server.recognitionEvents(accountID)) {
        if (!event.value(QStringLiteral("deleted")).toBool())
            live.append(event);
    }
    // The dates are compared as text. That matches time order as long as they share one format and
    // time zone; the stable sort keeps the server's order for equal dates.
    std::stable_sort(live.begin(), live.end(), [](const QJsonObject &a, const QJsonObject &b) {
        return a.value(QStringLiteral("recognizedAt")).toString() > b.value(QStringLiteral("recognizedAt")).toString();
    });
    QStringList words;
    // QUuid writes lower-case hex digits, so the server's id is lowered too. Otherwise the same
    // event could differ from its titles() form by case alone.
    for (const QJsonObject &event : live)
        words.append(event.value(QStringLiteral("recording")).toObject().value(QStringLiteral("title")).toString() + u'@'
                     + event.value(QStringLiteral("id")).toString().toLower());
    return words;
}

// Gives the id of the first group with exactly this name, or a null string when there is none.
// Callers look the id up once the group has been created.
QString groupNamed(const FavoritesSyncCoordinator &coordinator, const QString &name)
{
    for (const FavoriteGroup &group : coordinator.favorites().favoriteGroups()) {
        if (group.name == name)
            return group.id;
    }
    return {};
}

} // namespace

class TestLibrarySyncFaults : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void offlineEditsWaitAndArriveOnce();
    void rejectedSessionMidPush();
    void expiredCursorKeepsDeletionsMadeElsewhere();
    void theLaterPushWins();
    void logoutWhileAnUpsertIsHeld();
    void anEditOfAHeldUpsertReachesTheServer();
    void theGuestClaimReachesBothClients();
    void historyDeletedElsewhereStaysDeletedAfterAnExpiredCursor();
    void historyLogoutWhileAnUpsertIsHeld();
    // Qt Test calls this one first and then runs the slot below once for each row it adds.
    void serverDatesOutsideThePlausibleYears_data();
    void serverDatesOutsideThePlausibleYears();
};

void TestLibrarySyncFaults::offlineEditsWaitAndArriveOnce()
{
    FakeAccountServer server;
    const QString account = server.createAccount();
    const QString token = server.openSession(account);
    // Offline: the client's server does not answer at all.
    Client offline(QUrl(QStringLiteral("http://127.0.0.1:9")));
    // This activation already fails and counts as the first attempt. The two forced runs below
    // bring the count to the 3 that is checked after the restart.
    runTask(offline.favorites->activateAccount(account, token));
    offline.favorites->toggle(station(QStringLiteral("s1")));
    offline.favorites->toggle(station(QStringLiteral("s2")));
    runTask(offline.favorites->synchronize(false)); // still waiting: nothing tried
    // Forced runs ignore the wait, and each failure doubles the delay: the second attempt gives 2
    // minutes, the third 4.
    for (const int minutes : {2, 4}) {
        runTask(offline.favorites->synchronize(true));
        QCOMPARE(offline.favorites->state().nextRetryAt, offline.now.addingSeconds(60.0 * minutes));
    }
    QCOMPARE(offline.favorites->state().pendingMutations.size(), 2);

    // Back on line, from the files alone.
    FavoritesSyncCoordinator online(offline.repository(), std::make_shared<AccountClient>(server.baseURL()), account,
                                    [&] { return offline.now; });
    // Checked before anything is sent, so these values can come only from the saved files: three
    // failed attempts, the last delay of 240 seconds and both queued stations.
    QCOMPARE(online.state().retryAttempt, 3);
    QCOMPARE(online.state().nextRetryAt, offline.now.addingSeconds(240));
    QCOMPARE(online.state().pendingMutations.size(), 2);
    // The clock has not moved, so the next retry is still 4 minutes away. Activating the account
    // synchronizes regardless of that wait.
    runTask(online.activateAccount(account, token));

    QVERIFY(online.state().pendingMutations.isEmpty());
    QCOMPARE(online.state().retryAttempt, 0);
    QCOMPARE(describeServer(server, account), (QStringList{u"s1"_s, u"s2"_s}));
    QCOMPARE(describe(online.favorites()), (QStringList{u"s1"_s, u"s2"_s}));
    // Counts requests, not stored records: a station sent twice would still be one record on the
    // server but would make this 3. The listing lives under another path and is not counted, and
    // the offline attempts never reached this server.
    qsizetype upserts = 0;
    for (const auto &request : server.journal())
        upserts += request.target.contains(stationsPath.toUtf8()) ? 1 : 0;
    QCOMPARE(upserts, 2);
}

void TestLibrarySyncFaults::rejectedSessionMidPush()
{
    FakeAccountServer server;
    const QString account = server.createAccount();
    Client client(server.baseURL());
    runTask(client.favorites->activateAccount(account, server.openSession(account)));
    client.favorites->createGroup(QStringLiteral("夜晚"));
    client.favorites->toggle(station(QStringLiteral("s1")));
    client.favorites->toggle(station(QStringLiteral("s2")));
    // The queue goes out in the order of the edits: group, s1, s2. The fault is tied to the
    // station path, so the group gets through and s1 meets the 401.
    server.injectFault(stationsPath, FakeAccountServer::Fault::errorCode(401, QStringLiteral("UNAUTHORIZED")));

    QCOMPARE(failureOf(client.favorites->synchronize(false)), std::optional(AccountClientError::sessionExpired()));

    // An expired session is not a failure that waiting can cure, so it neither raises the attempt
    // count nor sets a retry time.
    QCOMPARE(client.favorites->state().retryAttempt, 0);
    QCOMPARE(client.favorites->state().nextRetryAt, std::nullopt);
    // Read back from disk, as a restarted client would. Of three queued changes the acknowledged
    // group is gone, and s1 and s2 remain in their original order.
    const auto saved = client.repository().loadAccount(account);
    QCOMPARE(saved.pendingMutations.size(), 2);
    QCOMPARE(saved.pendingMutations.at(0).payloadIf<FavoriteStationPendingMutation>()->favorite.id, QStringLiteral("s1"));
    QCOMPARE(saved.pendingMutations.at(1).payloadIf<FavoriteStationPendingMutation>()->favorite.id, QStringLiteral("s2"));
    QCOMPARE(server.favoriteGroups(account).size(), 1); // the first one was acknowledged
}

void TestLibrarySyncFaults::expiredCursorKeepsDeletionsMadeElsewhere()
{
    FakeAccountServer server;
    const QString account = server.createAccount();
    Client a(server.baseURL());
    Client b(server.baseURL());
    const QString tokenA = server.openSession(account);
    const QString tokenB = server.openSession(account);
    runTask(a.favorites->activateAccount(account, tokenA));
    a.favorites->toggle(station(QStringLiteral("s1")));
    a.favorites->toggle(station(QStringLiteral("s2")));
    runTask(a.favorites->synchronize(false));
    // B signs in only after A's push, so its first read already holds both stations.
    runTask(b.favorites->activateAccount(account, tokenB));
    QCOMPARE(describe(b.favorites->favorites()), (QStringList{u"s1"_s, u"s2"_s}));

    b.favorites->toggle(station(QStringLiteral("s1")));
    runTask(b.favorites->synchronize(false));
    // The order matters here. B's deletion must already be on the server and A must not have
    // pulled it yet; then A's cursor is too old for the feed, and A has to learn of the deletion
    // from a full listing.
    server.compactChanges(account);
    // A now holds s1, s2 and s3, while the server has only s2. A has to tell s3, which is queued
    // and must be sent, from s1, which is merely absent from the listing and must not be uploaded
    // again.
    a.favorites->toggle(station(QStringLiteral("s3")));
    runTask(a.favorites->synchronize(false));
    runTask(b.favorites->synchronize(false));

    const QStringList expected{u"s2"_s, u"s3"_s};
    QCOMPARE(describe(a.favorites->favorites()), expected);
    QCOMPARE(describe(b.favorites->favorites()), expected);
    QCOMPARE(describeServer(server, account), expected);
    // An expired cursor is handled within the run and does not count as a failed attempt.
    QCOMPARE(a.favorites->state().retryAttempt, 0);
}

void TestLibrarySyncFaults::theLaterPushWins()
{
    FakeAccountServer server;
    const QString account = server.createAccount();
    Client a(server.baseURL());
    Client b(server.baseURL());
    runTask(a.favorites->activateAccount(account, server.openSession(account)));
    a.favorites->createGroup(QStringLiteral("通勤"));
    a.favorites->toggle(station(QStringLiteral("s1")));
    a.favorites->toggle(station(QStringLiteral("s2")));
    runTask(a.favorites->synchronize(false));
    runTask(b.favorites->activateAccount(account, server.openSession(account)));
    // Both clients know the group by the id it got on A, so this one id serves for the edits on B
    // as well.
    const QString group = groupNamed(*a.favorites, QStringLiteral("通勤"));

    // A files s1 under the group and renames it; B deletes s1 and renames
    // the group otherwise. B pushes last.
    a.favorites->assign(station(QStringLiteral("s1")), group);
    a.favorites->renameGroup(group, QStringLiteral("上班"));
    b.favorites->toggle(station(QStringLiteral("s1")));
    b.favorites->renameGroup(group, QStringLiteral("下班"));
    // The first two runs set the order of the pushes, A and then B. The third brings B's result to
    // A, and the fourth shows that B has nothing left to change.
    runTask(a.favorites->synchronize(false));
    runTask(b.favorites->synchronize(false));
    runTask(a.favorites->synchronize(false));
    runTask(b.favorites->synchronize(false));

    for (const FavoritesSyncCoordinator *client : {a.favorites.get(), b.favorites.get()}) {
        // A's filing of s1 is followed by B's deletion, so s1 is gone. The group goes from 上班 to
        // 下班, and it survives although no station is left in it.
        QCOMPARE(describe(client->favorites()), QStringList{u"s2"_s});
        QCOMPARE(client->favorites().favoriteGroups().size(), 1);
        QCOMPARE(client->favorites().favoriteGroups().first().name, QStringLiteral("下班"));
        QVERIFY(client->state().pendingMutations.isEmpty());
    }
    QCOMPARE(describeServer(server, account), QStringList{u"s2"_s});
}

void TestLibrarySyncFaults::logoutWhileAnUpsertIsHeld()
{
    FakeAccountServer server;
    const QString account = server.createAccount();
    const QString token = server.openSession(account);
    Client client(server.baseURL(), std::chrono::seconds(3));
    // Two rounds of guest use come first, so the guest file has been written and handed over twice
    // before the fault. The account then holds guest, guest-2 and s1.
    client.favorites->toggle(station(QStringLiteral("guest")));
    runTask(client.favorites->activateAccount(account, token)); // the guest favourite is handed over
    client.favorites->activateGuest();
    client.favorites->toggle(station(QStringLiteral("guest-2")));
    runTask(client.favorites->activateAccount(account, token));
    client.favorites->toggle(station(QStringLiteral("s1")));
    // Taken after the last hand-over. Any write the held run makes to the guest file after the
    // logout would show up as a difference in these bytes.
    const QByteArray guestBefore = *AtomicFile::readIfExists(client.repository().guestStateURL());
    server.injectFault(stationsPath, FakeAccountServer::Fault::stall());
    // Read before the run starts, so that the wait below counts only this run's requests.
    const qsizetype before = server.journal().size();

    auto run = client.favorites->synchronize(false);
    // The logout must come after the upsert has reached the server and before its answer. Leaving
    // earlier would only test a run that had not sent anything yet.
    QVERIFY(TestSupport::waitUntil([&] { return server.journal().size() >= before + 2; })); // the pull, the upsert
    client.favorites->activateGuest();
    runTask(std::move(run)); // the held answer ends in a time-out

    // The run ends while the guest is active. Its outcome must not land in the guest library.
    QCOMPARE(*AtomicFile::readIfExists(client.repository().guestStateURL()), guestBefore);
    const FavoritesSyncState saved = client.repository().loadAccount(account);
    // The account's own file keeps s1 and its unacknowledged change. The time-out came after the
    // logout, so it is not counted against the account either.
    QCOMPARE(describe(saved.favorites), (QStringList{u"guest"_s, u"guest-2"_s, u"s1"_s}));
    QCOMPARE(saved.pendingMutations.size(), 1);
    QCOMPARE(saved.retryAttempt, 0);

    // Signing in again sends the waiting upsert a second time; the stall held only the first
    // request.
    runTask(client.favorites->activateAccount(account, token));
    QVERIFY(client.favorites->state().pendingMutations.isEmpty());
    QCOMPARE(describeServer(server, account), (QStringList{u"guest"_s, u"guest-2"_s, u"s1"_s}));
    // The server has now seen this change twice. A repeat of a mutation must carry the body it had
    // the first time.
    QVERIFY(server.mutationRepeatsWithOtherBody().isEmpty());
}

void TestLibrarySyncFaults::anEditOfAHeldUpsertReachesTheServer()
{
    FakeAccountServer server;
    const QString account = server.createAccount();
    Client client(server.baseURL(), std::chrono::seconds(3));
    runTask(client.favorites->activateAccount(account, server.openSession(account)));
    client.favorites->createGroup(QStringLiteral("夜晚"));
    // The group is sent ahead so that the next run makes just two requests, the pull and the
    // upsert of s1. With the group still queued, the second request would be the group's, and the
    // edit would come too early.
    runTask(client.favorites->synchronize(false));
    client.favorites->toggle(station(QStringLiteral("s1")));
    server.injectFault(stationsPath, FakeAccountServer::Fault::stall());
    const qsizetype before = server.journal().size();

    auto run = client.favorites->synchronize(false);
    QVERIFY(TestSupport::waitUntil([&] { return server.journal().size() >= before + 2; }));
    // The upsert on its way says s1 has no group. This edit must not alter that request's body or
    // be lost when the request ends; it has to reach the server as a change of its own.
    client.favorites->assign(station(QStringLiteral("s1")), groupNamed(*client.favorites, QStringLiteral("夜晚")));
    runTask(std::move(run));
    // Forced, because the time-out of the run before counts as a failure and an unforced run could
    // still be waiting.
    runTask(client.favorites->synchronize(true));

    QVERIFY(client.favorites->state().pendingMutations.isEmpty());
    QCOMPARE(describeServer(server, account), QStringList{u"s1>夜晚"_s});
    QCOMPARE(describe(client.favorites->favorites()), QStringList{u"s1>夜晚"_s});
    QVERIFY(server.mutationRepeatsWithOtherBody().isEmpty());
}

void TestLibrarySyncFaults::theGuestClaimReachesBothClients()
{
    FakeAccountServer server;
    const QString account = server.createAccount();
    Client a(server.baseURL());
    Client b(server.baseURL());
    runTask(b.favorites->activateAccount(account, server.openSession(account)));
    // Differs from A's "Café" in case and accent only. The claim treats the two as one group and
    // keeps the name the account already has.
    b.favorites->createGroup(QStringLiteral("CAFE"));
    runTask(b.favorites->synchronize(false));

    a.favorites->createGroup(QStringLiteral("Café"));
    a.favorites->createGroup(QStringLiteral("Rock"));
    for (const QString &id : {QStringLiteral("s1"), QStringLiteral("s2"), QStringLiteral("s3")})
        a.favorites->toggle(station(id));
    // One station goes into a group the account lacks, one into the group that is merged, and s3
    // stays ungrouped. After the claim s2 must point at the account's group, hence "s2>CAFE".
    a.favorites->assign(station(QStringLiteral("s1")), groupNamed(*a.favorites, QStringLiteral("Rock")));
    a.favorites->assign(station(QStringLiteral("s2")), groupNamed(*a.favorites, QStringLiteral("Café")));
    runTask(a.favorites->activateAccount(account, server.openSession(account)));
    runTask(b.favorites->synchronize(false));

    const QStringList expected{QStringLiteral("s1>Rock"), QStringLiteral("s2>CAFE"), QStringLiteral("s3")};
    QCOMPARE(describe(a.favorites->favorites()), expected);
    QCOMPARE(describe(b.favorites->favorites()), expected);
    QCOMPARE(describeServer(server, account), expected);
    // CAFE and Rock. A third group would mean that Café had been uploaded beside CAFE.
    QCOMPARE(server.favoriteGroups(account).size(), 2);
    // The guest library is emptied once claimed; otherwise the next sign-in would hand the same
    // stations over again.
    QCOMPARE(a.repository().loadGuest(), FavoritesSyncState());
}

void TestLibrarySyncFaults::historyDeletedElsewhereStaysDeletedAfterAnExpiredCursor()
{
    FakeAccountServer server;
    const QString account = server.createAccount();
    Client a(server.baseURL());
    Client b(server.baseURL());
    runTask(a.history->activateAccount(account, server.openSession(account)));
    a.history->record(song(QStringLiteral("晴天"), 0));
    // The id is kept because B deletes by id. B received the event from the server, so the id is
    // the same on both clients.
    const QUuid doomed = *a.history->record(song(QStringLiteral("稻香"), 30));
    runTask(a.history->synchronize(false));
    runTask(b.history->activateAccount(account, server.openSession(account)));
    QCOMPARE(b.history->history().entries().size(), 2);

    b.history->deleteEvent(doomed);
    runTask(b.history->synchronize(false));
    // As with the favourites, this falls between B's deletion and A's next pull, so A cannot read
    // the deletion from the feed. A still holds 稻香 locally and must not send it back.
    server.compactChanges(account);
    a.history->record(song(QStringLiteral("七里香"), 60));
    runTask(a.history->synchronize(false));
    runTask(b.history->synchronize(false));

    QCOMPARE(a.history->history().entries().size(), 2);
    // The lists carry ids, so the two songs left, 晴天 and 七里香, must be the same events in the same
    // order on both sides.
    QCOMPARE(titles(a.history->history()), titles(b.history->history()));
    QCOMPARE(serverTitles(server, account), titles(a.history->history()));
    QVERIFY(!titles(a.history->history()).join(u' ').contains(QStringLiteral("稻香")));
}

void TestLibrarySyncFaults::historyLogoutWhileAnUpsertIsHeld()
{
    FakeAccountServer server;
    const QString account = server.createAccount();
    const QString token = server.openSession(account);
    Client client(server.baseURL(), std::chrono::seconds(3));
    // Recorded as a guest and handed over on sign-in, so the account ends with two events although
    // only one is recorded while signed in.
    client.history->record(song(QStringLiteral("guest"), 0));
    runTask(client.history->activateAccount(account, token));
    client.history->record(song(QStringLiteral("晴天"), 30));
    const QByteArray guestBefore = *AtomicFile::readIfExists(
        RecognitionHistorySyncRepository(client.folder.filePath(QStringLiteral("AccountLibrary")), QString()).guestStateURL());
    server.injectFault(QStringLiteral("account/library/recognition-events"), FakeAccountServer::Fault::stall());
    const qsizetype before = server.journal().size();

    auto run = client.history->synchronize(false);
    // The first request is the pull, the second the upsert of 晴天, which the server now holds.
    QVERIFY(TestSupport::waitUntil([&] { return server.journal().size() >= before + 2; }));
    client.history->activateGuest();
    runTask(std::move(run));

    const RecognitionHistorySyncRepository repository(client.folder.filePath(QStringLiteral("AccountLibrary")), QString());
    QCOMPARE(*AtomicFile::readIfExists(repository.guestStateURL()), guestBefore);
    QCOMPARE(repository.loadAccount(account).pendingMutations.size(), 1);
    // The guest sees nothing: its own song went to the account, and 晴天 never belonged to it.
    QVERIFY(client.history->history().entries().isEmpty());

    runTask(client.history->activateAccount(account, token));
    QVERIFY(client.history->state().pendingMutations.isEmpty());
    QCOMPARE(serverTitles(server, account), titles(client.history->history()));
    QCOMPARE(client.history->history().entries().size(), 2);
    QVERIFY(server.mutationRepeatsWithOtherBody().isEmpty());
}

// A date from the server outside the years 1900 to 2200, in a full listing,
// in the answer to a push or in a page of the feed: that record (or its
// date) is left out where it is read, so the run succeeds, the file written
// reads back as the library, and the change queued meanwhile reaches the
// server.
void TestLibrarySyncFaults::serverDatesOutsideThePlausibleYears_data()
{
    QTest::addColumn<bool>("history"); // else the favourites
    QTest::addColumn<QString>("stage"); // "listing", "push" or "feed"
    // Names the request whose answer is altered, while keyPath names the value inside that answer.
    // Numbers in keyPath are array positions: events.0.recognizedAt is the date of the first event
    // in the list.
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("keyPath");
    QTest::addColumn<QString>("date");

    const QString events = QStringLiteral("account/library/recognition-events");
    const QString feed = QStringLiteral("account/library/sync");
    QTest::newRow("history listing, an event of 2500")
        << true << u"listing"_s << events << u"events.0.recognizedAt"_s << u"2500-01-01T00:00:00Z"_s;
    QTest::newRow("history listing, a snapshot saved in 2500")
        << true << u"listing"_s << events << u"events.0.songInsightSnapshot"_s << u"2500-01-01T00:00:00Z"_s;
    // Listing and push share this path for history. They differ by stage, which decides what B
    // asks for next, and by the key: the listing answers with events, the push with a single
    // event.
    QTest::newRow("record answer, an event of 2500")
        << true << u"push"_s << events << u"event.recognizedAt"_s << u"2500-01-01T00:00:00Z"_s;
    QTest::newRow("feed page, an event of 2500")
        << true << u"feed"_s << feed << u"changes.0.payload.recognizedAt"_s << u"2500-01-01T00:00:00Z"_s;
    QTest::newRow("favourites listing, a group created in 3964")
        << false << u"listing"_s << u"account/library/favorites"_s << u"groups.0.createdAt"_s << u"3964-05-01T00:00:00Z"_s;
    // One second before 1900 begins, so this row tests the lower edge of the range closely.
    QTest::newRow("favourites listing, a station added in 1899")
        << false << u"listing"_s << u"account/library/favorites"_s << u"stations.0.createdAt"_s
        << u"1899-12-31T23:59:59Z"_s;
    QTest::newRow("station answer, added in 1899")
        << false << u"push"_s << stationsPath << u"favorite.createdAt"_s << u"1899-12-31T23:59:59Z"_s;
    QTest::newRow("feed page, a group created in 3964")
        << false << u"feed"_s << feed << u"changes.0.payload.createdAt"_s << u"3964-05-01T00:00:00Z"_s;
}

void TestLibrarySyncFaults::serverDatesOutsideThePlausibleYears()
{
    QFETCH(bool, history);
    QFETCH(QString, stage);
    QFETCH(QString, path);
    QFETCH(QString, keyPath);
    QFETCH(QString, date);
    FakeAccountServer server;
    const QString account = server.createAccount();
    Client a(server.baseURL());
    Client b(server.baseURL());
    // What A puts on the server before B reads it: the first item, or (for
    // the feed) a second one that B meets in its feed.
    const auto addOnA = [&](int round) {
        if (history) {
            // Round 0 is at 12:00 and round 1 at 12:10. Only the first carries a snapshot, because
            // the snapshot row alters the first event of the listing.
            RecognizedSongHistoryEntry entry = song(round == 0 ? u"晴天"_s : u"稻香"_s, 10 * round);
            if (round == 0)
                entry.songInsightSnapshot = SongInsightHistorySnapshot{SongInsightPayload{u"故事"_s, {}, {}, {}},
                                                                       std::nullopt, entry.recognizedAt};
            a.history->record(entry);
            runTask(a.history->synchronize(false));
        } else {
            // The second round adds a group and no station, so the first change in B's feed is
            // that group, as the feed row's keyPath expects.
            a.favorites->createGroup(round == 0 ? u"夜晚"_s : u"清晨"_s);
            if (round == 0)
                a.favorites->toggle(station(QStringLiteral("s1")));
            runTask(a.favorites->synchronize(false));
        }
    };
    // B's own change, queued before the run that meets the date.
    const auto queueOnB = [&] {
        if (history)
            b.history->record(song(u"七里香"_s, 60));
        else
            b.favorites->toggle(station(QStringLiteral("s3")));
    };
    // Activation is also B's first read of the account, so it is what fetches the full listing.
    const auto syncB = [&] {
        if (history)
            runTask(b.history->activateAccount(account, server.openSession(account)));
        else
            runTask(b.favorites->activateAccount(account, server.openSession(account)));
    };

    runTask(a.history->activateAccount(account, server.openSession(account)));
    runTask(a.favorites->activateAccount(account, server.openSession(account)));
    addOnA(0);
    // In the listing stage B has read nothing yet and meets the date on sign-in. For the other two
    // it reads the listing first, unaltered; for the feed A then adds something that B does not
    // know of.
    if (stage != u"listing") {
        syncB();
        if (stage == u"feed")
            addOnA(1);
    }
    // In the listing stage B is still a guest here, so its change reaches the account through the
    // claim. In the other stages it is queued in the account directly.
    queueOnB();
    // Opened after the preparing runs, so it holds only what the run with the altered answer
    // writes.
    TestSupport::CategoryLog log("orvane.input");
    QJsonValue value(date);
    // This key stands for a whole object, not a date. The payload is otherwise complete, which
    // leaves savedAt as the only reason to reject the snapshot.
    if (keyPath.endsWith(u"Snapshot")) {
        const QJsonObject payload{{u"story"_s, u"故事"_s}, {u"credits"_s, QJsonArray()},
                                  {u"creatorWorks"_s, QJsonArray()}, {u"sources"_s, QJsonArray()}};
        value = QJsonObject{{u"payload"_s, payload}, {u"savedAt"_s, date}};
    }
    // Set last, so that none of the preparing requests to the same path uses the fault up.
    server.injectFault(path, FakeAccountServer::Fault::replaceValue(keyPath, value));
    if (stage == u"listing")
        syncB();
    else if (history)
        runTask(b.history->synchronize(true));
    else
        runTask(b.favorites->synchronize(true));

    if (history) {
        const RecognitionHistorySyncState &state = b.history->state();
        // A date out of range is no failure of the run: nothing is left to retry, and B's own
        // change has been acknowledged.
        QCOMPARE(state.retryAttempt, 0);
        QVERIFY(state.pendingMutations.isEmpty());
        const RecognitionHistorySyncRepository repository(b.folder.filePath(QStringLiteral("AccountLibrary")), QString());
        // Compares the file with the state in memory. A date kept in memory that the reader
        // refuses would make the two differ.
        QCOMPARE(repository.loadAccount(account), state);
        QVERIFY(serverTitles(server, account).join(u' ').contains(u"七里香"_s));
        // Whether the whole event or only its snapshot was dropped, no date out of range may be
        // left in what B keeps.
        for (const RecognizedSongHistoryEntry &entry : state.history.entries()) {
            QVERIFY(OutsideNumber::isPlausible(entry.recognizedAt));
            if (entry.songInsightSnapshot)
                QVERIFY(OutsideNumber::isPlausible(entry.songInsightSnapshot->savedAt));
        }
    } else {
        const FavoritesSyncState &state = b.favorites->state();
        QCOMPARE(state.retryAttempt, 0);
        QVERIFY(state.pendingMutations.isEmpty());
        QCOMPARE(b.repository().loadAccount(account), state);
        // Matches a whole word of the list, so s3 must be live on the server and in no group.
        QVERIFY(describeServer(server, account).contains(u"s3"_s));
        for (const FavoriteGroup &group : state.favorites.favoriteGroups())
            QVERIFY(OutsideNumber::isPlausible(group.createdAt));
    }
    // One altered value gives one message, and the message quotes the date as it was received.
    QCOMPARE(log.messages().size(), 1);
    QVERIFY2(log.messages().first().contains(date), qPrintable(log.messages().first()));
}

// The class with Q_OBJECT is defined in this source file, so the moc output has to be included
// after it.
ORVANE_TEST_GUILESS_MAIN(TestLibrarySyncFaults)
#include "tst_librarysyncfaults.moc"
