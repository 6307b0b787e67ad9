#pragma once

// Strict JSON coding helpers shared by every record.
//
// Reading: a required key that is missing, null or of another JSON type
// throws DecodingError; an optional key that is missing or null reads as
// absent, and one of another type throws. Dates stored as numbers must lie in
// the plausible years (1900 to 2200, OutsideNumber) in either form; a
// required one outside them fails its record (isImplausibleDate tells that
// failure apart), an optional one reads as absent and is logged. Readers of
// outside messages may leave such a record out where it is read
// (plausibleRecord, requirePlausibleList), so that no record they take in
// holds a date the files' own readers would refuse. Unknown keys are ignored. A failure
// inside a nested record or array element fails the whole record (the
// DecodingError names the path). Enumerations are read by raw string, UUIDs
// only in their 36-character form, URLs by one strict rule (absolute, parsed
// in strict mode, not empty).
//
// Writing: absent optionals are left out. A date that the ISO-8601 form cannot
// carry throws EncodingError.

#include "OrvaneCore/Support/Errors.h"
#include "OrvaneCore/Support/Timestamp.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QUuid>

#include <concepts>
#include <functional>
#include <optional>
#include <type_traits>

namespace Json {

// --- documents ---------------------------------------------------------------

// Parses a document whose top level must be an object / an array.
QJsonObject parseObject(const QByteArray &bytes);
QJsonArray parseArray(const QByteArray &bytes);
QJsonValue parseValue(const QByteArray &bytes);
QByteArray serialize(const QJsonObject &object, QJsonDocument::JsonFormat format = QJsonDocument::Compact);
QByteArray serialize(const QJsonArray &array, QJsonDocument::JsonFormat format = QJsonDocument::Compact);

// --- single values (used by the keyed readers and for array elements) --------

QString toString(const QJsonValue &value);
bool toBool(const QJsonValue &value);
double toDouble(const QJsonValue &value);
// A number with no fractional part that fits in 64 bits.
qint64 toInteger(const QJsonValue &value);
QJsonObject toObject(const QJsonValue &value);
QJsonArray toArray(const QJsonValue &value);
QUuid toUuid(const QJsonValue &value);
QUrl toUrl(const QJsonValue &value);
Timestamp toDate(const QJsonValue &value, DateForm form);

// The strict URL rule, for callers that hold text.
std::optional<QUrl> urlFromText(const QString &text);
QString urlText(const QUrl &url);

QJsonValue fromUuid(const QUuid &uuid);                 // upper-case text
QJsonValue fromUrl(const QUrl &url);
QJsonValue fromDate(const Timestamp &date, DateForm form);

// --- keyed readers ------------------------------------------------------------

// True when the key is present and not null.
bool hasValue(const QJsonObject &object, QStringView key);

// Runs `read` on the value of a required key; a failure inside is reported
// under the key's path.
template<typename F>
auto require(const QJsonObject &object, QStringView key, F &&read) -> decltype(read(QJsonValue()))
{
    const auto it = object.constFind(key);
    if (it == object.constEnd())
        throw DecodingError(key.toString(), QStringLiteral("required key is missing"));
    if (it->isNull())
        throw DecodingError(key.toString(), QStringLiteral("required value is null"));
    try {
        return read(*it);
    } catch (const DecodingError &error) {
        throw error.nested(key.toString());
    }
}

// Runs `read` on the value of an optional key; missing or null gives absent.
template<typename F>
auto optional(const QJsonObject &object, QStringView key, F &&read)
    -> std::optional<std::decay_t<decltype(read(QJsonValue()))>>
{
    const auto it = object.constFind(key);
    if (it == object.constEnd() || it->isNull())
        return std::nullopt;
    try {
        return read(*it);
    } catch (const DecodingError &error) {
        throw error.nested(key.toString());
    }
}

QString requireString(const QJsonObject &object, QStringView key);
std::optional<QString> optionalString(const QJsonObject &object, QStringView key);
bool requireBool(const QJsonObject &object, QStringView key);
std::optional<bool> optionalBool(const QJsonObject &object, QStringView key);
double requireDouble(const QJsonObject &object, QStringView key);
std::optional<double> optionalDouble(const QJsonObject &object, QStringView key);
qint64 requireInteger(const QJsonObject &object, QStringView key);
std::optional<qint64> optionalInteger(const QJsonObject &object, QStringView key);
QJsonObject requireObject(const QJsonObject &object, QStringView key);
QJsonArray requireArray(const QJsonObject &object, QStringView key);
QStringList requireStringList(const QJsonObject &object, QStringView key);
std::optional<QStringList> optionalStringList(const QJsonObject &object, QStringView key);
QUuid requireUuid(const QJsonObject &object, QStringView key);
std::optional<QUuid> optionalUuid(const QJsonObject &object, QStringView key);
QUrl requireUrl(const QJsonObject &object, QStringView key);
std::optional<QUrl> optionalUrl(const QJsonObject &object, QStringView key);
Timestamp requireDate(const QJsonObject &object, QStringView key, DateForm form);
std::optional<Timestamp> optionalDate(const QJsonObject &object, QStringView key, DateForm form);
// A moment that is only compared with the clock and never kept (an expiry):
// any year the form can carry.
Timestamp requireDateOfAnyYear(const QJsonObject &object, QStringView key, DateForm form);

// True when the record failed only because a date in it lies outside the
// plausible years.
bool isImplausibleDate(const DecodingError &error);
// Writes the one line for a record left out for such a date: `where` (the
// record's place, or empty) followed by the failing key's path.
void reportLeftOut(QStringView where, const DecodingError &error);

// Runs `decode`; a record it refuses for a date outside the plausible years
// gives absent instead (one line on "orvane.input", naming `where`). Every
// other failure passes through.
template<typename F>
auto plausibleRecord(QStringView where, F &&decode) -> std::optional<std::decay_t<decltype(decode())>>
{
    try {
        return decode();
    } catch (const DecodingError &error) {
        if (!isImplausibleDate(error))
            throw;
        reportLeftOut(where, error);
        return std::nullopt;
    }
}

// Decodes every element of an array with `decodeElement`; a failing element
// fails the whole list (its path names the index).
template<typename F>
auto decodeList(const QJsonArray &array, F &&decodeElement) -> QList<std::decay_t<decltype(decodeElement(QJsonValue()))>>
{
    QList<std::decay_t<decltype(decodeElement(QJsonValue()))>> result;
    result.reserve(array.size());
    for (qsizetype i = 0; i < array.size(); ++i) {
        try {
            result.append(decodeElement(array.at(i)));
        } catch (const DecodingError &error) {
            throw error.nested(QStringLiteral("[%1]").arg(i));
        }
    }
    return result;
}

// A required array of records decoded from objects.
template<typename F>
auto requireList(const QJsonObject &object, QStringView key, F &&decodeObject)
{
    return require(object, key, [&](const QJsonValue &value) {
        return decodeList(toArray(value), [&](const QJsonValue &element) { return decodeObject(toObject(element)); });
    });
}

// A required array of records decoded from objects, leaving out each record
// refused for a date outside the plausible years (plausibleRecord); any other
// failing element still fails the whole list.
template<typename F>
auto requirePlausibleList(const QJsonObject &object, QStringView key, F &&decodeObject)
{
    return require(object, key, [&](const QJsonValue &value) {
        const QJsonArray array = toArray(value);
        QList<std::decay_t<decltype(decodeObject(QJsonObject()))>> result;
        result.reserve(array.size());
        for (qsizetype i = 0; i < array.size(); ++i) {
            const QString where = QStringLiteral("%1[%2]").arg(key).arg(i);
            try {
                auto element = plausibleRecord(where, [&] { return decodeObject(toObject(array.at(i))); });
                if (element)
                    result.append(std::move(*element));
            } catch (const DecodingError &error) {
                throw error.nested(QStringLiteral("[%1]").arg(i));
            }
        }
        return result;
    });
}

template<typename F>
auto optionalList(const QJsonObject &object, QStringView key, F &&decodeObject)
{
    return optional(object, key, [&](const QJsonValue &value) {
        return decodeList(toArray(value), [&](const QJsonValue &element) { return decodeObject(toObject(element)); });
    });
}

// Enumerations travel as raw strings; `fromString` returns std::optional<E>.
template<typename FromString>
auto toEnum(const QJsonValue &value, FromString &&fromString)
{
    const QString raw = toString(value);
    auto result = fromString(raw);
    if (!result)
        throw DecodingError(QString(), QStringLiteral("unknown value \"%1\"").arg(raw));
    return *result;
}

template<typename FromString>
auto requireEnum(const QJsonObject &object, QStringView key, FromString &&fromString)
{
    return require(object, key, [&](const QJsonValue &value) { return toEnum(value, fromString); });
}

template<typename FromString>
auto optionalEnum(const QJsonObject &object, QStringView key, FromString &&fromString)
{
    return optional(object, key, [&](const QJsonValue &value) { return toEnum(value, fromString); });
}

// --- tagged unions --------------------------------------------------------------

// Enumerations with one payload are written as {"<case>":{"_0":{payload}}}.
// Exactly one of `caseKeys` must be present (a null value still counts as
// present); any other key is ignored.
struct TaggedCase
{
    QString caseKey;
    QJsonObject payload;
};
TaggedCase readTaggedCase(const QJsonObject &object, const QStringList &caseKeys);
QJsonObject taggedCase(const QString &caseKey, const QJsonObject &payload);

// Decodes a tagged case's payload; a failure inside is reported under
// "<case>._0".
template<typename F>
auto decodeTaggedPayload(const TaggedCase &tagged, F &&decode) -> decltype(decode(tagged.payload))
{
    try {
        return decode(tagged.payload);
    } catch (const DecodingError &error) {
        throw error.nested(QStringLiteral("_0")).nested(tagged.caseKey);
    }
}

// --- writers ------------------------------------------------------------------

template<typename T, typename F>
void putOptional(QJsonObject &object, const QString &key, const std::optional<T> &value, F &&encode)
{
    if (value)
        object.insert(key, encode(*value));
}

template<typename T>
void putOptional(QJsonObject &object, const QString &key, const std::optional<T> &value)
{
    if (value)
        object.insert(key, QJsonValue(*value));
}

template<typename T, typename F>
QJsonArray encodeList(const QList<T> &values, F &&encode)
{
    QJsonArray array;
    for (const auto &value : values)
        array.append(encode(value));
    return array;
}

QJsonArray fromStringList(const QStringList &values);

} // namespace Json
