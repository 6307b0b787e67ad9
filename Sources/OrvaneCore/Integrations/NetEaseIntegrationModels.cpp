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
    return IntegrationCoding::startResponseFromJson(object, &NetEaseAuthorizationStartResponse::neteaseUserID, userIDKey);
}

QJsonObject NetEaseAuthorizationStartResponse::toJson() const
{
    return IntegrationCoding::startResponseJson(*this, &NetEaseAuthorizationStartResponse::neteaseUserID, userIDKey);
}

NetEaseAuthorizationCheckResponse NetEaseAuthorizationCheckResponse::fromJson(const QJsonObject &object)
{
    return IntegrationCoding::checkResponseFromJson(object, &NetEaseAuthorizationCheckResponse::neteaseUserID, userIDKey);
}

QJsonObject NetEaseAuthorizationCheckResponse::toJson() const
{
    return IntegrationCoding::checkResponseJson(*this, &NetEaseAuthorizationCheckResponse::neteaseUserID, userIDKey);
}
