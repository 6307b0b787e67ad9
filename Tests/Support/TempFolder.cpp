/*
 * Gives a test real files inside one temporary folder, with relative names resolved against it. A
 * folder or file that cannot be made throws, while a file that cannot be opened for reading gives
 * empty bytes.
 */
#include "Support/TempFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <stdexcept>

namespace TestSupport {

TempFolder::TempFolder()
    : m_dir(QDir::tempPath() + QStringLiteral("/orvane-test-XXXXXX"))
{
    if (!m_dir.isValid())
        throw std::runtime_error("cannot create a temporary folder");
}

QString TempFolder::write(const QString &name, const QByteArray &content) const
{
    const QString path = filePath(name);
    // QFile does not create folders, so "a/b.txt" needs "a" made first.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
        throw std::runtime_error("cannot write a test file");
    return path;
}

QByteArray TempFolder::read(const QString &name) const
{
    QFile file(filePath(name));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

bool TempFolder::exists(const QString &name) const
{
    return QFileInfo::exists(filePath(name));
}

} // namespace TestSupport
