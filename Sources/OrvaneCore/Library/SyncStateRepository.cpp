/*
 * Builds the paths of the state files; the account id enters a path only as its digest, so a slash
 * in an id cannot add a folder level.
 */
#include "OrvaneCore/Library/SyncStateRepository.h"

#include <QCryptographicHash>
#include <QDir>

namespace AccountLibrary {

QString accountKey(const QString &accountID)
{
    // Hexadecimal digits are plain ASCII, so the Latin-1 conversion loses nothing.
    return QString::fromLatin1(QCryptographicHash::hash(accountID.toUtf8(), QCryptographicHash::Sha256).toHex());
}

QString guestStatePath(const QString &rootPath, const QString &fileName)
{
    return QDir(rootPath).filePath(QStringLiteral("guest/") + fileName);
}

QString accountStatePath(const QString &rootPath, const QString &accountID, const QString &fileName)
{
    return QDir(rootPath).filePath(QStringLiteral("accounts/") + accountKey(accountID) + QLatin1Char('/') + fileName);
}

} // namespace AccountLibrary
