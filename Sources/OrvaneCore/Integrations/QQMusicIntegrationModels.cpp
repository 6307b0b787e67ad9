#include "OrvaneCore/Integrations/QQMusicIntegrationModels.h"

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
