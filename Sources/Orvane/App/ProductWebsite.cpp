/*
 * Parses the configured address strictly: a malformed one gives an invalid URL.
 */
#include "App/ProductWebsite.h"

QUrl ProductWebsite::homePageURL()
{
    return QUrl(QStringLiteral(ORVANE_PRODUCT_WEBSITE_URL), QUrl::StrictMode);
}
