/*
 * Builds queued favourites changes and carries them through JSON. Each case has a factory that
 * pairs its kind with the right payload type, and the constructor is private, so kind and payload
 * stay in step. Writing wraps the payload's object under the name of its kind; reading finds that
 * name first and lets it choose the payload's reader. The date form is handed down only to the two
 * payloads that hold a dated record.
 */
#include "OrvaneCore/Library/FavoritesPendingMutation.h"

#include "OrvaneCore/Support/Json.h"

#include <array>

namespace {

const QString mutationIDKey = QStringLiteral("mutationID");

// The kinds that can be read: both fromJson and favoritesPendingMutationKindFromString go through
// this list. A kind added to the enum but not here could still be written by toJson, yet its case
// key would not be recognised on reading.
constexpr std::array allKinds{
    FavoritesPendingMutation::Kind::upsertGroup,   FavoritesPendingMutation::Kind::deleteGroup,
    FavoritesPendingMutation::Kind::upsertStation, FavoritesPendingMutation::Kind::deleteStation,
    FavoritesPendingMutation::Kind::reorder,
};

} // namespace

FavoriteGroupPendingMutation FavoriteGroupPendingMutation::fromJson(const QJsonObject &object, DateForm form)
{
    return FavoriteGroupPendingMutation{
        Json::requireUuid(object, mutationIDKey),
        Json::require(object, u"group",
                      [form](const QJsonValue &value) { return FavoriteGroupSyncRecord::fromJson(Json::toObject(value), form); }),
    };
}

QJsonObject FavoriteGroupPendingMutation::toJson(DateForm form) const
{
    return QJsonObject{{mutationIDKey, Json::fromUuid(mutationID)}, {QStringLiteral("group"), group.toJson(form)}};
}

FavoriteStationPendingMutation FavoriteStationPendingMutation::fromJson(const QJsonObject &object, DateForm form)
{
    return FavoriteStationPendingMutation{
        Json::requireUuid(object, mutationIDKey),
        Json::require(object, u"favorite",
                      [form](const QJsonValue &value) { return FavoriteStationSyncRecord::fromJson(Json::toObject(value), form); }),
    };
}

QJsonObject FavoriteStationPendingMutation::toJson(DateForm form) const
{
    return QJsonObject{{mutationIDKey, Json::fromUuid(mutationID)}, {QStringLiteral("favorite"), favorite.toJson(form)}};
}

FavoriteDeletePendingMutation FavoriteDeletePendingMutation::fromJson(const QJsonObject &object)
{
    return FavoriteDeletePendingMutation{Json::requireUuid(object, mutationIDKey), Json::requireString(object, u"id")};
}

QJsonObject FavoriteDeletePendingMutation::toJson() const
{
    return QJsonObject{{mutationIDKey, Json::fromUuid(mutationID)}, {QStringLiteral("id"), id}};
}

FavoritesReorderPendingMutation FavoritesReorderPendingMutation::fromJson(const QJsonObject &object)
{
    return FavoritesReorderPendingMutation{
        Json::requireUuid(object, mutationIDKey),
        Json::requireStringList(object, u"groupOrder"),
        Json::requireStringList(object, u"stationOrder"),
    };
}

QJsonObject FavoritesReorderPendingMutation::toJson() const
{
    return QJsonObject{
        {mutationIDKey, Json::fromUuid(mutationID)},
        {QStringLiteral("groupOrder"), Json::fromStringList(groupOrder)},
        {QStringLiteral("stationOrder"), Json::fromStringList(stationOrder)},
    };
}

FavoritesPendingMutation FavoritesPendingMutation::upsertGroup(FavoriteGroupPendingMutation payload)
{
    return FavoritesPendingMutation(Kind::upsertGroup, std::move(payload));
}

// Shares its payload type with deleteStation, so the payload alone cannot tell the two apart. Code
// that handles a delete must look at the kind to know whether the id names a group or a favourite.
FavoritesPendingMutation FavoritesPendingMutation::deleteGroup(FavoriteDeletePendingMutation payload)
{
    return FavoritesPendingMutation(Kind::deleteGroup, std::move(payload));
}

FavoritesPendingMutation FavoritesPendingMutation::upsertStation(FavoriteStationPendingMutation payload)
{
    return FavoritesPendingMutation(Kind::upsertStation, std::move(payload));
}

FavoritesPendingMutation FavoritesPendingMutation::deleteStation(FavoriteDeletePendingMutation payload)
{
    return FavoritesPendingMutation(Kind::deleteStation, std::move(payload));
}

FavoritesPendingMutation FavoritesPendingMutation::reorder(FavoritesReorderPendingMutation payload)
{
    return FavoritesPendingMutation(Kind::reorder, std::move(payload));
}

QUuid FavoritesPendingMutation::mutationID() const
{
    // Works without a switch because all payload types have a mutationID of the same type. A new
    // payload type must have one too, or this does not compile.
    return std::visit([](const auto &payload) { return payload.mutationID; }, m_payload);
}

FavoritesPendingMutation FavoritesPendingMutation::fromJson(const QJsonObject &object, DateForm form)
{
    // The accepted case keys come from toString, so reading and writing use the same names.
    QStringList caseKeys;
    for (const Kind kind : allKinds)
        caseKeys.append(toString(kind));
    const Json::TaggedCase tagged = Json::readTaggedCase(object, caseKeys);
    // The optional is dereferenced unchecked: the case key is one of caseKeys, which were made
    // from the same kinds that this lookup searches.
    const Kind kind = *favoritesPendingMutationKindFromString(tagged.caseKey);
    return Json::decodeTaggedPayload(tagged, [&](const QJsonObject &payload) {
        switch (kind) {
        case Kind::upsertGroup: return upsertGroup(FavoriteGroupPendingMutation::fromJson(payload, form));
        case Kind::deleteGroup: return deleteGroup(FavoriteDeletePendingMutation::fromJson(payload));
        case Kind::upsertStation: return upsertStation(FavoriteStationPendingMutation::fromJson(payload, form));
        case Kind::deleteStation: return deleteStation(FavoriteDeletePendingMutation::fromJson(payload));
        // Leaves the switch for the return below it, which gives the lambda a result on every
        // path. A new kind needs its own case here, or its payload would be read as a reorder.
        case Kind::reorder: break;
        }
        return reorder(FavoritesReorderPendingMutation::fromJson(payload));
    });
}

QJsonObject FavoritesPendingMutation::toJson(DateForm form) const
{
    const QJsonObject payload = std::visit(
        [form](const auto &value) -> QJsonObject {
            using T = std::decay_t<decltype(value)>;
            // Chosen at compile time, because toJson takes a date form only in the two payloads
            // that contain a record; with a plain if, both calls would have to compile for every
            // payload type.
            if constexpr (std::is_same_v<T, FavoriteGroupPendingMutation> || std::is_same_v<T, FavoriteStationPendingMutation>)
                return value.toJson(form);
            else
                return value.toJson();
        },
        m_payload);
    return Json::taggedCase(toString(m_kind), payload);
}

QString toString(FavoritesPendingMutation::Kind kind)
{
    using Kind = FavoritesPendingMutation::Kind;
    // These texts are the case keys in the JSON, so changing one makes changes already written
    // under the old text unreadable. A new kind must be added here and in allKinds.
    switch (kind) {
    case Kind::upsertGroup: return QStringLiteral("upsertGroup");
    case Kind::deleteGroup: return QStringLiteral("deleteGroup");
    case Kind::upsertStation: return QStringLiteral("upsertStation");
    case Kind::deleteStation: return QStringLiteral("deleteStation");
    case Kind::reorder: return QStringLiteral("reorder");
    }
    Q_UNREACHABLE();
}

// Compares against toString's texts instead of keeping a second table. The match is exact, case
// included: "Reorder" gives none.
std::optional<FavoritesPendingMutation::Kind> favoritesPendingMutationKindFromString(const QString &text)
{
    for (const auto kind : allKinds) {
        if (toString(kind) == text)
            return kind;
    }
    return std::nullopt;
}
