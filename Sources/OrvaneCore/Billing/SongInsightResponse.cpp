/*
 * Converts song insights between their JSON form and value types. Decoding starts at the response,
 * which hands its payload object down to the payload decoder, and that one passes each list
 * element to the credit, work or source decoder; encoding walks the same tree the other way. Both
 * directions lean on the Json helpers, whose require and optional variants decide which keys may
 * be missing. The id() methods derive list identities from the fields and are not part of the
 * JSON.
 */
#include "OrvaneCore/Billing/SongInsightResponse.h"

#include "OrvaneCore/Support/Json.h"

QString toString(SongInsightStatus status)
{
    // There is no default label, so a compiler can warn when a new status has no text here.
    switch (status) {
    case SongInsightStatus::processing: return QStringLiteral("processing");
    case SongInsightStatus::ready: return QStringLiteral("ready");
    case SongInsightStatus::unavailable: return QStringLiteral("unavailable");
    case SongInsightStatus::failed: return QStringLiteral("failed");
    }
    // Reached only by a value outside the enumeration, which is a programming error; the return
    // below serves compilers that still expect one.
    Q_UNREACHABLE();
    return QString();
}

std::optional<SongInsightStatus> songInsightStatusFromString(const QString &text)
{
    // Compares with the output of toString(), so each text is spelled in one place. A new status
    // must also be added to this list, or it could be encoded but not read back: "ready" matches
    // on the second pass, while "Ready" matches none and gives no value.
    for (const auto status : {SongInsightStatus::processing, SongInsightStatus::ready, SongInsightStatus::unavailable,
                              SongInsightStatus::failed}) {
        if (toString(status) == text)
            return status;
    }
    return std::nullopt;
}

// --- SongInsightSource ---------------------------------------------------------

QString SongInsightSource::id() const
{
    // The title takes no part, so two sources with the same link and different titles share an id.
    return Json::urlText(url);
}

SongInsightSource SongInsightSource::fromJson(const QJsonObject &object)
{
    return SongInsightSource{
        Json::requireString(object, u"title"),
        Json::requireUrl(object, u"url"),
    };
}

QJsonObject SongInsightSource::toJson() const
{
    return QJsonObject{
        {QStringLiteral("title"), title},
        {QStringLiteral("url"), Json::fromUrl(url)},
    };
}

// --- SongInsightCredit -----------------------------------------------------------

QString SongInsightCredit::id() const
{
    // Source, excerpt and tier are left out: the same person credited twice in one role has one
    // id, even when the two credits cite different sources. operator== still tells them apart.
    return role + QStringLiteral("::") + name;
}

SongInsightCredit SongInsightCredit::fromJson(const QJsonObject &object)
{
    SongInsightCredit credit;
    credit.role = Json::requireString(object, u"role");
    credit.name = Json::requireString(object, u"name");
    // The source is nested, so its value is first unwrapped to an object, which is what
    // SongInsightSource::fromJson() takes.
    credit.source = Json::optional(object, u"source",
                                   [](const QJsonValue &value) { return SongInsightSource::fromJson(Json::toObject(value)); });
    credit.excerpt = Json::optionalString(object, u"excerpt");
    credit.sourceTier = Json::optionalString(object, u"sourceTier");
    return credit;
}

QJsonObject SongInsightCredit::toJson() const
{
    QJsonObject object{
        {QStringLiteral("role"), role},
        {QStringLiteral("name"), name},
    };
    // Unlike the plain texts below, a source needs its own encoder to become a JSON object.
    Json::putOptional(object, QStringLiteral("source"), source, [](const SongInsightSource &s) { return s.toJson(); });
    Json::putOptional(object, QStringLiteral("excerpt"), excerpt);
    Json::putOptional(object, QStringLiteral("sourceTier"), sourceTier);
    return object;
}

// --- SongInsightCreatorWork ------------------------------------------------------

QString SongInsightCreatorWork::id() const
{
    // Role and link do not count: a work listed once as lyricist and once as composer, with equal
    // creator, title and artist, gives the same id twice.
    return creator + QStringLiteral("::") + title + QStringLiteral("::") + artist;
}

SongInsightCreatorWork SongInsightCreatorWork::fromJson(const QJsonObject &object)
{
    SongInsightCreatorWork work;
    // Optional here, although a credit requires its role.
    work.role = Json::optionalString(object, u"role");
    work.creator = Json::requireString(object, u"creator");
    work.title = Json::requireString(object, u"title");
    work.artist = Json::requireString(object, u"artist");
    work.url = Json::optionalUrl(object, u"url");
    return work;
}

QJsonObject SongInsightCreatorWork::toJson() const
{
    QJsonObject object{
        {QStringLiteral("creator"), creator},
        {QStringLiteral("title"), title},
        {QStringLiteral("artist"), artist},
    };
    Json::putOptional(object, QStringLiteral("role"), role);
    Json::putOptional(object, QStringLiteral("url"), url, Json::fromUrl);
    return object;
}

// --- SongInsightPayload ------------------------------------------------------------

SongInsightPayload SongInsightPayload::fromJson(const QJsonObject &object)
{
    SongInsightPayload payload;
    payload.story = Json::requireString(object, u"story");
    payload.credits = Json::requireList(object, u"credits", SongInsightCredit::fromJson);
    payload.creatorWorks = Json::requireList(object, u"creatorWorks", SongInsightCreatorWork::fromJson);
    payload.sources = Json::requireList(object, u"sources", SongInsightSource::fromJson);
    return payload;
}

QJsonObject SongInsightPayload::toJson() const
{
    // One generic lambda serves the three lists, whose element types have no common base but each
    // offer toJson().
    const auto encode = [](const auto &value) { return value.toJson(); };
    // The lists are written even when empty, because fromJson() requires their keys.
    return QJsonObject{
        {QStringLiteral("story"), story},
        {QStringLiteral("credits"), Json::encodeList(credits, encode)},
        {QStringLiteral("creatorWorks"), Json::encodeList(creatorWorks, encode)},
        {QStringLiteral("sources"), Json::encodeList(sources, encode)},
    };
}

// --- SongInsightResponse -------------------------------------------------------------

SongInsightResponse SongInsightResponse::fromJson(const QJsonObject &object)
{
    SongInsightResponse response;
    // An unknown status text makes songInsightStatusFromString() return no value; it is never
    // mapped to a default status here.
    response.status = Json::requireEnum(object, u"status", songInsightStatusFromString);
    response.cacheKey = Json::optionalString(object, u"cacheKey");
    // Status and payload are decoded independently. Nothing here ties a payload to the ready
    // status, so callers must test the optional itself before using it.
    response.payload = Json::optional(object, u"payload",
                                      [](const QJsonValue &value) { return SongInsightPayload::fromJson(Json::toObject(value)); });
    response.message = Json::optionalString(object, u"message");
    return response;
}

QJsonObject SongInsightResponse::toJson() const
{
    QJsonObject object{{QStringLiteral("status"), toString(status)}};
    Json::putOptional(object, QStringLiteral("cacheKey"), cacheKey);
    Json::putOptional(object, QStringLiteral("payload"), payload, [](const SongInsightPayload &p) { return p.toJson(); });
    Json::putOptional(object, QStringLiteral("message"), message);
    return object;
}
