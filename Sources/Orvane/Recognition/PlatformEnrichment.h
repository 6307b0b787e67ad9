#pragma once

#include "Recognition/RecognitionEnrichment.h"
#include "Recognition/ServerFirstLyricsResolver.h"

#include <memory>
#include <optional>

namespace RecognitionEnrichments {

// Completes a hit on the music platforms: Simplified Chinese, clean title and
// album, Chinese names for romanised ones, album data, lyrics (through the
// resolver when there is one) and the line due at the match. Records the
// stages "元数据补全" and "歌词搜索".
RecognitionEnrichment onMusicPlatforms(std::shared_ptr<MusicPlatformServicing> platforms,
                                       std::optional<ServerFirstLyricsResolver> resolver);

// What the product server is asked for the lyrics of a result as recognised.
ServerLyricsRequest serverLyricsRequest(const SongRecognitionResult &result);

} // namespace RecognitionEnrichments
