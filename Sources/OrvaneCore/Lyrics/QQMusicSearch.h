#pragma once

#include "OrvaneCore/Lyrics/MusicSearchTypes.h"
#include "OrvaneCore/Support/Http.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

// The QQ Music song search: request and answer.
namespace QQMusicSearch {

// GET <base>/soso/fcgi-bin/search_for_qq_cp with the web pages' fixed query
// items, a 10 s time-out and the web site's Referer; none when no URL can be
// formed.
std::optional<Http::Request> makeSearchRequest(const QString &base, const QString &keyword, int limit, int page);

// The candidates of an answer in their order, unusable entries skipped; none
// when the answer is not {"code":0,"data":{"song":{"list":[…]}}}. Throws
// DecodingError when the body is not JSON. Covers are addressed on
// `imagesBase`.
std::optional<QList<MusicSearchCandidate>> parseAnswer(const QByteArray &body, const QString &imagesBase);

// One entry of the answer's list; none without an id or a title.
std::optional<MusicSearchCandidate> parseCandidate(const QJsonObject &entry, const QString &imagesBase);
// The numeric song id (what the desktop application plays) as text.
std::optional<QString> playbackID(const QJsonObject &entry);
bool hasPreview(const QJsonObject &entry);
MusicPlatformPlaybackAvailability playbackAvailability(const QJsonObject &entry);

} // namespace QQMusicSearch
