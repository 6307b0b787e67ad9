#pragma once

#include "OrvaneCore/Support/Errors.h"

#include <QByteArray>
#include <QString>

#include <optional>

// Every failure of a request to the account server.
class AccountClientError : public OrvaneError
{
public:
    enum class Kind {
        httpError,       // a status outside 200 to 299 other than 401
        sessionExpired,  // 401: the session token is missing, wrong or expired
        invalidResponse, // not an HTTP answer, a request URL that cannot be formed, or a page that breaks the feed's rules
        decodingError,   // a 2xx answer that does not decode
        networkError,    // no answer: no connection, time-out, TLS failure, cancellation
    };

    static AccountClientError httpError(int statusCode, std::optional<QString> code);
    static AccountClientError sessionExpired();
    static AccountClientError invalidResponse();
    static AccountClientError decodingError();
    static AccountClientError networkError();

    Kind kind() const { return m_kind; }
    // httpError only.
    int statusCode() const { return m_statusCode; }
    // httpError only: the "error" text of the server's error body, for
    // callers that act on it; never part of description().
    std::optional<QString> code() const { return m_code; }

    QString description() const override;

    bool operator==(const AccountClientError &other) const
    {
        return m_kind == other.m_kind && m_statusCode == other.m_statusCode && m_code == other.m_code;
    }

private:
    explicit AccountClientError(Kind kind) : m_kind(kind) {}

    Kind m_kind;
    int m_statusCode = 0;
    std::optional<QString> m_code;
};

// The body of a failed answer: only "error" is read, when it is a string.
struct AccountServerError
{
    std::optional<QString> error;

    // Never fails: a body that is no JSON object, or whose "error" is not a
    // string, gives an absent code.
    static AccountServerError fromBody(const QByteArray &body);
};
