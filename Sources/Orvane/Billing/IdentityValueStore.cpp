/*
 * Keeps text values behind one interface, either in a JSON file or in memory. The file store holds
 * no cache: read and write each load the file anew through load, so a change on disk shows at the
 * next call. In both stores a mutex covers the whole of each operation.
 */
#include "Billing/IdentityValueStore.h"

#include "OrvaneCore/Support/AppFolders.h"
#include "OrvaneCore/Support/Errors.h"
#include "OrvaneCore/Support/Json.h"

#include <QMutexLocker>

IdentityValueStoring::~IdentityValueStoring() = default;

FileIdentityValueStore::FileIdentityValueStore(QString filePath)
    : m_file(std::move(filePath))
{
}

QString FileIdentityValueStore::defaultFilePath()
{
    return AppFolders::applicationSupport() + QStringLiteral("/billing-identity.json");
}

QString FileIdentityValueStore::filePath() const
{
    return m_file.path();
}

// Takes no lock itself: read and write already hold m_lock, and a QMutex is not recursive, so
// locking here would deadlock.
QHash<QString, QString> FileIdentityValueStore::load()
{
    const auto values = m_file.load<QHash<QString, QString>>([](const QByteArray &bytes) {
        QHash<QString, QString> decoded;
        // A file of zero bytes is an empty store, not malformed JSON.
        if (bytes.isEmpty())
            return decoded;
        const QJsonObject object = Json::parseObject(bytes);
        for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
            try {
                decoded.insert(it.key(), Json::toString(it.value()));
            } catch (const DecodingError &error) {
                // One value that is not a string fails the whole object; the key is added so that
                // the error tells which one.
                throw error.nested(it.key());
            }
        }
        return decoded;
    });
    return values.value_or(QHash<QString, QString>());
}

std::optional<QString> FileIdentityValueStore::read(const QString &key)
{
    const QMutexLocker locker(&m_lock);
    const auto values = load();
    const auto it = values.constFind(key);
    if (it == values.constEnd())
        return std::nullopt;
    return *it;
}

void FileIdentityValueStore::write(const QString &key, const QString &value)
{
    const QMutexLocker locker(&m_lock);
    // Loading and saving share one lock. Otherwise two writes could start from the same object,
    // and the later save would drop the key added by the earlier one.
    auto values = load();
    values.insert(key, value);
    QJsonObject object;
    for (auto it = values.constBegin(); it != values.constEnd(); ++it)
        object.insert(it.key(), it.value());
    m_file.save(Json::serialize(object), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

std::optional<QString> InMemoryIdentityValueStore::read(const QString &key)
{
    const QMutexLocker locker(&m_lock);
    const auto it = m_storage.constFind(key);
    if (it == m_storage.constEnd())
        return std::nullopt;
    return *it;
}

void InMemoryIdentityValueStore::write(const QString &key, const QString &value)
{
    const QMutexLocker locker(&m_lock);
    m_storage.insert(key, value);
}
