#include "OrvaneCore/Support/ProductServer.h"

namespace ProductServer {

QUrl productionBaseURL()
{
    return QUrl(QStringLiteral(ORVANE_BUILT_IN_BILLING_SERVER_URL));
}

} // namespace ProductServer
