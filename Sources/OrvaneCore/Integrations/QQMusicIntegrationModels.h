#pragma once

// What travels between the application and the product server for the QQ
// Music integration: the link status, the three ways of authorising (QR code,
// web-login cookie, WeChat code), the account's playlists and the like /
// playlist requests.
//
// The cookie and code hand-overs carry secrets: their debug output leaves
// them out, and nothing may log them.

#include "OrvaneCore/Integrations/MusicPlatformIntegration.h"

#include <QDebug>
#include <QMetaType>

using QQMusicAuthorizationState = IntegrationAuthorizationState;
using QQMusicLibraryAction = IntegrationLibraryAction;

using QQMusicAuthorizationStatus = IntegrationAuthorizationStatus<QQMusicIntegration>;
using QQMusicAuthorizationStartResponse = IntegrationAuthorizationStartResponse<QQMusicIntegration>;
using QQMusicAuthorizationCheckResponse = IntegrationAuthorizationCheckResponse<QQMusicIntegration>;

// Hands the cookies of the QQ Music web login to the server.
struct QQMusicAuthorizationCookieRequest
{
    QString installationID;
    QString key;    // qrKey of the started authorisation
    QString cookie; // secret: "name=value; name=value"

    static QQMusicAuthorizationCookieRequest fromJson(const QJsonObject &object);
    QJsonObject toJson() const;
    bool operator==(const QQMusicAuthorizationCookieRequest &) const = default;
};

// Hands the authorization code of a WeChat sign-in on the QQ Music web login
// to the server.
struct QQMusicAuthorizationCodeRequest
{
    QString installationID;
    QString key;       // qrKey of the started authorisation
    QString code;      // secret
    QString loginType; // "2" for the WeChat sign-in
    std::optional<QString> browserCookie = std::nullopt; // secret

    static QQMusicAuthorizationCodeRequest fromJson(const QJsonObject &object);
    QJsonObject toJson() const;
    bool operator==(const QQMusicAuthorizationCodeRequest &) const = default;
};

// Debug output that names the request without its secrets.
QDebug operator<<(QDebug debug, const QQMusicAuthorizationCookieRequest &request);
QDebug operator<<(QDebug debug, const QQMusicAuthorizationCodeRequest &request);

using QQMusicAuthorizationStartRequest = IntegrationAuthorizationStartRequest<QQMusicIntegration>;
using QQMusicLikeSongRequest = IntegrationLikeSongRequest<QQMusicIntegration>;
using QQMusicPlaylistAddRequest = IntegrationPlaylistAddRequest<QQMusicIntegration>;
using QQMusicPlaylistSummary = IntegrationPlaylistSummary<QQMusicIntegration>;
using QQMusicPlaylistListResponse = IntegrationPlaylistListResponse<QQMusicIntegration>;
using QQMusicLibraryActionResponse = IntegrationLibraryActionResponse<QQMusicIntegration>;

Q_DECLARE_METATYPE(QQMusicAuthorizationStatus)
