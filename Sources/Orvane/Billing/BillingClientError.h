#pragma once

#include "OrvaneCore/Support/Errors.h"

#include <QString>
#include <QUrl>

#include <optional>

// Why a request to the product server never got an HTTP answer.
struct BillingNetworkFailure
{
    enum class Kind {
        timedOut,               // the request's time-out passed
        connectionLost,         // the connection broke off
        notConnectedToInternet, // the machine is off the network
        cannotConnect,          // the server refused or could not be reached
        hostNotFound,           // the host name did not resolve
        cancelled,              // the caller cancelled the request
        responseTooLarge,       // the answer exceeded the client's size limit
        other,                  // any other transport or protocol failure
    };

    Kind kind = Kind::other;
    // The failure as the listener reads it.
    QString description;

    static BillingNetworkFailure make(Kind kind);

    bool operator==(const BillingNetworkFailure &) const = default;
};

// A failure of the product server client.
class BillingClientError : public OrvaneError
{
public:
    enum class Kind {
        httpError,       // an HTTP answer with a status outside 200 to 299
        decodingError,   // an answer that did not decode
        networkError,    // the request failed in transport
        invalidResponse, // not an HTTP answer, or an answer that breaks its own rules
    };

    static BillingClientError httpError(int statusCode, QString message);
    static BillingClientError decodingError(QString wrappedDescription);
    // The description gives the reason only: "网络请求失败：" + the failure's
    // text; `url` is kept for diagnostics.
    static BillingClientError networkError(std::optional<QUrl> url, BillingNetworkFailure failure);
    static BillingClientError invalidResponse();

    Kind kind() const { return m_kind; }
    int statusCode() const { return m_statusCode; }
    QString message() const { return m_message; }
    std::optional<QUrl> url() const { return m_url; }
    // Set for networkError only.
    std::optional<BillingNetworkFailure> networkFailure() const { return m_failure; }

    QString description() const override;

private:
    explicit BillingClientError(Kind kind);

    Kind m_kind;
    int m_statusCode = 0;
    QString m_message; // httpError: the server's message; decodingError: the wrapped description
    std::optional<QUrl> m_url;
    std::optional<BillingNetworkFailure> m_failure;
};

// A URL as error texts show it: without query, fragment or user information.
QString billingDisplayURL(const QUrl &url);
