#pragma once

#include <QUrl>

// The product's own server.
namespace ProductServer {

// The built-in production base address (https). Clients that follow a
// configured override take it from their configuration instead.
QUrl productionBaseURL();

} // namespace ProductServer
