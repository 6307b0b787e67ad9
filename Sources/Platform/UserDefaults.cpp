/*
 * Keeps typed preference values in memory and mirrors them in a JSON file. Loading sorts the
 * entries into decoded values and raw JSON that could not be decoded; saving merges both again, so
 * a key must be in one of the two maps only. A change first updates the maps, then drops the key's
 * cached text and then saves, because save() trusts whatever text is still cached.
 */
#include "Platform/UserDefaults.h"

#include "OrvaneCore/Support/AppFolders.h"
#include "OrvaneCore/Support/Json.h"
#include "OrvaneCore/Support/Log.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace {

const QString typeKey = QStringLiteral("type");
const QString valueKey = QStringLiteral("value");

QString typeName(const KeyValue &value)
{
    return std::visit(
        [](const auto &held) -> QString {
            using T = std::decay_t<decltype(held)>;
            // A type added to the variant would fall through to "bytes" here, so it needs a branch
            // of its own and a matching one in decodeEntry().
            if constexpr (std::is_same_v<T, bool>)
                return QStringLiteral("bool");
            else if constexpr (std::is_same_v<T, qint64>)
                return QStringLiteral("int");
            else if constexpr (std::is_same_v<T, double>)
                return QStringLiteral("double");
            else if constexpr (std::is_same_v<T, QString>)
                return QStringLiteral("string");
            else if constexpr (std::is_same_v<T, QStringList>)
                return QStringLiteral("stringList");
            else
                return QStringLiteral("bytes");
        },
        value);
}

QJsonValue encodedValue(const KeyValue &value)
{
    return std::visit(
        [](const auto &held) -> QJsonValue {
            using T = std::decay_t<decltype(held)>;
            // Raw bytes need not be valid text, so they go into the JSON string as base64.
            if constexpr (std::is_same_v<T, QStringList>)
                return Json::fromStringList(held);
            else if constexpr (std::is_same_v<T, QByteArray>)
                return QString::fromLatin1(held.toBase64());
            else
                return QJsonValue(held);
        },
        value);
}

QJsonObject encodeEntry(const KeyValue &value)
{
    QJsonObject entry;
    entry.insert(typeKey, typeName(value));
    entry.insert(valueKey, encodedValue(value));
    return entry;
}

// A member of the file's object as JSON text: "key":value.
QByteArray encodedMember(const QString &key, const QJsonValue &value)
{
    // Lets Qt quote and escape the key, then cuts off the outer braces: {"a":1} has 7 bytes, and 5
    // bytes from index 1 give "a":1.
    const QByteArray object = QJsonDocument(QJsonObject{{key, value}}).toJson(QJsonDocument::Compact);
    return object.sliced(1, object.size() - 2);
}

// Throws DecodingError when the entry is not one this class writes.
KeyValue decodeEntry(const QJsonValue &stored)
{
    const QJsonObject entry = Json::toObject(stored);
    const QString type = Json::requireString(entry, typeKey);
    if (type == QLatin1String("bool"))
        return Json::requireBool(entry, valueKey);
    if (type == QLatin1String("int"))
        return Json::requireInteger(entry, valueKey);
    if (type == QLatin1String("double"))
        return Json::requireDouble(entry, valueKey);
    if (type == QLatin1String("string"))
        return Json::requireString(entry, valueKey);
    if (type == QLatin1String("stringList"))
        return Json::requireStringList(entry, valueKey);
    if (type == QLatin1String("bytes")) {
        const QString text = Json::requireString(entry, valueKey);
        // Without the abort option Qt skips invalid characters and would return different bytes
        // instead of an error.
        auto decoded = QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded)
            throw DecodingError(valueKey, QStringLiteral("not base64 text"));
        return *decoded;
    }
    throw DecodingError(typeKey, QStringLiteral("unknown type \"%1\"").arg(type));
}

} // namespace

UserDefaults::UserDefaults(QString filePath)
    : m_file(std::move(filePath))
{
    const auto stored = m_file.load<QJsonObject>([](const QByteArray &bytes) { return Json::parseObject(bytes); });
    if (!stored)
        return;
    for (auto it = stored->constBegin(); it != stored->constEnd(); ++it) {
        try {
            m_values.insert(it.key(), decodeEntry(it.value()));
        } catch (const DecodingError &error) {
            Log::warning(lcStorage,
                         QStringLiteral("UserDefaults: ignoring \"%1\": %2").arg(it.key(), error.description()));
            // The raw JSON is kept so that save() can write the entry back.
            m_unrecognised.insert(it.key(), it.value());
        }
    }
}

QString UserDefaults::defaultFilePath()
{
    return AppFolders::configuration() + QStringLiteral("/defaults.json");
}

std::optional<KeyValue> UserDefaults::value(const QString &key) const
{
    const auto it = m_values.constFind(key);
    if (it == m_values.constEnd())
        return std::nullopt;
    return *it;
}

void UserDefaults::setValue(const QString &key, const KeyValue &value)
{
    const auto it = m_values.constFind(key);
    // Equal means the same type and the same content: integer 1 over double 1.0 still counts as a
    // change and is saved.
    if (it != m_values.constEnd() && *it == value)
        return;
    m_values.insert(key, value);
    // The new value replaces an entry that could not be decoded; left in both maps, the key would
    // be written twice.
    m_unrecognised.remove(key);
    m_encoded.remove(key);
    save();
}

void UserDefaults::removeValue(const QString &key)
{
    const bool known = m_values.remove(key) > 0;
    // Such a key reads as absent through value() but can still be removed from the file.
    const bool unrecognised = m_unrecognised.contains(key);
    if (!known && !unrecognised)
        return;
    m_unrecognised.remove(key);
    m_encoded.remove(key);
    save();
}

void UserDefaults::save()
{
    // A key is either read or kept unrecognised, never both.
    QStringList keys = m_values.keys() + m_unrecognised.keys();
    // A QHash has no fixed order; sorting keeps the file's order the same from one save to the
    // next.
    keys.sort();
    QByteArray text = "{";
    for (const QString &key : std::as_const(keys)) {
        auto encoded = m_encoded.constFind(key);
        if (encoded == m_encoded.cend()) {
            const auto known = m_values.constFind(key);
            encoded = m_encoded.insert(
                key, encodedMember(key, known != m_values.cend() ? QJsonValue(encodeEntry(*known)) : m_unrecognised.value(key)));
        }
        // The text starts as "{" with size 1, so the first member gets no comma; with no keys the
        // result is "{}".
        if (text.size() > 1)
            text += ',';
        text += *encoded;
    }
    text += "}\n";
    try {
        m_file.save(text);
    } catch (const FileError &error) {
        // Each save writes all entries, so the next successful one also carries the change that
        // failed here.
        Log::warning(lcStorage, QStringLiteral("UserDefaults: cannot save: %1").arg(error.diagnostic()));
        reportSaveFailure(error);
    }
}
