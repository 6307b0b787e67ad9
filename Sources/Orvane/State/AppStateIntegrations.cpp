// Music-platform integrations: linking the listener's NetEase Cloud Music and
// QQ Music accounts through the product server (the gate, the QR prompt and
// its polling, the QQ web-login hand-overs, the settings operations, logout)
// and the library actions that add a recognised song to the liked list or to
// a playlist there.
//
// The two platforms run the same flows. They are written once, in
// IntegrationFlow, over an IntegrationBinding that names each platform's
// members, service operations and texts.
#include "State/AppState.h"

#include "Account/KeychainAccountCredentialStore.h"
#include "Integrations/QQMusicWebDataCleaner.h"
#include "OrvaneCore/Lyrics/MusicPlatformService.h"
#include "OrvaneCore/Support/Async.h"
#include "OrvaneCore/Support/Log.h"
#include "OrvaneCore/Support/Text.h"

#include <QPointer>

#include <chrono>
#include <type_traits>

namespace {

const QString missingIdentityMessage = QStringLiteral("未找到设备身份标识");

// Copies the answer with just the playlists that accept songs, in their order. With canAdd true,
// false, true, the first and third remain; if none qualifies, the list is empty and the provider
// is kept.
template<typename Response>
Response writableOnly(const Response &response)
{
    Response writable{response.provider, {}};
    for (const auto &playlist : response.playlists) {
        if (playlist.canAdd)
            writable.playlists.append(playlist);
    }
    return writable;
}

// Sets `done` when it goes out of scope: a waiter is released however the
// work ended.
struct SetOnExit
{
    // A copy of the waiter's event. Setting it in the destructor covers a normal end, an early
    // co_return and an exception alike.
    AsyncEvent done;
    ~SetOnExit() { done.set(); }
};

} // namespace

// --- the two platforms ---------------------------------------------------------------

template<typename Platform>
struct IntegrationBinding;

// Maps the shared flows onto this platform's types, AppState members, signals, service methods and
// texts. IntegrationFlow reads them by these names, so the QQ Music binding has to offer the same
// set, and a name added for a flow is needed in both.
template<>
struct IntegrationBinding<NetEaseIntegration>
{
    using Prompt = NetEaseAuthorizationPrompt;
    using Status = NetEaseAuthorizationStatus;
    using Issue = NetEaseIntegrationIssue;
    using Picker = NetEasePlaylistPickerState;
    using Target = NetEaseRecognizedSongTarget;
    using Pending = PendingNetEaseLibraryAction;
    using ListResponse = NetEasePlaylistListResponse;
    using CheckResponse = NetEaseAuthorizationCheckResponse;
    using StartResponse = NetEaseAuthorizationStartResponse;
    using ActionResponse = NetEaseLibraryActionResponse;
    using Service = NetEaseLibraryServicing;
    using TimeoutError = NetEaseLibraryActionTimeoutError;
    using Like = NetEaseLibraryActions::RedHeart;
    using RecognizedLike = NetEaseLibraryActions::RecognizedRedHeart;
    using PlaylistSelection = NetEaseLibraryActions::PlaylistSelection;
    using SelectedPlaylist = NetEaseLibraryActions::SelectedPlaylist;

    // Pointers to members, not values: a flow writes state.*B::prompt and so reaches the right
    // field of the state it was given. Each published field is paired with the signal sent when it
    // changes.
    static constexpr auto prompt = &AppState::m_netEaseAuthorizationPrompt;
    static constexpr auto promptChanged = &AppState::netEaseAuthorizationPromptChanged;
    static constexpr auto status = &AppState::m_netEaseAuthorizationStatus;
    static constexpr auto statusChanged = &AppState::netEaseAuthorizationStatusChanged;
    static constexpr auto statusError = &AppState::m_netEaseAuthorizationStatusError;
    static constexpr auto statusErrorChanged = &AppState::netEaseAuthorizationStatusErrorChanged;
    static constexpr auto isStarting = &AppState::m_isStartingNetEaseAuthorization;
    static constexpr auto isStartingChanged = &AppState::isStartingNetEaseAuthorizationChanged;
    static constexpr auto issue = &AppState::m_netEaseIntegrationIssue;
    static constexpr auto issueChanged = &AppState::netEaseIntegrationIssueChanged;
    static constexpr auto picker = &AppState::m_netEasePlaylistPickerState;
    static constexpr auto pickerChanged = &AppState::netEasePlaylistPickerStateChanged;
    // Has no signal beside it: the waiting action is internal and is picked up by complete() once
    // the link is made.
    static constexpr auto pending = &AppState::m_pendingNetEaseLibraryAction;
    static constexpr auto cache = &AppState::m_netEasePlaylistCache;
    static constexpr auto service = &AppState::m_netEaseLibraryService;
    static constexpr auto timeoutNanoseconds = &AppState::m_netEaseLibraryActionTimeoutNanoseconds;

    static inline const QString title = QStringLiteral("网易云音乐");
    // Texts ending in a colon are prefixes; the flows append an error description or a playlist
    // name to them.
    static inline const QString statusCheckFailed = QStringLiteral("网易云音乐授权状态检查失败：");
    static inline const QString notConfigured = QStringLiteral("网易云音乐集成尚未在服务器配置");
    static inline const QString startFailed = QStringLiteral("网易云音乐授权启动失败：");
    static inline const QString nothingToShow = QStringLiteral("服务端未返回网易云音乐授权二维码");
    static inline const QString promptStatusLine = QStringLiteral("请使用网易云音乐 App 扫码完成授权");
    static inline const QString waiting = QStringLiteral("等待网易云音乐扫码授权");
    static inline const QString authorized = QStringLiteral("网易云音乐授权成功");
    static inline const QString cancelled = QStringLiteral("已取消网易云音乐授权");
    static inline const QString loggedOut = QStringLiteral("已解除网易云音乐授权");
    static inline const QString logoutFailed = QStringLiteral("退出网易云音乐失败：");
    static inline const QString likeWorking = QStringLiteral("正在添加到网易云喜欢...");
    static inline const QString likeDone = QStringLiteral("已添加到网易云喜欢");
    static inline const QString likeFailed = QStringLiteral("添加到网易云喜欢失败：");
    static inline const QString playlistWorking = QStringLiteral("正在收藏到网易云歌单：");
    static inline const QString playlistDone = QStringLiteral("已收藏到网易云歌单：");
    static inline const QString playlistFailed = QStringLiteral("收藏到网易云歌单失败：");
    static inline const QString songNotFound = QStringLiteral("未在网易云音乐找到可收藏版本");
    static inline const QString notWritable = QStringLiteral("这个网易云歌单不可写入");
    static inline const QString noPicker = QStringLiteral("请先选择网易云歌单");
    static inline const QString pickerReady = QStringLiteral("请选择网易云歌单");
    static inline const QString noWritablePlaylist = QStringLiteral("这个网易云账号还没有可写入的歌单");
    static inline const QString loadFailed = QStringLiteral("读取网易云歌单失败：");

    // The prompt of a start answer, or none when it brings no QR code.
    static std::optional<Prompt> promptFor(const StartResponse &response, const QString &installationID)
    {
        // A missing value and an empty one are treated alike. Without both key and image there is
        // nothing to scan or to poll for, and startIfPossible() then shows nothingToShow.
        const QString qrKey = response.qrKey.value_or(QString());
        const QString qrImage = response.qrImage.value_or(QString());
        if (qrKey.isEmpty() || qrImage.isEmpty())
            return std::nullopt;
        return Prompt{installationID, qrKey, qrImage, std::nullopt, QStringLiteral("请使用网易云音乐 App 扫码授权")};
    }
    static QString waitingText(const std::optional<QString> &message) { return message.value_or(waiting); }
    // A template because both the start answer and the check answer can report a finished link,
    // and both carry the fields needed. The linked status is thus built without another request.
    template<typename Response>
    static Status linkedStatus(const Response &response)
    {
        return {response.provider, true, NetEaseAuthorizationState::authorized, response.displayName,
                response.platformUserID};
    }
    // The platforms differ here: completing a NetEase link leaves a shown issue open, while
    // logging out clears it. QQ Music has the two values the other way round.
    static constexpr bool clearsIssueOnCompletion = false;
    static constexpr bool clearsIssueOnLogout = true;
    // Expects text that is already trimmed, as resolveSongID() passes it; a string of blanks would
    // count as usable.
    static bool isUsableSongID(const QString &trimmed) { return !trimmed.isEmpty(); }

    // The service operations the flows call.
    static constexpr auto fetchStatusCall = &Service::fetchNetEaseAuthorizationStatus;
    static constexpr auto startCall = &Service::startNetEaseAuthorization;
    static constexpr auto checkCall = &Service::checkNetEaseAuthorization;
    static constexpr auto logoutCall = &Service::logoutNetEase;
    static constexpr auto playlistsCall = &Service::fetchNetEasePlaylists;
    static constexpr auto likeCall = &Service::addNetEaseSongToRedHeart;
    static constexpr auto addToPlaylistCall = &Service::addNetEaseSongToPlaylist;
    // Looks the song up by title and artist with fuzzy matching and takes the first match. Without
    // a resolver it answers none, just as for an empty result, so the caller reports the song as
    // not found.
    static QCoro::Task<std::optional<QString>> search(AppState &state, Target target)
    {
        // The local copy of the pointer keeps the resolver alive over the wait, whatever becomes
        // of the state.
        const std::shared_ptr<NetEaseSongResolving> resolver = state.m_netEaseSongResolver;
        if (!resolver)
            co_return std::nullopt;
        const QList<MusicPlatformPlaybackMatch> matches =
            co_await resolver->findNetEasePlaybackMatches(target.title, target.artist, MatchStrictness::fuzzy);
        if (matches.isEmpty())
            co_return std::nullopt;
        co_return matches.first().songID;
    }
};

// The QQ Music side of the same set of names. It differs in behaviour where the platform does: the
// prompt may be a web page, some waiting texts are replaced, and the song ID "0" is refused.
template<>
struct IntegrationBinding<QQMusicIntegration>
{
    using Prompt = QQMusicAuthorizationPrompt;
    using Status = QQMusicAuthorizationStatus;
    using Issue = QQMusicIntegrationIssue;
    using Picker = QQMusicPlaylistPickerState;
    using Target = QQMusicRecognizedSongTarget;
    using Pending = PendingQQMusicLibraryAction;
    using ListResponse = QQMusicPlaylistListResponse;
    using CheckResponse = QQMusicAuthorizationCheckResponse;
    using StartResponse = QQMusicAuthorizationStartResponse;
    using ActionResponse = QQMusicLibraryActionResponse;
    using Service = QQMusicLibraryServicing;
    using TimeoutError = QQMusicLibraryActionTimeoutError;
    using Like = QQMusicLibraryActions::Liked;
    using RecognizedLike = QQMusicLibraryActions::RecognizedLiked;
    using PlaylistSelection = QQMusicLibraryActions::PlaylistSelection;
    using SelectedPlaylist = QQMusicLibraryActions::SelectedPlaylist;

    static constexpr auto prompt = &AppState::m_qqMusicAuthorizationPrompt;
    static constexpr auto promptChanged = &AppState::qqMusicAuthorizationPromptChanged;
    static constexpr auto status = &AppState::m_qqMusicAuthorizationStatus;
    static constexpr auto statusChanged = &AppState::qqMusicAuthorizationStatusChanged;
    static constexpr auto statusError = &AppState::m_qqMusicAuthorizationStatusError;
    static constexpr auto statusErrorChanged = &AppState::qqMusicAuthorizationStatusErrorChanged;
    static constexpr auto isStarting = &AppState::m_isStartingQQMusicAuthorization;
    static constexpr auto isStartingChanged = &AppState::isStartingQQMusicAuthorizationChanged;
    static constexpr auto issue = &AppState::m_qqMusicIntegrationIssue;
    static constexpr auto issueChanged = &AppState::qqMusicIntegrationIssueChanged;
    static constexpr auto picker = &AppState::m_qqMusicPlaylistPickerState;
    static constexpr auto pickerChanged = &AppState::qqMusicPlaylistPickerStateChanged;
    static constexpr auto pending = &AppState::m_pendingQQMusicLibraryAction;
    static constexpr auto cache = &AppState::m_qqMusicPlaylistCache;
    static constexpr auto service = &AppState::m_qqMusicLibraryService;
    static constexpr auto timeoutNanoseconds = &AppState::m_qqMusicLibraryActionTimeoutNanoseconds;

    static inline const QString title = QStringLiteral("QQ 音乐");
    static inline const QString statusCheckFailed = QStringLiteral("QQ 音乐授权状态检查失败：");
    static inline const QString notConfigured = QStringLiteral("QQ 音乐集成尚未在服务器配置");
    static inline const QString startFailed = QStringLiteral("QQ 音乐授权启动失败：");
    static inline const QString nothingToShow = QStringLiteral("服务端未返回 QQ 音乐授权入口");
    static inline const QString promptStatusLine = QStringLiteral("请使用手机 QQ 扫码完成 QQ 音乐授权");
    static inline const QString waiting = QStringLiteral("等待 QQ 音乐扫码授权");
    static inline const QString authorized = QStringLiteral("QQ 音乐授权成功");
    static inline const QString cancelled = QStringLiteral("已取消 QQ 音乐授权");
    static inline const QString loggedOut = QStringLiteral("已解除 QQ 音乐授权");
    static inline const QString logoutFailed = QStringLiteral("退出 QQ 音乐失败：");
    static inline const QString likeWorking = QStringLiteral("正在添加到 QQ 音乐喜欢...");
    static inline const QString likeDone = QStringLiteral("已添加到 QQ 音乐喜欢");
    static inline const QString likeFailed = QStringLiteral("添加到 QQ 音乐喜欢失败：");
    static inline const QString playlistWorking = QStringLiteral("正在收藏到 QQ 音乐歌单：");
    static inline const QString playlistDone = QStringLiteral("已收藏到 QQ 音乐歌单：");
    static inline const QString playlistFailed = QStringLiteral("收藏到 QQ 音乐歌单失败：");
    static inline const QString songNotFound = QStringLiteral("未在 QQ 音乐找到可收藏版本");
    static inline const QString notWritable = QStringLiteral("这个 QQ 音乐歌单不可写入");
    static inline const QString noPicker = QStringLiteral("请先选择 QQ 音乐歌单");
    static inline const QString pickerReady = QStringLiteral("请选择 QQ 音乐歌单");
    static inline const QString noWritablePlaylist = QStringLiteral("这个 QQ 音乐账号还没有可写入的歌单");
    static inline const QString loadFailed = QStringLiteral("读取 QQ 音乐歌单失败：");

    // A QR image or the authorisation page is enough.
    static std::optional<Prompt> promptFor(const StartResponse &response, const QString &installationID)
    {
        // The key is required, since polling asks with it. A key with a page address and no image
        // still gives a prompt, whose message points to the page; when both are there, the image
        // decides the message.
        const QString qrKey = response.qrKey.value_or(QString());
        const bool hasImage = !response.qrImage.value_or(QString()).isEmpty();
        if (qrKey.isEmpty() || (!hasImage && !response.authorizationURL))
            return std::nullopt;
        // Follows the image alone, so the text tells the listener to scan the code whenever one
        // can be shown.
        const QString message = hasImage ? QStringLiteral("请使用手机 QQ 扫码登录 QQ 音乐")
                                         : QStringLiteral("请在 QQ 音乐授权页使用手机 QQ 扫码登录");
        return Prompt{installationID, qrKey, response.qrImage, response.authorizationURL, std::nullopt, message};
    }
    // The server's "version too old" notice is not the listener's concern.
    static QString waitingText(const std::optional<QString> &message)
    {
        // Both a missing message and the filtered notice end in the same neutral waiting text, so
        // the prompt is not left blank.
        if (!message || message->contains(QStringLiteral("版本过低")))
            return waiting;
        return *message;
    }
    template<typename Response>
    static Status linkedStatus(const Response &response)
    {
        return {response.provider, true, QQMusicAuthorizationState::authorized, response.displayName,
                response.platformUserID};
    }
    // Makes complete() remove a shown issue together with the prompt, while a logout leaves the
    // issue as it is.
    static constexpr bool clearsIssueOnCompletion = true;
    static constexpr bool clearsIssueOnLogout = false;
    // "0" is QQ Music's word for no song.
    static bool isUsableSongID(const QString &trimmed) { return !trimmed.isEmpty() && trimmed != u"0"; }

    // The service operations the flows call.
    static constexpr auto fetchStatusCall = &Service::fetchQQMusicAuthorizationStatus;
    static constexpr auto startCall = &Service::startQQMusicAuthorization;
    static constexpr auto checkCall = &Service::checkQQMusicAuthorization;
    static constexpr auto logoutCall = &Service::logoutQQMusic;
    static constexpr auto playlistsCall = &Service::fetchQQMusicPlaylists;
    static constexpr auto likeCall = &Service::addQQMusicSongToLiked;
    static constexpr auto addToPlaylistCall = &Service::addQQMusicSongToPlaylist;
    // The resolver delivers plain IDs here, so the first one is the result as it stands. Whether
    // an ID is usable is not tested again after a search.
    static QCoro::Task<std::optional<QString>> search(AppState &state, Target target)
    {
        const std::shared_ptr<QQMusicSongResolving> resolver = state.m_qqMusicSongResolver;
        if (!resolver)
            co_return std::nullopt;
        const QStringList ids = co_await resolver->findQQMusicIDs(target.title, target.artist, MatchStrictness::fuzzy);
        if (ids.isEmpty())
            co_return std::nullopt;
        co_return ids.first();
    }
};

// --- the flows, once for both -------------------------------------------------------------

template<typename Platform>
struct IntegrationFlow
{
    using B = IntegrationBinding<Platform>;
    using Prompt = typename B::Prompt;
    using Pending = typename B::Pending;
    using Target = typename B::Target;
    using CheckResponse = typename B::CheckResponse;
    using ListResponse = typename B::ListResponse;
    using Summary = IntegrationPlaylistSummary<Platform>;
    using Picker = typename B::Picker;

    // Publishes through a member pointer. Field is deduced from both the pointer and the value, so
    // the two types must match exactly; that is why callers wrap values in std::optional before
    // passing them.
    template<typename Field, typename Signal>
    static void set(AppState &state, Field AppState::*field, Field value, Signal signal)
    {
        state.publish(state.*field, std::move(value), signal);
    }

    using Service = typename B::Service;
    using Like = typename B::Like;

    // The pointer must be set. setUpIntegrations() fills it with the given service or with the
    // billing client, so it has to run before any flow.
    static Service &service(AppState &state) { return *(state.*B::service); }

    // The platform's service operations, with their arguments spelled out.
    static QCoro::Task<typename B::Status> requestStatus(Service &endpoints, QString id, CancellationToken token)
    {
        return (endpoints.*B::fetchStatusCall)(std::move(id), std::move(token));
    }
    // Passes a fresh token that nobody else holds, so this request cannot be cancelled from
    // outside. Logout and the playlist request do the same.
    static QCoro::Task<typename B::StartResponse> requestStart(Service &endpoints, QString id)
    {
        return (endpoints.*B::startCall)(std::move(id), CancellationToken());
    }
    static QCoro::Task<CheckResponse> requestCheck(Service &endpoints, QString id, QString key,
                                                   CancellationToken token)
    {
        return (endpoints.*B::checkCall)(std::move(id), std::move(key), std::move(token));
    }
    static QCoro::Task<void> requestLogout(Service &endpoints, QString id)
    {
        return (endpoints.*B::logoutCall)(std::move(id), CancellationToken());
    }
    static QCoro::Task<ListResponse> requestPlaylists(Service &endpoints, QString id)
    {
        return (endpoints.*B::playlistsCall)(std::move(id), CancellationToken());
    }
    // Not a coroutine: it hands on the service's task. The caller must keep the service alive
    // until that task ends, which perform() does by holding a shared pointer in its request
    // lambda.
    static QCoro::Task<typename B::ActionResponse> requestLike(Service &endpoints, QString id, Like song,
                                                               CancellationToken token)
    {
        return (endpoints.*B::likeCall)(std::move(id), song.songID, song.title, song.artist, std::move(token));
    }
    static QCoro::Task<typename B::ActionResponse> requestAddToPlaylist(Service &endpoints, QString id,
                                                                        QString playlistID, QString songID,
                                                                        Target target, CancellationToken token)
    {
        return (endpoints.*B::addToPlaylistCall)(std::move(id), std::move(playlistID), std::move(songID), target.title,
                                                 target.artist, std::move(token));
    }

    // The caches are created with emplace() in setUpIntegrations(); before that this would
    // dereference an empty optional.
    static auto &cache(AppState &state) { return *(state.*B::cache); }

    // For problems with the link itself: the message becomes the playback message and also the
    // platform's issue, which stays until clearIssue(). Outcomes of a library action go through
    // presentResult() instead.
    static void presentIssue(AppState &state, const QString &message)
    {
        state.setPlaybackMessage(message);
        set(state, B::issue, std::optional(B::Issue::make(message)), B::issueChanged);
    }

    static void presentResult(AppState &state, const QString &message)
    {
        state.presentMusicLibraryActionResult(B::title, message);
    }

    static void clearPrompt(AppState &state) { set(state, B::prompt, std::optional<Prompt>(), B::promptChanged); }
    static void clearPicker(AppState &state) { set(state, B::picker, std::optional<Picker>(), B::pickerChanged); }
    static void clearIssue(AppState &state)
    {
        set(state, B::issue, std::optional<typename B::Issue>(), B::issueChanged);
    }

    static void setStarting(AppState &state, bool starting) { set(state, B::isStarting, starting, B::isStartingChanged); }

    // --- authorisation ------------------------------------------------------------------

    // The installation ID once the link exists; otherwise an issue is shown,
    // or the action waits for the QR authorisation that was started.
    static QCoro::Task<std::optional<QString>> ensureAuthorization(AppState &state, std::optional<Pending> action)
    {
        // Without a device identity there is no installation ID to ask with, so the flow ends
        // before any request and before the starting flag goes up.
        if (!state.m_billingIdentity) {
            presentIssue(state, missingIdentityMessage);
            co_return std::nullopt;
        }
        // Copied, because the identity could change while a request is under way and all steps of
        // one run must use the same ID.
        const QString installationID = state.m_billingIdentity->deviceID;
        // `state` is a plain reference and may dangle after a co_await. Each wait in these flows
        // is therefore followed by a check of `self` before `state` is used again.
        QPointer<AppState> self(&state);
        setStarting(state, true);
        const CancellationToken untimed;
        // Async::attempt turns the result or the exception into a value, so the code can test for
        // a destroyed state first and deal with the failure after that.
        auto outcome = co_await Async::attempt(requestStatus(service(state), installationID, untimed));
        if (!self)
            co_return std::nullopt;
        if (!outcome.succeeded()) {
            setStarting(state, false);
            presentIssue(state, B::statusCheckFailed + Log::describe(outcome.error()));
            co_return std::nullopt;
        }
        const typename B::Status status = outcome.value();
        set(state, B::status, std::optional(status), B::statusChanged);
        switch (status.state) {
        case IntegrationAuthorizationState::notConfigured:
            setStarting(state, false);
            presentIssue(state, B::notConfigured);
            co_return std::nullopt;
        case IntegrationAuthorizationState::authorizationRequired: {
            // The server says the link is gone, so the cached playlists and an open picker of the
            // former link go too, before a new authorisation starts.
            cache(state).remove(installationID);
            clearPicker(state);
            // The action is handed over here, to be stored if a prompt opens. The starting flag
            // stays up through this second request and is lowered after it.
            const std::optional<QString> started = co_await startIfPossible(state, installationID, std::move(action));
            if (self)
                setStarting(state, false);
            co_return started;
        }
        case IntegrationAuthorizationState::authorized:
            // Nothing has to wait when the link exists: the returned ID lets enter() run its
            // action directly, and an older waiting action is dropped.
            state.*B::pending = std::nullopt;
            clearPrompt(state);
            clearIssue(state);
            setStarting(state, false);
            co_return installationID;
        }
        co_return std::nullopt;
    }

    static QCoro::Task<std::optional<QString>> startIfPossible(AppState &state, QString installationID,
                                                               std::optional<Pending> action)
    {
        QPointer<AppState> self(&state);
        auto outcome = co_await Async::attempt(requestStart(service(state), installationID));
        if (!self)
            co_return std::nullopt;
        if (!outcome.succeeded()) {
            presentIssue(state, B::startFailed + Log::describe(outcome.error()));
            co_return std::nullopt;
        }
        const typename B::StartResponse &response = outcome.value();
        // The start answer may already report a finished link. Then no prompt opens and the ID is
        // returned, so the caller carries on as if the status check had found the link.
        if (response.authorized) {
            state.*B::pending = std::nullopt;
            clearPrompt(state);
            clearIssue(state);
            set(state, B::status, std::optional(B::linkedStatus(response)), B::statusChanged);
            co_return installationID;
        }
        std::optional<Prompt> prompt = B::promptFor(response, installationID);
        if (!prompt) {
            presentIssue(state, B::nothingToShow);
            co_return std::nullopt;
        }
        // Stored only once there is a prompt that can lead to completion. It replaces an earlier
        // waiting action; a start from the settings brings none and so clears it.
        state.*B::pending = std::move(action);
        clearIssue(state);
        set(state, B::prompt, std::move(prompt), B::promptChanged);
        state.setPlaybackMessage(B::promptStatusLine);
        // Looks to the caller like a failure, and that is intended: either way it must not run the
        // action now. After a successful scan complete() runs it.
        co_return std::nullopt;
    }

    static QCoro::Task<void> refreshStatus(AppState &state, QString installationID,
                                           CancellationToken cancellation = CancellationToken())
    {
        QPointer<AppState> self(&state);
        auto outcome = co_await Async::attempt(requestStatus(service(state), installationID, cancellation));
        if (!self)
            co_return;
        if (!outcome.succeeded()) {
            // A cancelled request is silent. Another failure goes into the status error, not into
            // an issue, and the last known status is not touched by it.
            if (!isMusicServiceRequestCancellation(outcome.error()))
                set(state, B::statusError, std::optional(B::statusCheckFailed + Log::describe(outcome.error())),
                    B::statusErrorChanged);
            co_return;
        }
        const bool authorized = outcome.value().authorized;
        set(state, B::status, std::optional(outcome.value()), B::statusChanged);
        set(state, B::statusError, std::optional<QString>(), B::statusErrorChanged);
        // An account that is no longer linked loses its cached playlists, its open picker and its
        // waiting action, as ensureAuthorization() and logout also arrange.
        if (!authorized) {
            cache(state).remove(installationID);
            clearPicker(state);
            state.*B::pending = std::nullopt;
        }
    }

    static void forgetStatus(AppState &state)
    {
        set(state, B::status, std::optional<typename B::Status>(), B::statusChanged);
        set(state, B::statusError, std::optional<QString>(), B::statusErrorChanged);
    }

    static QCoro::Task<void> refreshFromSettings(AppState &state)
    {
        if (!state.m_billingIdentity)
            co_return;
        // Old status and error are removed before the request, so the settings do not show an
        // outdated answer while the new one is on its way.
        forgetStatus(state);
        co_await refreshStatus(state, state.m_billingIdentity->deviceID);
    }

    static QCoro::Task<void> authorizeFromSettings(AppState &state)
    {
        QPointer<AppState> self(&state);
        // Passes no action, so nothing runs after a later scan except the success notice and the
        // playlist caching. An ID comes back only if the link exists by now; when a prompt was
        // opened, the refresh below is skipped.
        const std::optional<QString> installationID = co_await ensureAuthorization(state, std::nullopt);
        if (self && installationID)
            co_await refreshStatus(state, *installationID);
    }

    // A late answer or failure for a prompt that was closed or replaced, or
    // after the link was made meanwhile, changes nothing.
    static bool isCurrent(AppState &state, const Prompt &asked)
    {
        // Prompts are compared by their id, not by content, so a prompt whose message was changed
        // meanwhile still counts as the same one.
        const std::optional<Prompt> &current = state.*B::prompt;
        if (!current || current->id() != asked.id())
            return false;
        const auto &status = state.*B::status;
        // A missing status counts as not linked, so waiting texts still reach the prompt before
        // any status is known.
        return !(status && status->authorized);
    }

    // Publishes the whole prompt, not just its text. After a wait, callers must ask isCurrent()
    // first, or a prompt the listener has closed would open again.
    static void publishPromptWith(AppState &state, Prompt prompt, QString message)
    {
        prompt.message = std::move(message);
        set(state, B::prompt, std::optional(std::move(prompt)), B::promptChanged);
    }

    static QCoro::Task<void> poll(AppState &state, CancellationToken cancellation)
    {
        if (!(state.*B::prompt))
            co_return;
        // One call makes one request; repeating it is up to the caller. The copy keeps the key and
        // ID that were asked about, since the member can change during the wait.
        const Prompt polled = *(state.*B::prompt);
        QPointer<AppState> self(&state);
        auto outcome =
            co_await Async::attempt(requestCheck(service(state), polled.installationID, polled.qrKey, cancellation));
        if (!self)
            co_return;
        // Success is handled before the isCurrent() test, which filters just the waiting and
        // failure texts below.
        if (outcome.succeeded() && outcome.value().authorized) {
            co_await complete(state, outcome.value(), polled);
            co_return;
        }
        if (!isCurrent(state, polled))
            co_return;
        // A failed check is shown as the prompt's message and the prompt stays open, so a short
        // network failure does not end the authorisation.
        const QString message = outcome.succeeded() ? B::waitingText(outcome.value().message)
                                                     : B::statusCheckFailed + Log::describe(outcome.error());
        publishPromptWith(state, polled, message);
    }

    // The link is made: the prompt closes and the waiting action runs (or the
    // success shows). That tail runs as a task of its own, which the caller's
    // cancellation does not reach; the completion returns after it.
    static QCoro::Task<void> complete(AppState &state, CheckResponse response, Prompt prompt)
    {
        clearPrompt(state);
        if constexpr (B::clearsIssueOnCompletion)
            clearIssue(state);
        set(state, B::status, std::optional(B::linkedStatus(response)), B::statusChanged);
        // The action is taken out before anything is awaited, so a second completion cannot run it
        // again. The explicit reset on the next line is needed because a moved-from optional still
        // holds a value.
        std::optional<Pending> taken = std::move(state.*B::pending);
        state.*B::pending = std::nullopt;

        const AsyncEvent finished;
        // The tail starts running at this call and gets copies of all it needs. Waiting on the
        // event instead of on the tail's task keeps the two separate; `state` is not used after
        // the wait, as it may be gone by then.
        QCoro::Task<void> tail = completionTail(&state, response.message, std::move(taken), prompt.installationID,
                                                finished);
        co_await finished.wait();
    }

    static QCoro::Task<void> completionTail(QPointer<AppState> self, std::optional<QString> message,
                                            std::optional<Pending> action, QString installationID, AsyncEvent finished)
    {
        // Declared before the first early return, so that every way out of the tail releases
        // complete(); otherwise it would wait for good.
        const SetOnExit release{finished};
        if (!self)
            co_return;
        // Without a waiting action the listener gets the server's message or the standard success
        // text. With one, the action reports its own outcome and the success text is left out.
        if (!action)
            presentResult(*self, message.value_or(B::authorized));
        else
            co_await perform(*self, std::move(*action), installationID);
        // Loads the playlists ahead for the next picker, unless an entry exists, for example
        // because the action just stored one.
        if (self && !cache(*self).response(installationID))
            co_await refreshCache(*self, installationID);
    }

    // Purely local, no request is sent. A check still under way finds no prompt afterwards, so its
    // waiting or failure text is dropped.
    static void cancel(AppState &state)
    {
        clearPrompt(state);
        state.*B::pending = std::nullopt;
        state.setPlaybackMessage(B::cancelled);
    }

    static QCoro::Task<void> logout(AppState &state)
    {
        if (!state.m_billingIdentity)
            co_return;
        const QString installationID = state.m_billingIdentity->deviceID;
        QPointer<AppState> self(&state);
        auto outcome = co_await Async::attempt(requestLogout(service(state), installationID));
        if (!self)
            co_return;
        // If the server refuses, the local link data stays as it is, so the app does not show an
        // unlinked account that is still linked on the server.
        if (!outcome.succeeded()) {
            presentIssue(state, B::logoutFailed + Log::describe(outcome.error()));
            co_return;
        }
        if constexpr (std::is_same_v<Platform, QQMusicIntegration>) {
            // The web login's data goes before the listener reads that the link is gone.
            if (const std::shared_ptr<QQMusicWebDataClearing> cleaner = state.m_qqMusicWebDataCleaner) {
                // Only QQ Music has this step, and it adds another wait, hence the second check of
                // `self`.
                co_await cleaner->clearQQMusicWebData();
                if (!self)
                    co_return;
            }
        }
        // Runs after the server has confirmed. All that depended on the link goes together: cached
        // playlists, prompt, picker and waiting action, followed by the unlinked status.
        cache(state).remove(installationID);
        clearPrompt(state);
        clearPicker(state);
        state.*B::pending = std::nullopt;
        set(state, B::status, std::optional(B::Status::unlinked()), B::statusChanged);
        if constexpr (B::clearsIssueOnLogout)
            clearIssue(state);
        presentResult(state, B::loggedOut);
    }

    // --- library actions --------------------------------------------------------------------

    static QCoro::Task<void> enter(AppState &state, Pending action)
    {
        QPointer<AppState> self(&state);
        // Gets a copy of the action, because it may have to store it for after the scan. The
        // original runs below if the link exists already, so the action is carried out from one
        // place or the other, not both.
        const std::optional<QString> installationID = co_await ensureAuthorization(state, action);
        if (self && installationID)
            co_await perform(state, std::move(action), *installationID);
    }

    // Normalises the song ID, so a blank one becomes none and resolveSongID() searches by title
    // and artist.
    static Target target(QString title, QString artist, const std::optional<QString> &songID)
    {
        return Target{std::move(title), std::move(artist), AppState::normalizedLibrarySongID(songID)};
    }

    static QCoro::Task<void> addToSelectedPlaylist(AppState &state, Summary playlist)
    {
        // Tested again although the picker lists are filtered, since the summary comes from the
        // caller.
        if (!playlist.canAdd) {
            presentResult(state, B::notWritable);
            co_return;
        }
        // The song is taken from the open picker, not from the caller. It is copied because a
        // successful run clears the picker.
        const std::optional<Picker> picker = state.*B::picker;
        if (!picker) {
            presentResult(state, B::noPicker);
            co_return;
        }
        const typename B::SelectedPlaylist action{playlist, Target{picker->title, picker->artist, picker->songID}};
        state.setPlaybackMessage(B::playlistWorking + playlist.name);
        // A picker that knows its installation ID was opened for an existing link, so the status
        // check is skipped. Without the ID the action goes through enter() and may end up waiting
        // for a scan.
        if (picker->installationID)
            co_await perform(state, action, *picker->installationID);
        else
            co_await enter(state, action);
    }

    // Runs one action for a link that is taken to exist. The action is a variant, and the kinds
    // that need a song ID look for it first; the outcome is shown to the listener, not returned.
    static QCoro::Task<void> perform(AppState &state, Pending action, QString installationID)
    {
        QPointer<AppState> self(&state);
        if (const auto *recognized = std::get_if<typename B::RecognizedLike>(&action)) {
            const Target songTarget = recognized->target;
            const std::optional<QString> songID = co_await resolveSongID(state, songTarget);
            if (!self)
                co_return;
            if (!songID) {
                presentResult(state, B::songNotFound);
                co_return;
            }
            // Once the ID is known, the recognised like turns into a plain like and goes through
            // perform() again. That second call takes the next branch, so the recursion is one
            // level deep.
            const typename B::Like like{*songID, songTarget.title, songTarget.artist};
            co_await perform(state, like, installationID);
        } else if (const auto *like = std::get_if<typename B::Like>(&action)) {
            state.setPlaybackMessage(B::likeWorking);
            const typename B::Like song = *like;
            // The request lambda holds this shared pointer, so the service outlives the state
            // while the request runs.
            const std::shared_ptr<typename B::Service> endpoints = state.*B::service;
            auto request = [endpoints, installationID, song](CancellationToken token) {
                return requestLike(*endpoints, installationID, song, std::move(token));
            };
            auto outcome = co_await Async::attempt(withTimeout(state, std::move(request)));
            if (!self)
                co_return;
            if (outcome.succeeded())
                presentResult(state, B::likeDone);
            else
                presentFailure(state, B::likeFailed, outcome.error());
        } else if (const auto *selection = std::get_if<typename B::PlaylistSelection>(&action)) {
            // No song ID is looked up yet. The target travels with the picker and is resolved when
            // a playlist has been chosen.
            co_await loadPlaylists(state, selection->target, installationID, selection->forceRefresh);
        } else if (const auto *selected = std::get_if<typename B::SelectedPlaylist>(&action)) {
            const Summary playlist = selected->playlist;
            const Target songTarget = selected->target;
            const std::optional<QString> songID = co_await resolveSongID(state, songTarget);
            if (!self)
                co_return;
            if (!songID) {
                presentResult(state, B::songNotFound);
                co_return;
            }
            // Set here as well as in addToSelectedPlaylist(), because the action may run much
            // later, after a scan, when another message has taken its place.
            state.setPlaybackMessage(B::playlistWorking + playlist.name);
            const std::shared_ptr<typename B::Service> endpoints = state.*B::service;
            auto request = [endpoints, installationID, playlist, songID, songTarget](CancellationToken token) {
                return requestAddToPlaylist(*endpoints, installationID, playlist.id, *songID, songTarget,
                                            std::move(token));
            };
            auto outcome = co_await Async::attempt(withTimeout(state, std::move(request)));
            if (!self)
                co_return;
            // The picker is left open on failure, so the listener can try again or choose another
            // playlist.
            if (!outcome.succeeded()) {
                presentFailure(state, B::playlistFailed, outcome.error());
                co_return;
            }
            clearPicker(state);
            presentResult(state, B::playlistDone + playlist.name);
            // Comes after the notice, so the listener does not wait for it. It replaces the cached
            // list with one read after the song was added.
            co_await refreshCache(state, installationID);
        }
    }

    static void presentFailure(AppState &state, const QString &prefix, const std::exception_ptr &error)
    {
        const QString fallback = prefix + Log::describe(error);
        // QQ Music failures pass through handleQQMusicActionError(), which prefers the server's
        // own message. NetEase shows the prefix with the error description directly.
        if constexpr (std::is_same_v<Platform, QQMusicIntegration>)
            state.handleQQMusicActionError(error, fallback);
        else
            presentResult(state, fallback);
    }

    static QCoro::Task<std::optional<QString>> resolveSongID(AppState &state, Target songTarget)
    {
        // An ID that came with the song saves the search. For QQ Music " 0 " is trimmed to "0",
        // refused and searched for; for NetEase "0" would be used as it is.
        const QString given = Text::trimmed(songTarget.songID.value_or(QString()));
        if (B::isUsableSongID(given))
            co_return given;
        co_return co_await B::search(state, std::move(songTarget));
    }

    // The request against a timer of the platform's time-out: on time-out the
    // request is cancelled and awaited, then the time-out error is thrown.
    template<typename Request>
    static QCoro::Task<typename B::ActionResponse> withTimeout(AppState &state, Request request)
    {
        const std::chrono::nanoseconds limit(state.*B::timeoutNanoseconds);
        // Rounds up, so a limit is not cut short: 1,500,000 ns becomes 2 ms where truncation would
        // give 1 ms, and a limit below 1 ms does not become zero.
        const auto wait = std::chrono::ceil<std::chrono::milliseconds>(limit);
        // Two tokens, as each side stops the other: the timer cancels the request through the
        // first, and the finished request cancels the timer through the second.
        const CancellationToken requestToken;
        const CancellationToken timerToken;
        // Shared with the timer's callback, which may still exist after this coroutine has ended;
        // a reference to a local would then dangle.
        const auto timedOut = std::make_shared<bool>(false);
        const std::shared_ptr<Sleeper> sleeper = state.m_sleeper;
        Async::runTimer([sleeper, wait, timerToken] { return sleeper->sleep(wait, timerToken); }, timerToken,
                        [timedOut, requestToken] {
                            *timedOut = true;
                            requestToken.cancel();
                        },
                        [](std::exception_ptr) {});
        // The outcome is captured instead of thrown, so that a request cancelled by the timer
        // reaches the flag test below and does not leave as a plain cancellation.
        auto outcome = co_await Async::attempt(request(requestToken));
        // Stops the timer before the result is used. If it had not fired yet, the flag stays false
        // and the request's own outcome counts.
        timerToken.cancel();
        // The flag goes before the outcome: once the timer has fired, the time-out is reported
        // whatever the request brought back.
        if (*timedOut)
            throw typename B::TimeoutError();
        co_return outcome.take();
    }

    static void presentPicker(AppState &state, const Target &songTarget, const ListResponse &response,
                              const QString &installationID)
    {
        // An empty list still opens the picker, with an explanation in its error field, so the
        // listener sees why there is nothing to choose.
        const bool empty = response.playlists.isEmpty();
        const std::optional<QString> error = empty ? std::optional(B::noWritablePlaylist) : std::nullopt;
        set(state, B::picker,
            std::optional(Picker{songTarget.title, songTarget.artist, songTarget.songID, installationID,
                                 response.playlists, false, error}),
            B::pickerChanged);
        state.setPlaybackMessage(empty ? B::noWritablePlaylist : B::pickerReady);
    }

    static QCoro::Task<void> loadPlaylists(AppState &state, Target songTarget, QString installationID,
                                           bool forceRefresh)
    {
        // Without forceRefresh a cached answer opens the picker with no request. Lists stored from
        // here are filtered already; filtering on reading keeps the rule for any other entry.
        if (!forceRefresh) {
            if (const std::optional<ListResponse> cached = cache(state).response(installationID)) {
                presentPicker(state, songTarget, writableOnly(*cached), installationID);
                co_return;
            }
        }
        set(state, B::picker,
            std::optional(Picker{songTarget.title, songTarget.artist, songTarget.songID, installationID, {}, true,
                                 std::nullopt}),
            B::pickerChanged);
        // By now an empty picker with its loading flag set is on screen, so the listener sees a
        // reaction before the server answers.
        QPointer<AppState> self(&state);
        auto outcome = co_await Async::attempt(requestPlaylists(service(state), installationID));
        if (!self)
            co_return;
        if (outcome.succeeded()) {
            // Filtered once for both uses, so the cache and the picker hold the same list.
            const ListResponse writable = writableOnly(outcome.value());
            cache(state).store(writable, installationID);
            presentPicker(state, songTarget, writable, installationID);
            co_return;
        }
        // The same message goes into the picker and the playback line. The cached entry is not
        // touched, so a failed refresh does not lose the earlier list.
        const QString message = B::loadFailed + Log::describe(outcome.error());
        set(state, B::picker,
            std::optional(Picker{songTarget.title, songTarget.artist, songTarget.songID, installationID, {}, false,
                                 message}),
            B::pickerChanged);
        state.setPlaybackMessage(message);
    }

    // Silent: a failure keeps the entry there is.
    static QCoro::Task<void> refreshCache(AppState &state, QString installationID)
    {
        // Differs from loadPlaylists() in that it opens no picker and shows no message, which
        // suits its use after a result that is already on screen.
        QPointer<AppState> self(&state);
        auto outcome = co_await Async::attempt(requestPlaylists(service(state), installationID));
        if (self && outcome.succeeded())
            cache(state).store(writableOnly(outcome.value()), installationID);
    }
};

using NetEaseFlow = IntegrationFlow<NetEaseIntegration>;
using QQMusicFlow = IntegrationFlow<QQMusicIntegration>;

// --- AppState ------------------------------------------------------------------------------

void AppState::setUpIntegrations(Collaborators &collaborators, bool testing)
{
    // The billing client implements both library interfaces and stands in when no service is
    // given. The cast shares its ownership, so m_billingClient must be set before this method
    // runs.
    m_netEaseLibraryService = collaborators.netEaseLibraryService
        ? std::move(collaborators.netEaseLibraryService)
        : std::static_pointer_cast<NetEaseLibraryServicing>(m_billingClient);
    m_qqMusicLibraryService = collaborators.qqMusicLibraryService
        ? std::move(collaborators.qqMusicLibraryService)
        : std::static_pointer_cast<QQMusicLibraryServicing>(m_billingClient);
    m_netEaseSongResolver = std::move(collaborators.netEaseSongResolver);
    m_qqMusicSongResolver = std::move(collaborators.qqMusicSongResolver);
    // In testing the resolvers stay as given. A missing one makes the song search answer none
    // instead of reaching the real platform.
    if (!testing) {
        if (!m_netEaseSongResolver)
            m_netEaseSongResolver = MusicPlatformService::shared();
        if (!m_qqMusicSongResolver)
            m_qqMusicSongResolver = MusicPlatformService::shared();
    }
    m_qqMusicWebLoginProfile = std::move(collaborators.qqMusicWebLoginProfile);
    // Comes before the data cleaner, which is built on this profile. With no profile in testing
    // there is no default cleaner either, and logout then skips that step.
    if (!testing && !m_qqMusicWebLoginProfile) {
        m_qqMusicWebLoginProfile =
            std::make_shared<WebLoginProfile>(std::make_shared<SecretStore>(KeychainAccountCredentialStore::defaultService));
        WebLoginProfile::setApplicationProfile(m_qqMusicWebLoginProfile.get());
    }
    m_qqMusicWebDataCleaner = std::move(collaborators.qqMusicWebDataCleaner);
    // The cleaner gets a plain pointer while m_qqMusicWebLoginProfile owns the profile, so the
    // profile has to live as long as the cleaner uses it.
    if (!m_qqMusicWebDataCleaner && m_qqMusicWebLoginProfile)
        m_qqMusicWebDataCleaner = std::make_shared<QQMusicWebDataCleaner>(m_qqMusicWebLoginProfile.get());
    // Both caches are built on the user defaults, so these must be set by now. The flows
    // dereference the caches without a check.
    m_netEasePlaylistCache.emplace(m_userDefaults);
    m_qqMusicPlaylistCache.emplace(m_userDefaults);
    m_netEaseLibraryActionTimeoutNanoseconds = collaborators.netEaseLibraryActionTimeoutNanoseconds;
    m_qqMusicLibraryActionTimeoutNanoseconds = collaborators.qqMusicLibraryActionTimeoutNanoseconds;
}

void AppState::presentMusicLibraryActionResult(const QString &title, const QString &message)
{
    // The message goes to two places, the playback line and a notice. The notice is one field for
    // both platforms, so a newer result replaces the older one.
    setPlaybackMessage(message);
    publish(m_musicLibraryActionResultNotice, std::optional(MusicLibraryActionResultNotice::make(title, message)),
            &AppState::musicLibraryActionResultNoticeChanged);
}

void AppState::handleQQMusicActionError(const std::exception_ptr &error, const QString &fallbackMessage)
{
    // An exception_ptr does not reveal its type, so the error is thrown again locally and sorted
    // by the handlers.
    try {
        std::rethrow_exception(error);
    } catch (const BillingClientError &billingError) {
        // Only an HTTP error with a readable message is shown in the server's words. A message of
        // blanks falls through to the fallback text, like any other kind of error.
        if (billingError.kind() == BillingClientError::Kind::httpError && !Text::trimmed(billingError.message()).isEmpty()) {
            presentMusicLibraryActionResult(IntegrationBinding<QQMusicIntegration>::title, billingError.message());
            return;
        }
    } catch (...) {
        // any other error: the fall-back message below
    }
    presentMusicLibraryActionResult(IntegrationBinding<QQMusicIntegration>::title, fallbackMessage);
}

NetEasePlaylistListResponse AppState::writableNetEasePlaylistResponse(const NetEasePlaylistListResponse &response)
{
    return writableOnly(response);
}

QQMusicPlaylistListResponse AppState::writableQQMusicPlaylistResponse(const QQMusicPlaylistListResponse &response)
{
    return writableOnly(response);
}

// Gives a trimmed ID or none: " 123 " becomes "123" and "  " becomes none. "0" passes here and is
// refused later by the QQ Music rule.
std::optional<QString> AppState::normalizedLibrarySongID(const std::optional<QString> &songID)
{
    if (!songID)
        return std::nullopt;
    const QString trimmed = Text::trimmed(*songID);
    return trimmed.isEmpty() ? std::nullopt : std::optional(trimmed);
}

// Hands on the flow's task without being a coroutine itself, as do the other short members below.
// The flow copies what it needs and watches for the state's end.
QCoro::Task<void> AppState::refreshNetEaseAuthorizationStatusFromSettings()
{
    return NetEaseFlow::refreshFromSettings(*this);
}

QCoro::Task<void> AppState::refreshQQMusicAuthorizationStatusFromSettings()
{
    return QQMusicFlow::refreshFromSettings(*this);
}

QCoro::Task<void> AppState::refreshMusicServiceAuthorizationStatuses(CancellationToken cancellation)
{
    if (!m_billingIdentity)
        co_return;
    const QString installationID = m_billingIdentity->deviceID;
    // Both platforms are cleared before either request starts, so no outdated status is seen
    // beside a fresh one.
    NetEaseFlow::forgetStatus(*this);
    QQMusicFlow::forgetStatus(*this);
    // Both start at once; each writes only its own platform's members. A
    // cancelled request leaves its platform without status and without error.
    QCoro::Task<void> netEase = NetEaseFlow::refreshStatus(*this, installationID, cancellation);
    QCoro::Task<void> qqMusic = QQMusicFlow::refreshStatus(*this, installationID, cancellation);
    // Waiting in turn does not make the requests run in turn, as both tasks have started by now.
    // After this line just the local task is used, so the state may be gone.
    co_await std::move(netEase);
    co_await std::move(qqMusic);
}

QCoro::Task<void> AppState::authorizeNetEaseFromSettings()
{
    return NetEaseFlow::authorizeFromSettings(*this);
}

QCoro::Task<void> AppState::authorizeQQMusicFromSettings()
{
    return QQMusicFlow::authorizeFromSettings(*this);
}

QCoro::Task<void> AppState::logoutNetEase()
{
    return NetEaseFlow::logout(*this);
}

QCoro::Task<void> AppState::logoutQQMusic()
{
    return QQMusicFlow::logout(*this);
}

// Makes a single check for the prompt that is open now; with no prompt it ends at once. The token
// reaches the request, but not the action that runs after success.
QCoro::Task<void> AppState::pollNetEaseAuthorization(CancellationToken cancellation)
{
    return NetEaseFlow::poll(*this, std::move(cancellation));
}

QCoro::Task<void> AppState::pollQQMusicAuthorization(CancellationToken cancellation)
{
    return QQMusicFlow::poll(*this, std::move(cancellation));
}

void AppState::cancelNetEaseAuthorization()
{
    NetEaseFlow::cancel(*this);
}

void AppState::cancelQQMusicAuthorization()
{
    QQMusicFlow::cancel(*this);
}

namespace {

// The QQ web login's hand-overs: each outcome short of the link is the
// waiting prompt's message.
struct HandOver
{
    QString blank;   // nothing to send
    QString waiting; // the server is not yet satisfied
    QString failed;  // prefix of a failed request
};

} // namespace

// Shared by the cookie and the code hand-over. The link is completed as after a successful scan,
// and any other outcome becomes the prompt's message.
template<typename Send>
static QCoro::Task<void> handOver(AppState &state, const std::optional<QQMusicAuthorizationPrompt> &current,
                                  bool isBlank, HandOver texts, Send send)
{
    if (!current)
        co_return;
    // `current` refers to a member of the state, so it is read and copied before the first wait
    // and not used after it. The copy also tells isCurrent() which prompt the answer belongs to.
    const QQMusicAuthorizationPrompt taken = *current;
    // Nothing is sent for blank input; the prompt stays open and says what it is waiting for.
    if (isBlank) {
        QQMusicFlow::publishPromptWith(state, taken, texts.blank);
        co_return;
    }
    // Shown before the request, so the prompt reacts at once. Each outcome short of the link
    // overwrites it, provided the prompt is still the same.
    QQMusicFlow::publishPromptWith(state, taken, QStringLiteral("正在同步 QQ 音乐账号…"));
    QPointer<AppState> self(&state);
    auto outcome = co_await Async::attempt(send(taken));
    if (!self)
        co_return;
    if (outcome.succeeded() && outcome.value().authorized) {
        co_await QQMusicFlow::complete(state, outcome.value(), taken);
        co_return;
    }
    // The listener may have closed or replaced the prompt during the request; publishing then
    // would bring the old one back.
    if (!QQMusicFlow::isCurrent(state, taken))
        co_return;
    const QString message =
        outcome.succeeded() ? outcome.value().message.value_or(texts.waiting) : texts.failed + Log::describe(outcome.error());
    QQMusicFlow::publishPromptWith(state, taken, message);
}

QCoro::Task<void> AppState::submitQQMusicAuthorizationCookie(QString cookie, CancellationToken cancellation)
{
    const QString trimmed = Text::trimmed(cookie);
    const std::shared_ptr<QQMusicLibraryServicing> service = m_qqMusicLibraryService;
    // Captures by value, the service pointer included, since the request can outlive this call and
    // the state. The prompt comes from handOver(), so the ID and key match the prompt that is
    // updated.
    auto send = [service, trimmed, cancellation](const QQMusicAuthorizationPrompt &prompt) {
        return service->submitQQMusicAuthorizationCookie(prompt.installationID, prompt.qrKey, trimmed, cancellation);
    };
    // The blank and the waiting text are the same here: to the listener both mean that the web
    // login is not finished.
    const HandOver texts{QStringLiteral("等待 QQ 音乐网页登录完成"), QStringLiteral("等待 QQ 音乐网页登录完成"),
                         QStringLiteral("QQ 音乐授权失败：")};
    return handOver(*this, m_qqMusicAuthorizationPrompt, trimmed.isEmpty(), texts, std::move(send));
}

QCoro::Task<void> AppState::submitQQMusicAuthorizationCode(QString code, QString loginType,
                                                           CancellationToken cancellation)
{
    // Both parts are needed. If either is blank after trimming, handOver() shows the waiting text
    // and sends nothing.
    const QString trimmedCode = Text::trimmed(code);
    const QString trimmedType = Text::trimmed(loginType);
    const std::shared_ptr<QQMusicLibraryServicing> service = m_qqMusicLibraryService;
    auto send = [service, trimmedCode, trimmedType, cancellation](const QQMusicAuthorizationPrompt &prompt) {
        return service->submitQQMusicAuthorizationCode(prompt.installationID, prompt.qrKey, trimmedCode, trimmedType,
                                                       cancellation);
    };
    const HandOver texts{QStringLiteral("等待 QQ 音乐微信登录完成"), QStringLiteral("等待 QQ 音乐微信登录完成"),
                         QStringLiteral("QQ 音乐微信授权失败：")};
    return handOver(*this, m_qqMusicAuthorizationPrompt, trimmedCode.isEmpty() || trimmedType.isEmpty(), texts,
                    std::move(send));
}

QCoro::Task<void> AppState::addRecognizedSongToNetEaseRedHeart(QString title, QString artist,
                                                               std::optional<QString> songID)
{
    // Uses the "recognized" kind of action, whose song ID may be missing. perform() finds the ID
    // first and then sends the plain like.
    return NetEaseFlow::enter(*this, NetEaseLibraryActions::RecognizedRedHeart{NetEaseFlow::target(title, artist, songID)});
}

// The false at the end allows the cached playlists to be used, so the picker can open without a
// playlist request. The refresh variant below passes true.
QCoro::Task<void> AppState::prepareNetEasePlaylistSelection(QString title, QString artist, std::optional<QString> songID)
{
    return NetEaseFlow::enter(*this,
                              NetEaseLibraryActions::PlaylistSelection{NetEaseFlow::target(title, artist, songID), false});
}

// For an explicit reload: the cache is skipped, the picker shows as loading, and a successful
// answer replaces the cached list.
QCoro::Task<void> AppState::refreshNetEasePlaylistSelection(QString title, QString artist, std::optional<QString> songID)
{
    return NetEaseFlow::enter(*this,
                              NetEaseLibraryActions::PlaylistSelection{NetEaseFlow::target(title, artist, songID), true});
}

// Takes just the playlist; the song comes from the picker that is open. Without one the listener
// is told to choose a playlist first.
QCoro::Task<void> AppState::addRecognizedSongToSelectedNetEasePlaylist(NetEasePlaylistSummary playlist)
{
    return NetEaseFlow::addToSelectedPlaylist(*this, std::move(playlist));
}

// Follows the NetEase like step by step. The QQ Music rules apply inside the flow, among them the
// refusal of "0" as a song ID.
QCoro::Task<void> AppState::addRecognizedSongToQQMusicLiked(QString title, QString artist, std::optional<QString> songID)
{
    return QQMusicFlow::enter(*this, QQMusicLibraryActions::RecognizedLiked{QQMusicFlow::target(title, artist, songID)});
}

QCoro::Task<void> AppState::prepareQQMusicPlaylistSelection(QString title, QString artist, std::optional<QString> songID)
{
    return QQMusicFlow::enter(*this,
                              QQMusicLibraryActions::PlaylistSelection{QQMusicFlow::target(title, artist, songID), false});
}

// Skips the cached list, otherwise the same as prepareQQMusicPlaylistSelection().
QCoro::Task<void> AppState::refreshQQMusicPlaylistSelection(QString title, QString artist, std::optional<QString> songID)
{
    return QQMusicFlow::enter(*this,
                              QQMusicLibraryActions::PlaylistSelection{QQMusicFlow::target(title, artist, songID), true});
}

QCoro::Task<void> AppState::addRecognizedSongToSelectedQQMusicPlaylist(QQMusicPlaylistSummary playlist)
{
    return QQMusicFlow::addToSelectedPlaylist(*this, std::move(playlist));
}

// Drops the picker and with it the song it held. The cached playlists stay, so the next selection
// can open without a playlist request.
void AppState::closeNetEasePlaylistPicker()
{
    NetEaseFlow::clearPicker(*this);
}

void AppState::closeQQMusicPlaylistPicker()
{
    QQMusicFlow::clearPicker(*this);
}

// Removes the issue alone; the prompt, the waiting action and the playback message set along with
// the issue stay.
void AppState::dismissNetEaseIntegrationIssue()
{
    NetEaseFlow::clearIssue(*this);
}

void AppState::dismissQQMusicIntegrationIssue()
{
    QQMusicFlow::clearIssue(*this);
}

// Clears the notice shared by both platforms, while the playback message published with it
// remains.
void AppState::dismissMusicLibraryActionResultNotice()
{
    publish(m_musicLibraryActionResultNotice, std::optional<MusicLibraryActionResultNotice>(),
            &AppState::musicLibraryActionResultNoticeChanged);
}
