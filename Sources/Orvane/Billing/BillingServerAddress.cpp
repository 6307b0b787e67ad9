/*
 * Picks the server's base URL from an environment passed in by the caller. resolve makes the
 * choice and hands back a refused value without logging it; baseURL adds the one warning on top.
 */
#include "Billing/BillingServerAddress.h"

#include "OrvaneCore/Support/ProductServer.h"
#include "OrvaneCore/Support/ServerAddress.h"

#include <QtGlobal>

#include <atomic>

namespace BillingServerAddress {

QUrl builtInURL()
{
    return ProductServer::productionBaseURL();
}

Resolution resolve(const QProcessEnvironment &environment)
{
    const QString key = QString::fromLatin1(environmentKey);
    // A variable set to empty text still counts as set, so it goes through validation.
    if (!environment.contains(key))
        return {builtInURL(), std::nullopt};
    const QString value = environment.value(key);
    if (const std::optional<QUrl> url = ServerAddress::validatedBaseURL(value))
        return {*url, std::nullopt};
    return {builtInURL(), value};
}

QUrl baseURL(const QProcessEnvironment &environment)
{
    static std::atomic<bool> reported{false};
    const Resolution resolution = resolve(environment);
    // exchange runs only after a rejection, so good values do not use up the report. Of several
    // threads arriving together, just one gets false back and warns.
    if (resolution.rejectedValue && !reported.exchange(true)) {
        // The value itself is not repeated: it may hold credentials.
        qWarning("%s is not an https address (or http to this computer) without a query or fragment; using the "
                 "built-in address %s",
                 environmentKey, qPrintable(resolution.baseURL.toString()));
    }
    return resolution.baseURL;
}

} // namespace BillingServerAddress
