// Adding recognised songs to the liked list or a playlist on NetEase Cloud
// Music and QQ Music: song-id search, the playlist pickers and their cache,
// the time-out race and how every outcome is shown.

#include "Orvane/Integrations/IntegrationTestSupport.h"
#include "Support/MusicPlatformTestService.h"
#include "Support/TestMain.h"

#include <QTest>

using namespace IntegrationTesting;
using namespace std::chrono_literals;
using TestSupport::FakeIntegrationServer;
using TestSupport::FakeResponse;
using TestSupport::runTask;

namespace {

// Builds the playlist summary passed to the add calls. The tests vary id, name and canAdd; the
// other fields stay fixed, as no check here depends on them.
NetEasePlaylistSummary netEasePlaylist(const QString &id, const QString &name, bool canAdd)
{
    return {id, name, 3, canAdd, std::nullopt, std::nullopt};
}

QQMusicPlaylistSummary qqPlaylist(const QString &id, const QString &name, bool canAdd)
{
    return {id, name, 3, canAdd, std::nullopt, std::nullopt};
}

// Gives the fake server's path for an endpoint. Scripting a response and looking up requests both
// go through it, so the two sides agree on the same string.
QString path(Platform platform, const char *endpoint)
{
    return FakeIntegrationServer::path(platform, QString::fromLatin1(endpoint));
}

// A linked QQ Music account whose like fails with the scripted error.
class RefusingQQMusicService final : public QQMusicLibraryServicing
{
public:
    // Set this before a like is requested: the override dereferences it without testing for a
    // value.
    std::optional<BillingClientError> likeError;

    QCoro::Task<QQMusicAuthorizationStatus> fetchQQMusicAuthorizationStatus(QString, Token) override
    {
        // A linked answer lets the action get past its account check and reach the like, which is
        // the call under test.
        co_return QQMusicAuthorizationStatus{QStringLiteral("qqmusic"), true, QQMusicAuthorizationState::authorized};
    }
    // With no co_return or co_await in its body this is an ordinary function, so the error leaves
    // at the call itself, before a task exists. The other overrides that throw unused() behave the
    // same way.
    QCoro::Task<QQMusicAuthorizationStartResponse> startQQMusicAuthorization(QString, Token) override { throw unused(); }
    QCoro::Task<QQMusicAuthorizationCheckResponse> checkQQMusicAuthorization(QString, QString, Token) override
    {
        throw unused();
    }
    QCoro::Task<QQMusicAuthorizationCheckResponse> submitQQMusicAuthorizationCookie(QString, QString, QString,
                                                                                   Token) override
    {
        throw unused();
    }
    QCoro::Task<QQMusicAuthorizationCheckResponse> submitQQMusicAuthorizationCode(QString, QString, QString, QString,
                                                                                 Token) override
    {
        throw unused();
    }
    QCoro::Task<QQMusicPlaylistListResponse> fetchQQMusicPlaylists(QString, Token) override { throw unused(); }
    QCoro::Task<QQMusicLibraryActionResponse> addQQMusicSongToLiked(QString, QString, QString, QString, Token) override
    {
        throw *likeError;
        // Never reached, but its presence makes the function a coroutine. The error above is
        // therefore stored in the task and rethrown to whoever awaits it, as a failed request
        // would be.
        co_return QQMusicLibraryActionResponse();
    }
    QCoro::Task<QQMusicLibraryActionResponse> addQQMusicSongToPlaylist(QString, QString, QString, QString, QString,
                                                                       Token) override
    {
        throw unused();
    }
    QCoro::Task<void> logoutQQMusic(QString, Token) override { throw unused(); }

private:
    // A call the test does not expect ends in this error instead of returning a default response
    // that could pass for success.
    static BillingClientError unused() { return BillingClientError::invalidResponse(); }
};

} // namespace

// Each test builds its own state and servers, so none depends on what another left behind. The
// slots run on a real event loop, and runTask drives a coroutine to its end before the next line.
class LibraryActionsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // A finished action cancels its time-out; the timer's coroutine ends when
    // the event loop delivers that cancellation, which must happen before the
    // next test (or the end of the process) rather than never.
    void cleanup()
    {
        // processEvents handles what is pending and returns without waiting. Handling one event
        // can post another, so a single round might leave the last step of a cancellation
        // undelivered; the fixed count keeps the clean-up bounded.
        for (int round = 0; round < 5; ++round)
            QCoreApplication::processEvents();
    }

    // Rows for songIDs(): which id goes out for a given one, and whether a search was needed. A
    // usable id is sent without a search; a blank or absent one is replaced by the first search
    // result.
    void songIDs_data()
    {
        QTest::addColumn<bool>("qqMusic");
        QTest::addColumn<QVariant>("given"); // a QString, or nothing
        QTest::addColumn<QString>("sent");
        QTest::addColumn<bool>("searched");
        // The surrounding space and newline are removed, so " 186016\n" is sent as "186016" and
        // the resolver is not asked.
        QTest::newRow("NetEase, trimmed") << false << QVariant(QStringLiteral(" 186016\n")) << QStringLiteral("186016") << false;
        QTest::newRow("NetEase, blank") << false << QVariant(QStringLiteral("  ")) << QStringLiteral("n-first") << true;
        QTest::newRow("NetEase, none") << false << QVariant() << QStringLiteral("n-first") << true;
        // The same "0" is treated differently by platform: NetEase sends it as it stands, while QQ
        // Music takes it as no id and searches, sending "q-first".
        QTest::newRow("NetEase, 0 is an id") << false << QVariant(QStringLiteral("0")) << QStringLiteral("0") << false;
        QTest::newRow("QQ Music, 0 is no id") << true << QVariant(QStringLiteral("0")) << QStringLiteral("q-first") << true;
        QTest::newRow("QQ Music, given") << true << QVariant(QStringLiteral("002abc")) << QStringLiteral("002abc") << false;
    }

    void songIDs()
    {
        QFETCH(bool, qqMusic);
        QFETCH(QVariant, given);
        QFETCH(QString, sent);
        QFETCH(bool, searched);

        Harness harness;
        AppState &state = *harness.state;
        const QString id = harness.installationID();
        const Platform platform = qqMusic ? Platform::qqmusic : Platform::netease;
        harness.server.setLinked(platform, id, true);
        // The first match counts whatever its playback availability.
        harness.resolver->netEaseMatches = {{QStringLiteral("n-first"), MusicPlatformPlaybackAvailability::unavailable},
                                            {QStringLiteral("n-second"), MusicPlatformPlaybackAvailability::playable}};
        // Two results are scripted so that picking a later one would show up as "q-second" in the
        // comparison.
        harness.resolver->qqMusicIDs = {QStringLiteral("q-first"), QStringLiteral("q-second")};
        // An invalid QVariant becomes nullopt. Calling toString() on it would give an empty string
        // instead, and the "none" row would then repeat the blank case.
        const std::optional<QString> songID = given.isValid() ? std::optional(given.toString()) : std::nullopt;
        if (qqMusic)
            runTask(state.addRecognizedSongToQQMusicLiked(QStringLiteral("晴天"), QStringLiteral("周杰伦"), songID));
        else
            runTask(state.addRecognizedSongToNetEaseRedHeart(QStringLiteral("晴天"), QStringLiteral("周杰伦"), songID));
        // Comparing the whole list checks the count as well as the id: a song sent twice would
        // fail here.
        QCOMPARE(harness.server.additions(platform, id), QStringList{sent});
        QCOMPARE(harness.resolver->searches.size(), searched ? 1 : 0);
    }

    void aSongNotFoundIsNotSent()
    {
        Harness harness;
        AppState &state = *harness.state;
        harness.server.setLinked(Platform::qqmusic, harness.installationID(), true);
        // No matches are scripted in this test, so the search that the missing id sets off comes
        // back with nothing.
        runTask(state.addRecognizedSongToQQMusicLiked(QStringLiteral("无名"), QStringLiteral("无名"), std::nullopt));
        QCOMPARE(harness.notice(), QStringLiteral("QQ 音乐｜未在 QQ 音乐找到可收藏版本"));
        // The notice alone would not prove that nothing was sent; the request log does.
        QVERIFY(harness.server.http().requests(path(Platform::qqmusic, "like")).isEmpty());
    }

    // The steps build on each other: the empty list stored by the first is what the second shows,
    // and the refresh in the third has to get past that same entry.
    void thePickerLoadsFromTheCacheOrTheServer()
    {
        Harness harness;
        AppState &state = *harness.state;
        const QString id = harness.installationID();
        harness.server.setLinked(Platform::netease, id, true);
        harness.server.setPlaylists(Platform::netease, id,
                                    {FakeIntegrationServer::playlist(QStringLiteral("p1"), QStringLiteral("私藏"), false)});

        // No entry: loaded, filtered and stored (here: nothing writable).
        runTask(state.prepareNetEasePlaylistSelection(QStringLiteral("晴天"), QStringLiteral("周杰伦"), QStringLiteral(" 1 ")));
        // The whole picker state is compared. The song id is kept trimmed (" 1 " becomes "1"), and
        // "p1" is missing from the list because it was set up as not writable.
        NetEasePlaylistPickerState expected{QStringLiteral("晴天"), QStringLiteral("周杰伦"), QStringLiteral("1"), id, {},
                                            false, QStringLiteral("这个网易云账号还没有可写入的歌单")};
        QCOMPARE(state.netEasePlaylistPickerState(), std::optional(expected));
        QCOMPARE(harness.message(), QStringLiteral("这个网易云账号还没有可写入的歌单"));
        const qsizetype fetches = harness.server.http().requests(path(Platform::netease, "playlists")).size();
        QCOMPARE(fetches, 1);

        // Cached and empty: shown again without a request.
        state.closeNetEasePlaylistPicker();
        // The picker was closed just before, so the state compared next must have been built again
        // from the cache and cannot be a leftover of the first opening.
        runTask(state.prepareNetEasePlaylistSelection(QStringLiteral("晴天"), QStringLiteral("周杰伦"), QStringLiteral("1")));
        QCOMPARE(state.netEasePlaylistPickerState(), std::optional(expected));
        QCOMPARE(harness.server.http().requests(path(Platform::netease, "playlists")).size(), fetches);

        // The refresh button fetches.
        harness.server.setPlaylists(Platform::netease, id,
                                    {FakeIntegrationServer::playlist(QStringLiteral("p2"), QStringLiteral("夜"), true)});
        // The server now has a writable "p2" while the cache still holds the empty result. Seeing
        // one playlist afterwards shows that the refresh did not stop at the cache.
        runTask(state.refreshNetEasePlaylistSelection(QStringLiteral("晴天"), QStringLiteral("周杰伦"), QStringLiteral("1")));
        QCOMPARE(state.netEasePlaylistPickerState()->playlists.size(), 1);
        // The text about having no writable playlist must go once there is one to show.
        QCOMPARE(state.netEasePlaylistPickerState()->errorMessage, std::nullopt);
        QCOMPARE(harness.message(), QStringLiteral("请选择网易云歌单"));

        // A failed load shows in the picker and the status line, without a notice.
        harness.server.http().enqueue("GET", path(Platform::netease, "playlists"), FakeResponse::json("{\"error\":\"down\"}", 502));
        // The queued 502 answers this one request in place of the server's own list, which still
        // holds "p2". The empty picker checked below thus comes from the failure, and the row
        // shown before it is dropped.
        runTask(state.refreshNetEasePlaylistSelection(QStringLiteral("晴天"), QStringLiteral("周杰伦"), QStringLiteral("1")));
        // Built from the action's prefix, the status code and the "error" field of the JSON body:
        // 502 and "down" give "服务器错误 (502): down".
        const QString failure = QStringLiteral("读取网易云歌单失败：服务器错误 (502): down");
        QCOMPARE(state.netEasePlaylistPickerState()->errorMessage, std::optional(failure));
        QVERIFY(state.netEasePlaylistPickerState()->playlists.isEmpty());
        QCOMPARE(harness.message(), failure);
        QVERIFY(!state.musicLibraryActionResultNotice());
    }

    // No picker is open for either call. The unwritable playlist is still refused for being
    // unwritable, which shows that this check comes before the one for an open picker; the
    // writable one gets as far as that second check.
    void choosingAPlaylistChecksWritabilityFirst()
    {
        Harness harness;
        AppState &state = *harness.state;
        runTask(state.addRecognizedSongToSelectedNetEasePlaylist(netEasePlaylist(QStringLiteral("p"), QStringLiteral("他人的"), false)));
        QCOMPARE(harness.notice(), QStringLiteral("网易云音乐｜这个网易云歌单不可写入"));
        runTask(state.addRecognizedSongToSelectedQQMusicPlaylist(qqPlaylist(QStringLiteral("p"), QStringLiteral("夜"), true)));
        QCOMPARE(harness.notice(), QStringLiteral("QQ 音乐｜请先选择 QQ 音乐歌单"));
        // The log is read without a path filter, so even an account status check would fail this.
        QVERIFY(harness.server.http().requests().isEmpty());
    }

    void anAddClosesThePickerBeforeTheCacheRefresh()
    {
        Harness harness;
        AppState &state = *harness.state;
        const QString id = harness.installationID();
        harness.server.setLinked(Platform::qqmusic, id, true);
        harness.server.setPlaylists(Platform::qqmusic, id,
                                    {FakeIntegrationServer::playlist(QStringLiteral("p1"), QStringLiteral("夜"), true)});
        runTask(state.prepareQQMusicPlaylistSelection(QStringLiteral("晴天"), QStringLiteral("周杰伦"), QStringLiteral("002")));
        QCOMPARE(harness.message(), QStringLiteral("请选择 QQ 音乐歌单"));

        // The hold is placed after the picker has loaded, because that load uses the same endpoint
        // and would otherwise be the request that gets stuck.
        FakeIntegrationServer::Hold refresh = harness.server.hold("GET", path(Platform::qqmusic, "playlists"));
        // Started without waiting for its end: runTask would not return while the refresh is held,
        // and the state in between is what this test looks at.
        Running<void> adding(state.addRecognizedSongToSelectedQQMusicPlaylist(qqPlaylist(QStringLiteral("p1"), QStringLiteral("夜"), true)));
        // The refresh request follows a successful add, so its arrival marks the moment when the
        // add is done and the action is not.
        QVERIFY(refresh.waitUntilArrived());
        QVERIFY(!state.qqMusicPlaylistPickerState());
        QCOMPARE(harness.notice(), QStringLiteral("QQ 音乐｜已收藏到 QQ 音乐歌单：夜"));
        QVERIFY(!*adding.finished);
        refresh.release();
        QVERIFY(adding.waitForEnd());
        // Recorded as playlist, "@", song. The call names only the playlist, so "002" must have
        // come from the picker's state.
        QCOMPARE(harness.server.additions(Platform::qqmusic, id), QStringList{QStringLiteral("p1@002")});
        // The add went to the picker's installation without a new check.
        QCOMPARE(harness.server.http().requests(path(Platform::qqmusic, "status")).size(), 1);
    }

    void aFailedAddKeepsThePickerAndAFailedRefreshKeepsTheCache()
    {
        Harness harness;
        AppState &state = *harness.state;
        const QString id = harness.installationID();
        harness.server.setLinked(Platform::netease, id, true);
        harness.server.setPlaylists(Platform::netease, id,
                                    {FakeIntegrationServer::playlist(QStringLiteral("p1"), QStringLiteral("夜"), true)});
        runTask(state.prepareNetEasePlaylistSelection(QStringLiteral("晴天"), QStringLiteral("周杰伦"), QStringLiteral("1")));
        // What the cache holds after the first load, kept for the comparison at the end.
        const auto cached = state.netEasePlaylistCache().response(id);

        harness.server.http().enqueue("POST", path(Platform::netease, "playlist/add"), FakeResponse::json("{\"message\":\"满了\"}", 409));
        // The reason comes from the "message" field of the body here, where the failed load in the
        // picker test above had it in "error".
        runTask(state.addRecognizedSongToSelectedNetEasePlaylist(netEasePlaylist(QStringLiteral("p1"), QStringLiteral("夜"), true)));
        QCOMPARE(harness.notice(), QStringLiteral("网易云音乐｜收藏到网易云歌单失败：服务器错误 (409): 满了"));
        // Besides letting the user try again, the open picker is what allows the second add below
        // to run without preparing a new one.
        QVERIFY(state.netEasePlaylistPickerState());

        // The server's list is emptied before the refresh is made to fail. If the cache took over
        // either the new list or an empty result from the error, it would no longer equal the copy
        // taken earlier.
        harness.server.setPlaylists(Platform::netease, id, {});
        harness.server.http().enqueue("GET", path(Platform::netease, "playlists"), FakeResponse::json("{}", 500));
        runTask(state.addRecognizedSongToSelectedNetEasePlaylist(netEasePlaylist(QStringLiteral("p1"), QStringLiteral("夜"), true)));
        // The add itself succeeded, so the failed refresh after it must not turn the notice into
        // an error.
        QCOMPARE(harness.notice(), QStringLiteral("网易云音乐｜已收藏到网易云歌单：夜"));
        QCOMPARE(state.netEasePlaylistCache().response(id), cached);
    }

    void aHeldAddTimesOutAndItsRequestIsCancelled_data()
    {
        QTest::addColumn<bool>("qqMusic");
        QTest::addColumn<QString>("notice");
        QTest::newRow("NetEase playlist")
            << false << QStringLiteral("网易云音乐｜收藏到网易云歌单失败：网易云音乐响应超时，请稍后再试");
        QTest::newRow("QQ Music playlist") << true << QStringLiteral("QQ 音乐｜收藏到 QQ 音乐歌单失败：QQ 音乐响应超时，请稍后再试");
    }

    void aHeldAddTimesOutAndItsRequestIsCancelled()
    {
        QFETCH(bool, qqMusic);
        QFETCH(QString, notice);
        Harness::Options options;
        // Short limits let the time-out happen within the test. Both are set although each row
        // uses one platform.
        options.netEaseTimeout = 300ms;
        options.qqMusicTimeout = 300ms;
        Harness harness(options);
        AppState &state = *harness.state;
        const QString id = harness.installationID();
        const Platform platform = qqMusic ? Platform::qqmusic : Platform::netease;
        harness.server.setLinked(platform, id, true);
        harness.server.setPlaylists(platform, id, {FakeIntegrationServer::playlist(QStringLiteral("p1"), QStringLiteral("夜"), true)});
        // This response never comes, so the add can end only through its time-out. The picker's
        // own load uses another endpoint and is answered normally.
        harness.server.http().enqueue("POST", path(platform, "playlist/add"), FakeResponse::holdUntilClosed());
        if (qqMusic) {
            runTask(state.prepareQQMusicPlaylistSelection(QStringLiteral("晴天"), QStringLiteral("周杰伦"), QStringLiteral("002")));
            runTask(state.addRecognizedSongToSelectedQQMusicPlaylist(qqPlaylist(QStringLiteral("p1"), QStringLiteral("夜"), true)));
        } else {
            runTask(state.prepareNetEasePlaylistSelection(QStringLiteral("晴天"), QStringLiteral("周杰伦"), QStringLiteral("1")));
            runTask(state.addRecognizedSongToSelectedNetEasePlaylist(netEasePlaylist(QStringLiteral("p1"), QStringLiteral("夜"), true)));
        }
        QCOMPARE(harness.notice(), notice);
        // The request was ended before the time-out was reported.
        QVERIFY(harness.server.http().waitForClosures(1));
        // Checking the path makes sure that the closed connection was the held add and not some
        // other request.
        QCOMPARE(harness.server.http().closures().first().path, path(platform, "playlist/add").toUtf8());
    }

    void qqMusicShowsTheServersOwnMessage()
    {
        Harness harness;
        AppState &state = *harness.state;
        harness.server.setLinked(Platform::qqmusic, harness.installationID(), true);
        harness.server.http().enqueue("POST", path(Platform::qqmusic, "like"),
                                      FakeResponse::json("{\"message\":\"该歌曲暂无版权\"}", 403));
        // For this 403 the server's text stands alone after the platform name, without the prefix
        // about a failed like. The next test covers the case where that text is blank.
        runTask(state.addRecognizedSongToQQMusicLiked(QStringLiteral("晴天"), QStringLiteral("周杰伦"), QStringLiteral("002")));
        QCOMPARE(harness.notice(), QStringLiteral("QQ 音乐｜该歌曲暂无版权"));
    }

    // Uses the refusing service in place of the fake server, so the error reaches the state with
    // exactly the message set here.
    void qqMusicFallsBackToThePrefixForABlankMessage()
    {
        AppStateTesting::Installation installation;
        AppState::Collaborators collaborators = installation.collaborators();
        auto service = std::make_shared<RefusingQQMusicService>();
        service->likeError = BillingClientError::httpError(403, QStringLiteral(" \n"));
        collaborators.qqMusicLibraryService = service;
        // Declared after the installation, so it is destroyed first and the installation outlives
        // the state built on it.
        AppState state(std::move(collaborators), AppState::Mode::testing);
        runTask(state.addRecognizedSongToQQMusicLiked(QStringLiteral("晴天"), QStringLiteral("周杰伦"), QStringLiteral("002")));
        // A message of only white space does not count as one, so the prefix and the error's
        // description are shown. The description keeps the raw text: "(403): " followed by " \n"
        // gives the two spaces and the newline. Only the message is compared, hence no platform
        // name in front.
        QCOMPARE(state.musicLibraryActionResultNotice()->message,
                 QStringLiteral("添加到 QQ 音乐喜欢失败：服务器错误 (403):  \n"));
    }

    void aLikeSearchesTheRealNetEaseService()
    {
        // Owns the search service that the harness borrows below, so it must be declared before
        // the harness in order to be destroyed after it.
        TestSupport::MusicPlatformTestService platforms;
        TestSupport::PlatformSong song;
        song.id = QStringLiteral("186016");
        song.title = QStringLiteral("晴天");
        song.artist = QStringLiteral("周杰伦");
        platforms.netEase.addSong(song);
        Harness::Options options;
        // The aliasing constructor with an empty owner gives a shared_ptr that points at the
        // service without owning it. A plain shared_ptr made from the raw pointer would delete the
        // service a second time.
        options.netEaseResolver = std::shared_ptr<NetEaseSongResolving>(std::shared_ptr<void>(), platforms.service.get());
        Harness harness(options);
        AppState &state = *harness.state;
        harness.server.setLinked(Platform::netease, harness.installationID(), true);
        runTask(state.addRecognizedSongToNetEaseRedHeart(QStringLiteral("晴天"), QStringLiteral("周杰伦"), std::nullopt));
        // No id was passed in, so "186016" can only have come from the search for the title and
        // artist registered above.
        QCOMPARE(harness.server.additions(Platform::netease, harness.installationID()), QStringList{QStringLiteral("186016")});
        QCOMPARE(harness.notice(), QStringLiteral("网易云音乐｜已添加到网易云喜欢"));
        QVERIFY(platforms.netEase.violations().isEmpty());
    }
};

// The class with Q_OBJECT is defined in this .cpp, so the moc output is included below, after the
// definition it needs.
ORVANE_TEST_GUILESS_MAIN(LibraryActionsTest)
#include "tst_libraryactions.moc"
