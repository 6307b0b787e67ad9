/*
 * Maps a MIME type to a file extension through a chain of tests in which the first match decides.
 */
#include "OrvaneCore/Recognition/DirectStreamFormat.h"

namespace DirectStreamFormat {

QString fileExtension(const std::optional<QString> &mimeType)
{
    if (!mimeType)
        return QStringLiteral("mp3");
    const QString mime = mimeType->toLower();
    if (mime == u"audio/mpeg" || mime.contains(u"mp3"))
        return QStringLiteral("mp3");
    // Substring tests also accept variants, so "audio/aacp" gives "aac"; the exact comparisons
    // above and below do not.
    if (mime.contains(u"aac"))
        return QStringLiteral("aac");
    if (mime == u"audio/mp4" || mime == u"audio/x-m4a" || mime.contains(u"mp4"))
        return QStringLiteral("m4a");
    if (mime.contains(u"ogg"))
        return QStringLiteral("ogg");
    if (mime.contains(u"wav"))
        return QStringLiteral("wav");
    return QStringLiteral("mp3");
}

} // namespace DirectStreamFormat
