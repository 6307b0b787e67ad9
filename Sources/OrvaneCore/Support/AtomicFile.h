#pragma once

#include <QByteArray>
#include <QFileDevice>
#include <QString>

#include <functional>
#include <optional>

// Files the listener owns are written atomically and never silently destroyed.
namespace AtomicFile {

// Whether something is at the path. Throws FileError, with the system's
// reason, when that cannot be told (a folder on the path that may not be
// searched): only a path proved absent answers false.
bool exists(const QString &path);

// The file's bytes, or absent when it does not exist. Throws FileError, with
// the system's reason, when it exists but cannot be read, or when whether it
// exists cannot be told (a folder on its path that may not be searched).
std::optional<QByteArray> readIfExists(const QString &path);

// Writes through a temporary file and a rename, creating missing folders.
// With `permissions`, the new file gets exactly those permissions before any
// byte is written (for files that must stay private to the user); without,
// an existing file keeps its permissions. Throws FileError.
void write(const QString &path, const QByteArray &bytes,
           std::optional<QFileDevice::Permissions> permissions = std::nullopt);

// Like write(), for files read by a strict decoder that keeps no memory of
// failed loads: when a file already exists at the path and `check` throws for
// its bytes (or the file cannot be read), that file is set aside before the
// new bytes are written, so a file that would fail to load is never written
// over. Throws FileError; nothing is written when setting aside fails.
void writeSettingAsideUnreadable(const QString &path, const QByteArray &bytes,
                                 const std::function<void(const QByteArray &)> &check);

// Renames an existing file to "<name>.unreadable-<yyyyMMdd-HHmmss>" beside it
// and logs the rename. Returns the new path, or absent when there was no file.
std::optional<QString> setAside(const QString &path);

// What became of a file that could not be read: set aside under `keptPath`,
// or, when even that failed, left untouched where it was (no `keptPath`).
struct KeptFile
{
    QString path;
    std::optional<QString> keptPath;
    bool operator==(const KeptFile &) const = default;
};

// setAside() for a file already known to be unreadable; never throws (a
// failed rename leaves the file where it is, logged).
KeptFile keepUnreadable(const QString &path);

} // namespace AtomicFile

// A JSON state file: remembers whether its content could not be decoded, so
// that the first save renames the unreadable file aside instead of writing
// over it.
class StoredFile
{
public:
    StoredFile() = default;
    explicit StoredFile(QString path) : m_path(std::move(path)) {}

    const QString &path() const { return m_path; }

    // Reads and decodes the file with `decode` (bytes -> T). A missing file
    // gives absent; a file that cannot be read or decoded gives absent and is
    // remembered as unreadable (until a later load finds it readable or gone).
    template<typename T, typename Decode>
    std::optional<T> load(Decode &&decode)
    {
        m_unreadable = false;
        try {
            const auto bytes = AtomicFile::readIfExists(m_path);
            if (!bytes)
                return std::nullopt;
            return decode(*bytes);
        } catch (const std::exception &error) {
            markUnreadable(error);
            return std::nullopt;
        }
    }

    // Writes atomically (see AtomicFile::write); sets an unreadable file aside
    // first. Throws FileError.
    void save(const QByteArray &bytes, std::optional<QFileDevice::Permissions> permissions = std::nullopt);

    bool isUnreadable() const { return m_unreadable; }
    // After a load that found the file unreadable: sets it aside now (no
    // later save has to) and tells where it went; none when the last load
    // read the file or found none.
    std::optional<AtomicFile::KeptFile> keepUnreadable();

    bool operator==(const StoredFile &) const = default;

private:
    void markUnreadable(const std::exception &error);

    QString m_path;
    bool m_unreadable = false;
};
