// Linking NetEase Cloud Music and QQ Music through the product server: the
// gate, the prompt and its polls, cancel, stale answers, the QQ web-login
// hand-overs, the settings operations and logout.

#include "Orvane/Integrations/IntegrationTestSupport.h"
#include "Support/InMemorySecretStore.h"
#include "Support/TestMain.h"

#include <QTest>

using namespace IntegrationTesting;
using TestSupport::FakeIntegrationServer;
using TestSupport::FakeResponse;
using TestSupport::runTask;

namespace {

QString promptMessage(const AppState &state, Platform platform)
{
    if (platform == Platform::netease)
        return state.netEaseAuthorizationPrompt() ? state.netEaseAuthorizationPrompt()->message : QStringLiteral("<none>");
    return state.qqMusicAuthorizationPrompt() ? state.qqMusicAuthorizationPrompt()->message : QStringLiteral("<none>");
}

QString issueText(const AppState &state, Platform platform)
{
    if (platform == Platform::netease)
        return state.netEaseIntegrationIssue() ? state.netEaseIntegrationIssue()->message : QStringLiteral("<none>");
    return state.qqMusicIntegrationIssue() ? state.qqMusicIntegrationIssue()->message : QStringLiteral("<none>");
}

// Not a coroutine itself: it hands back the task of the AppState method, so the state must outlive
// that task. Title and artist are fixed and the song ID varies; a test that needs no song search
// passes an ID.
QCoro::Task<void> like(AppState &state, Platform platform, std::optional<QString> songID)
{
    if (platform == Platform::netease)
        return state.addRecognizedSongToNetEaseRedHeart(QStringLiteral("晴天"), QStringLiteral("周杰伦"), songID);
    return state.addRecognizedSongToQQMusicLiked(QStringLiteral("晴天"), QStringLiteral("周杰伦"), songID);
}

// The default argument is a fresh token that no one else holds, so such a poll cannot be cancelled
// by its caller. A test that wants to cancel passes a token it keeps.
QCoro::Task<void> poll(AppState &state, Platform platform, CancellationToken token = CancellationToken())
{
    if (platform == Platform::netease)
        return state.pollNetEaseAuthorization(token);
    return state.pollQQMusicAuthorization(token);
}

// The path of the GET that a poll sends. Tests use it both to hold that request and to queue an
// answer for it, so it has to match what pollNetEaseAuthorization and pollQQMusicAuthorization ask
// for.
QString checkPath(Platform platform)
{
    return FakeIntegrationServer::path(platform, QStringLiteral("auth/check"));
}

} // namespace

// The data tables have a Platform column, and addColumn and QFETCH find its type through Qt's
// meta-type system. The macro specialises a Qt template, so it must stand at global scope, outside
// the unnamed namespace.
Q_DECLARE_METATYPE(Platform)

class IntegrationAuthorizationTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void onlyACancelledRequestCountsAsCancellation()
    {
        // Wraps a network failure of the given kind as the client error a request would throw. The
        // URL is left empty because the kind is what these checks vary.
        const auto failure = [](BillingNetworkFailure::Kind kind) {
            return std::make_exception_ptr(BillingClientError::networkError(QUrl(), BillingNetworkFailure::make(kind)));
        };
        QVERIFY(isMusicServiceRequestCancellation(std::make_exception_ptr(CancellationError())));
        QVERIFY(isMusicServiceRequestCancellation(failure(BillingNetworkFailure::Kind::cancelled)));
        QVERIFY(!isMusicServiceRequestCancellation(failure(BillingNetworkFailure::Kind::timedOut)));
        // An HTTP answer is a reply from the server, not a request that was given up. Status 499
        // with the body "cancelled" makes sure neither the number nor the word is taken for a
        // cancellation.
        QVERIFY(!isMusicServiceRequestCancellation(
            std::make_exception_ptr(BillingClientError::httpError(499, QStringLiteral("cancelled")))));
        QVERIFY(!isMusicServiceRequestCancellation(std::make_exception_ptr(NetEaseLibraryActionTimeoutError())));
        // A null exception pointer must be answered with false before it is rethrown, since
        // std::rethrow_exception on null is undefined behaviour.
        QVERIFY(!isMusicServiceRequestCancellation(nullptr));
    }

    // Qt Test calls the slot with the _data suffix first and then runs the test of the same name
    // once per row, so the column names here must match the QFETCH names there.
    void aLikeWithoutALinkWaitsForThePromptAndRunsOnceLinked_data()
    {
        QTest::addColumn<Platform>("platform");
        QTest::addColumn<QString>("promptText");
        QTest::addColumn<QString>("statusLine");
        QTest::addColumn<QString>("defaultWaiting");
        QTest::addColumn<QString>("outdatedText"); // the waiting text for a "版本过低" message
        QTest::addColumn<QString>("done");
        QTest::newRow("NetEase") << Platform::netease << QStringLiteral("请使用网易云音乐 App 扫码授权")
                                 << QStringLiteral("请使用网易云音乐 App 扫码完成授权")
                                 << QStringLiteral("等待网易云音乐扫码授权") << QStringLiteral("当前版本过低")
                                 << QStringLiteral("网易云音乐｜已添加到网易云喜欢");
        // The fourth poll differs between the platforms. For the server message 当前版本过低 the NetEase
        // row expects that text unchanged, while this row expects QQ Music's default waiting text
        // in its place.
        QTest::newRow("QQ Music") << Platform::qqmusic << QStringLiteral("请使用手机 QQ 扫码登录 QQ 音乐")
                                  << QStringLiteral("请使用手机 QQ 扫码完成 QQ 音乐授权")
                                  << QStringLiteral("等待 QQ 音乐扫码授权") << QStringLiteral("等待 QQ 音乐扫码授权")
                                  << QStringLiteral("QQ 音乐｜已添加到 QQ 音乐喜欢");
    }

    // Follows one like from the missing link to its end: the like opens the prompt and returns,
    // four polls change the prompt's text, and the poll that finds the link closes the prompt,
    // sends the stored like and fills the playlist cache.
    void aLikeWithoutALinkWaitsForThePromptAndRunsOnceLinked()
    {
        QFETCH(Platform, platform);
        QFETCH(QString, promptText);
        QFETCH(QString, statusLine);
        QFETCH(QString, defaultWaiting);
        QFETCH(QString, outdatedText);
        QFETCH(QString, done);

        Harness harness;
        AppState &state = *harness.state;
        const QString id = harness.installationID();
        // Two playlists that differ in their last flag: p1 is writable and p2 is not. Both are
        // needed, because with p1 alone the cache checks at the end would pass without any
        // filtering.
        harness.server.setPlaylists(platform, id,
                                    {FakeIntegrationServer::playlist(QStringLiteral("p1"), QStringLiteral("私藏"), true),
                                     FakeIntegrationServer::playlist(QStringLiteral("p2"), QStringLiteral("他人的"), false)});

        // The ID has blanks around it on purpose. The server is later expected to have received
        // "186016", so the ID must be trimmed somewhere between this call and the request.
        runTask(like(state, platform, QStringLiteral(" 186016 ")));
        QCOMPARE(promptMessage(state, platform), promptText);
        QCOMPARE(harness.message(), statusLine);
        QVERIFY(!state.isStartingNetEaseAuthorization());
        QVERIFY(!state.isStartingQQMusicAuthorization());
        // Opening the prompt must not send the like: until the installation is linked, the server
        // has no addition for it.
        QVERIFY(harness.server.additions(platform, id).isEmpty());

        // Pairs of server message and shown text. A missing message gives the default waiting
        // text, but an empty one is shown as empty, so null and empty must stay distinct on the
        // way from the answer to the prompt.
        const QList<std::pair<std::optional<QString>, QString>> polls{
            {QStringLiteral("请在手机上确认"), QStringLiteral("请在手机上确认")},
            {std::nullopt, defaultWaiting},
            {QString(), QString()},
            {QStringLiteral("当前版本过低"), outdatedText},
        };
        // The same prompt is polled four times. An answer that is not yet a link changes its
        // message but must leave it open, or the next poll would have nothing to check.
        for (const auto &[serverMessage, shown] : polls) {
            harness.server.setWaitingMessage(platform, serverMessage);
            runTask(poll(state, platform));
            QCOMPARE(promptMessage(state, platform), shown);
        }

        // The test does not call like again after the approval. The single addition checked below
        // therefore comes from the action stored with the prompt, run inside this poll, and a list
        // of exactly one ID shows it ran once.
        harness.server.approve(platform, id);
        runTask(poll(state, platform));
        QCOMPARE(promptMessage(state, platform), QStringLiteral("<none>"));
        QCOMPARE(harness.server.additions(platform, id), QStringList{QStringLiteral("186016")});
        QCOMPARE(harness.notice(), done);
        // The cache was empty: warmed with the writable playlists only.
        if (platform == Platform::netease) {
            QVERIFY(state.netEaseAuthorizationStatus()->authorized);
            QCOMPARE(state.netEasePlaylistCache().response(id)->playlists.size(), 1);
        } else {
            QVERIFY(state.qqMusicAuthorizationStatus()->authorized);
            QCOMPARE(state.qqMusicPlaylistCache().response(id)->playlists.first().id, QStringLiteral("p1"));
        }
    }

    void cancelWhileAPollIsHeld()
    {
        Harness harness;
        AppState &state = *harness.state;
        const QString id = harness.installationID();
        runTask(like(state, Platform::netease, QStringLiteral("1")));

        // A late answer that is not a link changes nothing.
        FakeIntegrationServer::Hold held = harness.server.hold("GET", checkPath(Platform::netease));
        // Running is used in place of runTask because the test has to act while the poll is still
        // waiting for its answer. The hold is set up first, so that the request cannot slip past
        // it.
        Running<void> first(poll(state, Platform::netease));
        // Cancelling before the request has arrived would test another case, a poll without a
        // prompt. Waiting here makes sure that the answer is still outstanding when the cancel
        // happens.
        QVERIFY(held.waitUntilArrived());
        state.cancelNetEaseAuthorization();
        QCOMPARE(harness.message(), QStringLiteral("已取消网易云音乐授权"));
        held.release();
        QVERIFY(first.waitForEnd());
        QVERIFY(!state.netEaseAuthorizationPrompt());
        QVERIFY(!state.netEaseIntegrationIssue());
        // The late answer must leave the cancel message standing; a waiting text or an issue
        // written now would make the cancelled authorisation look alive.
        QCOMPARE(harness.message(), QStringLiteral("已取消网易云音乐授权"));

        // A late link still completes, without the cancelled like.
        runTask(like(state, Platform::netease, QStringLiteral("1")));
        FakeIntegrationServer::Hold linking = harness.server.hold("GET", checkPath(Platform::netease));
        Running<void> second(poll(state, Platform::netease));
        QVERIFY(linking.waitUntilArrived());
        state.cancelNetEaseAuthorization();
        // The approval falls after the cancel and before the release, so the held check is
        // answered with a link although its prompt is already gone.
        harness.server.approve(Platform::netease, id);
        linking.release();
        QVERIFY(second.waitForEnd());
        QVERIFY(!state.netEaseAuthorizationPrompt());
        // The notice is the plain text for a successful link, not the one for an added song.
        // Together with the empty additions below it shows that cancel dropped the stored like but
        // not the link the server had made.
        QCOMPARE(harness.notice(), QStringLiteral("网易云音乐｜网易云音乐授权成功"));
        QVERIFY(state.netEaseAuthorizationStatus()->authorized);
        QVERIFY(harness.server.additions(Platform::netease, id).isEmpty());
    }

    void theCallersCancellationDoesNotStopACompletion()
    {
        Harness harness;
        AppState &state = *harness.state;
        const QString id = harness.installationID();
        runTask(like(state, Platform::qqmusic, QStringLiteral("002")));
        harness.server.approve(Platform::qqmusic, id, QStringLiteral("授权完成"));
        // The like the completion runs is held; the panel's task goes away.
        FakeIntegrationServer::Hold held =
            harness.server.hold("POST", FakeIntegrationServer::path(Platform::qqmusic, QStringLiteral("like")));
        const CancellationToken panel;
        Running<void> polling(poll(state, Platform::qqmusic, panel));
        // Once the like request has arrived, the check has already been answered with a link. The
        // cancel that follows therefore hits the poll in the middle of its completion, not while
        // it is still asking for the status.
        QVERIFY(held.waitUntilArrived());
        panel.cancel();
        held.release();
        QVERIFY(polling.waitForEnd());
        // The like still ends with its normal notice. If the cancelled token reached the
        // completion, the link would exist but the song the user asked for could be lost.
        QCOMPARE(harness.notice(), QStringLiteral("QQ 音乐｜已添加到 QQ 音乐喜欢"));
        QCOMPARE(harness.server.additions(Platform::qqmusic, id), QStringList{QStringLiteral("002")});
    }

    void anAnswerForAReplacedPromptIsDropped()
    {
        Harness harness;
        AppState &state = *harness.state;
        runTask(state.authorizeNetEaseFromSettings());
        QCOMPARE(state.netEaseAuthorizationPrompt()->qrKey, QStringLiteral("qr-1"));

        harness.server.setWaitingMessage(Platform::netease, QStringLiteral("旧二维码的消息"));
        FakeIntegrationServer::Hold held = harness.server.hold("GET", checkPath(Platform::netease));
        Running<void> late(poll(state, Platform::netease));
        QVERIFY(held.waitUntilArrived());
        // A second start while the first poll is held replaces the prompt, and its key goes from
        // qr-1 to qr-2. The outstanding answer now belongs to a key that is no longer shown.
        runTask(state.authorizeNetEaseFromSettings());
        QCOMPARE(state.netEaseAuthorizationPrompt()->qrKey, QStringLiteral("qr-2"));
        held.release();
        QVERIFY(late.waitForEnd());
        QCOMPARE(state.netEaseAuthorizationPrompt()->qrKey, QStringLiteral("qr-2"));
        // The message is still the one a fresh prompt starts with. Had the late answer been
        // applied, 旧二维码的消息 would stand here under the new key.
        QCOMPARE(promptMessage(state, Platform::netease), QStringLiteral("请使用网易云音乐 App 扫码授权"));

        // A failed poll shows in the prompt and keeps it.
        harness.server.http().enqueue("GET", checkPath(Platform::netease), FakeResponse::json("{}", 502));
        runTask(poll(state, Platform::netease));
        // Compares just the beginning, so that the test fixes the platform's own prefix and not
        // the wording of the error behind it.
        QVERIFY2(promptMessage(state, Platform::netease).startsWith(QStringLiteral("网易云音乐授权状态检查失败：")),
                 qPrintable(promptMessage(state, Platform::netease)));
    }

    // One harness serves the whole sequence, so the order of the steps counts: the issue left by
    // one step is what a later step must clear or replace. Queued answers are used up in turn,
    // before the fake server answers by its own state again.
    void theGateReportsWhatStopsIt()
    {
        Harness harness;
        AppState &state = *harness.state;
        const QString id = harness.installationID();

        harness.server.setConfigured(Platform::qqmusic, false);
        runTask(like(state, Platform::qqmusic, QStringLiteral("1")));
        QCOMPARE(issueText(state, Platform::qqmusic), QStringLiteral("QQ 音乐集成尚未在服务器配置"));
        QCOMPARE(harness.message(), QStringLiteral("QQ 音乐集成尚未在服务器配置"));

        // A start without an image but with an authorisation page is enough for QQ Music.
        harness.server.setConfigured(Platform::qqmusic, true);
        const QString qqStart = FakeIntegrationServer::path(Platform::qqmusic, QStringLiteral("auth/start"));
        harness.server.http().enqueue(
            "POST", qqStart,
            FakeResponse::json("{\"provider\":\"qqmusic\",\"authorized\":false,\"state\":\"authorization_required\","
                               "\"qrKey\":\"k1\",\"authorizationURL\":\"https://y.qq.com/authorize\"}"));
        runTask(like(state, Platform::qqmusic, QStringLiteral("1")));
        QCOMPARE(promptMessage(state, Platform::qqmusic), QStringLiteral("请在 QQ 音乐授权页使用手机 QQ 扫码登录"));
        QCOMPARE(state.qqMusicAuthorizationPrompt()->authorizationURL, QUrl(QStringLiteral("https://y.qq.com/authorize")));
        // The issue from the unconfigured step must be gone once a start succeeds, otherwise the
        // old error would stand beside a working prompt.
        QVERIFY(!state.qqMusicIntegrationIssue());

        harness.server.http().enqueue(
            "POST", qqStart,
            FakeResponse::json("{\"provider\":\"qqmusic\",\"authorized\":false,\"state\":\"authorization_required\",\"qrKey\":\"k2\"}"));
        // This answer has a key but neither image nor page, so there is nothing the user could
        // scan or open. The gate must report an issue even though the request itself succeeded.
        runTask(like(state, Platform::qqmusic, QStringLiteral("1")));
        QCOMPARE(issueText(state, Platform::qqmusic), QStringLiteral("服务端未返回 QQ 音乐授权入口"));

        // NetEase needs the image; the earlier prompt stays.
        harness.server.http().enqueue(
            "POST", FakeIntegrationServer::path(Platform::netease, QStringLiteral("auth/start")),
            FakeResponse::json("{\"provider\":\"netease\",\"authorized\":false,\"state\":\"authorization_required\","
                               "\"qrKey\":\"k3\",\"qrImage\":\"\"}"));
        runTask(like(state, Platform::netease, QStringLiteral("1")));
        // The image field is present but empty. It has to count as missing, just like an absent
        // field, or the prompt would open with no code to scan.
        QCOMPARE(issueText(state, Platform::netease), QStringLiteral("服务端未返回网易云音乐授权二维码"));
        QVERIFY(!state.netEaseAuthorizationPrompt());

        // A start answer that is already a link runs the action at once.
        harness.server.http().enqueue(
            "POST", FakeIntegrationServer::path(Platform::netease, QStringLiteral("auth/start")),
            FakeResponse::json("{\"provider\":\"netease\",\"authorized\":true,\"state\":\"authorized\",\"displayName\":\"小明\"}"));
        harness.server.setLinked(Platform::netease, id, true); // for the like itself
        // The fake server must regard the installation as linked to accept the like, but then its
        // status would say so too and the gate would skip the start. This one queued status says
        // unlinked and so forces the start request.
        harness.server.http().enqueue(
            "GET", FakeIntegrationServer::path(Platform::netease, QStringLiteral("status")),
            FakeResponse::json("{\"provider\":\"netease\",\"authorized\":false,\"state\":\"authorization_required\"}"));
        runTask(like(state, Platform::netease, QStringLiteral("7")));
        QVERIFY(!state.netEaseAuthorizationPrompt());
        // The name 小明 appears in the start answer alone, which shows that the status was taken
        // from that answer and not from a further check.
        QCOMPARE(state.netEaseAuthorizationStatus()->displayName, std::optional<QString>(QStringLiteral("小明")));
        QCOMPARE(harness.notice(), QStringLiteral("网易云音乐｜已添加到网易云喜欢"));

        harness.server.http().enqueue("GET", FakeIntegrationServer::path(Platform::netease, QStringLiteral("status")),
                                      FakeResponse::json("{\"error\":\"busy\"}", 503));
        // The state already holds an authorised status from the step before, yet the like asks the
        // server again and stops when that check fails. The text joins the platform's prefix, the
        // HTTP status and the body's error field.
        runTask(like(state, Platform::netease, QStringLiteral("7")));
        QCOMPARE(issueText(state, Platform::netease), QStringLiteral("网易云音乐授权状态检查失败：服务器错误 (503): busy"));
    }

    void withoutAnIdentityOnlyTheGateSpeaks()
    {
        Harness::Options options;
        // The store then finds no identity and throws when asked to keep a new one, so the state
        // goes on without an identity.
        options.withIdentity = false;
        Harness harness(options);
        AppState &state = *harness.state;
        QVERIFY(!state.billingIdentity());

        runTask(state.refreshMusicServiceAuthorizationStatuses());
        runTask(state.logoutQQMusic());
        runTask(state.refreshNetEaseAuthorizationStatusFromSettings());
        // Refresh and logout end quietly without an identity: no request goes out and no message
        // appears. The like below differs because the user is waiting for its result.
        QVERIFY(harness.server.http().requests().isEmpty());
        QVERIFY(harness.message().isEmpty());

        runTask(like(state, Platform::qqmusic, std::nullopt));
        QCOMPARE(issueText(state, Platform::qqmusic), QStringLiteral("未找到设备身份标识"));
        QCOMPARE(harness.message(), QStringLiteral("未找到设备身份标识"));
        QVERIFY(harness.server.http().requests().isEmpty());
    }

    void settingsRefreshKeepsEachPlatformApart()
    {
        Harness harness;
        AppState &state = *harness.state;
        const QString id = harness.installationID();
        harness.server.setLinked(Platform::netease, id, true, QStringLiteral("小明"));
        harness.server.http().enqueue("GET", FakeIntegrationServer::path(Platform::qqmusic, QStringLiteral("status")),
                                      FakeResponse::json("{\"message\":\"维护中\"}", 500));
        // Both platforms are refreshed in one call, and QQ Music's 500 must not spoil NetEase's
        // result. The failure goes into the platform's own status error and its status stays
        // empty, so unknown is kept apart from unlinked.
        runTask(state.refreshMusicServiceAuthorizationStatuses());
        QCOMPARE(state.netEaseAuthorizationStatus()->displayName, std::optional<QString>(QStringLiteral("小明")));
        QVERIFY(!state.netEaseAuthorizationStatusError());
        QVERIFY(!state.qqMusicAuthorizationStatus());
        QCOMPARE(state.qqMusicAuthorizationStatusError(), std::optional<QString>(QStringLiteral("QQ 音乐授权状态检查失败：服务器错误 (500): 维护中")));

        // A refresh that finds no link drops the cache entry and the picker.
        runTask(state.prepareNetEasePlaylistSelection(QStringLiteral("晴天"), QStringLiteral("周杰伦"), std::nullopt));
        // Both the cache entry and the picker must exist at this point; without these checks,
        // their absence after the refresh would prove nothing.
        QVERIFY(state.netEasePlaylistCache().response(id));
        QVERIFY(state.netEasePlaylistPickerState());
        harness.server.setLinked(Platform::netease, id, false);
        runTask(state.refreshNetEaseAuthorizationStatusFromSettings());
        QVERIFY(!state.netEaseAuthorizationStatus()->authorized);
        QVERIFY(!state.netEasePlaylistCache().response(id));
        QVERIFY(!state.netEasePlaylistPickerState());
    }

    void handOvers_data()
    {
        QTest::addColumn<bool>("isCookie");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("loginType");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<QString>("sent");   // what the server received; empty: nothing
        QTest::addColumn<QString>("prompt"); // the prompt's message afterwards, or <none>
        // Trimmed, this cookie is empty, so nothing is sent, but the prompt still changes to the
        // text for a web login in progress.
        QTest::newRow("blank cookie") << true << QStringLiteral("  \n") << QString() << false << QString()
                                      << QStringLiteral("等待 QQ 音乐网页登录完成");
        // The blanks at both ends are removed before sending while the one between the two cookies
        // stays. A refused cookie is not an error: the prompt keeps waiting, since a later one may
        // be enough.
        QTest::newRow("cookie not yet enough") << true << QStringLiteral(" uin=1; skey=2 ") << QString() << false
                                               << QStringLiteral("cookie:uin=1; skey=2")
                                               << QStringLiteral("等待 QQ 音乐网页登录完成");
        QTest::newRow("cookie makes the link") << true << QStringLiteral("uin=1; skey=2") << QString() << true
                                               << QStringLiteral("cookie:uin=1; skey=2") << QStringLiteral("<none>");
        QTest::newRow("code with blanks around its type")
            << false << QStringLiteral("c0de") << QStringLiteral(" 2 ") << false << QStringLiteral("code:c0de:2")
            << QStringLiteral("等待 QQ 音乐微信登录完成");
        // A code needs its login type. A blank type trims to nothing and stops the hand-over
        // before any request, and the prompt shows the WeChat waiting text, as it does after a
        // refused code.
        QTest::newRow("code without a type") << false << QStringLiteral("c0de") << QStringLiteral(" ") << false
                                             << QString() << QStringLiteral("等待 QQ 音乐微信登录完成");
        QTest::newRow("code makes the link") << false << QStringLiteral("c0de") << QStringLiteral("2") << true
                                             << QStringLiteral("code:c0de:2") << QStringLiteral("<none>");
    }

    void handOvers()
    {
        QFETCH(bool, isCookie);
        QFETCH(QString, value);
        QFETCH(QString, loginType);
        QFETCH(bool, accepted);
        QFETCH(QString, sent);
        QFETCH(QString, prompt);

        Harness harness;
        AppState &state = *harness.state;
        // A hand-over needs an open prompt, so the authorisation is started first; without one the
        // submit methods send nothing, as the test after cancel shows.
        runTask(state.authorizeQQMusicFromSettings());
        harness.server.setAcceptsHandOver(accepted);
        if (isCookie)
            runTask(state.submitQQMusicAuthorizationCookie(value));
        else
            runTask(state.submitQQMusicAuthorizationCode(value, loginType));
        // Compares the whole list, so a hand-over sent twice fails too. An empty expected value
        // has to become an empty list, not a list holding one empty string.
        QCOMPARE(harness.server.handOvers(), sent.isEmpty() ? QStringList() : QStringList{sent});
        QCOMPARE(promptMessage(state, Platform::qqmusic), prompt);
        if (accepted) {
            QCOMPARE(harness.notice(), QStringLiteral("QQ 音乐｜QQ 音乐授权成功"));
            QVERIFY(state.qqMusicAuthorizationStatus()->authorized);
        }
    }

    void handOverFailuresAndLateHandOvers()
    {
        Harness harness;
        AppState &state = *harness.state;
        runTask(state.authorizeQQMusicFromSettings());
        harness.server.http().enqueue("POST", FakeIntegrationServer::path(Platform::qqmusic, QStringLiteral("auth/code")),
                                      FakeResponse::json("{\"message\":\"code 已使用\"}", 400));
        // Unlike a refused hand-over, an HTTP error is shown, but inside the prompt, with the
        // platform's prefix and the server's own message.
        runTask(state.submitQQMusicAuthorizationCode(QStringLiteral("c"), QStringLiteral("2")));
        QVERIFY2(promptMessage(state, Platform::qqmusic).startsWith(QStringLiteral("QQ 音乐微信授权失败：")),
                 qPrintable(promptMessage(state, Platform::qqmusic)));
        QVERIFY(promptMessage(state, Platform::qqmusic).contains(QStringLiteral("code 已使用")));

        // After cancel: nothing is sent, nothing shown.
        state.cancelQQMusicAuthorization();
        QCOMPARE(harness.message(), QStringLiteral("已取消 QQ 音乐授权"));
        // The count is taken after the failed code, so the comparison holds whether or not that
        // request was recorded as a hand-over.
        const qsizetype before = harness.server.handOvers().size();
        runTask(state.submitQQMusicAuthorizationCookie(QStringLiteral("uin=1; skey=2")));
        QCOMPARE(harness.server.handOvers().size(), before);
        QVERIFY(!state.qqMusicAuthorizationPrompt());
    }

    void qqMusicLogoutClearsTheWebDataBeforeItsNotice()
    {
        Harness harness;
        AppState &state = *harness.state;
        const QString id = harness.installationID();
        harness.server.setLinked(Platform::qqmusic, id, true);

        const QString logout = FakeIntegrationServer::path(Platform::qqmusic, QStringLiteral("logout"));
        harness.server.http().enqueue("POST", logout, FakeResponse::json("{\"error\":\"refused\"}", 500));
        // A logout the server refuses must change nothing: the link stays and the cleaner is not
        // run. Clearing first would lose the local login while the server still holds the link.
        runTask(state.logoutQQMusic());
        QCOMPARE(issueText(state, Platform::qqmusic), QStringLiteral("退出 QQ 音乐失败：服务器错误 (500): refused"));
        QVERIFY(harness.cleaner->seen.isEmpty());
        QVERIFY(harness.server.isLinked(Platform::qqmusic, id));

        runTask(state.logoutQQMusic());
        // The cleaner records the notice's message at the moment it runs. One empty string means
        // it ran once and before the notice; in the reverse order the entry would read 已解除 QQ
        // 音乐授权.
        QCOMPARE(harness.cleaner->seen, QStringList{QString()}); // no notice yet when the data went
        QCOMPARE(harness.notice(), QStringLiteral("QQ 音乐｜已解除 QQ 音乐授权"));
        // After logout the status is an explicit unlinked value, not an empty optional, so it need
        // not be fetched again to be known.
        QCOMPARE(state.qqMusicAuthorizationStatus(), std::optional(QQMusicAuthorizationStatus::unlinked()));
        // QQ Music's logout leaves an earlier issue; NetEase's clears it.
        QVERIFY(state.qqMusicIntegrationIssue());

        runTask(state.logoutNetEase());
        QCOMPARE(harness.notice(), QStringLiteral("网易云音乐｜已解除网易云音乐授权"));
        // The cleaner belongs to QQ Music. The count stays at one, so NetEase's logout did not
        // touch the QQ web data.
        QCOMPARE(harness.cleaner->seen.size(), 1);
    }

    // By default the logout clears the QQ web login's store: its cookies
    // kept in the Secret Service go (no web view made its profile here).
    void qqMusicLogoutRemovesTheWebLoginsKeptCookies()
    {
        // The test keeps its own pointer to the store that the profile uses, so it can look at the
        // remaining keys after the logout.
        const auto secrets = std::make_shared<TestSupport::InMemorySecretStore>();
        const QString item = QStringLiteral("qqMusic.webLogin.cookies");
        // Written with the profile's own encoder, so that the item has the form WebLoginProfile
        // expects to find. The second item shows that the clearing removes this key and not the
        // whole store.
        secrets->write(item, WebLoginProfile::encode(QNetworkCookie::parseCookies("uin=o1; Domain=.qq.com; Path=/")));
        secrets->write(QStringLiteral("other"), "kept");
        Harness::Options options;
        options.webLoginProfile = std::make_shared<WebLoginProfile>(secrets);
        Harness harness(options);
        AppState &state = *harness.state;
        // Compares addresses: the state must use the very profile it was given, since clearing
        // another one would leave this store untouched.
        QCOMPARE(state.qqMusicWebLoginProfile(), options.webLoginProfile.get());
        harness.server.setLinked(Platform::qqmusic, harness.installationID(), true);

        runTask(state.logoutQQMusic());
        QCOMPARE(harness.notice(), QStringLiteral("QQ 音乐｜已解除 QQ 音乐授权"));
        QCOMPARE(secrets->keys(), QStringList{QStringLiteral("other")});
        QVERIFY(!options.webLoginProfile->hasProfile());
    }
};

// The class with Q_OBJECT is defined in this source file, so the generated moc file has to be
// included after it, or its meta-object code would be missing at link time.
ORVANE_TEST_GUILESS_MAIN(IntegrationAuthorizationTest)
#include "tst_integrationauthorization.moc"
