/*
 * Converts the login and account messages between structs and JSON. Request bodies are only
 * written, and the phone answers are only read; the other answers go both ways, with matching keys
 * and one shared date form. Addresses of a WeChat login pass an extra scheme check, and its status
 * text is mapped through a single table used for reading and writing.
 */
#include "Account/AccountLoginModels.h"

#include "Account/AccountWire.h"
#include "OrvaneCore/Support/Json.h"

namespace {

using AccountWire::dateForm;

// Narrows requireUrl to web pages, since the login view opens these addresses. The scheme is
// compared in lower case, and an empty one, as in a relative address, is refused like any other
// scheme; the error names the key.
QUrl requireWebURL(const QJsonObject &object, QStringView key)
{
    const QUrl url = Json::requireUrl(object, key);
    const QString scheme = url.scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        throw DecodingError(key.toString(), QStringLiteral("not an http or https address"));
    return url;
}

} // namespace

QJsonObject DeviceRequest::toJson() const
{
    return {{QStringLiteral("deviceID"), deviceID}};
}

// Sends back the two values that a WeChatLoginChallenge carries under the same keys.
QJsonObject ChallengeProofRequest::toJson() const
{
    return {{QStringLiteral("challengeID"), challengeID}, {QStringLiteral("pollSecret"), pollSecret}};
}

// The phone text goes out as it is held; no trimming or reformatting happens here.
QJsonObject PhoneStartRequest::toJson() const
{
    return {{QStringLiteral("phone"), phone}, {QStringLiteral("deviceID"), deviceID}};
}

// Uses the challengeID key that PhoneCodeChallenge reads and the deviceID key that
// PhoneStartRequest writes. The code is text, so leading zeros survive: 004217 stays six
// characters.
QJsonObject PhoneVerifyRequest::toJson() const
{
    return {{QStringLiteral("challengeID"), challengeID},
            {QStringLiteral("deviceID"), deviceID},
            {QStringLiteral("code"), code}};
}

WeChatLoginChallenge WeChatLoginChallenge::fromJson(const QJsonObject &object)
{
    // Initialisers run from left to right, so the first key that fails decides the error. They
    // also fill the struct by position: the two page addresses have the same type, and swapping
    // them would compile unnoticed.
    return {
        Json::requireString(object, u"challengeID"),
        Json::requireString(object, u"pollSecret"),
        requireWebURL(object, u"authorizationPageURL"),
        requireWebURL(object, u"authorizationURL"),
        Json::requireDateOfAnyYear(object, u"expiresAt", dateForm),
    };
}

// Must mirror fromJson in keys and date form, or a written challenge could not be read back.
QJsonObject WeChatLoginChallenge::toJson() const
{
    return {
        {QStringLiteral("challengeID"), challengeID},
        {QStringLiteral("pollSecret"), pollSecret},
        {QStringLiteral("authorizationPageURL"), Json::fromUrl(authorizationPageURL)},
        {QStringLiteral("authorizationURL"), Json::fromUrl(authorizationURL)},
        {QStringLiteral("expiresAt"), Json::fromDate(expiresAt, dateForm)},
    };
}

QString toString(WeChatLoginStatusValue value)
{
    // There is no default branch, so a compiler with switch warnings on can point out a status
    // that was added without its text.
    switch (value) {
    case WeChatLoginStatusValue::pending: return QStringLiteral("pending");
    case WeChatLoginStatusValue::approved: return QStringLiteral("approved");
    case WeChatLoginStatusValue::consumed: return QStringLiteral("consumed");
    case WeChatLoginStatusValue::expired: return QStringLiteral("expired");
    case WeChatLoginStatusValue::failed: return QStringLiteral("failed");
    }
    // Reached only by a value outside the named enumerators.
    return QString();
}

// Searches by writing each status and comparing, so the texts live in toString alone. For
// "approved" the first comparison, with "pending", fails and the second matches; "Approved"
// matches none and gives nothing. A new status must also be added to this list, or it could be
// written but not read.
std::optional<WeChatLoginStatusValue> weChatLoginStatusValueFromString(const QString &text)
{
    for (const auto value : {WeChatLoginStatusValue::pending, WeChatLoginStatusValue::approved,
                             WeChatLoginStatusValue::consumed, WeChatLoginStatusValue::expired,
                             WeChatLoginStatusValue::failed}) {
        if (toString(value) == text)
            return value;
    }
    return std::nullopt;
}

WeChatLoginStatusResponse WeChatLoginStatusResponse::fromJson(const QJsonObject &object)
{
    return {Json::requireEnum(object, u"status", weChatLoginStatusValueFromString)};
}

QJsonObject WeChatLoginStatusResponse::toJson() const
{
    return {{QStringLiteral("status"), toString(status)}};
}

AccountSessionExchangeResponse AccountSessionExchangeResponse::fromJson(const QJsonObject &object)
{
    // The first three values are all strings filled by position, so the compiler would not catch
    // the session ID and the token changing places.
    return {
        Json::requireString(object, u"accountID"),
        Json::requireString(object, u"sessionID"),
        Json::requireString(object, u"sessionToken"),
        Json::requireDateOfAnyYear(object, u"expiresAt", dateForm),
    };
}

QJsonObject AccountSessionExchangeResponse::toJson() const
{
    return {
        {QStringLiteral("accountID"), accountID},
        {QStringLiteral("sessionID"), sessionID},
        {QStringLiteral("sessionToken"), sessionToken},
        {QStringLiteral("expiresAt"), Json::fromDate(expiresAt, dateForm)},
    };
}

// Hint and avatar may be absent, unlike the identity ID and provider, whose absence is an error.
AccountIdentitySummary AccountIdentitySummary::fromJson(const QJsonObject &object)
{
    return {
        Json::requireString(object, u"identityID"),
        Json::requireString(object, u"provider"),
        Json::optionalString(object, u"displayHint"),
        Json::optionalUrl(object, u"avatarURL"),
    };
}

QJsonObject AccountIdentitySummary::toJson() const
{
    QJsonObject object{{QStringLiteral("identityID"), identityID}, {QStringLiteral("provider"), provider}};
    // Optional values are added after the two fixed keys, through the helper that takes the
    // optional itself; the address also needs its converter.
    Json::putOptional(object, QStringLiteral("displayHint"), displayHint);
    Json::putOptional(object, QStringLiteral("avatarURL"), avatarURL, Json::fromUrl);
    return object;
}

AccountSummary AccountSummary::fromJson(const QJsonObject &object)
{
    return {
        Json::requireString(object, u"accountID"),
        Json::requireString(object, u"status"),
        Json::requireString(object, u"sessionID"),
        Json::requireList(object, u"identities", AccountIdentitySummary::fromJson),
    };
}

// The session store keeps this form, so renaming a key here or in fromJson would make summaries
// already stored unreadable. Identities are written in list order.
QJsonObject AccountSummary::toJson() const
{
    return {
        {QStringLiteral("accountID"), accountID},
        {QStringLiteral("status"), status},
        {QStringLiteral("sessionID"), sessionID},
        {QStringLiteral("identities"),
         Json::encodeList(identities, [](const AccountIdentitySummary &identity) { return identity.toJson(); })},
    };
}

PhoneCodeChallenge PhoneCodeChallenge::fromJson(const QJsonObject &object)
{
    return {
        Json::requireString(object, u"challengeID"),
        Json::requireDateOfAnyYear(object, u"expiresAt", dateForm),
        Json::requireInteger(object, u"retryAfterSeconds"),
    };
}

// Here displayHint is required, whereas AccountIdentitySummary accepts an answer without it.
PhoneBindingResponse PhoneBindingResponse::fromJson(const QJsonObject &object)
{
    return {
        Json::requireString(object, u"accountID"),
        Json::requireString(object, u"identityID"),
        Json::requireString(object, u"provider"),
        Json::requireString(object, u"displayHint"),
    };
}
