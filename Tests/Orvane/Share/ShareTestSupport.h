#pragma once

// What the share tests have in common: a file chooser the test answers, and
// a real QR reader (zbarimg) over a picture.

#include "Share/ShareFileChooser.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QStringList>

#include <optional>
#include <utility>

namespace ShareTesting {

// Answers every request at once with `answer` (none: cancelled).
class FakeChooser final : public ShareFileChooser
{
public:
    std::optional<QString> answer;
    QStringList proposedNames;

    void chooseSaveLocation(const QString &proposedName, Completion done) override
    {
        proposedNames.append(proposedName);
        done(answer);
    }
};

// The pixels of a picture alone (format and device pixel ratio set aside),
// to compare a card with what a file or the clipboard holds.
inline QImage pixels(const QImage &image)
{
    QImage plain = image.convertToFormat(QImage::Format_ARGB32);
    plain.setDevicePixelRatio(1);
    return plain;
}

// What zbarimg reads in `image`: its exit status (4: no code found) and its
// output without the final line break.
inline std::pair<int, QString> scanCodes(const QImage &image)
{
    const QString path =
        QDir::temp().filePath(QStringLiteral("orvane-share-scan-%1.png").arg(QCoreApplication::applicationPid()));
    image.save(path, "PNG");
    QProcess zbar;
    zbar.start(QStringLiteral("zbarimg"), {QStringLiteral("--raw"), QStringLiteral("-q"), path});
    const bool finished = zbar.waitForFinished(60000);
    QFile::remove(path);
    if (!finished)
        return {-1, QString()};
    QByteArray output = zbar.readAllStandardOutput();
    if (output.endsWith('\n'))
        output.chop(1);
    return {zbar.exitCode(), QString::fromUtf8(output)};
}

} // namespace ShareTesting
