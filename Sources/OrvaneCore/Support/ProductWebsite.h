#pragma once

#include <QString>
#include <QUrl>

// The product's addresses, build settings: the web site
// (ORVANE_PRODUCT_WEBSITE_URL, https only, checked when the project is
// configured) with its terms and privacy pages, and the support mail address
// (ORVANE_SUPPORT_EMAIL).
namespace ProductWebsite {

// The site's root page, e.g. "https://www.orvane.invalid/".
QUrl homePageURL();
QUrl termsURL();   // "terms.html" at the site's root
QUrl privacyURL(); // "privacy.html" at the site's root
QString supportEmail();

} // namespace ProductWebsite
