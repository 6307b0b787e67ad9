#pragma once

#include <QString>

#include <optional>

// Where the timed lyrics of a song end, in seconds into the song. Unlike the
// lyrics view's parser it reads every stamp of a line, applies the
// "[offset:±ms]" tag, rejects seconds of 60 or more and skips credit lines in
// Simplified and Traditional forms. Pure; never fails.
namespace LyricEndEstimator {

// None without text, with fewer than 4 distinct times, when the lyrics span
// less than 30 s, or when they would end after 30 minutes.
std::optional<double> estimate(const std::optional<QString> &lrc);

} // namespace LyricEndEstimator
