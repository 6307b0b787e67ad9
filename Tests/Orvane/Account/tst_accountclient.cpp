// The account client's transport: URL building, the wire form of every
// operation as the server receives it, and the mapping of answers and
// failures to AccountClientError.

#include "Orvane/Account/AccountTestSupport.h"

#include "Account/AccountClient.h"
#include "Account/AccountState.h"
#include "Support/FakeAccountServer.h"
#include "Support/FakeHttpServer.h"
#include "Support/RunTask.h"
#include "Support/TestMain.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

#include <algorithm>
#include <functional>

using namespace AccountTestSupport;
using TestSupport::FakeAccountServer;
using TestSupport::runTask;
using Fault = FakeAccountServer::Fault;

namespace {

struct Fixture
{
    explicit Fixture(std::chrono::milliseconds timeout = AccountClient::defaultTimeout)
        : client(server.baseURL(), nullptr, timeout)
    {
    }

    FakeAccountServer server;
    QString accountID = server.createAccount(QStringLiteral("acct-A"));
    QString token = server.openSession(accountID);
    AccountClient client;
};

using Operation = std::function<void(Fixture &)>;

// Every key path of a JSON object ("recording.title"), arrays not entered.
QStringList keyPaths(const QJsonObject &object, const QString &prefix = QString())
{
    QStringList paths;
    for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
        const QString path = prefix + it.key();
        paths.append(path);
        if (it->isObject())
            paths += keyPaths(it->toObject(), path + u'.');
    }
    paths.sort();
    return paths;
}

QJsonValue valueAt(const QJsonObject &object, const QString &path)
{
    QJsonValue value = object;
    for (const QString &key : path.split(u'.'))
        value = value.toObject().value(key);
    return value;
}

bool containsNull(const QJsonValue &value)
{
    if (value.isNull())
        return true;
    if (value.isObject()) {
        for (const QJsonValue &inner : value.toObject())
            if (containsNull(inner))
                return true;
    }
    if (value.isArray()) {
        for (const QJsonValue &inner : value.toArray())
            if (containsNull(inner))
                return true;
    }
    return false;
}

// Starts a WeChat login and gives the challenge.
WeChatLoginChallenge startedChallenge(Fixture &f)
{
    return runTask(f.client.startWeChatLogin(QStringLiteral("device-1")));
}

PhoneCodeChallenge phoneChallenge(Fixture &f, std::optional<QString> bindingToken)
{
    const PhoneStartRequest body{QStringLiteral("13800001234"), QStringLiteral("device-1")};
    return runTask(f.client.perform<PhoneCodeChallenge>(f.client.phoneCodeRequest(body, bindingToken)));
}

} // namespace

Q_DECLARE_METATYPE(Operation)
Q_DECLARE_METATYPE(Fault)
Q_DECLARE_METATYPE(std::optional<AccountClientError>)

class TestAccountClient : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void buildsURLsUnderTheBasePath_data();
    void buildsURLsUnderTheBasePath();
    void refusesDotSegmentsWithoutSending();
    void acceptsOnlySafeBaseAddresses_data();
    void acceptsOnlySafeBaseAddresses();
    void sendsEachOperationInItsWireForm_data();
    void sendsEachOperationInItsWireForm();
    void mapsAnswersToErrors_data();
    void mapsAnswersToErrors();
    void reportsACancelledCallAsANetworkError();
    void reportsARefusedConnectionAsANetworkError();
    void followsRedirectsOnlyWithinTheOrigin();
    void answersA401WithAChallengeAsSessionExpired();
    void accountStatesCompareTheirSummaries();
    void loginChallengesEndAsTheServerSays();
};

void TestAccountClient::buildsURLsUnderTheBasePath_data()
{
    QTest::addColumn<QString>("base");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("expected");

    const QString meURL = QStringLiteral("https://api.example.test/api/account/me");
    QTest::newRow("plain") << "https://api.example.test/api" << "account/me" << meURL;
    QTest::newRow("base with a trailing slash") << "https://api.example.test/api/" << "account/me" << meURL;
    QTest::newRow("leading slash") << "https://api.example.test/api" << "/account/me" << meURL;
    QTest::newRow("doubled slash") << "https://api.example.test/api" << "account//me" << meURL;
    QTest::newRow("trailing slash") << "https://api.example.test/api/" << "account/me/" << meURL;
    QTest::newRow("port kept") << "http://127.0.0.1:8123/api" << "account/me"
                               << "http://127.0.0.1:8123/api/account/me";
    QTest::newRow("no base path") << "https://api.example.test" << "account/me"
                                  << "https://api.example.test/account/me";
    QTest::newRow("space and non-ASCII encoded") << "https://api.example.test/api" << "a b/电台"
                                                 << "https://api.example.test/api/a%20b/%E7%94%B5%E5%8F%B0";
    QTest::newRow("query characters stay in the segment") << "https://api.example.test/api" << "a?b#c"
                                                          << "https://api.example.test/api/a%3Fb%23c";
}

void TestAccountClient::buildsURLsUnderTheBasePath()
{
    QFETCH(QString, base);
    QFETCH(QString, path);
    QFETCH(QString, expected);

    const AccountClient client{QUrl(base)};
    QCOMPARE(client.url(path).toString(QUrl::FullyEncoded), expected);
}

void TestAccountClient::refusesDotSegmentsWithoutSending()
{
    Fixture f;
    for (const QString &id : {QStringLiteral(".."), QStringLiteral(".")}) {
        const auto error = failureOf(f.client.deleteFavoriteStation(id, QStringLiteral("m1"), f.token));
        QVERIFY(error);
        QCOMPARE(*error, AccountClientError::invalidResponse());
    }
    // Dots inside an id are ordinary characters.
    runTask(f.client.deleteFavoriteStation(QStringLiteral("..a"), QStringLiteral("m2"), f.token));
    const auto journal = f.server.journal();
    QCOMPARE(journal.size(), 1);
    QCOMPARE(journal.first().path, QByteArray("/api/account/library/favorite-stations/..a/delete"));
}

void TestAccountClient::acceptsOnlySafeBaseAddresses_data()
{
    QTest::addColumn<QString>("base");
    QTest::addColumn<bool>("accepted");

    QTest::newRow("https") << "https://api.example.test/api" << true;
    QTest::newRow("http to 127.0.0.1") << "http://127.0.0.1:9000/api" << true;
    QTest::newRow("http to localhost") << "http://localhost:9000" << true;
    QTest::newRow("http to ::1") << "http://[::1]:9000/api" << true;
    QTest::newRow("http elsewhere") << "http://api.example.test/api" << false;
    QTest::newRow("http to a name that starts like localhost") << "http://localhost.example.test/" << false;
    QTest::newRow("another scheme") << "ftp://127.0.0.1/api" << false;
    QTest::newRow("credentials in the address") << "https://user:secret@api.example.test/" << false;
}

void TestAccountClient::acceptsOnlySafeBaseAddresses()
{
    QFETCH(QString, base);
    QFETCH(bool, accepted);

    if (accepted)
        AccountClient client{QUrl(base)};
    else
        QVERIFY_THROWS_EXCEPTION(std::invalid_argument, AccountClient{QUrl(base)});
}

void TestAccountClient::sendsEachOperationInItsWireForm_data()
{
    QTest::addColumn<Operation>("operation");
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QByteArray>("target"); // raw path and query as received
    QTest::addColumn<bool>("authorized");
    QTest::addColumn<QStringList>("bodyKeys"); // every key path of the body; empty: no body
    QTest::addColumn<QJsonObject>("bodyValues"); // key path → exact value

    const QUuid eventID = QUuid::fromString(QStringLiteral("{E621E1F8-C36C-495A-93FC-0C247A3E6E5F}"));
    const QString lowerEventID = QStringLiteral("e621e1f8-c36c-495a-93fc-0c247a3e6e5f");
    const QStringList none;
    const QJsonObject noValues;
    const QStringList groupKeys{QStringLiteral("group.createdAt"), QStringLiteral("group.deleted"),
                                QStringLiteral("group.id"),        QStringLiteral("group.name"),
                                QStringLiteral("group.revision"),  QStringLiteral("group.sortIndex")};
    const auto mutationKeys = [](QStringList more) {
        more << QStringLiteral("mutationID") << QStringLiteral("schemaVersion");
        more.sort();
        return more;
    };

    QTest::newRow("account")
        << Operation([](Fixture &f) { runTask(f.client.fetchAccount(f.token)); }) << QByteArray("GET")
        << QByteArray("/api/account/me") << true << none << noValues;
    QTest::newRow("logout")
        << Operation([](Fixture &f) { runTask(f.client.logout(f.token)); }) << QByteArray("POST")
        << QByteArray("/api/account/logout") << true << QStringList() << noValues;
    QTest::newRow("WeChat start, no token even when signed in")
        << Operation([](Fixture &f) { startedChallenge(f); }) << QByteArray("POST")
        << QByteArray("/api/auth/wechat/start") << false << QStringList{QStringLiteral("deviceID")}
        << QJsonObject{{QStringLiteral("deviceID"), QStringLiteral("device-1")}};
    QTest::newRow("WeChat status")
        << Operation([](Fixture &f) {
               const auto challenge = startedChallenge(f);
               const auto status = runTask(f.client.fetchWeChatLoginStatus(challenge.challengeID, challenge.pollSecret));
               QCOMPARE(toString(status.status), QStringLiteral("pending"));
           })
        << QByteArray("POST") << QByteArray("/api/auth/wechat/status") << false
        << QStringList{QStringLiteral("challengeID"), QStringLiteral("pollSecret")} << noValues;
    QTest::newRow("WeChat exchange")
        << Operation([](Fixture &f) {
               const auto challenge = startedChallenge(f);
               f.server.approveWeChatLogin(challenge.challengeID, f.accountID);
               const auto approved = runTask(f.client.fetchWeChatLoginStatus(challenge.challengeID, challenge.pollSecret));
               QCOMPARE(toString(approved.status), QStringLiteral("approved"));
               const auto session = runTask(f.client.exchangeWeChatLogin(challenge.challengeID, challenge.pollSecret));
               QCOMPARE(session.accountID, f.accountID);
               QVERIFY(f.server.isSessionOpen(session.sessionToken));
           })
        << QByteArray("POST") << QByteArray("/api/auth/wechat/exchange") << false
        << QStringList{QStringLiteral("challengeID"), QStringLiteral("pollSecret")} << noValues;
    QTest::newRow("phone code for login")
        << Operation([](Fixture &f) { phoneChallenge(f, std::nullopt); }) << QByteArray("POST")
        << QByteArray("/api/auth/phone/start") << false
        << QStringList{QStringLiteral("deviceID"), QStringLiteral("phone")}
        << QJsonObject{{QStringLiteral("phone"), QStringLiteral("13800001234")}};
    QTest::newRow("phone code for binding")
        << Operation([](Fixture &f) { phoneChallenge(f, f.token); }) << QByteArray("POST")
        << QByteArray("/api/account/phone/bind/start") << true
        << QStringList{QStringLiteral("deviceID"), QStringLiteral("phone")} << noValues;
    QTest::newRow("phone login check")
        << Operation([](Fixture &f) {
               const auto challenge = phoneChallenge(f, std::nullopt);
               const PhoneVerifyRequest body{challenge.challengeID, QStringLiteral("device-1"),
                                             FakeAccountServer::defaultPhoneCode};
               const auto session = runTask(f.client.perform<AccountSessionExchangeResponse>(
                   f.client.phoneVerifyRequest(body, std::nullopt)));
               QVERIFY(f.server.isSessionOpen(session.sessionToken));
           })
        << QByteArray("POST") << QByteArray("/api/auth/phone/verify") << false
        << QStringList{QStringLiteral("challengeID"), QStringLiteral("code"), QStringLiteral("deviceID")}
        << QJsonObject{{QStringLiteral("code"), FakeAccountServer::defaultPhoneCode}};
    QTest::newRow("phone binding check")
        << Operation([](Fixture &f) {
               const auto challenge = phoneChallenge(f, f.token);
               const PhoneVerifyRequest body{challenge.challengeID, QStringLiteral("device-1"),
                                             FakeAccountServer::defaultPhoneCode};
               const auto bound = runTask(
                   f.client.perform<PhoneBindingResponse>(f.client.phoneVerifyRequest(body, f.token)));
               QCOMPARE(bound.accountID, f.accountID);
               QCOMPARE(bound.displayHint, QStringLiteral("138****1234"));
               // The binding shows in the account.
               const auto summary = runTask(f.client.fetchAccount(f.token));
               QCOMPARE(summary.identities.size(), 1);
               QCOMPARE(summary.identities.first().provider, QStringLiteral("phone"));
           })
        << QByteArray("POST") << QByteArray("/api/account/phone/bind/verify") << true
        << QStringList{QStringLiteral("challengeID"), QStringLiteral("code"), QStringLiteral("deviceID")} << noValues;
    QTest::newRow("change feed")
        << Operation([](Fixture &f) { runTask(f.client.fetchLibraryChanges(57, 200, f.token)); }) << QByteArray("GET")
        << QByteArray("/api/account/library/sync?cursor=57&limit=200") << true << none << noValues;
    QTest::newRow("favourites listing")
        << Operation([](Fixture &f) { runTask(f.client.fetchFavorites(f.token)); }) << QByteArray("GET")
        << QByteArray("/api/account/library/favorites") << true << none << noValues;
    QTest::newRow("group upsert")
        << Operation([](Fixture &f) {
               runTask(f.client.upsertFavoriteGroup(group(QStringLiteral("g1"), QStringLiteral("华语"), 0),
                                                    QStringLiteral("m1"), f.token));
           })
        << QByteArray("POST") << QByteArray("/api/account/library/favorite-groups") << true
        << mutationKeys(QStringList(groupKeys) << QStringLiteral("group"))
        << QJsonObject{{QStringLiteral("schemaVersion"), 1},
                       {QStringLiteral("mutationID"), QStringLiteral("m1")},
                       {QStringLiteral("group.createdAt"), QStringLiteral("2025-03-01T08:00:00Z")}};
    QTest::newRow("station upsert without a group")
        << Operation([](Fixture &f) {
               runTask(f.client.upsertFavoriteStation(favorite(QStringLiteral("s1"), std::nullopt, 0),
                                                      QStringLiteral("m1"), f.token));
           })
        << QByteArray("POST") << QByteArray("/api/account/library/favorite-stations") << true
        << mutationKeys({QStringLiteral("favorite"), QStringLiteral("favorite.createdAt"),
                         QStringLiteral("favorite.deleted"), QStringLiteral("favorite.id"),
                         QStringLiteral("favorite.revision"), QStringLiteral("favorite.sortIndex"),
                         QStringLiteral("favorite.station"), QStringLiteral("favorite.station.id"),
                         QStringLiteral("favorite.station.name"), QStringLiteral("favorite.station.streamURL"),
                         QStringLiteral("favorite.station.tags"), QStringLiteral("favorite.stationIdentity"),
                         QStringLiteral("favorite.stationIdentity.kind"),
                         QStringLiteral("favorite.stationIdentity.value")})
        << QJsonObject{{QStringLiteral("favorite.stationIdentity.kind"), QStringLiteral("radio-browser-id")}};
    QTest::newRow("group delete, id with a slash and a space")
        << Operation([](Fixture &f) {
               const auto answer = runTask(f.client.deleteFavoriteGroup(QStringLiteral("g/1 x"), QStringLiteral("m1"), f.token));
               QCOMPARE(answer.entityID, QStringLiteral("g/1 x"));
           })
        << QByteArray("POST") << QByteArray("/api/account/library/favorite-groups/g%2F1%20x/delete") << true
        << mutationKeys({}) << QJsonObject{{QStringLiteral("mutationID"), QStringLiteral("m1")}};
    QTest::newRow("station delete")
        << Operation([](Fixture &f) {
               runTask(f.client.deleteFavoriteStation(QStringLiteral("s1"), QStringLiteral("m1"), f.token));
           })
        << QByteArray("POST") << QByteArray("/api/account/library/favorite-stations/s1/delete") << true
        << mutationKeys({}) << noValues;
    QTest::newRow("reorder with two empty lists")
        << Operation([](Fixture &f) { runTask(f.client.reorderFavorites({}, {}, QStringLiteral("m1"), f.token)); })
        << QByteArray("POST") << QByteArray("/api/account/library/favorites/reorder") << true
        << mutationKeys({QStringLiteral("groupOrder"), QStringLiteral("stationOrder")})
        << QJsonObject{{QStringLiteral("groupOrder"), QJsonArray()}, {QStringLiteral("stationOrder"), QJsonArray()}};
    QTest::newRow("recognition listing")
        << Operation([](Fixture &f) { runTask(f.client.fetchRecognitionHistory(f.token)); }) << QByteArray("GET")
        << QByteArray("/api/account/library/recognition-events") << true << none << noValues;
    QTest::newRow("recording a minimal entry")
        << Operation([eventID](Fixture &f) {
               runTask(f.client.recordRecognitionHistory(minimalEntry(eventID), QStringLiteral("m1"), f.token));
           })
        << QByteArray("POST") << QByteArray("/api/account/library/recognition-events") << true
        << mutationKeys({QStringLiteral("eventID"), QStringLiteral("recognizedAt"), QStringLiteral("recording"),
                         QStringLiteral("recording.artist"), QStringLiteral("recording.externalIDs"),
                         QStringLiteral("recording.title"), QStringLiteral("source")})
        << QJsonObject{{QStringLiteral("eventID"), lowerEventID},
                       {QStringLiteral("recognizedAt"), QStringLiteral("2025-03-01T12:00:00Z")},
                       {QStringLiteral("recording.externalIDs"), QJsonArray()}};
    QTest::newRow("recognition delete, event id in lower case")
        << Operation([eventID](Fixture &f) {
               runTask(f.client.deleteRecognitionHistory(eventID, QStringLiteral("m1"), f.token));
           })
        << QByteArray("POST")
        << (QByteArray("/api/account/library/recognition-events/") + lowerEventID.toLatin1() + "/delete") << true
        << mutationKeys({}) << noValues;
    QTest::newRow("recognition clear")
        << Operation([](Fixture &f) { runTask(f.client.clearRecognitionHistory(QStringLiteral("m1"), f.token)); })
        << QByteArray("POST") << QByteArray("/api/account/library/recognition-events/clear") << true
        << mutationKeys({}) << noValues;
}

void TestAccountClient::sendsEachOperationInItsWireForm()
{
    QFETCH(Operation, operation);
    QFETCH(QByteArray, method);
    QFETCH(QByteArray, target);
    QFETCH(bool, authorized);
    QFETCH(QStringList, bodyKeys);
    QFETCH(QJsonObject, bodyValues);

    Fixture f;
    operation(f);
    if (QTest::currentTestFailed())
        return;

    // The operation's own request: the last one to its path (a row may read
    // the account afterwards).
    const QByteArray targetPath = target.left(target.indexOf('?') < 0 ? target.size() : target.indexOf('?'));
    const auto journal = f.server.journal();
    const auto found = std::find_if(journal.crbegin(), journal.crend(),
                                    [&](const TestSupport::RecordedRequest &sent) { return sent.path == targetPath; });
    QVERIFY2(found != journal.crend(), target.constData());
    const TestSupport::RecordedRequest request = *found;
    QCOMPARE(request.method, method);
    QCOMPARE(request.target, target);
    if (authorized)
        QCOMPARE(request.header("Authorization"), std::optional<QByteArray>("Bearer " + f.token.toUtf8()));
    else
        QCOMPARE(request.header("Authorization"), std::nullopt);

    if (method == "GET") {
        QCOMPARE(request.header("Content-Type"), std::nullopt);
        QVERIFY(request.body.isEmpty());
        return;
    }
    QCOMPARE(request.header("Content-Type"), std::optional<QByteArray>("application/json"));
    const QJsonDocument document = QJsonDocument::fromJson(request.body);
    QVERIFY2(document.isObject(), request.body.constData());
    const QJsonObject body = document.object();
    QCOMPARE(keyPaths(body), bodyKeys);
    QVERIFY2(!containsNull(body), request.body.constData());
    for (auto it = bodyValues.constBegin(); it != bodyValues.constEnd(); ++it)
        QCOMPARE(valueAt(body, it.key()), it.value());
}

void TestAccountClient::mapsAnswersToErrors_data()
{
    QTest::addColumn<Operation>("operation");
    QTest::addColumn<QString>("faultPath");
    QTest::addColumn<Fault>("fault");
    QTest::addColumn<std::optional<AccountClientError>>("expected"); // absent: success
    QTest::addColumn<QString>("description");

    const Operation account = [](Fixture &f) { runTask(f.client.fetchAccount(f.token)); };
    const Operation logout = [](Fixture &f) { runTask(f.client.logout(f.token)); };
    const Operation start = [](Fixture &f) { startedChallenge(f); };
    const Operation status = [](Fixture &f) {
        const auto challenge = startedChallenge(f);
        runTask(f.client.fetchWeChatLoginStatus(challenge.challengeID, challenge.pollSecret));
    };
    const Operation phoneStart = [](Fixture &f) { phoneChallenge(f, std::nullopt); };
    // One change in the feed, then the page that carries it.
    const Operation feed = [](Fixture &f) {
        runTask(f.client.upsertFavoriteGroup(group(QStringLiteral("g1"), QStringLiteral("华语"), 0), QStringLiteral("m1"), f.token));
        const auto page = runTask(f.client.fetchLibraryChanges(0, 200, f.token));
        QCOMPARE(page.changes.size(), 1);
        QVERIFY(!page.changes.first().payload);
    };
    const QString feedPath = QStringLiteral("account/library/sync");
    const QString me = QStringLiteral("account/me");
    const QString startPath = QStringLiteral("auth/wechat/start");
    const auto ok = std::optional<AccountClientError>();
    const QString decodingText = QStringLiteral("无法解析服务器响应");
    const QString networkText = QStringLiteral("网络连接失败，请稍后重试");

    QTest::newRow("401 with a JSON body")
        << account << me << Fault::errorCode(401, QStringLiteral("SESSION_REVOKED"))
        << std::optional(AccountClientError::sessionExpired()) << QStringLiteral("登录会话已失效，请重新登录");
    QTest::newRow("500 with a code and an unknown key")
        << account << me << Fault::withStatus(500, R"({"error":"DB_DOWN","detail":{"retry":true}})")
        << std::optional(AccountClientError::httpError(500, QStringLiteral("DB_DOWN")))
        << QStringLiteral("服务器请求失败（500）");
    QTest::newRow("404 HTML page")
        << account << me << Fault::withStatus(404, "<!doctype html><html><body>Not Found</body></html>", "text/html")
        << std::optional(AccountClientError::httpError(404, std::nullopt)) << QStringLiteral("服务器请求失败（404）");
    QTest::newRow("503 with an empty body")
        << account << me << Fault::withStatus(503, QByteArray())
        << std::optional(AccountClientError::httpError(503, std::nullopt)) << QStringLiteral("服务器请求失败（503）");
    QTest::newRow("error code that is not text")
        << account << me << Fault::withStatus(409, R"({"error":42})")
        << std::optional(AccountClientError::httpError(409, std::nullopt)) << QStringLiteral("服务器请求失败（409）");
    QTest::newRow("phone error code reaches the caller")
        << phoneStart << QStringLiteral("auth/phone/start") << Fault::errorCode(429, QStringLiteral("PHONE_SEND_COOLDOWN"))
        << std::optional(AccountClientError::httpError(429, QStringLiteral("PHONE_SEND_COOLDOWN")))
        << QStringLiteral("服务器请求失败（429）");
    QTest::newRow("empty 2xx body") << account << me << Fault::withStatus(200, QByteArray())
                                    << std::optional(AccountClientError::decodingError()) << decodingText;
    QTest::newRow("empty 2xx body where nothing is read")
        << logout << QStringLiteral("account/logout") << Fault::withStatus(200, QByteArray())
        << std::optional(AccountClientError::decodingError()) << decodingText;
    QTest::newRow("empty object where nothing is read")
        << logout << QStringLiteral("account/logout") << Fault::withStatus(200, "{}") << ok << QString();
    QTest::newRow("any JSON value where nothing is read")
        << logout << QStringLiteral("account/logout") << Fault::withStatus(200, "[1,\"x\"]") << ok << QString();
    QTest::newRow("missing key") << account << me << Fault::removeKey(QStringLiteral("identities"))
                                 << std::optional(AccountClientError::decodingError()) << decodingText;
    QTest::newRow("wrong type") << account << me << Fault::replaceValue(QStringLiteral("accountID"), 5)
                                << std::optional(AccountClientError::decodingError()) << decodingText;
    QTest::newRow("null in a required field") << account << me << Fault::replaceValue(QStringLiteral("status"), QJsonValue::Null)
                                              << std::optional(AccountClientError::decodingError()) << decodingText;
    QTest::newRow("unknown status value")
        << status << QStringLiteral("auth/wechat/status") << Fault::replaceValue(QStringLiteral("status"), QStringLiteral("APPROVED"))
        << std::optional(AccountClientError::decodingError()) << decodingText;
    QTest::newRow("date-only date") << start << startPath << Fault::replaceValue(QStringLiteral("expiresAt"), QStringLiteral("2025-03-01"))
                                    << std::optional(AccountClientError::decodingError()) << decodingText;
    QTest::newRow("numeric date") << start << startPath << Fault::replaceValue(QStringLiteral("expiresAt"), 762508800)
                                  << std::optional(AccountClientError::decodingError()) << decodingText;
    QTest::newRow("missing date") << start << startPath << Fault::removeKey(QStringLiteral("expiresAt"))
                                  << std::optional(AccountClientError::decodingError()) << decodingText;
    QTest::newRow("fractional-second date accepted")
        << start << startPath << Fault::replaceValue(QStringLiteral("expiresAt"), QStringLiteral("2025-03-01T08:00:00.750Z"))
        << ok << QString();
    QTest::newRow("+08:00 date accepted")
        << start << startPath << Fault::replaceValue(QStringLiteral("expiresAt"), QStringLiteral("2025-03-01T16:00:00+08:00"))
        << ok << QString();
    QTest::newRow("login page that is no web address")
        << start << startPath << Fault::replaceValue(QStringLiteral("authorizationPageURL"), QStringLiteral("file:///etc/passwd"))
        << std::optional(AccountClientError::decodingError()) << decodingText;
    QTest::newRow("authorisation address that is script")
        << start << startPath << Fault::replaceValue(QStringLiteral("authorizationURL"), QStringLiteral("javascript:alert(1)"))
        << std::optional(AccountClientError::decodingError()) << decodingText;
    QTest::newRow("change without its payload key")
        << feed << feedPath << Fault::removeKey(QStringLiteral("changes.0.payload"))
        << std::optional(AccountClientError::decodingError()) << decodingText;
    QTest::newRow("entity type in other letter case has no payload")
        << feed << feedPath << Fault::replaceValue(QStringLiteral("changes.0.entityType"), QStringLiteral("Favorite_Group"))
        << ok << QString();
    QTest::newRow("unknown entity type with an object payload has none")
        << feed << feedPath << Fault::replaceValue(QStringLiteral("changes.0.entityType"), QStringLiteral("playlist"))
        << ok << QString();
    QTest::newRow("dropped connection") << account << me << Fault::drop()
                                        << std::optional(AccountClientError::networkError()) << networkText;
    QTest::newRow("stalled answer past the time-out") << account << me << Fault::stall()
                                                      << std::optional(AccountClientError::networkError()) << networkText;
}

void TestAccountClient::mapsAnswersToErrors()
{
    QFETCH(Operation, operation);
    QFETCH(QString, faultPath);
    QFETCH(Fault, fault);
    QFETCH(std::optional<AccountClientError>, expected);
    QFETCH(QString, description);

    // Only the stalled answer waits for the time-out; every other row keeps
    // the default, so a loaded machine does not fail them.
    Fixture f(fault.kind == Fault::Kind::stall ? std::chrono::milliseconds(300) : AccountClient::defaultTimeout);
    f.server.injectFault(faultPath, fault);
    std::optional<AccountClientError> caught;
    try {
        operation(f);
    } catch (const AccountClientError &error) {
        caught = error;
    }
    QVERIFY2(caught == expected,
             qPrintable(caught ? QStringLiteral("caught %1 (%2)").arg(int(caught->kind())).arg(caught->description())
                               : QStringLiteral("succeeded")));
    if (caught)
        QCOMPARE(caught->description(), description);
}

void TestAccountClient::reportsACancelledCallAsANetworkError()
{
    Fixture f;
    f.server.injectFault(QStringLiteral("account/library/favorites"), Fault::stall());
    CancellationToken cancellation;
    auto task = f.client.fetchFavorites(f.token, cancellation);
    QVERIFY(TestSupport::waitUntil([&] { return f.server.journal().size() == 1; }));
    cancellation.cancel();
    const auto error = failureOf(std::move(task));
    QCOMPARE(error, std::optional(AccountClientError::networkError()));
}

void TestAccountClient::reportsARefusedConnectionAsANetworkError()
{
    Fixture f;
    runTask(f.client.fetchAccount(f.token));
    f.server.stop();
    QCOMPARE(failureOf(f.client.fetchAccount(f.token)), std::optional(AccountClientError::networkError()));
}

void TestAccountClient::followsRedirectsOnlyWithinTheOrigin()
{
    TestSupport::FakeHttpServer origin;
    TestSupport::FakeHttpServer elsewhere;
    const QByteArray summary = R"({"accountID":"a","status":"active","sessionID":"s","identities":[]})";
    TestSupport::FakeResponse moved = TestSupport::FakeResponse::json("{}", 302);
    moved.headers.append({QByteArray("Location"), origin.url(QStringLiteral("/api/account/me-now")).toEncoded()});
    origin.route("GET", QStringLiteral("/api/account/me"), moved);
    origin.route("GET", QStringLiteral("/api/account/me-now"), TestSupport::FakeResponse::json(summary));
    TestSupport::FakeResponse away = TestSupport::FakeResponse::json("{}", 302);
    away.headers.append({QByteArray("Location"), elsewhere.url(QStringLiteral("/collect")).toEncoded()});
    origin.route("GET", QStringLiteral("/api/account/away"), away);
    elsewhere.setFallback([&](const TestSupport::RecordedRequest &) { return TestSupport::FakeResponse::json(summary); });

    const AccountClient client(QUrl(origin.baseUrl() + QStringLiteral("/api")));
    QCOMPARE(runTask(client.fetchAccount(QStringLiteral("secret-token"))).accountID, QStringLiteral("a"));
    const auto followed = origin.requests(QStringLiteral("/api/account/me-now"));
    QCOMPARE(followed.size(), 1);
    QCOMPARE(followed.first().header("Authorization"), std::optional<QByteArray>("Bearer secret-token"));

    QVERIFY(failureOf(client.get<AccountSummary>(QStringLiteral("account/away"), {}, QStringLiteral("secret-token"))));
    QVERIFY(elsewhere.requests().isEmpty());
}

void TestAccountClient::answersA401WithAChallengeAsSessionExpired()
{
    TestSupport::FakeHttpServer server;
    TestSupport::FakeResponse challenge = TestSupport::FakeResponse::json(R"({"error":"UNAUTHORIZED"})", 401);
    challenge.headers.append({QByteArray("WWW-Authenticate"), QByteArray("Basic realm=\"account\"")});
    server.route("GET", QStringLiteral("/account/me"), challenge);
    const AccountClient client(QUrl(server.baseUrl()));
    QCOMPARE(failureOf(client.fetchAccount(QStringLiteral("t"))), std::optional(AccountClientError::sessionExpired()));
    QCOMPARE(server.requests().size(), 1);
}

void TestAccountClient::accountStatesCompareTheirSummaries()
{
    const AccountIdentitySummary weChat{QStringLiteral("i1"), QStringLiteral("wechat"), std::nullopt, std::nullopt};
    const AccountIdentitySummary phone{QStringLiteral("i2"), QStringLiteral("phone"), QStringLiteral("138****1234"),
                                       std::nullopt};
    const AccountSummary summary{QStringLiteral("a"), QStringLiteral("active"), QStringLiteral("s"), {weChat, phone}};
    AccountSummary reordered = summary;
    reordered.identities = {phone, weChat};

    QCOMPARE(AccountState::authenticated(summary), AccountState::authenticated(summary));
    QVERIFY(AccountState::authenticated(summary) != AccountState::authenticated(reordered));
    QVERIFY(AccountState::guest() != AccountState::sessionExpired());
    QCOMPARE(AccountState(), AccountState::guest());
    QCOMPARE(AccountState::restoringSession().summary(), std::nullopt);
}

void TestAccountClient::loginChallengesEndAsTheServerSays()
{
    Fixture f;
    const auto httpError = [](int status, const char *code) {
        return std::optional(AccountClientError::httpError(status, QString::fromLatin1(code)));
    };

    // A WeChat challenge: a wrong poll secret is refused, the exchange works once.
    const auto challenge = startedChallenge(f);
    QCOMPARE(failureOf(f.client.fetchWeChatLoginStatus(challenge.challengeID, QStringLiteral("guess"))),
             httpError(403, "CHALLENGE_INVALID"));
    QCOMPARE(failureOf(f.client.exchangeWeChatLogin(challenge.challengeID, challenge.pollSecret)),
             httpError(409, "CHALLENGE_NOT_APPROVED"));
    f.server.approveWeChatLogin(challenge.challengeID, QStringLiteral("acct-new"));
    const auto session = runTask(f.client.exchangeWeChatLogin(challenge.challengeID, challenge.pollSecret));
    QCOMPARE(session.accountID, QStringLiteral("acct-new"));
    QCOMPARE(toString(runTask(f.client.fetchWeChatLoginStatus(challenge.challengeID, challenge.pollSecret)).status),
             QStringLiteral("consumed"));
    QCOMPARE(failureOf(f.client.exchangeWeChatLogin(challenge.challengeID, challenge.pollSecret)),
             httpError(409, "CHALLENGE_CONSUMED"));
    const auto account = runTask(f.client.fetchAccount(session.sessionToken));
    QCOMPARE(account.identities.size(), 1);
    QCOMPARE(account.identities.first().provider, QStringLiteral("wechat"));

    // An unanswered challenge expires with the server's clock.
    const auto late = startedChallenge(f);
    f.server.setNow(late.expiresAt.addingSeconds(1));
    QCOMPARE(toString(runTask(f.client.fetchWeChatLoginStatus(late.challengeID, late.pollSecret)).status),
             QStringLiteral("expired"));

    // A phone code: a wrong code is refused, the right one opens a session
    // for the number's account, and a second check of the same code fails.
    f.server.setNow(Timestamp::now());
    const auto code = phoneChallenge(f, std::nullopt);
    QCOMPARE(code.retryAfterSeconds, 60);
    const auto verify = [&](const QString &typed) {
        const PhoneVerifyRequest body{code.challengeID, QStringLiteral("device-1"), typed};
        return f.client.perform<AccountSessionExchangeResponse>(f.client.phoneVerifyRequest(body, std::nullopt));
    };
    QCOMPARE(failureOf(verify(QStringLiteral("000000"))), httpError(400, "CODE_INVALID"));
    const auto phoneSession = runTask(verify(FakeAccountServer::defaultPhoneCode));
    QVERIFY(phoneSession.accountID != f.accountID);
    QCOMPARE(failureOf(verify(FakeAccountServer::defaultPhoneCode)), httpError(409, "CHALLENGE_CONSUMED"));

    // Logout ends the session it was sent with.
    runTask(f.client.logout(phoneSession.sessionToken));
    QVERIFY(!f.server.isSessionOpen(phoneSession.sessionToken));
    QCOMPARE(failureOf(f.client.fetchAccount(phoneSession.sessionToken)),
             std::optional(AccountClientError::sessionExpired()));
}

ORVANE_TEST_GUILESS_MAIN(TestAccountClient)
#include "tst_accountclient.moc"
