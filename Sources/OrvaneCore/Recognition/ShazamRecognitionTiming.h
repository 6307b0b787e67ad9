#pragma once

#include <QString>

// How the recognition writes durations in its log lines.
namespace ShazamRecognitionTiming {

// A whole number of seconds as the integer followed by "s" ("5s"); any other
// duration with one decimal ("11.5s").
QString formatDuration(double seconds);
// Three decimals followed by "s" ("0.250s"), for stage timings.
QString formatSeconds(double seconds);

} // namespace ShazamRecognitionTiming
