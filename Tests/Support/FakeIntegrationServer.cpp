/*
 * Answers the link, login and playlist requests of two music platforms from state held in memory,
 * so a test can script how an account gets linked. The constructor registers one handler per
 * platform and endpoint; a handler first waits on a hold queued for its route, if there is one,
 * then builds its answer from the state. A login runs from auth/start, which hands out a key,
 * through approve(), called by the test, to auth/check with that key, which makes the link.
 * Handlers run on the HTTP server's threads while tests call the setters, so both sides take the
 * same mutex.
 */
#include "Support/FakeIntegrationServer.h"

#include "Support/RunTask.h"

#include <QHash>
#include <QJsonDocument>

#include <condition_variable>
#include <deque>
#include <mutex>

namespace TestSupport {

using Platform = FakeIntegrationServer::Platform;

// Shared by the test's handle, the server's lists and the waiting handler, so it lives until the
// last of them lets go. It has a mutex of its own, which lets a handler sleep here without
// blocking the server's state.
struct FakeIntegrationServer::Hold::State
{
    std::mutex mutex;
    std::condition_variable changed;
    bool arrived = false;
    bool released = false;

    // Returns at once when the release came before the request, because the wait checks the flag
    // first; the flag also guards against spurious wake-ups.
    void waitForRelease()
    {
        std::unique_lock lock(mutex);
        arrived = true;
        changed.notify_all();
        changed.wait(lock, [this] { return released; });
    }
};

void FakeIntegrationServer::Hold::release()
{
    {
        std::lock_guard lock(m_state->mutex);
        m_state->released = true;
    }
    m_state->changed.notify_all();
}

bool FakeIntegrationServer::Hold::waitUntilArrived(std::chrono::milliseconds limit) const
{
    // The event loop runs meanwhile: the request may depend on it.
    return waitUntil(
        [this] {
            std::lock_guard lock(m_state->mutex);
            return m_state->arrived;
        },
        limit);
}

namespace {

// What the server knows of one installation on one platform. A default Link stands for an
// installation never seen before: not linked, without key, name or playlists.
struct Link
{
    bool linked = false;
    std::optional<QString> displayName;
    // The key of the latest auth/start; a newer start replaces it, so checks with the older key
    // keep waiting.
    QString qrKey;
    bool approved = false;
    std::optional<QString> approvalMessage;
    QJsonArray playlists;
    // Songs in the order added, duplicates kept: "s1" for a like, "p1@s1" for song s1 put into
    // playlist p1.
    QStringList additions;
};

QString provider(Platform platform)
{
    return platform == Platform::netease ? QStringLiteral("netease") : QStringLiteral("qqmusic");
}

QString userIDKey(Platform platform)
{
    return platform == Platform::netease ? QStringLiteral("neteaseUserID") : QStringLiteral("qqMusicUserID");
}

FakeResponse json(const QJsonObject &object, int status = 200)
{
    return FakeResponse::json(QJsonDocument(object).toJson(QJsonDocument::Compact), status);
}

// A body that is no JSON object gives an empty object, whose fields then read as empty strings
// instead of failing.
QJsonObject bodyOf(const RecordedRequest &request)
{
    return QJsonDocument::fromJson(request.body).object();
}

} // namespace

struct FakeIntegrationServer::Private
{
    mutable std::mutex mutex;
    QHash<QString, Link> links; // "<provider>/<installation ID>"
    // Indexed by the platform's enumerator value, like waitingMessage, so both arrays must grow if
    // a platform is added.
    bool configured[2] = {true, true};
    std::optional<QString> waitingMessage[2];
    std::optional<QString> qrImage = QStringLiteral("data:image/png;base64,iVBORw0KGgo=");
    bool acceptsHandOver = false;
    QStringList handOvers;
    int qrCounter = 0;
    // Holds not yet met by a request, first in, first out, under "<method> <path>", e.g. "GET
    // /integrations/netease/status".
    QHash<QString, std::deque<std::shared_ptr<Hold::State>>> holds;
    // Keeps the holds that takeHold() has already removed from their queue, so the destructor can
    // still release a handler waiting on one.
    QList<std::shared_ptr<Hold::State>> allHolds;

    static QString key(Platform platform, const QString &installationID)
    {
        return provider(platform) + u'/' + installationID;
    }

    // The link status fields of the installation.
    QJsonObject status(Platform platform, const Link &link) const
    {
        // A platform that is not configured outranks the link: the answer says not_configured and
        // unauthorized even when the installation is linked.
        const bool isConfigured = configured[int(platform)];
        QJsonObject object{
            {QStringLiteral("provider"), provider(platform)},
            {QStringLiteral("authorized"), isConfigured && link.linked},
            {QStringLiteral("state"), !isConfigured   ? QStringLiteral("not_configured")
                                      : link.linked   ? QStringLiteral("authorized")
                                                      : QStringLiteral("authorization_required")},
        };
        // A linked installation without a name gets neither field, which is what setLinked()
        // without a name produces.
        if (link.linked && link.displayName) {
            object.insert(QStringLiteral("displayName"), *link.displayName);
            object.insert(userIDKey(platform), QStringLiteral("user-1"));
        }
        return object;
    }

    QJsonObject waiting(Platform platform, const Link &link) const
    {
        QJsonObject object = status(platform, link);
        object.insert(QStringLiteral("qrCodeStatus"), 801);
        if (waitingMessage[int(platform)])
            object.insert(QStringLiteral("message"), *waitingMessage[int(platform)]);
        return object;
    }

    // Completes a login; the caller must hold the mutex. The link is set before status() runs so
    // that the answer already shows it, and the approval is used up, so it cannot link again after
    // a logout. A name set earlier is kept.
    QJsonObject linkMade(Platform platform, Link &link, const std::optional<QString> &message)
    {
        link.linked = true;
        link.approved = false;
        if (!link.displayName)
            link.displayName = QStringLiteral("听众");
        QJsonObject object = status(platform, link);
        object.insert(QStringLiteral("qrCodeStatus"), 803);
        if (message)
            object.insert(QStringLiteral("message"), *message);
        return object;
    }

    FakeResponse answer(Platform platform, const QString &endpoint, const RecordedRequest &request)
    {
        const QJsonObject body = bodyOf(request);
        // GET requests name the installation in the query, the others in the JSON body, under
        // differently spelled keys.
        const QString installationID = request.method == "GET"
            ? request.queryValue(QStringLiteral("installation_id")).value_or(QString())
            : body.value(QStringLiteral("installationID")).toString();
        // Held until the answer is built. This also keeps the reference below valid, since an
        // insertion into the hash by another thread could move its entries.
        std::lock_guard lock(mutex);
        Link &link = links[key(platform, installationID)];
        const bool linked = configured[int(platform)] && link.linked;

        if (endpoint == u"status")
            return json(status(platform, link));
        if (endpoint == u"auth/start") {
            // An installation that is already linked gets its plain status, without a new key.
            if (linked)
                return json(status(platform, link));
            // The counter is shared by all installations, so keys never repeat within a server:
            // the first start gets qr-1, the next qr-2, whoever asks. An approval given for an
            // earlier key is dropped.
            link.qrKey = QStringLiteral("qr-") + QString::number(++qrCounter);
            link.approved = false;
            QJsonObject object = status(platform, link);
            object.insert(QStringLiteral("qrKey"), link.qrKey);
            if (qrImage)
                object.insert(QStringLiteral("qrImage"), *qrImage);
            if (platform == Platform::qqmusic)
                object.insert(QStringLiteral("authorizationURL"), QStringLiteral("https://y.qq.com/authorize?key=")
                                                                      + link.qrKey);
            return json(object);
        }
        if (endpoint == u"auth/check") {
            // A request without a key compares as an empty optional and so never matches, not even
            // before the first start.
            const bool current = request.queryValue(QStringLiteral("key")) == link.qrKey;
            if (current && link.approved)
                return json(linkMade(platform, link, link.approvalMessage));
            return json(waiting(platform, link));
        }
        if (endpoint == u"auth/cookie" || endpoint == u"auth/code") {
            // Recorded before the decision below, so refused hand-overs show up too. Code abc with
            // login type 2 becomes "code:abc:2".
            handOvers.append(endpoint == u"auth/cookie"
                                 ? QStringLiteral("cookie:") + body.value(QStringLiteral("cookie")).toString()
                                 : QStringLiteral("code:") + body.value(QStringLiteral("code")).toString() + u':'
                                     + body.value(QStringLiteral("loginType")).toString());
            if (acceptsHandOver && body.value(QStringLiteral("key")).toString() == link.qrKey)
                return json(linkMade(platform, link, std::nullopt));
            return json(waiting(platform, link));
        }
        if (endpoint == u"logout") {
            // Only the link ends; name, playlists and recorded additions stay for a later login.
            link.linked = false;
            return FakeResponse::text("OK");
        }
        // The endpoints above answer without a link; those below need one, and the platform must
        // be configured as well.
        if (!linked) {
            return json(QJsonObject{{QStringLiteral("error"), QStringLiteral("authorization_required")},
                                    {QStringLiteral("message"), QStringLiteral("请先授权")}},
                        401);
        }
        if (endpoint == u"playlists")
            return json(QJsonObject{{QStringLiteral("provider"), provider(platform)},
                                    {QStringLiteral("playlists"), link.playlists}});
        const QString songID = body.value(QStringLiteral("songID")).toString();
        if (endpoint == u"like") {
            link.additions.append(songID);
            return json(QJsonObject{{QStringLiteral("provider"), provider(platform)},
                                    {QStringLiteral("action"), QStringLiteral("like")},
                                    {QStringLiteral("state"), QStringLiteral("added")},
                                    {QStringLiteral("songID"), songID}});
        }
        // Reached for playlist/add, the one registered endpoint not matched above; a newly
        // registered endpoint needs its own branch before this point.
        const QString playlistID = body.value(QStringLiteral("playlistID")).toString();
        link.additions.append(playlistID + u'@' + songID);
        return json(QJsonObject{{QStringLiteral("provider"), provider(platform)},
                                {QStringLiteral("action"), QStringLiteral("playlist_add")},
                                {QStringLiteral("state"), QStringLiteral("added")},
                                {QStringLiteral("songID"), songID},
                                {QStringLiteral("playlistID"), playlistID}});
    }

    // Takes the oldest hold of the route, or null if none is queued. Each hold stops one request;
    // the next one passes unless another hold was queued.
    std::shared_ptr<Hold::State> takeHold(const QByteArray &method, const QString &path)
    {
        std::lock_guard lock(mutex);
        auto queue = holds.find(QString::fromLatin1(method) + u' ' + path);
        if (queue == holds.end() || queue->empty())
            return nullptr;
        std::shared_ptr<Hold::State> hold = queue->front();
        queue->pop_front();
        return hold;
    }
};

FakeIntegrationServer::FakeIntegrationServer()
    : d(std::make_unique<Private>())
{
    const QList<std::pair<QByteArray, QString>> endpoints{
        {"GET", QStringLiteral("status")},       {"POST", QStringLiteral("auth/start")},
        {"GET", QStringLiteral("auth/check")},   {"POST", QStringLiteral("auth/cookie")},
        {"POST", QStringLiteral("auth/code")},   {"GET", QStringLiteral("playlists")},
        {"POST", QStringLiteral("like")},        {"POST", QStringLiteral("playlist/add")},
        {"POST", QStringLiteral("logout")},
    };
    for (const Platform platform : {Platform::netease, Platform::qqmusic}) {
        for (const auto &[method, endpoint] : endpoints) {
            // Leaves out auth/cookie and auth/code for netease, which thus gets seven of the nine
            // routes; auth/check shares the prefix and is kept by the last condition.
            if (platform == Platform::netease && endpoint.startsWith(u"auth/c") && endpoint != u"auth/check")
                continue;
            const QString routePath = path(platform, endpoint);
            // Handlers keep this plain pointer, so none may run after the private state is
            // destroyed.
            Private *state = d.get();
            m_http.route(method, routePath,
                         [state, platform, endpoint, method, routePath](const RecordedRequest &request) {
                             // The state's mutex is not held during the wait, so a test can change
                             // the state meanwhile, and the answer reflects it.
                             if (const auto hold = state->takeHold(method, routePath))
                                 hold->waitForRelease();
                             return state->answer(platform, endpoint, request);
                         });
        }
    }
}

// Wakes every handler still blocked on a hold. This happens in the body, before the members are
// destroyed, so no server thread is left waiting for a release that cannot come.
FakeIntegrationServer::~FakeIntegrationServer()
{
    std::lock_guard lock(d->mutex);
    for (const auto &hold : d->allHolds) {
        {
            std::lock_guard holdLock(hold->mutex);
            hold->released = true;
        }
        hold->changed.notify_all();
    }
}

QString FakeIntegrationServer::path(Platform platform, const QString &endpoint)
{
    return QStringLiteral("/integrations/") + provider(platform) + u'/' + endpoint;
}

void FakeIntegrationServer::setConfigured(Platform platform, bool configured)
{
    std::lock_guard lock(d->mutex);
    d->configured[int(platform)] = configured;
}

// Replaces the name too: leaving it out clears the one set before.
void FakeIntegrationServer::setLinked(Platform platform, const QString &installationID, bool linked,
                                      std::optional<QString> displayName)
{
    std::lock_guard lock(d->mutex);
    Link &link = d->links[Private::key(platform, installationID)];
    link.linked = linked;
    link.displayName = std::move(displayName);
}

// Reports the stored link even while the platform is not configured. Asking about an unknown
// installation gives false and creates no entry.
bool FakeIntegrationServer::isLinked(Platform platform, const QString &installationID) const
{
    std::lock_guard lock(d->mutex);
    return d->links.value(Private::key(platform, installationID)).linked;
}

// Call this after auth/start, which clears an earlier approval. The link itself is made only by
// the next auth/check with the current key, which also delivers the message.
void FakeIntegrationServer::approve(Platform platform, const QString &installationID, std::optional<QString> message)
{
    std::lock_guard lock(d->mutex);
    Link &link = d->links[Private::key(platform, installationID)];
    link.approved = true;
    link.approvalMessage = std::move(message);
}

void FakeIntegrationServer::setWaitingMessage(Platform platform, std::optional<QString> message)
{
    std::lock_guard lock(d->mutex);
    d->waitingMessage[int(platform)] = std::move(message);
}

// Without a value, auth/start leaves the image field out of its answer.
void FakeIntegrationServer::setQRImage(std::optional<QString> text)
{
    std::lock_guard lock(d->mutex);
    d->qrImage = std::move(text);
}

// Even when accepted, a hand-over makes the link only if it carries the installation's current
// key.
void FakeIntegrationServer::setAcceptsHandOver(bool accepts)
{
    std::lock_guard lock(d->mutex);
    d->acceptsHandOver = accepts;
}

void FakeIntegrationServer::setPlaylists(Platform platform, const QString &installationID, QJsonArray playlists)
{
    std::lock_guard lock(d->mutex);
    d->links[Private::key(platform, installationID)].playlists = std::move(playlists);
}

QStringList FakeIntegrationServer::additions(Platform platform, const QString &installationID) const
{
    std::lock_guard lock(d->mutex);
    return d->links.value(Private::key(platform, installationID)).additions;
}

QStringList FakeIntegrationServer::handOvers() const
{
    std::lock_guard lock(d->mutex);
    return d->handOvers;
}

// Queue the hold before the request is sent, or the request may pass unheld. The path must equal
// the one path() builds, since the lookup compares the whole text.
FakeIntegrationServer::Hold FakeIntegrationServer::hold(const QByteArray &method, const QString &path)
{
    Hold hold;
    hold.m_state = std::make_shared<Hold::State>();
    std::lock_guard lock(d->mutex);
    d->holds[QString::fromLatin1(method) + u' ' + path].push_back(hold.m_state);
    d->allHolds.append(hold.m_state);
    return hold;
}

QJsonObject FakeIntegrationServer::playlist(const QString &id, const QString &name, bool canAdd, int trackCount)
{
    return QJsonObject{
        {QStringLiteral("playlistID"), id},
        {QStringLiteral("name"), name},
        {QStringLiteral("trackCount"), trackCount},
        {QStringLiteral("canAdd"), canAdd},
    };
}

} // namespace TestSupport
