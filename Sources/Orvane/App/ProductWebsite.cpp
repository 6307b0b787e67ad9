#include "App/ProductWebsite.h"

#ifndef ORVANE_PRODUCT_WEBSITE_URL_SETTING
#define ORVANE_PRODUCT_WEBSITE_URL_SETTING "https://www.orvane.invalid/"
#endif
#ifndef ORVANE_SUPPORT_EMAIL_SETTING
#define ORVANE_SUPPORT_EMAIL_SETTING "support@orvane.invalid"
#endif

QUrl ProductWebsite::homeURL()
{
    QString root = QString::fromUtf8(ORVANE_PRODUCT_WEBSITE_URL_SETTING).trimmed();
    if (!root.endsWith(QLatin1Char('/')))
        root += QLatin1Char('/');
    return QUrl(root, QUrl::StrictMode);
}

QUrl ProductWebsite::termsURL()
{
    return QUrl(homeURL().toString() + QStringLiteral("terms.html"), QUrl::StrictMode);
}

QUrl ProductWebsite::privacyURL()
{
    return QUrl(homeURL().toString() + QStringLiteral("privacy.html"), QUrl::StrictMode);
}

QString ProductWebsite::supportEmail()
{
    return QString::fromUtf8(ORVANE_SUPPORT_EMAIL_SETTING).trimmed();
}
