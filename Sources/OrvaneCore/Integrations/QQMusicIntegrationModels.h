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

// The link status of this installation.
struct QQMusicAuthorizationStatus
{
    QString provider;
    bool authorized = false;
    QQMusicAuthorizationState state = QQMusicAuthorizationState::authorizationRequired;
    std::optional<QString> displayName = std::nullopt;
    std::optional<QString> qqMusicUserID = std::nullopt;

    // The status the application sets itself after the listener removes the link.
    static QQMusicAuthorizationStatus unlinked();

    static QQMusicAuthorizationStatus fromJson(const QJsonObject &object);
    QJsonObject toJson() const;
    bool operator==(const QQMusicAuthorizationStatus &) const = default;
};

// The answer to the start of an authorisation.
struct QQMusicAuthorizationStartResponse
{
    QString provider;
    bool authorized = false;
    QQMusicAuthorizationState state = QQMusicAuthorizationState::authorizationRequired;
    std::optional<QString> displayName = std::nullopt;
    std::optional<QString> qqMusicUserID = std::nullopt;
    std::optional<QUrl> authorizationURL = std::nullopt;
    std::optional<QUrl> appAuthorizationURL = std::nullopt;
    std::optional<QString> qrKey = std::nullopt;
    // Base64 text, bare or as a data URL whose Base64 part follows the first comma.
    std::optional<QString> qrImage = std::nullopt;

    static QQMusicAuthorizationStartResponse fromJson(const QJsonObject &object);
    QJsonObject toJson() const;
    bool operator==(const QQMusicAuthorizationStartResponse &) const = default;
};

// The answer to a check of a started authorisation, and to a cookie or code
// hand-over.
struct QQMusicAuthorizationCheckResponse
{
    QString provider;
    bool authorized = false;
    QQMusicAuthorizationState state = QQMusicAuthorizationState::authorizationRequired;
    std::optional<QString> displayName = std::nullopt;
    std::optional<QString> qqMusicUserID = std::nullopt;
    std::optional<qint64> qrCodeStatus = std::nullopt;
    std::optional<QString> message = std::nullopt;

    static QQMusicAuthorizationCheckResponse fromJson(const QJsonObject &object);
    QJsonObject toJson() const;
    bool operator==(const QQMusicAuthorizationCheckResponse &) const = default;
};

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
