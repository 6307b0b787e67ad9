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

// The two platforms of the integration: what the server calls each one and
// the JSON key of the account's user ID on that platform.
struct NetEaseIntegration
{
    static QString provider();  // "netease"
    static QString userIDKey(); // "neteaseUserID"
};
struct QQMusicIntegration
{
    static QString provider();  // "qqmusic"
    static QString userIDKey(); // "qqMusicUserID"
};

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

// The link status of this installation.
template<typename Platform>
struct IntegrationAuthorizationStatus
{
    QString provider;
    bool authorized = false;
    IntegrationAuthorizationState state = IntegrationAuthorizationState::authorizationRequired;
    std::optional<QString> displayName = std::nullopt;
    std::optional<QString> platformUserID = std::nullopt; // the platform's key, Platform::userIDKey()

    // The status the application sets itself after the listener removes the link.
    static IntegrationAuthorizationStatus unlinked();

    static IntegrationAuthorizationStatus fromJson(const QJsonObject &object);
    QJsonObject toJson() const;
    bool operator==(const IntegrationAuthorizationStatus &) const = default;
};

// The answer to the start of an authorisation.
template<typename Platform>
struct IntegrationAuthorizationStartResponse
{
    QString provider;
    bool authorized = false;
    IntegrationAuthorizationState state = IntegrationAuthorizationState::authorizationRequired;
    std::optional<QString> displayName = std::nullopt;
    std::optional<QString> platformUserID = std::nullopt;
    std::optional<QUrl> authorizationURL = std::nullopt;
    std::optional<QUrl> appAuthorizationURL = std::nullopt;
    std::optional<QString> qrKey = std::nullopt;
    // Base64 text, bare or as a data URL whose Base64 part follows the first comma.
    std::optional<QString> qrImage = std::nullopt;

    static IntegrationAuthorizationStartResponse fromJson(const QJsonObject &object);
    QJsonObject toJson() const;
    bool operator==(const IntegrationAuthorizationStartResponse &) const = default;
};

// The answer to one check of a started authorisation (for QQ Music also to a
// cookie or code hand-over).
template<typename Platform>
struct IntegrationAuthorizationCheckResponse
{
    QString provider;
    bool authorized = false;
    IntegrationAuthorizationState state = IntegrationAuthorizationState::authorizationRequired;
    std::optional<QString> displayName = std::nullopt;
    std::optional<QString> platformUserID = std::nullopt;
    std::optional<qint64> qrCodeStatus = std::nullopt;
    std::optional<QString> message = std::nullopt;

    static IntegrationAuthorizationCheckResponse fromJson(const QJsonObject &object);
    QJsonObject toJson() const;
    bool operator==(const IntegrationAuthorizationCheckResponse &) const = default;
};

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
    extern template struct IntegrationAuthorizationStatus<Platform>;                                                   \
    extern template struct IntegrationAuthorizationStartResponse<Platform>;                                            \
    extern template struct IntegrationAuthorizationCheckResponse<Platform>;                                            \
    extern template struct IntegrationAuthorizationStartRequest<Platform>;                                             \
    extern template struct IntegrationLikeSongRequest<Platform>;                                                       \
    extern template struct IntegrationPlaylistAddRequest<Platform>;                                                    \
    extern template struct IntegrationPlaylistSummary<Platform>;                                                       \
    extern template struct IntegrationPlaylistListResponse<Platform>;                                                  \
    extern template struct IntegrationLibraryActionResponse<Platform>;

ORVANE_DECLARE_INTEGRATION_SHAPES(NetEaseIntegration)
ORVANE_DECLARE_INTEGRATION_SHAPES(QQMusicIntegration)

#undef ORVANE_DECLARE_INTEGRATION_SHAPES
