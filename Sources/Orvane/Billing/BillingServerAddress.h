#pragma once

#include <QProcessEnvironment>
#include <QString>
#include <QUrl>

#include <optional>

// Where the product server lives: the environment variable
// ORVANE_BILLING_SERVER_URL when it is set, else the address built in.
// Identities and tokens travel to it, so only https (or http to this
// computer) is taken; any other value gives way to the built-in address.
namespace BillingServerAddress {

inline constexpr char environmentKey[] = "ORVANE_BILLING_SERVER_URL";

// The address built in (a build setting).
QUrl builtInURL();

struct Resolution
{
    QUrl baseURL;
    // The environment's value when it was set but not taken.
    std::optional<QString> rejectedValue;
};

Resolution resolve(const QProcessEnvironment &environment);

// resolve(), reporting a rejected value on standard error, once per process.
QUrl baseURL(const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment());

} // namespace BillingServerAddress
