#pragma once

// Lenient readers for the music platforms' answers, which come without a
// schema: each field is read with fall-backs between alternative keys and
// lenient coercion. A value of an unexpected type counts as absent.

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>

#include <optional>

namespace PlatformJson {

// The whole body as one JSON value (an object, an array or a scalar). Throws
// DecodingError when the body is not JSON.
QJsonValue parse(const QByteArray &body);

// A string as it is; anything else absent.
std::optional<QString> string(const QJsonValue &value);
// A string as it is (even empty), an integer as decimal text, another number
// as its shortest text; anything else absent.
std::optional<QString> stringValue(const QJsonValue &value);
// A boolean as it is; a number is true when non-zero; a string when its lower
// case is exactly "1", "true" or "yes"; anything else false.
bool boolValue(const QJsonValue &value);
// An integer as itself, another number without its fraction, a string that is
// wholly a base-10 integer with an optional sign; none outside 64 bits and
// for anything else.
std::optional<qint64> intValue(const QJsonValue &value);

// An object, else absent.
std::optional<QJsonObject> object(const QJsonValue &value);
// The elements of an array whose elements are all objects; absent for any
// other value.
std::optional<QList<QJsonObject>> objectList(const QJsonValue &value);

} // namespace PlatformJson
