/*
 * Converts the lyrics request to JSON and the server's answer back from it. Decoding stops at the
 * first key that is missing or of the wrong type, so a caller never receives a half-filled
 * resolution.
 */
#include "Billing/ServerLyricsResolution.h"

#include "OrvaneCore/Support/Json.h"

QJsonObject ServerLyricsRequest::toJson() const
{
    // Unknown values travel as empty strings; no key is left out for them.
    return QJsonObject{
        {QStringLiteral("schemaVersion"), schemaVersion},
        {QStringLiteral("title"), title},
        {QStringLiteral("artist"), artist},
        {QStringLiteral("album"), album},
        {QStringLiteral("qqMusicID"), qqMusicID},
        {QStringLiteral("netEaseID"), netEaseID},
        {QStringLiteral("clientPlatform"), clientPlatform},
    };
}

ServerLyricsResolution ServerLyricsResolution::fromJson(const QJsonObject &object)
{
    ServerLyricsResolution resolution;
    // Both versions are only read as integers here, not compared with a supported one; a caller
    // that cares must check them.
    resolution.schemaVersion = Json::requireInteger(object, u"schemaVersion");
    resolution.rulesetVersion = Json::requireInteger(object, u"rulesetVersion");
    resolution.title = Json::requireString(object, u"title");
    resolution.artist = Json::requireString(object, u"artist");
    resolution.album = Json::requireString(object, u"album");
    resolution.lyrics = Json::requireString(object, u"lyrics");
    // The source is a nested object, so it is first checked to be one and then decoded by its own
    // type.
    resolution.source = Json::require(object, u"source",
                                      [](const QJsonValue &value) { return LyricSourceReference::fromJson(Json::toObject(value)); });
    resolution.confidence = Json::requireDouble(object, u"confidence");
    resolution.reasonCodes = Json::requireStringList(object, u"reasonCodes");
    return resolution;
}
