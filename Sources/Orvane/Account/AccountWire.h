#pragma once

#include "OrvaneCore/Support/Json.h"
#include "OrvaneCore/Support/Timestamp.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include <concepts>
#include <type_traits>

// The account server's JSON: keys equal the field names, absent optionals are
// left out, dates are ISO-8601 date-times in UTC with whole seconds when
// written. They are read with a zone ("Z" or an offset); a fraction of a
// second is accepted (the server never needs one, but refusing it would stall
// a sync on one answer). Answers are read strictly: a missing required key, a
// null there, a wrong type, a bad date, UUID or URL, or an unknown enumeration
// value fails the whole answer.
namespace AccountWire {

inline constexpr DateForm dateForm = DateForm::Iso8601AcceptingFractions;

} // namespace AccountWire

// A body without fields: the empty JSON object.
struct EmptyRequest
{
    QJsonObject toJson() const { return {}; }
};

// An answer without fields: any well-formed JSON value is accepted and not
// read; an empty body is not JSON and fails.
struct EmptyResponse
{
    bool operator==(const EmptyResponse &) const = default;
};

// The body of deleting one library item or clearing a collection.
struct AccountLibraryMutationRequest
{
    QString mutationID;
    QJsonObject toJson() const
    {
        return {{QStringLiteral("schemaVersion"), 1}, {QStringLiteral("mutationID"), mutationID}};
    }
};

namespace AccountWire {

// The three fields every library answer starts with.
struct LibraryAnswerHead
{
    qint64 schemaVersion = 0;
    qint64 generation = 0;
    qint64 cursor = 0;

    static LibraryAnswerHead read(const QJsonObject &object)
    {
        return {Json::requireInteger(object, u"schemaVersion"), Json::requireInteger(object, u"generation"),
                Json::requireInteger(object, u"cursor")};
    }
};

template<typename T>
concept Body = requires(const T &body) {
    { body.toJson() } -> std::same_as<QJsonObject>;
};

template<typename T>
concept Answer = std::is_same_v<T, EmptyResponse> || requires(const QJsonObject &object) {
    { T::fromJson(object) } -> std::same_as<T>;
};

// Decodes a 2xx body; throws DecodingError.
template<Answer T>
T decode(const QByteArray &bytes)
{
    if constexpr (std::is_same_v<T, EmptyResponse>) {
        Json::parseValue(bytes);
        return EmptyResponse{};
    } else {
        return T::fromJson(Json::parseObject(bytes));
    }
}

template<Body T>
QByteArray encode(const T &body)
{
    return Json::serialize(body.toJson());
}

} // namespace AccountWire
