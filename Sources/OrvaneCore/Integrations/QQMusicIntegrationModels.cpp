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
    return IntegrationCoding::startResponseFromJson(object, &QQMusicAuthorizationStartResponse::qqMusicUserID, userIDKey);
}

QJsonObject QQMusicAuthorizationStartResponse::toJson() const
{
    return IntegrationCoding::startResponseJson(*this, &QQMusicAuthorizationStartResponse::qqMusicUserID, userIDKey);
}

QQMusicAuthorizationCheckResponse QQMusicAuthorizationCheckResponse::fromJson(const QJsonObject &object)
{
    return IntegrationCoding::checkResponseFromJson(object, &QQMusicAuthorizationCheckResponse::qqMusicUserID, userIDKey);
}

QJsonObject QQMusicAuthorizationCheckResponse::toJson() const
{
    return IntegrationCoding::checkResponseJson(*this, &QQMusicAuthorizationCheckResponse::qqMusicUserID, userIDKey);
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
