#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// Files the listener owns are written atomically and never silently destroyed.
namespace AtomicFile {

// The file's bytes, or absent when it does not exist. Throws FileError when
// it exists but cannot be read.
std::optional<QByteArray> readIfExists(const QString &path);

// Writes through a temporary file and a rename, creating missing folders.
// Throws FileError.
void write(const QString &path, const QByteArray &bytes);

// Renames an existing file to "<name>.unreadable-<yyyyMMdd-HHmmss>" beside it
// and logs the rename. Returns the new path, or absent when there was no file.
std::optional<QString> setAside(const QString &path);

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

    // Writes atomically; sets an unreadable file aside first. Throws FileError.
    void save(const QByteArray &bytes);

    bool isUnreadable() const { return m_unreadable; }

    bool operator==(const StoredFile &) const = default;

private:
    void markUnreadable(const std::exception &error);

    QString m_path;
    bool m_unreadable = false;
};
