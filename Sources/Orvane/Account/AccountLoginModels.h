#pragma once

#include "OrvaneCore/Support/Timestamp.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QUrl>

#include <optional>

// Bodies and answers of the login and account endpoints.

// --- request bodies: every key always written -----------------------------------

struct DeviceRequest
{
    QString deviceID;
    QJsonObject toJson() const;
};

struct ChallengeProofRequest
{
    QString challengeID;
    QString pollSecret;
    QJsonObject toJson() const;
};

struct PhoneStartRequest
{
    QString phone; // as the listener typed it
    QString deviceID;
    QJsonObject toJson() const;
};

struct PhoneVerifyRequest
{
    QString challengeID;
    QString deviceID;
    QString code; // as the listener typed it
    QJsonObject toJson() const;
};

// --- answers ---------------------------------------------------------------------

// A started WeChat QR login. Both page addresses must be http or https: the
// login view opens them.
struct WeChatLoginChallenge
{
    QString challengeID;
    QString pollSecret;
    QUrl authorizationPageURL;
    QUrl authorizationURL;
    Timestamp expiresAt;

    static WeChatLoginChallenge fromJson(const QJsonObject &object);
    QJsonObject toJson() const;
    bool operator==(const WeChatLoginChallenge &) const = default;
};

enum class WeChatLoginStatusValue { pending, approved, consumed, expired, failed };
QString toString(WeChatLoginStatusValue value);
// Exact, case-sensitive raw values.
std::optional<WeChatLoginStatusValue> weChatLoginStatusValueFromString(const QString &text);

struct WeChatLoginStatusResponse
{
    WeChatLoginStatusValue status = WeChatLoginStatusValue::pending;

    static WeChatLoginStatusResponse fromJson(const QJsonObject &object);
    QJsonObject toJson() const;
    bool operator==(const WeChatLoginStatusResponse &) const = default;
};

// A new session: the answer of the WeChat exchange and of the phone login check.
struct AccountSessionExchangeResponse
{
    QString accountID;
    QString sessionID;
    QString sessionToken;
    Timestamp expiresAt;

    static AccountSessionExchangeResponse fromJson(const QJsonObject &object);
    QJsonObject toJson() const;
    bool operator==(const AccountSessionExchangeResponse &) const = default;
};

struct AccountIdentitySummary
{
    QString identityID;
    QString provider; // "wechat", "phone", …
    std::optional<QString> displayHint;
    std::optional<QUrl> avatarURL;

    static AccountIdentitySummary fromJson(const QJsonObject &object);
    QJsonObject toJson() const;
    bool operator==(const AccountIdentitySummary &) const = default;
};

// The signed-in account as "account/me" returns it and the session store keeps it.
struct AccountSummary
{
    QString accountID;
    QString status;
    QString sessionID;
    QList<AccountIdentitySummary> identities; // in the server's order

    static AccountSummary fromJson(const QJsonObject &object);
    QJsonObject toJson() const;
    bool operator==(const AccountSummary &) const = default;
};

struct PhoneCodeChallenge
{
    QString challengeID;
    Timestamp expiresAt;
    qint64 retryAfterSeconds = 0;

    static PhoneCodeChallenge fromJson(const QJsonObject &object);
    bool operator==(const PhoneCodeChallenge &) const = default;
};

struct PhoneBindingResponse
{
    QString accountID;
    QString identityID;
    QString provider;
    QString displayHint;

    static PhoneBindingResponse fromJson(const QJsonObject &object);
    bool operator==(const PhoneBindingResponse &) const = default;
};

// The error codes of the phone endpoints that the phone-code form tells apart.
namespace PhoneLoginErrorCode {
inline const QString smsNotConfigured = QStringLiteral("SMS_NOT_CONFIGURED");
inline const QString smsUpstreamUnavailable = QStringLiteral("SMS_UPSTREAM_UNAVAILABLE");
inline const QString codeInvalid = QStringLiteral("CODE_INVALID");
inline const QString codeAttemptsExceeded = QStringLiteral("CODE_ATTEMPTS_EXCEEDED");
inline const QString challengeInvalid = QStringLiteral("CHALLENGE_INVALID");
inline const QString challengeNotFound = QStringLiteral("CHALLENGE_NOT_FOUND");
inline const QString challengeExpired = QStringLiteral("CHALLENGE_EXPIRED");
inline const QString challengeConsumed = QStringLiteral("CHALLENGE_CONSUMED");
inline const QString phoneInvalid = QStringLiteral("PHONE_INVALID");
inline const QString phoneSendCooldown = QStringLiteral("PHONE_SEND_COOLDOWN");
inline const QString phoneHourlyLimit = QStringLiteral("PHONE_HOURLY_LIMIT");
inline const QString phoneDailyLimit = QStringLiteral("PHONE_DAILY_LIMIT");
inline const QString phoneSourceLimit = QStringLiteral("PHONE_SOURCE_LIMIT");
inline const QString identityAlreadyBound = QStringLiteral("IDENTITY_ALREADY_BOUND");
inline const QString accountDisabled = QStringLiteral("ACCOUNT_DISABLED");
} // namespace PhoneLoginErrorCode
