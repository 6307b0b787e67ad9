#include "OrvaneCore/Integrations/PlaylistCache.h"

#include "OrvaneCore/Support/Errors.h"
#include "OrvaneCore/Support/Json.h"

template<>
QString IntegrationPlaylistCache<NetEaseIntegration>::keyPrefix()
{
    return QStringLiteral("netease_playlist_cache.v1.");
}

template<>
QString IntegrationPlaylistCache<QQMusicIntegration>::keyPrefix()
{
    return QStringLiteral("qqmusic_playlist_cache.v1.");
}

template<typename Platform>
typename IntegrationPlaylistCache<Platform>::Entry
IntegrationPlaylistCache<Platform>::Entry::fromJson(const QJsonObject &object)
{
    return {
        Json::requireString(object, u"provider"),
        Json::requireList(object, u"playlists", IntegrationPlaylistSummary<Platform>::fromJson),
        Timestamp::fromReferenceSeconds(Json::requireDouble(object, u"cachedAt")),
    };
}

template<typename Platform>
QJsonObject IntegrationPlaylistCache<Platform>::Entry::toJson() const
{
    return QJsonObject{
        {QStringLiteral("provider"), provider},
        {QStringLiteral("playlists"),
         Json::encodeList(playlists, [](const IntegrationPlaylistSummary<Platform> &summary) { return summary.toJson(); })},
        {QStringLiteral("cachedAt"), cachedAt.secondsSinceReferenceDate},
    };
}

template<typename Platform>
auto IntegrationPlaylistCache<Platform>::response(const QString &installationID) const -> std::optional<Response>
{
    const std::optional<QByteArray> stored = m_userDefaults->bytesValue(key(installationID));
    if (!stored)
        return std::nullopt;
    try {
        Entry entry = Entry::fromJson(Json::parseObject(*stored));
        return Response{std::move(entry.provider), std::move(entry.playlists)};
    } catch (const DecodingError &) {
        return std::nullopt;
    }
}

template<typename Platform>
void IntegrationPlaylistCache<Platform>::store(const Response &response, const QString &installationID)
{
    const Entry entry{response.provider, response.playlists, m_clock->now()};
    m_userDefaults->setValue(key(installationID), Json::serialize(entry.toJson()));
}

template<typename Platform>
void IntegrationPlaylistCache<Platform>::remove(const QString &installationID)
{
    m_userDefaults->removeValue(key(installationID));
}

template class IntegrationPlaylistCache<NetEaseIntegration>;
template class IntegrationPlaylistCache<QQMusicIntegration>;
