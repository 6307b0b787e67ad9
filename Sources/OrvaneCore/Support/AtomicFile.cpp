#include "OrvaneCore/Support/AtomicFile.h"

#include "OrvaneCore/Support/Errors.h"
#include "OrvaneCore/Support/Log.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cerrno>
#include <sys/stat.h>

namespace AtomicFile {

namespace {

constexpr auto reading = FileError::Operation::read;
constexpr auto writing = FileError::Operation::write;

// The error of a Qt file operation that just failed: Qt's reason, and the
// cause from the system call's errno (cleared before the operation).
FileError failedAt(const QString &path, FileError::Operation operation, const QString &reason)
{
    const int error = errno;
    return FileError(path, reason, operation, error == 0 ? FileError::Cause::other : FileError::causeOf(error));
}

// What the log says about an error: the path and the system's words of a file error.
QString logText(const std::exception &error)
{
    if (const auto *known = dynamic_cast<const OrvaneError *>(&error))
        return known->diagnostic();
    return QString::fromUtf8(error.what());
}

// Creates the missing folders of `folder`, each with the system's reason when
// it cannot be made (QDir::mkpath tells only that something failed).
void createFolders(const QString &path, const QString &folder)
{
    QStringList missing;
    for (QString current = QDir::cleanPath(folder); !QFileInfo(current).isDir();) {
        missing.prepend(current);
        const QString parent = QFileInfo(current).path();
        if (parent == current)
            break;
        current = parent;
    }
    for (const QString &each : std::as_const(missing)) {
        if (::mkdir(QFile::encodeName(each).constData(), 0777) == 0)
            continue;
        const int error = errno;
        if (error == EEXIST && QFileInfo(each).isDir())
            continue;
        throw FileError::fromSystemError(
            path, writing, error, QStringLiteral("cannot create the folder %1 (%2)").arg(each, qt_error_string(error)));
    }
}

} // namespace

bool exists(const QString &path)
{
    // Only a path that is not there is "no file": a folder that may not be
    // searched hides a file without proving it absent.
    struct stat info;
    if (::stat(QFile::encodeName(path).constData(), &info) == 0)
        return true;
    const int error = errno;
    if (error == ENOENT || error == ENOTDIR)
        return false;
    throw FileError::fromSystemError(path, reading, error);
}

std::optional<QByteArray> readIfExists(const QString &path)
{
    if (!exists(path))
        return std::nullopt;
    QFile file(path);
    errno = 0;
    if (!file.open(QIODevice::ReadOnly))
        throw failedAt(path, reading, file.errorString());
    return file.readAll();
}

void write(const QString &path, const QByteArray &bytes, std::optional<QFileDevice::Permissions> permissions)
{
    createFolders(path, QFileInfo(path).absolutePath());
    QSaveFile file(path);
    errno = 0;
    if (!file.open(QIODevice::WriteOnly))
        throw failedAt(path, writing, file.errorString());
    errno = 0;
    if (permissions && !file.setPermissions(*permissions)) {
        const FileError error = failedAt(path, writing, QStringLiteral("cannot set the permissions of the new file"));
        file.cancelWriting();
        throw error;
    }
    // A short write (full disk, file size limit) leaves bytes in the buffer
    // without flagging an error, and commit() would then put a truncated file
    // in place: flush and check before committing.
    errno = 0;
    if (file.write(bytes) != bytes.size() || !file.flush())
        throw failedAt(path, writing, QStringLiteral("cannot write the whole file (%1)").arg(file.errorString()));
    errno = 0;
    if (!file.commit())
        throw failedAt(path, writing, file.errorString());
}

void writeSettingAsideUnreadable(const QString &path, const QByteArray &bytes,
                                 const std::function<void(const QByteArray &)> &check)
{
    bool readable = true;
    try {
        if (const auto current = readIfExists(path))
            check(*current);
    } catch (const std::exception &error) {
        readable = false;
        Log::warning(lcStorage,
                     QStringLiteral("Storage: cannot read %1: %2").arg(path, logText(error)));
    }
    if (!readable)
        setAside(path);
    write(path, bytes);
}

std::optional<QString> setAside(const QString &path)
{
    if (!QFileInfo::exists(path))
        return std::nullopt;
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString target = path + QStringLiteral(".unreadable-") + stamp;
    for (int n = 2; QFileInfo::exists(target); ++n)
        target = path + QStringLiteral(".unreadable-%1-%2").arg(stamp).arg(n);
    errno = 0;
    if (!QFile::rename(path, target))
        throw failedAt(path, writing, QStringLiteral("cannot rename the unreadable file aside"));
    Log::warning(lcStorage, QStringLiteral("Storage: unreadable file %1 kept as %2").arg(path, target));
    return target;
}

KeptFile keepUnreadable(const QString &path)
{
    try {
        if (const std::optional<QString> target = setAside(path))
            return {path, *target};
    } catch (const FileError &error) {
        Log::warning(lcStorage, QStringLiteral("Storage: unreadable file %1 left in place: %2").arg(path, error.diagnostic()));
    }
    return {path, std::nullopt};
}

} // namespace AtomicFile

void StoredFile::save(const QByteArray &bytes, std::optional<QFileDevice::Permissions> permissions)
{
    if (m_unreadable) {
        AtomicFile::setAside(m_path);
        m_unreadable = false;
    }
    AtomicFile::write(m_path, bytes, permissions);
}

std::optional<AtomicFile::KeptFile> StoredFile::keepUnreadable()
{
    if (!m_unreadable)
        return std::nullopt;
    AtomicFile::KeptFile kept = AtomicFile::keepUnreadable(m_path);
    // Set aside, the path is free for the next save; left in place, the next
    // save tries again to set it aside before writing.
    m_unreadable = !kept.keptPath.has_value();
    return kept;
}

void StoredFile::markUnreadable(const std::exception &error)
{
    m_unreadable = true;
    Log::warning(lcStorage, QStringLiteral("Storage: cannot read %1: %2").arg(m_path, AtomicFile::logText(error)));
}
