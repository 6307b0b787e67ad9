#include "OrvaneCore/Integrations/QQMusicIntegrationModels.h"

namespace {
const QString userIDKey = QStringLiteral("qqMusicUserID");
}

QQMusicAuthorizationStatus QQMusicAuthorizationStatus::unlinked()
{
    return {QStringLiteral("qqmusic"), false, QQMusicAuthorizationState::authorizationRequired};
}

QQMusicAuthorizationStatus QQMusicAuthorizationStatus::fromJson(const QJsonObject &object)
{
    QQMusicAuthorizationStatus status;
    IntegrationCoding::readAuthorizationFields(status, object, &QQMusicAuthorizationStatus::qqMusicUserID, userIDKey);
    return status;
}

QJsonObject QQMusicAuthorizationStatus::toJson() const
{
    return IntegrationCoding::authorizationFieldsJson(*this, &QQMusicAuthorizationStatus::qqMusicUserID, userIDKey);
}

QQMusicAuthorizationStartResponse QQMusicAuthorizationStartResponse::fromJson(const QJsonObject &object)
{
    QQMusicAuthorizationStartResponse response;
    IntegrationCoding::readAuthorizationFields(response, object, &QQMusicAuthorizationStartResponse::qqMusicUserID,
                                               userIDKey);
    response.authorizationURL = Json::optionalUrl(object, u"authorizationURL");
    response.appAuthorizationURL = Json::optionalUrl(object, u"appAuthorizationURL");
    response.qrKey = Json::optionalString(object, u"qrKey");
    response.qrImage = Json::optionalString(object, u"qrImage");
    return response;
}

QJsonObject QQMusicAuthorizationStartResponse::toJson() const
{
    QJsonObject object =
        IntegrationCoding::authorizationFieldsJson(*this, &QQMusicAuthorizationStartResponse::qqMusicUserID, userIDKey);
    Json::putOptional(object, QStringLiteral("authorizationURL"), authorizationURL, Json::fromUrl);
    Json::putOptional(object, QStringLiteral("appAuthorizationURL"), appAuthorizationURL, Json::fromUrl);
    Json::putOptional(object, QStringLiteral("qrKey"), qrKey);
    Json::putOptional(object, QStringLiteral("qrImage"), qrImage);
    return object;
}

QQMusicAuthorizationCheckResponse QQMusicAuthorizationCheckResponse::fromJson(const QJsonObject &object)
{
    QQMusicAuthorizationCheckResponse response;
    IntegrationCoding::readAuthorizationFields(response, object, &QQMusicAuthorizationCheckResponse::qqMusicUserID,
                                               userIDKey);
    response.qrCodeStatus = Json::optionalInteger(object, u"qrCodeStatus");
    response.message = Json::optionalString(object, u"message");
    return response;
}

QJsonObject QQMusicAuthorizationCheckResponse::toJson() const
{
    QJsonObject object =
        IntegrationCoding::authorizationFieldsJson(*this, &QQMusicAuthorizationCheckResponse::qqMusicUserID, userIDKey);
    Json::putOptional(object, QStringLiteral("qrCodeStatus"), qrCodeStatus);
    Json::putOptional(object, QStringLiteral("message"), message);
    return object;
}

QQMusicAuthorizationCookieRequest QQMusicAuthorizationCookieRequest::fromJson(const QJsonObject &object)
{
    return {
        Json::requireString(object, u"installationID"),
        Json::requireString(object, u"key"),
        Json::requireString(object, u"cookie"),
    };
}

QJsonObject QQMusicAuthorizationCookieRequest::toJson() const
{
    return QJsonObject{
        {QStringLiteral("installationID"), installationID},
        {QStringLiteral("key"), key},
        {QStringLiteral("cookie"), cookie},
    };
}

QQMusicAuthorizationCodeRequest QQMusicAuthorizationCodeRequest::fromJson(const QJsonObject &object)
{
    return {
        Json::requireString(object, u"installationID"),
        Json::requireString(object, u"key"),
        Json::requireString(object, u"code"),
        Json::requireString(object, u"loginType"),
        Json::optionalString(object, u"browserCookie"),
    };
}

QJsonObject QQMusicAuthorizationCodeRequest::toJson() const
{
    QJsonObject object{
        {QStringLiteral("installationID"), installationID},
        {QStringLiteral("key"), key},
        {QStringLiteral("code"), code},
        {QStringLiteral("loginType"), loginType},
    };
    Json::putOptional(object, QStringLiteral("browserCookie"), browserCookie);
    return object;
}

QDebug operator<<(QDebug debug, const QQMusicAuthorizationCookieRequest &request)
{
    const QDebugStateSaver saver(debug);
    debug.nospace() << "QQMusicAuthorizationCookieRequest(installationID: " << request.installationID
                    << ", key: " << request.key << ", cookie: <hidden>)";
    return debug;
}

QDebug operator<<(QDebug debug, const QQMusicAuthorizationCodeRequest &request)
{
    const QDebugStateSaver saver(debug);
    debug.nospace() << "QQMusicAuthorizationCodeRequest(installationID: " << request.installationID
                    << ", key: " << request.key << ", code: <hidden>, loginType: " << request.loginType
                    << ", browserCookie: " << (request.browserCookie ? "<hidden>" : "absent") << ")";
    return debug;
}
