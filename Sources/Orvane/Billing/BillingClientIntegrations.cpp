// The product server's music-platform integration endpoints: the link of an
// installation with a NetEase Cloud Music or QQ Music account, its playlists,
// likes and playlist additions. One request each, through perform(), never
// retried. Both platforms share each endpoint under
// "integrations/<provider>/": it is written once, as a template over the
// platform.
#include "Billing/BillingClient.h"

#include "OrvaneCore/Support/Json.h"

namespace {

// Decodes the body of a successful answer; a body that does not decode throws
// the decoder's DecodingError.
template<typename Answer>
QCoro::Task<Answer> decoded(QCoro::Task<QByteArray> request)
{
    // This is a coroutine, so it takes the request task by value and holds it in its own frame
    // until the answer arrives. A BillingClientError raised by perform() leaves through this
    // co_await unchanged, and nothing is parsed in that case.
    const QByteArray body = co_await std::move(request);
    co_return Answer::fromJson(Json::parseObject(body));
}

// The query of the status and playlist GETs, which identify nothing but the installation. The
// value goes in raw because getRequest percent-encodes it; encoding it here too would do so twice.
QList<std::pair<QString, QString>> installationQuery(const QString &installationID)
{
    return {{QStringLiteral("installation_id"), installationID}};
}

// getRequest keeps the order of the list, so the finished URL has "installation_id" first and
// "key" second. Both values are raw here as well.
QList<std::pair<QString, QString>> checkQuery(const QString &installationID, const QString &qrKey)
{
    return {{QStringLiteral("installation_id"), installationID}, {QStringLiteral("key"), qrKey}};
}

// The provider segment comes from the platform type, so one endpoint text serves both platforms:
// "auth/check" becomes "integrations/<provider>/auth/check". An endpoint must not begin with a
// slash, since one is already put before it.
template<typename Platform>
QString integrationPath(const QString &endpoint)
{
    return QStringLiteral("integrations/") + Platform::provider() + u'/' + endpoint;
}

} // namespace

// --- both platforms ----------------------------------------------------------------------

template<typename Platform>
QCoro::Task<QByteArray> BillingClient::integrationGet(const QString &endpoint, const QueryItems &query,
                                                      Token cancellation) const
{
    // This is a plain function, not a coroutine: the Request is complete before perform() is
    // entered, so the references to endpoint and query need to hold only during this call and
    // callers can pass temporaries. If it became a coroutine, its frame would keep just the
    // references, and they could dangle once the caller's expression had ended.
    return perform(getRequest(integrationPath<Platform>(endpoint), query, defaultTimeout), std::move(cancellation));
}

template<typename Platform>
QCoro::Task<QByteArray> BillingClient::integrationPost(const QString &endpoint, const QJsonObject &body,
                                                       Token cancellation) const
{
    // The object is serialised to bytes before perform() is called, so a temporary such as
    // body.toJson() is enough as an argument. As in integrationGet, this depends on the function
    // staying a plain one.
    return perform(jsonPost(integrationPath<Platform>(endpoint), Json::serialize(body), defaultTimeout),
                   std::move(cancellation));
}

// The header only declares these private templates. Their definitions can stay in this source file
// because the public methods further down, which instantiate them for each platform, are here too;
// a use in another source file would find no definition.
template<typename Platform>
QCoro::Task<IntegrationAuthorizationStatus<Platform>> BillingClient::authorizationStatus(QString installationID,
                                                                                        Token cancellation)
{
    // Read this from the inside out: integrationGet supplies the task for the raw body, and
    // decoded awaits it and builds the typed answer. The installation ID has been copied into the
    // query by then, so the parameter may end with this function while the request is still
    // running.
    return decoded<IntegrationAuthorizationStatus<Platform>>(integrationGet<Platform>(
        QStringLiteral("status"), installationQuery(installationID), std::move(cancellation)));
}

template<typename Platform>
QCoro::Task<IntegrationAuthorizationStartResponse<Platform>> BillingClient::startAuthorization(QString installationID,
                                                                                              Token cancellation)
{
    // The local body may also end on return, because toJson() and the serialising both happen
    // before integrationPost hands back its task.
    const IntegrationAuthorizationStartRequest<Platform> body{installationID};
    return decoded<IntegrationAuthorizationStartResponse<Platform>>(
        integrationPost<Platform>(QStringLiteral("auth/start"), body.toJson(), std::move(cancellation)));
}

template<typename Platform>
QCoro::Task<IntegrationAuthorizationCheckResponse<Platform>> BillingClient::checkAuthorization(QString installationID,
                                                                                              QString qrKey,
                                                                                              Token cancellation)
{
    // The check is a GET, so the QR key travels in the query. One call asks the server once; a
    // caller that wants to follow the progress of a login has to call again itself.
    return decoded<IntegrationAuthorizationCheckResponse<Platform>>(integrationGet<Platform>(
        QStringLiteral("auth/check"), checkQuery(installationID, qrKey), std::move(cancellation)));
}

template<typename Platform>
QCoro::Task<IntegrationPlaylistListResponse<Platform>> BillingClient::playlists(QString installationID,
                                                                                Token cancellation)
{
    // No page or limit goes into the query, so the playlists in this one answer are all the caller
    // gets from a call.
    return decoded<IntegrationPlaylistListResponse<Platform>>(integrationGet<Platform>(
        QStringLiteral("playlists"), installationQuery(installationID), std::move(cancellation)));
}

template<typename Platform>
QCoro::Task<IntegrationLibraryActionResponse<Platform>> BillingClient::like(
    IntegrationLikeSongRequest<Platform> request, Token cancellation)
{
    // The request is passed on as the caller filled it. Nothing is checked here, so an empty title
    // or artist goes into toJson() like other text.
    return decoded<IntegrationLibraryActionResponse<Platform>>(
        integrationPost<Platform>(QStringLiteral("like"), request.toJson(), std::move(cancellation)));
}

template<typename Platform>
QCoro::Task<IntegrationLibraryActionResponse<Platform>> BillingClient::addToPlaylist(
    IntegrationPlaylistAddRequest<Platform> request, Token cancellation)
{
    // The answer type is the same as that of like(), so callers can handle both outcomes alike;
    // the request type and the endpoint are what differ.
    return decoded<IntegrationLibraryActionResponse<Platform>>(
        integrationPost<Platform>(QStringLiteral("playlist/add"), request.toJson(), std::move(cancellation)));
}

template<typename Platform>
QCoro::Task<void> BillingClient::logout(QString installationID, Token cancellation)
{
    // Logging out borrows the request type of startAuthorization, as both send just the
    // installation ID. A change to that type's JSON therefore reaches both endpoints.
    const IntegrationAuthorizationStartRequest<Platform> body{installationID};
    // The bytes are dropped without decoding, so an empty 2xx answer is fine. The await is still
    // needed: it delivers a transport failure or an error status to the caller, which would
    // otherwise take a failed logout for a completed one.
    co_await integrationPost<Platform>(QStringLiteral("logout"), body.toJson(), std::move(cancellation));
}

// --- NetEase Cloud Music -----------------------------------------------------------------

QCoro::Task<NetEaseAuthorizationStatus> BillingClient::fetchNetEaseAuthorizationStatus(QString installationID,
                                                                                       Token cancellation)
{
    // The public methods choose the platform at compile time: NetEaseIntegration fixes both the
    // provider segment of the path and the answer type. The task is returned as it is, so failures
    // surface where the caller awaits it.
    return authorizationStatus<NetEaseIntegration>(std::move(installationID), std::move(cancellation));
}

QCoro::Task<NetEaseAuthorizationStartResponse> BillingClient::startNetEaseAuthorization(QString installationID,
                                                                                        Token cancellation)
{
    return startAuthorization<NetEaseIntegration>(std::move(installationID), std::move(cancellation));
}

QCoro::Task<NetEaseAuthorizationCheckResponse> BillingClient::checkNetEaseAuthorization(QString installationID,
                                                                                        QString qrKey,
                                                                                        Token cancellation)
{
    // Both identifiers are plain strings, so swapping them would compile and send each under the
    // other's query name.
    return checkAuthorization<NetEaseIntegration>(std::move(installationID), std::move(qrKey), std::move(cancellation));
}

QCoro::Task<NetEasePlaylistListResponse> BillingClient::fetchNetEasePlaylists(QString installationID,
                                                                              Token cancellation)
{
    return playlists<NetEaseIntegration>(std::move(installationID), std::move(cancellation));
}

QCoro::Task<NetEaseLibraryActionResponse> BillingClient::addNetEaseSongToRedHeart(QString installationID,
                                                                                  QString songID, QString title,
                                                                                  QString artist, Token cancellation)
{
    // The braces fill the request by position. All four values are QString, so the compiler would
    // not notice two of them in the wrong order.
    return like<NetEaseIntegration>({installationID, songID, title, artist}, std::move(cancellation));
}

QCoro::Task<NetEaseLibraryActionResponse> BillingClient::addNetEaseSongToPlaylist(QString installationID,
                                                                                  QString playlistID, QString songID,
                                                                                  QString title, QString artist,
                                                                                  Token cancellation)
{
    // The playlist ID comes second here, between the installation and the song, so this list is
    // not the one for like() with a value added at the end.
    return addToPlaylist<NetEaseIntegration>({installationID, playlistID, songID, title, artist},
                                             std::move(cancellation));
}

QCoro::Task<void> BillingClient::logoutNetEase(QString installationID, Token cancellation)
{
    // logout() is a coroutine with parameters taken by value, so the moved ID and token live in
    // its frame after this function has returned.
    return logout<NetEaseIntegration>(std::move(installationID), std::move(cancellation));
}

// --- QQ Music ------------------------------------------------------------------------------

QCoro::Task<QQMusicAuthorizationStatus> BillingClient::fetchQQMusicAuthorizationStatus(QString installationID,
                                                                                       Token cancellation)
{
    // The QQ Music methods run the same templates with another platform type, so a change to a
    // shared template alters both services at once.
    return authorizationStatus<QQMusicIntegration>(std::move(installationID), std::move(cancellation));
}

QCoro::Task<QQMusicAuthorizationStartResponse> BillingClient::startQQMusicAuthorization(QString installationID,
                                                                                        Token cancellation)
{
    return startAuthorization<QQMusicIntegration>(std::move(installationID), std::move(cancellation));
}

QCoro::Task<QQMusicAuthorizationCheckResponse> BillingClient::checkQQMusicAuthorization(QString installationID,
                                                                                        QString qrKey,
                                                                                        Token cancellation)
{
    // The cookie and code submissions below return this same answer type, so a caller can treat
    // the result of all three in one way.
    return checkAuthorization<QQMusicIntegration>(std::move(installationID), std::move(qrKey), std::move(cancellation));
}

QCoro::Task<QQMusicAuthorizationCheckResponse> BillingClient::submitQQMusicAuthorizationCookie(QString installationID,
                                                                                               QString qrKey,
                                                                                               QString cookie,
                                                                                               Token cancellation)
{
    // This step has no shared template, as only QQ Music has it here. The cookie is a value inside
    // the JSON body, not a Cookie header, and being in a POST body it does not become part of the
    // request URL that a network error may keep.
    const QQMusicAuthorizationCookieRequest body{installationID, qrKey, cookie};
    return decoded<QQMusicAuthorizationCheckResponse>(
        integrationPost<QQMusicIntegration>(QStringLiteral("auth/cookie"), body.toJson(), std::move(cancellation)));
}

QCoro::Task<QQMusicAuthorizationCheckResponse> BillingClient::submitQQMusicAuthorizationCode(QString installationID,
                                                                                             QString qrKey,
                                                                                             QString code,
                                                                                             QString loginType,
                                                                                             Token cancellation)
{
    // The last member is optional and stays empty, which is how the code goes out without a
    // cookie. The login type is passed through as given; an unknown one is not rejected here.
    const QQMusicAuthorizationCodeRequest body{installationID, qrKey, code, loginType, std::nullopt};
    return decoded<QQMusicAuthorizationCheckResponse>(
        integrationPost<QQMusicIntegration>(QStringLiteral("auth/code"), body.toJson(), std::move(cancellation)));
}

QCoro::Task<QQMusicPlaylistListResponse> BillingClient::fetchQQMusicPlaylists(QString installationID,
                                                                              Token cancellation)
{
    return playlists<QQMusicIntegration>(std::move(installationID), std::move(cancellation));
}

QCoro::Task<QQMusicLibraryActionResponse> BillingClient::addQQMusicSongToLiked(QString installationID, QString songID,
                                                                               QString title, QString artist,
                                                                               Token cancellation)
{
    // This posts to the same "like" endpoint name as the NetEase red heart method, under the other
    // provider.
    return like<QQMusicIntegration>({installationID, songID, title, artist}, std::move(cancellation));
}

QCoro::Task<QQMusicLibraryActionResponse> BillingClient::addQQMusicSongToPlaylist(QString installationID,
                                                                                  QString playlistID, QString songID,
                                                                                  QString title, QString artist,
                                                                                  Token cancellation)
{
    // Position decides the meaning again: with playlist "7" and song "42", "7" must stand second
    // and "42" third, or the server is asked to add song "7" to playlist "42".
    return addToPlaylist<QQMusicIntegration>({installationID, playlistID, songID, title, artist},
                                             std::move(cancellation));
}

QCoro::Task<void> BillingClient::logoutQQMusic(QString installationID, Token cancellation)
{
    // The task yields no value, but the caller still has to await it, since a failure is held in
    // the task until then.
    return logout<QQMusicIntegration>(std::move(installationID), std::move(cancellation));
}
