/*
 * Converts the messages of two music platform integrations to and from JSON. Each shape is a
 * template over a platform tag, which supplies the provider word and the one JSON key that
 * differs. Reading goes through the Json helpers field by field; writing builds an object with the
 * required keys and then adds the optionals. Status, start and check messages share one reader and
 * one writer for their common fields. The enumerations travel as words, and their parsers are
 * built on toString. The instantiations at the end create the code that other source files link
 * to.
 */
#include "OrvaneCore/Integrations/MusicPlatformIntegration.h"

QString NetEaseIntegration::provider()
{
    return QStringLiteral("netease");
}

// Reading and writing both take the key from here, so a change alters the two directions together.
QString NetEaseIntegration::userIDKey()
{
    return QStringLiteral("neteaseUserID");
}

QString QQMusicIntegration::provider()
{
    return QStringLiteral("qqmusic");
}

QString QQMusicIntegration::userIDKey()
{
    return QStringLiteral("qqMusicUserID");
}

QString toString(IntegrationAuthorizationState state)
{
    // There is no default case, so a compiler can warn when a new state has no word. A value
    // outside the enumeration would reach Q_UNREACHABLE, which is undefined behaviour.
    switch (state) {
    case IntegrationAuthorizationState::notConfigured: return QStringLiteral("not_configured");
    case IntegrationAuthorizationState::authorizationRequired: return QStringLiteral("authorization_required");
    case IntegrationAuthorizationState::authorized: return QStringLiteral("authorized");
    }
    Q_UNREACHABLE();
    return QString();
}

std::optional<IntegrationAuthorizationState> integrationAuthorizationStateFromString(const QString &raw)
{
    // Compares against toString, so each word is spelled in one place only. A new state must also
    // join this list, or its word would be written but not read back. "Authorized" with a capital
    // matches nothing and gives no value.
    for (const auto state : {IntegrationAuthorizationState::notConfigured,
                             IntegrationAuthorizationState::authorizationRequired,
                             IntegrationAuthorizationState::authorized}) {
        if (toString(state) == raw)
            return state;
    }
    return std::nullopt;
}

QString toString(IntegrationLibraryAction action)
{
    switch (action) {
    case IntegrationLibraryAction::like: return QStringLiteral("like");
    case IntegrationLibraryAction::playlistAdd: return QStringLiteral("playlist_add");
    }
    Q_UNREACHABLE();
    return QString();
}

std::optional<IntegrationLibraryAction> integrationLibraryActionFromString(const QString &raw)
{
    // The same search as for the states: "playlist_add" fails against like, then matches
    // playlistAdd. A new action has to be added here as well as in toString.
    for (const auto action : {IntegrationLibraryAction::like, IntegrationLibraryAction::playlistAdd}) {
        if (toString(action) == raw)
            return action;
    }
    return std::nullopt;
}

// --- link status, start and check responses -------------------------------------

namespace {

// The five fields that every link status, start response and check response
// begins with. Only the key of the platform's user ID differs.
template<typename Platform, typename Record>
void readAuthorizationFields(Record &record, const QJsonObject &object)
{
    // The three record types have no common base; the template needs only that each has these five
    // field names. Platform comes first in the parameter list so that callers can name it and let
    // Record be deduced. The provider is stored as sent, not compared with Platform::provider().
    record.provider = Json::requireString(object, u"provider");
    record.authorized = Json::requireBool(object, u"authorized");
    // The parser is handed over as a function; it gives no value for a word it doesn't know.
    record.state = Json::requireEnum(object, u"state", integrationAuthorizationStateFromString);
    record.displayName = Json::optionalString(object, u"displayName");
    record.platformUserID = Json::optionalString(object, Platform::userIDKey());
}

// Counterpart of readAuthorizationFields: a field added to one must be added to the other, or it
// is lost on a round trip.
template<typename Platform, typename Record>
QJsonObject authorizationFieldsJson(const Record &record)
{
    QJsonObject object{
        {QStringLiteral("provider"), record.provider},
        {QStringLiteral("authorized"), record.authorized},
        {QStringLiteral("state"), toString(record.state)},
    };
    // The optionals can't go in the braces above, since an absent one must leave no key behind.
    Json::putOptional(object, QStringLiteral("displayName"), record.displayName);
    Json::putOptional(object, Platform::userIDKey(), record.platformUserID);
    return object;
}

} // namespace

template<typename Platform>
IntegrationAuthorizationStatus<Platform> IntegrationAuthorizationStatus<Platform>::unlinked()
{
    // Only the first three fields are given; the display name and the user ID keep their default
    // of no value, so nothing of the former account remains.
    return {Platform::provider(), false, IntegrationAuthorizationState::authorizationRequired};
}

template<typename Platform>
IntegrationAuthorizationStatus<Platform> IntegrationAuthorizationStatus<Platform>::fromJson(const QJsonObject &object)
{
    // Starts from the defaults and is filled by name, because the shared reader assigns to fields
    // of an existing record.
    IntegrationAuthorizationStatus status;
    readAuthorizationFields<Platform>(status, object);
    return status;
}

template<typename Platform>
QJsonObject IntegrationAuthorizationStatus<Platform>::toJson() const
{
    return authorizationFieldsJson<Platform>(*this);
}

// Start responses: the five common fields, then the links and the QR code of
// the platform's login.
template<typename Platform>
IntegrationAuthorizationStartResponse<Platform>
IntegrationAuthorizationStartResponse<Platform>::fromJson(const QJsonObject &object)
{
    IntegrationAuthorizationStartResponse response;
    readAuthorizationFields<Platform>(response, object);
    // Both links are independent of each other and of the QR fields, so an answer may carry some,
    // all or none of them.
    response.authorizationURL = Json::optionalUrl(object, u"authorizationURL");
    response.appAuthorizationURL = Json::optionalUrl(object, u"appAuthorizationURL");
    response.qrKey = Json::optionalString(object, u"qrKey");
    response.qrImage = Json::optionalString(object, u"qrImage");
    return response;
}

template<typename Platform>
QJsonObject IntegrationAuthorizationStartResponse<Platform>::toJson() const
{
    QJsonObject object = authorizationFieldsJson<Platform>(*this);
    // QUrl needs Json::fromUrl as a converter; the string fields below go in without one.
    Json::putOptional(object, QStringLiteral("authorizationURL"), authorizationURL, Json::fromUrl);
    Json::putOptional(object, QStringLiteral("appAuthorizationURL"), appAuthorizationURL, Json::fromUrl);
    Json::putOptional(object, QStringLiteral("qrKey"), qrKey);
    Json::putOptional(object, QStringLiteral("qrImage"), qrImage);
    return object;
}

// Check responses: the five common fields, then the QR code's state and the
// server's message.
template<typename Platform>
IntegrationAuthorizationCheckResponse<Platform>
IntegrationAuthorizationCheckResponse<Platform>::fromJson(const QJsonObject &object)
{
    IntegrationAuthorizationCheckResponse response;
    readAuthorizationFields<Platform>(response, object);
    // The number is kept as the server sent it; no meaning is attached to it here.
    response.qrCodeStatus = Json::optionalInteger(object, u"qrCodeStatus");
    response.message = Json::optionalString(object, u"message");
    return response;
}

template<typename Platform>
QJsonObject IntegrationAuthorizationCheckResponse<Platform>::toJson() const
{
    QJsonObject object = authorizationFieldsJson<Platform>(*this);
    Json::putOptional(object, QStringLiteral("qrCodeStatus"), qrCodeStatus);
    Json::putOptional(object, QStringLiteral("message"), message);
    return object;
}

// --- start request -------------------------------------------------------------

template<typename Platform>
IntegrationAuthorizationStartRequest<Platform>
IntegrationAuthorizationStartRequest<Platform>::fromJson(const QJsonObject &object)
{
    // The braces fill the struct's only field; a second field would need its own value here and
    // its own key in toJson.
    return {Json::requireString(object, u"installationID")};
}

template<typename Platform>
QJsonObject IntegrationAuthorizationStartRequest<Platform>::toJson() const
{
    return QJsonObject{{QStringLiteral("installationID"), installationID}};
}

// --- like request ----------------------------------------------------------------

template<typename Platform>
IntegrationLikeSongRequest<Platform> IntegrationLikeSongRequest<Platform>::fromJson(const QJsonObject &object)
{
    // Values are matched to fields by position, so this order must follow the struct's
    // declaration. All four are strings, so swapping title and artist would still compile and mix
    // them up.
    return {
        Json::requireString(object, u"installationID"),
        Json::requireString(object, u"songID"),
        Json::requireString(object, u"title"),
        Json::requireString(object, u"artist"),
    };
}

template<typename Platform>
QJsonObject IntegrationLikeSongRequest<Platform>::toJson() const
{
    return QJsonObject{
        {QStringLiteral("installationID"), installationID},
        {QStringLiteral("songID"), songID},
        {QStringLiteral("title"), title},
        {QStringLiteral("artist"), artist},
    };
}

// --- playlist addition request -------------------------------------------------------

template<typename Platform>
IntegrationPlaylistAddRequest<Platform> IntegrationPlaylistAddRequest<Platform>::fromJson(const QJsonObject &object)
{
    // Positional again, and the playlist ID comes before the song ID, unlike in the like request,
    // which has none.
    return {
        Json::requireString(object, u"installationID"),
        Json::requireString(object, u"playlistID"),
        Json::requireString(object, u"songID"),
        Json::requireString(object, u"title"),
        Json::requireString(object, u"artist"),
    };
}

template<typename Platform>
QJsonObject IntegrationPlaylistAddRequest<Platform>::toJson() const
{
    return QJsonObject{
        {QStringLiteral("installationID"), installationID},
        {QStringLiteral("playlistID"), playlistID},
        {QStringLiteral("songID"), songID},
        {QStringLiteral("title"), title},
        {QStringLiteral("artist"), artist},
    };
}

// --- playlist summary --------------------------------------------------------------------

template<typename Platform>
IntegrationPlaylistSummary<Platform> IntegrationPlaylistSummary<Platform>::fromJson(const QJsonObject &object)
{
    // The first value lands in the field id. For example, playlistID "42", name "Road", trackCount
    // 3 and canAdd true give id "42" with no cover and no owner, and toJson writes the same four
    // keys back.
    return {
        Json::requireString(object, u"playlistID"),
        Json::requireString(object, u"name"),
        Json::requireInteger(object, u"trackCount"),
        Json::requireBool(object, u"canAdd"),
        Json::optionalUrl(object, u"coverImageURL"),
        Json::optionalString(object, u"ownerName"),
    };
}

template<typename Platform>
QJsonObject IntegrationPlaylistSummary<Platform>::toJson() const
{
    QJsonObject object{
        {QStringLiteral("playlistID"), id},
        {QStringLiteral("name"), name},
        {QStringLiteral("trackCount"), trackCount},
        {QStringLiteral("canAdd"), canAdd},
    };
    // A playlist without a cover or owner gets no such key, rather than a null.
    Json::putOptional(object, QStringLiteral("coverImageURL"), coverImageURL, Json::fromUrl);
    Json::putOptional(object, QStringLiteral("ownerName"), ownerName);
    return object;
}

// --- playlist list ---------------------------------------------------------------------------

template<typename Platform>
IntegrationPlaylistListResponse<Platform> IntegrationPlaylistListResponse<Platform>::fromJson(const QJsonObject &object)
{
    // Each array element goes through the summary's own fromJson for the same platform.
    return {
        Json::requireString(object, u"provider"),
        Json::requireList(object, u"playlists", IntegrationPlaylistSummary<Platform>::fromJson),
    };
}

template<typename Platform>
QJsonObject IntegrationPlaylistListResponse<Platform>::toJson() const
{
    // The playlists key is written even for an empty list, because fromJson requires it. The
    // lambda is there since toJson is a member function and needs an object to be called on.
    return QJsonObject{
        {QStringLiteral("provider"), provider},
        {QStringLiteral("playlists"),
         Json::encodeList(playlists, [](const IntegrationPlaylistSummary<Platform> &summary) { return summary.toJson(); })},
    };
}

// --- library action response -------------------------------------------------------------------

template<typename Platform>
IntegrationLibraryActionResponse<Platform>
IntegrationLibraryActionResponse<Platform>::fromJson(const QJsonObject &object)
{
    // Here state is plain text, unlike the enumerated state of the link messages, so an unfamiliar
    // word is accepted. The action is parsed and must be a known one.
    return {
        Json::requireString(object, u"provider"),
        Json::requireEnum(object, u"action", integrationLibraryActionFromString),
        Json::requireString(object, u"state"),
        Json::requireString(object, u"songID"),
        Json::optionalString(object, u"playlistID"),
    };
}

template<typename Platform>
QJsonObject IntegrationLibraryActionResponse<Platform>::toJson() const
{
    QJsonObject object{
        {QStringLiteral("provider"), provider},
        {QStringLiteral("action"), toString(action)},
        {QStringLiteral("state"), state},
        {QStringLiteral("songID"), songID},
    };
    // The playlist ID is the one key that may be absent, so an answer without it reads back as no
    // value.
    Json::putOptional(object, QStringLiteral("playlistID"), playlistID);
    return object;
}

// The member definitions are in this source file, and the header declares these instantiations
// extern, so other files rely on finding them here. A new shape needs a line in this macro and in
// the header's. The macro must be used after the definitions, as an explicit instantiation covers
// only members already defined at that point.
#define ORVANE_INSTANTIATE_INTEGRATION_SHAPES(Platform)                                                                \
    template struct IntegrationAuthorizationStatus<Platform>;                                                          \
    template struct IntegrationAuthorizationStartResponse<Platform>;                                                   \
    template struct IntegrationAuthorizationCheckResponse<Platform>;                                                   \
    template struct IntegrationAuthorizationStartRequest<Platform>;                                                    \
    template struct IntegrationLikeSongRequest<Platform>;                                                              \
    template struct IntegrationPlaylistAddRequest<Platform>;                                                           \
    template struct IntegrationPlaylistSummary<Platform>;                                                              \
    template struct IntegrationPlaylistListResponse<Platform>;                                                         \
    template struct IntegrationLibraryActionResponse<Platform>;

// A further platform needs its tag type, a line here and the matching line in the header.
ORVANE_INSTANTIATE_INTEGRATION_SHAPES(NetEaseIntegration)
ORVANE_INSTANTIATE_INTEGRATION_SHAPES(QQMusicIntegration)
