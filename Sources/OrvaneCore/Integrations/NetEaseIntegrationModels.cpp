#include "OrvaneCore/Integrations/NetEaseIntegrationModels.h"

namespace {
const QString userIDKey = QStringLiteral("neteaseUserID");
}

NetEaseAuthorizationStatus NetEaseAuthorizationStatus::unlinked()
{
    return {QStringLiteral("netease"), false, NetEaseAuthorizationState::authorizationRequired};
}

NetEaseAuthorizationStatus NetEaseAuthorizationStatus::fromJson(const QJsonObject &object)
{
    NetEaseAuthorizationStatus status;
    IntegrationCoding::readAuthorizationFields(status, object, &NetEaseAuthorizationStatus::neteaseUserID, userIDKey);
    return status;
}

QJsonObject NetEaseAuthorizationStatus::toJson() const
{
    return IntegrationCoding::authorizationFieldsJson(*this, &NetEaseAuthorizationStatus::neteaseUserID, userIDKey);
}

NetEaseAuthorizationStartResponse NetEaseAuthorizationStartResponse::fromJson(const QJsonObject &object)
{
    NetEaseAuthorizationStartResponse response;
    IntegrationCoding::readAuthorizationFields(response, object, &NetEaseAuthorizationStartResponse::neteaseUserID,
                                               userIDKey);
    response.authorizationURL = Json::optionalUrl(object, u"authorizationURL");
    response.appAuthorizationURL = Json::optionalUrl(object, u"appAuthorizationURL");
    response.qrKey = Json::optionalString(object, u"qrKey");
    response.qrImage = Json::optionalString(object, u"qrImage");
    return response;
}

QJsonObject NetEaseAuthorizationStartResponse::toJson() const
{
    QJsonObject object =
        IntegrationCoding::authorizationFieldsJson(*this, &NetEaseAuthorizationStartResponse::neteaseUserID, userIDKey);
    Json::putOptional(object, QStringLiteral("authorizationURL"), authorizationURL, Json::fromUrl);
    Json::putOptional(object, QStringLiteral("appAuthorizationURL"), appAuthorizationURL, Json::fromUrl);
    Json::putOptional(object, QStringLiteral("qrKey"), qrKey);
    Json::putOptional(object, QStringLiteral("qrImage"), qrImage);
    return object;
}

NetEaseAuthorizationCheckResponse NetEaseAuthorizationCheckResponse::fromJson(const QJsonObject &object)
{
    NetEaseAuthorizationCheckResponse response;
    IntegrationCoding::readAuthorizationFields(response, object, &NetEaseAuthorizationCheckResponse::neteaseUserID,
                                               userIDKey);
    response.qrCodeStatus = Json::optionalInteger(object, u"qrCodeStatus");
    response.message = Json::optionalString(object, u"message");
    return response;
}

QJsonObject NetEaseAuthorizationCheckResponse::toJson() const
{
    QJsonObject object =
        IntegrationCoding::authorizationFieldsJson(*this, &NetEaseAuthorizationCheckResponse::neteaseUserID, userIDKey);
    Json::putOptional(object, QStringLiteral("qrCodeStatus"), qrCodeStatus);
    Json::putOptional(object, QStringLiteral("message"), message);
    return object;
}
