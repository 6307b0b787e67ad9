#include "OrvaneCore/Support/ProductServer.h"

namespace ProductServer {

QUrl productionBaseURL()
{
    // The build checks that the setting is an https address.
    return QUrl(QStringLiteral(ORVANE_BUILT_IN_BILLING_SERVER_URL), QUrl::StrictMode);
}

} // namespace ProductServer
