#pragma once

#include <QUrl>

// The product's own server.
namespace ProductServer {

// The built-in production base address (https; the build setting
// ORVANE_BUILT_IN_BILLING_SERVER_URL). Clients that follow the environment's
// override take their address from it instead.
QUrl productionBaseURL();

} // namespace ProductServer
