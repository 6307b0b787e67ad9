#include "OrvaneCore/Support/ProductServer.h"

namespace ProductServer {

QUrl productionBaseURL()
{
    return QUrl(QStringLiteral("https://api.orvane.fm"));
}

} // namespace ProductServer
