#pragma once

#include <QString>

#include <optional>

// The file extension under which a direct stream's bytes are stored.
namespace DirectStreamFormat {

// From the response's MIME type (compared in lower case): "mp3", "aac",
// "m4a", "ogg" or "wav"; "mp3" when there is none or it is not recognised.
QString fileExtension(const std::optional<QString> &mimeType);

} // namespace DirectStreamFormat
