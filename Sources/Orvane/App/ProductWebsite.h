#pragma once

#include <QUrl>

// The product web site, a build setting (ORVANE_PRODUCT_WEBSITE_URL, https
// only, checked when the project is configured).
namespace ProductWebsite {

// The site's root page, e.g. "https://www.orvane.invalid/".
QUrl homePageURL();

} // namespace ProductWebsite
