// The product server's music-platform integration endpoints: the link of an
// installation with a NetEase Cloud Music or QQ Music account, its playlists,
// likes and playlist additions. One request each, through perform(), never
// retried.
#include "Billing/BillingClient.h"

#include "OrvaneCore/Support/Json.h"

namespace {

// Decodes the body of a successful answer; a body that does not decode throws
// the decoder's DecodingError.
template<typename Answer>
QCoro::Task<Answer> decoded(QCoro::Task<QByteArray> request)
{
    const QByteArray body = co_await std::move(request);
    co_return Answer::fromJson(Json::parseObject(body));
}

QList<std::pair<QString, QString>> installationQuery(const QString &installationID)
{
    return {{QStringLiteral("installation_id"), installationID}};
}

QList<std::pair<QString, QString>> checkQuery(const QString &installationID, const QString &qrKey)
{
    return {{QStringLiteral("installation_id"), installationID}, {QStringLiteral("key"), qrKey}};
}

QByteArray bodyOf(const QJsonObject &object)
{
    return Json::serialize(object);
}

} // namespace

// --- NetEase Cloud Music -----------------------------------------------------------------

QCoro::Task<NetEaseAuthorizationStatus> BillingClient::fetchNetEaseAuthorizationStatus(QString installationID,
                                                                                       Token cancellation)
{
    Request get = getRequest(QStringLiteral("integrations/netease/status"), installationQuery(installationID),
                             defaultTimeout);
    return decoded<NetEaseAuthorizationStatus>(perform(std::move(get), std::move(cancellation)));
}

QCoro::Task<NetEaseAuthorizationStartResponse> BillingClient::startNetEaseAuthorization(QString installationID,
                                                                                        Token cancellation)
{
    Request post = jsonPost(QStringLiteral("integrations/netease/auth/start"),
                            bodyOf(NetEaseAuthorizationStartRequest{installationID}.toJson()), defaultTimeout);
    return decoded<NetEaseAuthorizationStartResponse>(perform(std::move(post), std::move(cancellation)));
}

QCoro::Task<NetEaseAuthorizationCheckResponse> BillingClient::checkNetEaseAuthorization(QString installationID,
                                                                                        QString qrKey,
                                                                                        Token cancellation)
{
    Request get = getRequest(QStringLiteral("integrations/netease/auth/check"), checkQuery(installationID, qrKey),
                             defaultTimeout);
    return decoded<NetEaseAuthorizationCheckResponse>(perform(std::move(get), std::move(cancellation)));
}

QCoro::Task<NetEasePlaylistListResponse> BillingClient::fetchNetEasePlaylists(QString installationID,
                                                                              Token cancellation)
{
    Request get = getRequest(QStringLiteral("integrations/netease/playlists"), installationQuery(installationID),
                             defaultTimeout);
    return decoded<NetEasePlaylistListResponse>(perform(std::move(get), std::move(cancellation)));
}

QCoro::Task<NetEaseLibraryActionResponse> BillingClient::addNetEaseSongToRedHeart(QString installationID,
                                                                                  QString songID, QString title,
                                                                                  QString artist, Token cancellation)
{
    const NetEaseLikeSongRequest body{installationID, songID, title, artist};
    Request post = jsonPost(QStringLiteral("integrations/netease/like"), bodyOf(body.toJson()), defaultTimeout);
    return decoded<NetEaseLibraryActionResponse>(perform(std::move(post), std::move(cancellation)));
}

QCoro::Task<NetEaseLibraryActionResponse> BillingClient::addNetEaseSongToPlaylist(QString installationID,
                                                                                  QString playlistID, QString songID,
                                                                                  QString title, QString artist,
                                                                                  Token cancellation)
{
    const NetEasePlaylistAddRequest body{installationID, playlistID, songID, title, artist};
    Request post = jsonPost(QStringLiteral("integrations/netease/playlist/add"), bodyOf(body.toJson()),
                            defaultTimeout);
    return decoded<NetEaseLibraryActionResponse>(perform(std::move(post), std::move(cancellation)));
}

QCoro::Task<void> BillingClient::logoutNetEase(QString installationID, Token cancellation)
{
    Request post = jsonPost(QStringLiteral("integrations/netease/logout"),
                            bodyOf(NetEaseAuthorizationStartRequest{installationID}.toJson()), defaultTimeout);
    co_await perform(std::move(post), std::move(cancellation));
}

// --- QQ Music ------------------------------------------------------------------------------

QCoro::Task<QQMusicAuthorizationStatus> BillingClient::fetchQQMusicAuthorizationStatus(QString installationID,
                                                                                       Token cancellation)
{
    Request get = getRequest(QStringLiteral("integrations/qqmusic/status"), installationQuery(installationID),
                             defaultTimeout);
    return decoded<QQMusicAuthorizationStatus>(perform(std::move(get), std::move(cancellation)));
}

QCoro::Task<QQMusicAuthorizationStartResponse> BillingClient::startQQMusicAuthorization(QString installationID,
                                                                                        Token cancellation)
{
    Request post = jsonPost(QStringLiteral("integrations/qqmusic/auth/start"),
                            bodyOf(QQMusicAuthorizationStartRequest{installationID}.toJson()), defaultTimeout);
    return decoded<QQMusicAuthorizationStartResponse>(perform(std::move(post), std::move(cancellation)));
}

QCoro::Task<QQMusicAuthorizationCheckResponse> BillingClient::checkQQMusicAuthorization(QString installationID,
                                                                                        QString qrKey,
                                                                                        Token cancellation)
{
    Request get = getRequest(QStringLiteral("integrations/qqmusic/auth/check"), checkQuery(installationID, qrKey),
                             defaultTimeout);
    return decoded<QQMusicAuthorizationCheckResponse>(perform(std::move(get), std::move(cancellation)));
}

QCoro::Task<QQMusicAuthorizationCheckResponse> BillingClient::submitQQMusicAuthorizationCookie(QString installationID,
                                                                                               QString qrKey,
                                                                                               QString cookie,
                                                                                               Token cancellation)
{
    const QQMusicAuthorizationCookieRequest body{installationID, qrKey, cookie};
    Request post = jsonPost(QStringLiteral("integrations/qqmusic/auth/cookie"), bodyOf(body.toJson()),
                            defaultTimeout);
    return decoded<QQMusicAuthorizationCheckResponse>(perform(std::move(post), std::move(cancellation)));
}

QCoro::Task<QQMusicAuthorizationCheckResponse> BillingClient::submitQQMusicAuthorizationCode(QString installationID,
                                                                                             QString qrKey,
                                                                                             QString code,
                                                                                             QString loginType,
                                                                                             Token cancellation)
{
    const QQMusicAuthorizationCodeRequest body{installationID, qrKey, code, loginType, std::nullopt};
    Request post = jsonPost(QStringLiteral("integrations/qqmusic/auth/code"), bodyOf(body.toJson()), defaultTimeout);
    return decoded<QQMusicAuthorizationCheckResponse>(perform(std::move(post), std::move(cancellation)));
}

QCoro::Task<QQMusicPlaylistListResponse> BillingClient::fetchQQMusicPlaylists(QString installationID,
                                                                              Token cancellation)
{
    Request get = getRequest(QStringLiteral("integrations/qqmusic/playlists"), installationQuery(installationID),
                             defaultTimeout);
    return decoded<QQMusicPlaylistListResponse>(perform(std::move(get), std::move(cancellation)));
}

QCoro::Task<QQMusicLibraryActionResponse> BillingClient::addQQMusicSongToLiked(QString installationID, QString songID,
                                                                               QString title, QString artist,
                                                                               Token cancellation)
{
    const QQMusicLikeSongRequest body{installationID, songID, title, artist};
    Request post = jsonPost(QStringLiteral("integrations/qqmusic/like"), bodyOf(body.toJson()), defaultTimeout);
    return decoded<QQMusicLibraryActionResponse>(perform(std::move(post), std::move(cancellation)));
}

QCoro::Task<QQMusicLibraryActionResponse> BillingClient::addQQMusicSongToPlaylist(QString installationID,
                                                                                  QString playlistID, QString songID,
                                                                                  QString title, QString artist,
                                                                                  Token cancellation)
{
    const QQMusicPlaylistAddRequest body{installationID, playlistID, songID, title, artist};
    Request post = jsonPost(QStringLiteral("integrations/qqmusic/playlist/add"), bodyOf(body.toJson()),
                            defaultTimeout);
    return decoded<QQMusicLibraryActionResponse>(perform(std::move(post), std::move(cancellation)));
}

QCoro::Task<void> BillingClient::logoutQQMusic(QString installationID, Token cancellation)
{
    Request post = jsonPost(QStringLiteral("integrations/qqmusic/logout"),
                            bodyOf(QQMusicAuthorizationStartRequest{installationID}.toJson()), defaultTimeout);
    co_await perform(std::move(post), std::move(cancellation));
}
