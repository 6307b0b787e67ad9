#pragma once

#include "OrvaneCore/Support/AtomicFile.h"

#include <QHash>
#include <QMutex>
#include <QString>

#include <optional>

// A small store of text values under text keys: the installation's billing
// identity (not a secret; secrets live in the SecretStore).
class IdentityValueStoring
{
public:
    virtual ~IdentityValueStoring();
    // The value under the key, or absent; never fails.
    virtual std::optional<QString> read(const QString &key) = 0;
    // Stores the value under the key, replacing an earlier one. Throws
    // FileError when it cannot be kept.
    virtual void write(const QString &key, const QString &value) = 0;
};

// The values in one JSON file: an object whose values are all strings. Each
// write reads the whole object, changes one key and writes it all back
// atomically, readable by the user only (mode 0600), so other keys stay. A
// file that cannot be read or is not such an object reads as empty; it is set
// aside, never overwritten, when the next write replaces it. Reads and writes
// of one store are serialised; processes are not coordinated.
class FileIdentityValueStore final : public IdentityValueStoring
{
public:
    // Touches no file.
    explicit FileIdentityValueStore(QString filePath);

    // "billing-identity.json" in the application data folder.
    static QString defaultFilePath();
    QString filePath() const;

    std::optional<QString> read(const QString &key) override;
    void write(const QString &key, const QString &value) override;

private:
    QHash<QString, QString> load();

    QMutex m_lock;
    StoredFile m_file;
};

// Values held in memory only (for tests).
class InMemoryIdentityValueStore final : public IdentityValueStoring
{
public:
    std::optional<QString> read(const QString &key) override;
    void write(const QString &key, const QString &value) override;

private:
    QMutex m_lock;
    QHash<QString, QString> m_storage;
};
