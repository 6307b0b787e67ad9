#pragma once

#include "OrvaneCore/Recognition/SongRecognitionResult.h"
#include "OrvaneCore/Support/Timestamp.h"

#include <QByteArray>
#include <QString>

#include <optional>

// The song clock against the recognitions: one JSON line per applied
// recognition in "recognition-clock.jsonl" of the logs folder. Nothing reads
// it back; every failure is silent. Main thread.
namespace RecognitionClockDiagnostics {

constexpr const char *fileName = "recognition-clock.jsonl";
// A file larger than this is started over by the next line.
constexpr qint64 sizeLimit = 1'000'000;

// Stages written by the central state.
constexpr const char *manualApplied = "manual-applied";
constexpr const char *automaticNewApplied = "automatic-new-applied";
constexpr const char *automaticUpdateApplied = "automatic-update-applied";
constexpr const char *automaticEnriched = "automatic-enriched";

// Appends the line for `result` to the file in the logs folder.
void record(const QString &stage, const SongRecognitionResult &result, std::optional<double> displayedTime);
// The same into `folder`, at the clock's time (for tests and the central
// state's injected clock).
void record(const QString &stage, const SongRecognitionResult &result, std::optional<double> displayedTime,
            const QString &folder, const Clock &clock);

// One line without its line feed: keys in character-code order, "/" escaped,
// non-ASCII characters as UTF-8, numbers in their shortest round-trip form.
QByteArray line(const QString &stage, const SongRecognitionResult &result, std::optional<double> displayedTime,
                Timestamp now);

} // namespace RecognitionClockDiagnostics
