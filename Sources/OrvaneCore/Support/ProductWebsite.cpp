/*
 * Gives the product's web and mail addresses from build settings; the terms and privacy pages are
 * derived from the home page's address.
 */
#include "OrvaneCore/Support/ProductWebsite.h"

namespace {

// A page at the site's root, joined as text.
QUrl rootPage(const QString &name)
{
    QString root = ProductWebsite::homePageURL().toString();
    // The slash is added only when missing, so both forms of the setting give the same page
    // address.
    if (!root.endsWith(QLatin1Char('/')))
        root += QLatin1Char('/');
    return QUrl(root + name, QUrl::StrictMode);
}

} // namespace

QUrl ProductWebsite::homePageURL()
{
    return QUrl(QStringLiteral(ORVANE_PRODUCT_WEBSITE_URL), QUrl::StrictMode);
}

QUrl ProductWebsite::termsURL()
{
    return rootPage(QStringLiteral("terms.html"));
}

QUrl ProductWebsite::privacyURL()
{
    return rootPage(QStringLiteral("privacy.html"));
}

QString ProductWebsite::supportEmail()
{
    return QStringLiteral(ORVANE_SUPPORT_EMAIL);
}
