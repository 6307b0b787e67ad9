#pragma once

#include <QProcessEnvironment>
#include <QString>
#include <QUrl>

#include <optional>

// The base address of the product's own server: its API, the account
// endpoints and the artist-alias registry. Identities, session tokens and
// codes travel to it, so an address is taken only when it is https, or plain
// http to a loopback address, with a host and without user information,
// query or fragment.
class ProductServerAddress
{
public:
    // Overrides the built-in address at run time.
    static constexpr char environmentKey[] = "ORVANE_BILLING_SERVER_URL";

    // Absent when the address breaks the rule above.
    static std::optional<ProductServerAddress> fromURL(const QUrl &url);
    // The text is trimmed and read strictly first.
    static std::optional<ProductServerAddress> fromText(const QString &text);
    // The production address (https; a build setting).
    static ProductServerAddress builtIn();

    struct Resolution;
    // The environment's address when it is set and acceptable, else the
    // built-in one.
    static Resolution resolve(const QProcessEnvironment &environment);
    // resolve(), reporting a rejected value once per process (without the
    // value: it may hold credentials).
    static ProductServerAddress configured(
        const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment());

    static bool isLoopbackHost(const QString &host);

    const QUrl &baseURL() const { return m_baseURL; }
    // The base with `path` appended as text (Http::joined).
    QUrl endpointURL(const QString &path) const;

    bool operator==(const ProductServerAddress &) const = default;

private:
    explicit ProductServerAddress(QUrl baseURL);

    QUrl m_baseURL;
};

struct ProductServerAddress::Resolution
{
    ProductServerAddress address;
    // The environment's value when it was set but not taken.
    std::optional<QString> rejectedValue;
};
