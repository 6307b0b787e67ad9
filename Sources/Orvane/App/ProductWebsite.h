#pragma once

#include <QString>
#include <QUrl>

// The product's addresses, set when the application is built: the web site
// (ORVANE_PRODUCT_WEBSITE_URL, its root) with its terms and privacy pages, and
// the support mail address (ORVANE_SUPPORT_EMAIL).
namespace ProductWebsite {

// The site's root, ending in "/".
QUrl homeURL();
QUrl termsURL();   // "terms.html" at the root
QUrl privacyURL(); // "privacy.html" at the root
QString supportEmail();

} // namespace ProductWebsite
