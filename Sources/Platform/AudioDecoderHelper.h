#pragma once

#include "Platform/AudioDecoder.h"

#include <QString>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <optional>

// AudioDecoder::decode runs FFmpeg in a short-lived helper program of ours,
// orvane-audio-decoder (Sources/FFmpegDecoder), never in the calling process:
// FFmpeg brings about ninety libraries, some of which (p11-kit, C++ libraries
// with unique symbols) glibc can never unload again. This is the whole
// conversation between the two.
//
// Arguments (no shell): the audio file's path, the sample rate, the channel
// count, the maximum duration in seconds (as printed by QString::number(d,
// 'g', 17)) or "-" for the whole file, and optionally logArgument, after which
// FFmpeg's warnings go to standard error as lines starting with logPrefix.
//
// Success: exit code 0; standard output holds one Header (native byte order)
// followed by exactly frameCount * channelCount native floats, interleaved.
// Failure: exit code failureBase + AudioDecodingError::Kind, standard output
// empty, and a line starting with detailPrefix on standard error.
//
// The caller trusts none of it: the header must match the request, no more
// frames than the request allows, exactly the bytes announced, and a clean
// exit; anything else (a crash, a kill, a hang past the time limit) is a
// failed decoding with nothing returned.
namespace AudioDecoderHelper {

inline constexpr char programName[] = "orvane-audio-decoder";

struct Header
{
    char magic[8];
    std::uint32_t sampleRate;
    std::uint32_t channelCount;
    std::uint64_t frameCount;
};
static_assert(sizeof(Header) == 24);
inline constexpr char headerMagic[8] = {'O', 'R', 'V', 'P', 'C', 'M', '0', '1'};

inline constexpr int failureBase = 64;
inline constexpr char wholeFile[] = "-";
inline constexpr char logArgument[] = "--ffmpeg-log";
inline constexpr char logPrefix[] = "ffmpeg: ";
inline constexpr char detailPrefix[] = "detail: ";

inline bool isValid(const AudioDecoder::Request &request)
{
    return request.sampleRate >= 1000 && request.sampleRate <= 384000 && request.channelCount >= 1
        && request.channelCount <= 2
        && (!request.maximumDuration || (std::isfinite(*request.maximumDuration) && *request.maximumDuration >= 0));
}

// The most frames a valid request may yield; `exceedingIsError`: more audio
// than that is a tooLong failure (the cap of AudioDecoder::maximumSeconds)
// rather than the end of what was asked for.
struct FrameLimit
{
    std::int64_t frames;
    bool exceedingIsError;
};

inline FrameLimit frameLimit(const AudioDecoder::Request &request)
{
    const auto cap = std::int64_t(AudioDecoder::maximumSeconds * request.sampleRate);
    if (request.maximumDuration && *request.maximumDuration * request.sampleRate <= double(cap))
        return {std::int64_t(std::floor(*request.maximumDuration * request.sampleRate)), false};
    return {cap, true};
}

// Tests only: run `executable` instead of the installed helper (empty: the
// installed one again), and give up on it after `timeLimit` instead of the
// limit worked out from the request.
void replaceForTesting(const QString &executable, std::optional<std::chrono::milliseconds> timeLimit = std::nullopt);

} // namespace AudioDecoderHelper
