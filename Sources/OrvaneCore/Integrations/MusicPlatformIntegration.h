#pragma once

// The shapes that the NetEase Cloud Music and QQ Music integrations of the
// product server have in common. Each platform gets its own types from these
// templates (NetEaseIntegrationModels.h, QQMusicIntegrationModels.h); the
// platform tag only keeps the two families apart.
//
// JSON coding: keys equal the field names, except a playlist summary's `id`,
// which travels as "playlistID"; absent optionals are left out; a missing,
// null or wrongly typed required key fails the whole value; enumerations
// travel as their exact raw strings; URLs follow the strict URL rule.

#include "OrvaneCore/Support/Json.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QUrl>

#include <optional>

struct NetEaseIntegration;
struct QQMusicIntegration;

// The link state of this installation with a platform account.
enum class IntegrationAuthorizationState {
    notConfigured,         // "not_configured": the server has no integration for the platform
    authorizationRequired, // "authorization_required": no usable link; start an authorisation
    authorized,            // "authorized": likes and playlist additions can be sent
};

QString toString(IntegrationAuthorizationState state);
// Exact, case-sensitive match of the raw values.
std::optional<IntegrationAuthorizationState> integrationAuthorizationStateFromString(const QString &raw);

// What a like or playlist request carried out.
enum class IntegrationLibraryAction {
    like,        // "like"
    playlistAdd, // "playlist_add"
};

QString toString(IntegrationLibraryAction action);
std::optional<IntegrationLibraryAction> integrationLibraryActionFromString(const QString &raw);

// Body of the start of an authorisation and of the removal of the link.
template<typename Platform>
struct IntegrationAuthorizationStartRequest
{
    QString installationID;

    static IntegrationAuthorizationStartRequest fromJson(const QJsonObject &object);
    QJsonObject toJson() const;
    bool operator==(const IntegrationAuthorizationStartRequest &) const = default;
};

// Adds a song to the account's liked list.
template<typename Platform>
struct IntegrationLikeSongRequest
{
    QString installationID;
    QString songID;
    QString title;
    QString artist;

    static IntegrationLikeSongRequest fromJson(const QJsonObject &object);
    QJsonObject toJson() const;
    bool operator==(const IntegrationLikeSongRequest &) const = default;
};

// Adds a song to one of the account's playlists.
template<typename Platform>
struct IntegrationPlaylistAddRequest
{
    QString installationID;
    QString playlistID;
    QString songID;
    QString title;
    QString artist;

    static IntegrationPlaylistAddRequest fromJson(const QJsonObject &object);
    QJsonObject toJson() const;
    bool operator==(const IntegrationPlaylistAddRequest &) const = default;
};

// One playlist of the linked account; its identity is `id`.
template<typename Platform>
struct IntegrationPlaylistSummary
{
    QString id; // "playlistID" in JSON
    QString name;
    qint64 trackCount = 0;
    bool canAdd = false;
    std::optional<QUrl> coverImageURL = std::nullopt;
    std::optional<QString> ownerName = std::nullopt;

    static IntegrationPlaylistSummary fromJson(const QJsonObject &object);
    QJsonObject toJson() const;
    bool operator==(const IntegrationPlaylistSummary &) const = default;
};

// The account's playlists in the server's order.
template<typename Platform>
struct IntegrationPlaylistListResponse
{
    QString provider;
    QList<IntegrationPlaylistSummary<Platform>> playlists;

    static IntegrationPlaylistListResponse fromJson(const QJsonObject &object);
    QJsonObject toJson() const;
    bool operator==(const IntegrationPlaylistListResponse &) const = default;
};

// The answer to a like or a playlist addition.
template<typename Platform>
struct IntegrationLibraryActionResponse
{
    QString provider;
    IntegrationLibraryAction action = IntegrationLibraryAction::like;
    QString state; // the server's word for the outcome, free text
    QString songID;
    std::optional<QString> playlistID = std::nullopt;

    static IntegrationLibraryActionResponse fromJson(const QJsonObject &object);
    QJsonObject toJson() const;
    bool operator==(const IntegrationLibraryActionResponse &) const = default;
};

#define ORVANE_DECLARE_INTEGRATION_SHAPES(Platform)                                                                    \
    extern template struct IntegrationAuthorizationStartRequest<Platform>;                                             \
    extern template struct IntegrationLikeSongRequest<Platform>;                                                       \
    extern template struct IntegrationPlaylistAddRequest<Platform>;                                                    \
    extern template struct IntegrationPlaylistSummary<Platform>;                                                       \
    extern template struct IntegrationPlaylistListResponse<Platform>;                                                  \
    extern template struct IntegrationLibraryActionResponse<Platform>;

ORVANE_DECLARE_INTEGRATION_SHAPES(NetEaseIntegration)
ORVANE_DECLARE_INTEGRATION_SHAPES(QQMusicIntegration)

#undef ORVANE_DECLARE_INTEGRATION_SHAPES

namespace IntegrationCoding {

// The five fields that every link status, start response and check response
// begins with. Only the key of the platform's user ID differs.
template<typename Record>
void readAuthorizationFields(Record &record, const QJsonObject &object, std::optional<QString> Record::*userID,
                             QStringView userIDKey)
{
    record.provider = Json::requireString(object, u"provider");
    record.authorized = Json::requireBool(object, u"authorized");
    record.state = Json::requireEnum(object, u"state", integrationAuthorizationStateFromString);
    record.displayName = Json::optionalString(object, u"displayName");
    record.*userID = Json::optionalString(object, userIDKey);
}

template<typename Record>
QJsonObject authorizationFieldsJson(const Record &record, std::optional<QString> Record::*userID,
                                    const QString &userIDKey)
{
    QJsonObject object{
        {QStringLiteral("provider"), record.provider},
        {QStringLiteral("authorized"), record.authorized},
        {QStringLiteral("state"), toString(record.state)},
    };
    Json::putOptional(object, QStringLiteral("displayName"), record.displayName);
    Json::putOptional(object, userIDKey, record.*userID);
    return object;
}

// Authorisation start responses: the five common fields, then the links and
// the QR code of the platform's login.
template<typename Response>
Response startResponseFromJson(const QJsonObject &object, std::optional<QString> Response::*userID,
                               const QString &userIDKey)
{
    Response response;
    readAuthorizationFields(response, object, userID, userIDKey);
    response.authorizationURL = Json::optionalUrl(object, u"authorizationURL");
    response.appAuthorizationURL = Json::optionalUrl(object, u"appAuthorizationURL");
    response.qrKey = Json::optionalString(object, u"qrKey");
    response.qrImage = Json::optionalString(object, u"qrImage");
    return response;
}

template<typename Response>
QJsonObject startResponseJson(const Response &response, std::optional<QString> Response::*userID,
                              const QString &userIDKey)
{
    QJsonObject object = authorizationFieldsJson(response, userID, userIDKey);
    Json::putOptional(object, QStringLiteral("authorizationURL"), response.authorizationURL, Json::fromUrl);
    Json::putOptional(object, QStringLiteral("appAuthorizationURL"), response.appAuthorizationURL, Json::fromUrl);
    Json::putOptional(object, QStringLiteral("qrKey"), response.qrKey);
    Json::putOptional(object, QStringLiteral("qrImage"), response.qrImage);
    return object;
}

// Authorisation check responses: the five common fields, then the QR code's
// state and the server's message.
template<typename Response>
Response checkResponseFromJson(const QJsonObject &object, std::optional<QString> Response::*userID,
                               const QString &userIDKey)
{
    Response response;
    readAuthorizationFields(response, object, userID, userIDKey);
    response.qrCodeStatus = Json::optionalInteger(object, u"qrCodeStatus");
    response.message = Json::optionalString(object, u"message");
    return response;
}

template<typename Response>
QJsonObject checkResponseJson(const Response &response, std::optional<QString> Response::*userID,
                              const QString &userIDKey)
{
    QJsonObject object = authorizationFieldsJson(response, userID, userIDKey);
    Json::putOptional(object, QStringLiteral("qrCodeStatus"), response.qrCodeStatus);
    Json::putOptional(object, QStringLiteral("message"), response.message);
    return object;
}

} // namespace IntegrationCoding
