/*
 * Picks the danmaku server's address from the environment, then the bundle settings, then the
 * built-in default, and validates what was configured. Only a blank or absent value moves on to
 * the next source; an unusable one ends the search with no address.
 */
#include "Danmaku/DanmakuServerConfiguration.h"

#include "OrvaneCore/Support/ProductServerAddress.h"
#include "OrvaneCore/Support/Text.h"

namespace DanmakuServerConfiguration {

QUrl defaultServerURL()
{
    static const QUrl url = ProductServerAddress::builtIn().baseURL();
    return url;
}

QVariantMap applicationBundleInfo()
{
    return QVariantMap{{QLatin1String(settingKey), QStringLiteral(ORVANE_DANMAKU_SERVER_URL_SETTING)}};
}

std::optional<QUrl> baseURL(const QProcessEnvironment &environment, const QVariantMap &bundleInfo)
{
    const QString key = QLatin1String(settingKey);
    QString configured;
    if (environment.contains(key))
        configured = Text::trimmed(environment.value(key));
    // A variable that is set but blank lands here too, just like an unset one.
    if (configured.isEmpty()) {
        const QVariant bundleValue = bundleInfo.value(key);
        if (bundleValue.typeId() == QMetaType::QString)
            configured = Text::trimmed(bundleValue.toString());
    }
    if (configured.isEmpty())
        return defaultServerURL();

    // Drops a single slash only: a path ending in "a//" becomes "a/".
    if (configured.endsWith(QLatin1Char('/')))
        configured.chop(1);
    const QUrl url(configured, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty()
        || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        return std::nullopt;
    // The installation identity goes with every request: plain http only to
    // this computer.
    if (!ProductServerAddress::fromURL(url))
        return std::nullopt;
    return url;
}

} // namespace DanmakuServerConfiguration
