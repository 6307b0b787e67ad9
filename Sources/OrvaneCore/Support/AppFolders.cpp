/*
 * Resolves the per-user folders from the XDG variables or their defaults below the home folder,
 * and shortens paths for display.
 */
#include "OrvaneCore/Support/AppFolders.h"

#include <QDir>
#include <QStandardPaths>

namespace AppFolders {
namespace {

QString xdgFolder(const char *variable, const QString &fallbackBelowHome)
{
    const QString value = qEnvironmentVariable(variable);
    // A relative value is ignored like an unset one, as the XDG specification asks; it would
    // otherwise depend on the working directory.
    if (!value.isEmpty() && QDir::isAbsolutePath(value))
        return QDir::cleanPath(value);
    return QDir::homePath() + QLatin1Char('/') + fallbackBelowHome;
}

} // namespace

QString applicationSupport()
{
    return xdgFolder("XDG_DATA_HOME", QStringLiteral(".local/share")) + QStringLiteral("/Orvane");
}

QString caches()
{
    return xdgFolder("XDG_CACHE_HOME", QStringLiteral(".cache")) + QStringLiteral("/fm.orvane");
}

QString logs()
{
    return xdgFolder("XDG_STATE_HOME", QStringLiteral(".local/state")) + QStringLiteral("/Orvane");
}

QString configuration()
{
    return xdgFolder("XDG_CONFIG_HOME", QStringLiteral(".config")) + QStringLiteral("/Orvane");
}

QString runtime()
{
    const QString location = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (!location.isEmpty())
        return location;
    return QDir::tempPath();
}

QString displayPath(const QString &path)
{
    const QString home = QDir::homePath();
    // The added slash keeps /home/ann from matching /home/anna/x. The home folder itself has no
    // slash after it and is returned in full.
    if (!home.isEmpty() && home != QStringLiteral("/") && path.startsWith(home + u'/'))
        return QStringLiteral("~") + path.mid(home.size());
    return path;
}

} // namespace AppFolders
