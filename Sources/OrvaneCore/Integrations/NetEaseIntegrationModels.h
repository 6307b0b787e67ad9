#pragma once

// What travels between the application and the product server for the
// NetEase Cloud Music integration: the link status, the QR authorisation, the
// account's playlists and the like / playlist requests.

#include "OrvaneCore/Integrations/MusicPlatformIntegration.h"

#include <QMetaType>

using NetEaseAuthorizationState = IntegrationAuthorizationState;
using NetEaseLibraryAction = IntegrationLibraryAction;

// The link status of this installation.
struct NetEaseAuthorizationStatus
{
    QString provider;
    bool authorized = false;
    NetEaseAuthorizationState state = NetEaseAuthorizationState::authorizationRequired;
    std::optional<QString> displayName = std::nullopt;
    std::optional<QString> neteaseUserID = std::nullopt;

    // The status the application sets itself after the listener removes the link.
    static NetEaseAuthorizationStatus unlinked();

    static NetEaseAuthorizationStatus fromJson(const QJsonObject &object);
    QJsonObject toJson() const;
    bool operator==(const NetEaseAuthorizationStatus &) const = default;
};

// The answer to the start of a QR authorisation.
struct NetEaseAuthorizationStartResponse
{
    QString provider;
    bool authorized = false;
    NetEaseAuthorizationState state = NetEaseAuthorizationState::authorizationRequired;
    std::optional<QString> displayName = std::nullopt;
    std::optional<QString> neteaseUserID = std::nullopt;
    std::optional<QUrl> authorizationURL = std::nullopt;
    std::optional<QUrl> appAuthorizationURL = std::nullopt;
    std::optional<QString> qrKey = std::nullopt;
    // Base64 text, bare or as a data URL whose Base64 part follows the first comma.
    std::optional<QString> qrImage = std::nullopt;

    static NetEaseAuthorizationStartResponse fromJson(const QJsonObject &object);
    QJsonObject toJson() const;
    bool operator==(const NetEaseAuthorizationStartResponse &) const = default;
};

// The answer to one check of a started QR authorisation.
struct NetEaseAuthorizationCheckResponse
{
    QString provider;
    bool authorized = false;
    NetEaseAuthorizationState state = NetEaseAuthorizationState::authorizationRequired;
    std::optional<QString> displayName = std::nullopt;
    std::optional<QString> neteaseUserID = std::nullopt;
    std::optional<qint64> qrCodeStatus = std::nullopt;
    std::optional<QString> message = std::nullopt;

    static NetEaseAuthorizationCheckResponse fromJson(const QJsonObject &object);
    QJsonObject toJson() const;
    bool operator==(const NetEaseAuthorizationCheckResponse &) const = default;
};

using NetEaseAuthorizationStartRequest = IntegrationAuthorizationStartRequest<NetEaseIntegration>;
using NetEaseLikeSongRequest = IntegrationLikeSongRequest<NetEaseIntegration>;
using NetEasePlaylistAddRequest = IntegrationPlaylistAddRequest<NetEaseIntegration>;
using NetEasePlaylistSummary = IntegrationPlaylistSummary<NetEaseIntegration>;
using NetEasePlaylistListResponse = IntegrationPlaylistListResponse<NetEaseIntegration>;
using NetEaseLibraryActionResponse = IntegrationLibraryActionResponse<NetEaseIntegration>;

Q_DECLARE_METATYPE(NetEaseAuthorizationStatus)
