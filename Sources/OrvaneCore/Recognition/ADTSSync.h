#pragma once


#include <QByteArray>

#include <optional>

// Finding the first whole frame of an ADTS (AAC) stream that was joined in
// the middle of a frame.
namespace ADTSSync {

// The offset of the first frame header whose announced length leads exactly
// to the next frame header; absent when there is none (always for fewer than
// 11 bytes).
std::optional<qsizetype> findSync(const QByteArray &bytes);

// The bytes from the first confirmed frame on. Logs the skipped offset, or a
// warning (and returns the bytes unchanged) when no frame is confirmed.
QByteArray trimToSync(const QByteArray &bytes);

} // namespace ADTSSync
