/*
 * Turns loosely typed JSON values into optional C++ values. Some readers accept a single JSON
 * type, while the coercing ones also translate between numbers, strings and booleans. A caller
 * parses a body, narrows the result to an object or a list, then reads its fields one value at a
 * time; nothing is kept between calls. A key that does not exist yields an undefined value, which
 * passes none of the type tests, so it ends up like a value of the wrong type.
 */
#include "OrvaneCore/Lyrics/PlatformJson.h"

#include "OrvaneCore/Support/Json.h"
#include "OrvaneCore/Support/OutsideNumber.h"

#include <QLocale>
#include <QVariant>

namespace PlatformJson {

namespace {

std::optional<qint64> integerOfNumber(const QJsonValue &value)
{
    // The variant tells whether the number is held as an integer. Reading such a number as a
    // double would round large ids: 9007199254740993 would become 9007199254740992.
    const QVariant variant = value.toVariant();
    if (variant.typeId() == QMetaType::LongLong || variant.typeId() == QMetaType::Int)
        return variant.toLongLong();
    return OutsideNumber::wholePart<qint64>(value.toDouble());
}

} // namespace

QJsonValue parse(const QByteArray &body)
{
    return Json::parseValue(body);
}

std::optional<QString> string(const QJsonValue &value)
{
    if (value.isString())
        return value.toString();
    return std::nullopt;
}

std::optional<QString> stringValue(const QJsonValue &value)
{
    if (value.isString())
        return value.toString();
    if (value.isDouble()) {
        const QVariant variant = value.toVariant();
        if (variant.typeId() == QMetaType::LongLong || variant.typeId() == QMetaType::Int)
            return QString::number(variant.toLongLong());
        const double number = value.toDouble();
        const std::optional<qint64> whole = OutsideNumber::wholePart<qint64>(number);
        // Converting back tells whole numbers from fractions: 3.5 has the whole part 3, and 3.0
        // differs from 3.5, so it goes on to the shortest text.
        if (whole && double(*whole) == number)
            return QString::number(*whole);
        return QString::number(number, 'g', QLocale::FloatingPointShortest);
    }
    return std::nullopt;
}

bool boolValue(const QJsonValue &value)
{
    if (value.isBool())
        return value.toBool();
    if (value.isDouble())
        return value.toDouble() != 0;
    if (value.isString()) {
        const QString lowered = value.toString().toLower();
        return lowered == u"1" || lowered == u"true" || lowered == u"yes";
    }
    return false;
}

std::optional<qint64> intValue(const QJsonValue &value)
{
    if (value.isDouble())
        return integerOfNumber(value);
    if (value.isString()) {
        const QString text = value.toString();
        if (text.isEmpty())
            return std::nullopt;
        // Only ASCII digits after an optional sign: no blanks, no fraction.
        const qsizetype digitsFrom = (text.front() == u'+' || text.front() == u'-') ? 1 : 0;
        // A sign alone has no digits to convert.
        if (digitsFrom == text.size())
            return std::nullopt;
        for (qsizetype i = digitsFrom; i < text.size(); ++i) {
            if (text.at(i) < u'0' || text.at(i) > u'9')
                return std::nullopt;
        }
        bool ok = false;
        // The digits are known to be well formed here, so a failure means a value outside 64 bits,
        // such as 9223372036854775808.
        const qint64 number = text.toLongLong(&ok, 10);
        if (!ok)
            return std::nullopt;
        return number;
    }
    return std::nullopt;
}

std::optional<QJsonObject> object(const QJsonValue &value)
{
    if (value.isObject())
        return value.toObject();
    return std::nullopt;
}

std::optional<QList<QJsonObject>> objectList(const QJsonValue &value)
{
    if (!value.isArray())
        return std::nullopt;
    QList<QJsonObject> objects;
    for (const QJsonValue &element : value.toArray()) {
        // One element of another type rejects the whole list, whereas an empty array gives an
        // empty list, not an absent one.
        if (!element.isObject())
            return std::nullopt;
        objects.append(element.toObject());
    }
    return objects;
}

} // namespace PlatformJson
