/*
 * Turns JSON text into typed values and typed values back into JSON, refusing a value of the wrong
 * type instead of converting it. Text is parsed into Qt's JSON values, which single-value
 * converters then check and unpack, throwing DecodingError without a path of their own. The keyed
 * readers hand those converters to require or optional, which add the key as the error passes
 * outward, so the path grows from the innermost value to the record. Dates get a further check on
 * their year, reported as its own kind of failure so that callers can drop one record and keep the
 * rest. Nothing is kept between calls.
 */
#include "OrvaneCore/Support/Json.h"

#include "OrvaneCore/Support/Log.h"
#include "OrvaneCore/Support/OutsideNumber.h"
#include "OrvaneCore/Support/Uuid.h"

#include <QCborValue>
#include <QJsonParseError>
#include <QLocale>

#include <cmath>

namespace Json {
namespace {

QString typeName(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::Null: return QStringLiteral("null");
    case QJsonValue::Bool: return QStringLiteral("bool");
    case QJsonValue::Double: return QStringLiteral("number");
    case QJsonValue::String: return QStringLiteral("string");
    case QJsonValue::Array: return QStringLiteral("array");
    case QJsonValue::Object: return QStringLiteral("object");
    case QJsonValue::Undefined: break;
    }
    return QStringLiteral("undefined");
}

// The path is left empty because a converter does not know which key or index it is reading;
// require, optional and decodeList add that through nested(). Being noreturn, it lets the
// converters go straight on to unpack the value after their check.
[[noreturn]] void wrongType(const QJsonValue &value, const char *expected)
{
    throw DecodingError(QString(), QStringLiteral("expected %1, found %2").arg(QLatin1String(expected), typeName(value)));
}

QJsonDocument parseDocument(const QByteArray &bytes)
{
    QJsonParseError error{};
    auto document = QJsonDocument::fromJson(bytes, &error);
    // fromJson does not throw: on bad text it returns a null document and fills in `error`.
    // Without this test, broken text would reach the callers and be reported as a wrong top-level
    // type, losing the offset.
    if (error.error != QJsonParseError::NoError)
        throw DecodingError(QString(), QStringLiteral("invalid JSON at offset %1: %2").arg(error.offset).arg(error.errorString()));
    return document;
}

} // namespace

QJsonObject parseObject(const QByteArray &bytes)
{
    const auto document = parseDocument(bytes);
    // QJsonDocument::object() gives an empty object when the document holds an array, so without
    // this check a top-level [1] would read as a record with no keys.
    if (!document.isObject())
        throw DecodingError(QString(), QStringLiteral("expected a JSON object at the top level"));
    return document.object();
}

QJsonArray parseArray(const QByteArray &bytes)
{
    const auto document = parseDocument(bytes);
    if (!document.isArray())
        throw DecodingError(QString(), QStringLiteral("expected a JSON array at the top level"));
    return document.array();
}

QJsonValue parseValue(const QByteArray &bytes)
{
    // Wrap the text so that scalar top-level values parse too.
    const auto wrapped = parseDocument(QByteArray("[") + bytes + QByteArray("]")).array();
    // Empty input becomes "[]" with size 0 and "1,2" becomes "[1,2]" with size 2; both are refused
    // here. For text that does not parse at all, the reported offset counts the added bracket, so
    // it is one higher than the position in `bytes`.
    if (wrapped.size() != 1)
        throw DecodingError(QString(), QStringLiteral("expected exactly one JSON value"));
    return wrapped.first();
}

QByteArray serialize(const QJsonObject &object, QJsonDocument::JsonFormat format)
{
    return QJsonDocument(object).toJson(format);
}

QByteArray serialize(const QJsonArray &array, QJsonDocument::JsonFormat format)
{
    return QJsonDocument(array).toJson(format);
}

// The type check comes first in this and the following converters because Qt's own accessors do
// not fail: on another type they return a default such as an empty string, false or 0, which would
// pass for real data.
QString toString(const QJsonValue &value)
{
    if (!value.isString())
        wrongType(value, "string");
    return value.toString();
}

bool toBool(const QJsonValue &value)
{
    if (!value.isBool())
        wrongType(value, "bool");
    return value.toBool();
}

double toDouble(const QJsonValue &value)
{
    if (!value.isDouble())
        wrongType(value, "number");
    return value.toDouble();
}

qint64 toInteger(const QJsonValue &value)
{
    if (!value.isDouble())
        wrongType(value, "integer");
    // Integers that the parser kept exactly (up to 2^63 - 1) are taken as
    // they are: their double approximation may round up out of range.
    const QCborValue exact = QCborValue::fromJsonValue(value);
    // For example, 9223372036854775807 turned into a double is 9223372036854775808, one more than
    // qint64 holds, so the exact form has to be tried before the double.
    if (exact.isInteger())
        return exact.toInteger();
    const double number = value.toDouble();
    const std::optional<qint64> whole = OutsideNumber::wholePart<qint64>(number);
    // Converting back and comparing refuses fractions: no qint64 turns into 2.5, so 2.5 throws,
    // while 3.0 equals double(3) and gives 3.
    if (!whole || double(*whole) != number)
        throw DecodingError(QString(), QStringLiteral("expected an integer, found %1").arg(number));
    return *whole;
}

QJsonObject toObject(const QJsonValue &value)
{
    if (!value.isObject())
        wrongType(value, "object");
    return value.toObject();
}

QJsonArray toArray(const QJsonValue &value)
{
    if (!value.isArray())
        wrongType(value, "array");
    return value.toArray();
}

QUuid toUuid(const QJsonValue &value)
{
    const QString text = toString(value);
    const auto uuid = Uuid::fromText(text);
    if (!uuid)
        throw DecodingError(QString(), QStringLiteral("not a UUID: \"%1\"").arg(text));
    return *uuid;
}

std::optional<QUrl> urlFromText(const QString &text)
{
    if (text.isEmpty())
        return std::nullopt;
    const QUrl url(text, QUrl::StrictMode);
    // A text such as "/v1/x" is a valid URL but has no scheme, so isRelative() is what refuses it.
    if (!url.isValid() || url.isRelative() || url.isEmpty())
        return std::nullopt;
    // Kept in the form its own text reads back as: QUrl holds some texts
    // (a "#" inside the fragment next to a "%23") in a form that its encoded
    // text does not give back, so a stored copy would differ from the value.
    const QUrl canonical(urlText(url), QUrl::StrictMode);
    if (!canonical.isValid() || canonical.isRelative() || canonical.isEmpty())
        return std::nullopt;
    return canonical;
}

// urlFromText makes its canonical form from this text and fromUrl writes the same text, so both
// depend on this one encoding. Changing it for one of them alone would bring back the difference
// between a value and its stored copy.
QString urlText(const QUrl &url)
{
    return url.toString(QUrl::FullyEncoded);
}

QUrl toUrl(const QJsonValue &value)
{
    const QString text = toString(value);
    const auto url = urlFromText(text);
    if (!url)
        throw DecodingError(QString(), QStringLiteral("not an absolute URL: \"%1\"").arg(text));
    return *url;
}

namespace {

// The date in its form, whatever its year.
Timestamp anyDate(const QJsonValue &value, DateForm form)
{
    // Only this form is read from a JSON number; every other form must be a string, so a number
    // given for an ISO-8601 date fails in toString as a wrong type.
    if (form == DateForm::ReferenceSeconds)
        return Timestamp::fromReferenceSeconds(toDouble(value));
    const QString text = toString(value);
    const auto date = Timestamp::fromIso8601(text, form == DateForm::Iso8601AcceptingFractions
                                                       ? Timestamp::Fraction::accepted
                                                       : Timestamp::Fraction::refused);
    if (!date)
        throw DecodingError(QString(), QStringLiteral("not an ISO-8601 date-time: \"%1\"").arg(text));
    return *date;
}

} // namespace

Timestamp toDate(const QJsonValue &value, DateForm form)
{
    const Timestamp date = anyDate(value, form);
    if (!OutsideNumber::isPlausible(date)) {
        // A date in reference seconds came from a JSON number, for which value.toString() would be
        // empty, so its text is made from the parsed seconds, with the fewest digits that still
        // read back as the same double.
        const QString written =
            form == DateForm::ReferenceSeconds
                ? QString::number(date.secondsSinceReferenceDate, 'g', QLocale::FloatingPointShortest)
                : value.toString();
        // This kind is what isImplausibleDate tests, and so what lets plausibleRecord drop the
        // record; a DecodingError of another kind is rethrown there.
        throw DecodingError(QString(), QStringLiteral("date %1 lies outside the years 1900 to 2200").arg(written),
                            DecodingError::Kind::implausibleDate);
    }
    return date;
}

bool isImplausibleDate(const DecodingError &error)
{
    return error.kind() == DecodingError::Kind::implausibleDate;
}

void reportLeftOut(QStringView where, const DecodingError &error)
{
    QString path = where.toString();
    // A dot is put only between two names: "items[2]" and "start" give "items[2].start", while
    // "items[2]" and "[1]" give "items[2][1]". With either part empty, the other stands alone.
    if (!error.key().isEmpty() && !path.isEmpty() && !error.key().startsWith(u'['))
        path += u'.';
    path += error.key();
    Log::warning(lcInput, QStringLiteral("%1: %2, the record is left out").arg(path, error.reason()));
}

QJsonValue fromUuid(const QUuid &uuid)
{
    return Uuid::upperText(uuid);
}

QJsonValue fromUrl(const QUrl &url)
{
    return urlText(url);
}

QJsonValue fromDate(const Timestamp &date, DateForm form)
{
    if (form == DateForm::ReferenceSeconds)
        return date.secondsSinceReferenceDate;
    const QString text = date.toIso8601();
    // An empty text is the sign that the date has no such form. Without the throw, an empty string
    // would be written in place of the date.
    if (text.isEmpty())
        throw EncodingError(QStringLiteral("date %1 has no ISO-8601 form").arg(date.secondsSinceReferenceDate));
    return text;
}

// With the case keys "a" and "b", {"a":{"_0":{"x":1}}} gives caseKey "a" and payload {"x":1}. An
// object holding both keys or neither is refused. `caseKeys` must not repeat a name, since a
// repeated key that is present would be counted twice and refused as well.
TaggedCase readTaggedCase(const QJsonObject &object, const QStringList &caseKeys)
{
    QString found;
    int count = 0;
    for (const QString &key : caseKeys) {
        if (object.contains(key)) {
            found = key;
            ++count;
        }
    }
    if (count != 1)
        throw DecodingError(QString(), QStringLiteral("Invalid number of keys found, expected one."));
    // The inner requireObject reports under "_0" and the outer require adds the case key, the same
    // path that decodeTaggedPayload gives to failures inside the payload.
    const QJsonObject payload = require(object, found, [](const QJsonValue &value) {
        return requireObject(toObject(value), u"_0");
    });
    return TaggedCase{found, payload};
}

QJsonObject taggedCase(const QString &caseKey, const QJsonObject &payload)
{
    return QJsonObject{{caseKey, QJsonObject{{QStringLiteral("_0"), payload}}}};
}

QJsonArray fromStringList(const QStringList &values)
{
    return QJsonArray::fromStringList(values);
}

// True in just the cases where optional would run its reader, so a caller can test for a key
// without reading its value.
bool hasValue(const QJsonObject &object, QStringView key)
{
    const auto it = object.constFind(key);
    return it != object.constEnd() && !it->isNull();
}

// The required and optional readers of a type share one converter, so a value that is present
// meets the same rules in both: optionalInteger throws on 2.5, with the key added to the path.
QString requireString(const QJsonObject &object, QStringView key) { return require(object, key, toString); }
std::optional<QString> optionalString(const QJsonObject &object, QStringView key) { return optional(object, key, toString); }
bool requireBool(const QJsonObject &object, QStringView key) { return require(object, key, toBool); }
std::optional<bool> optionalBool(const QJsonObject &object, QStringView key) { return optional(object, key, toBool); }
double requireDouble(const QJsonObject &object, QStringView key) { return require(object, key, toDouble); }
std::optional<double> optionalDouble(const QJsonObject &object, QStringView key) { return optional(object, key, toDouble); }
qint64 requireInteger(const QJsonObject &object, QStringView key) { return require(object, key, toInteger); }
std::optional<qint64> optionalInteger(const QJsonObject &object, QStringView key) { return optional(object, key, toInteger); }
QJsonObject requireObject(const QJsonObject &object, QStringView key) { return require(object, key, toObject); }
QJsonArray requireArray(const QJsonObject &object, QStringView key) { return require(object, key, toArray); }
QUuid requireUuid(const QJsonObject &object, QStringView key) { return require(object, key, toUuid); }
std::optional<QUuid> optionalUuid(const QJsonObject &object, QStringView key) { return optional(object, key, toUuid); }
QUrl requireUrl(const QJsonObject &object, QStringView key) { return require(object, key, toUrl); }
std::optional<QUrl> optionalUrl(const QJsonObject &object, QStringView key) { return optional(object, key, toUrl); }

// decodeList adds the index of a failing element and the keyed reader then adds the key, so a
// number in third place is reported under "[2]" within that key.
static QStringList toStringList(const QJsonValue &value)
{
    QStringList list;
    for (const auto &text : decodeList(toArray(value), toString))
        list.append(text);
    return list;
}

QStringList requireStringList(const QJsonObject &object, QStringView key) { return require(object, key, toStringList); }
std::optional<QStringList> optionalStringList(const QJsonObject &object, QStringView key) { return optional(object, key, toStringList); }

Timestamp requireDate(const QJsonObject &object, QStringView key, DateForm form)
{
    return require(object, key, [form](const QJsonValue &value) { return toDate(value, form); });
}

std::optional<Timestamp> optionalDate(const QJsonObject &object, QStringView key, DateForm form)
{
    // A date outside the plausible years is treated as absent (and logged);
    // anything else that does not read fails as usual.
    const std::optional<Timestamp> date =
        optional(object, key, [form](const QJsonValue &value) { return anyDate(value, form); });
    // The year is judged only here, after anyDate, because toDate would throw for an implausible
    // year and optional would pass that on, failing the whole record.
    return date ? OutsideNumber::plausibleDate(*date, key) : std::nullopt;
}

// Reads through anyDate, so the year check in toDate does not run: a date in 2999 is not refused
// for its year here, while requireDate throws on it.
Timestamp requireDateOfAnyYear(const QJsonObject &object, QStringView key, DateForm form)
{
    return require(object, key, [form](const QJsonValue &value) { return anyDate(value, form); });
}

} // namespace Json
