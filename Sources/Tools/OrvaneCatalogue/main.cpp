// orvane-catalogue: keeps the song-recognition catalogue.
//
//   orvane-catalogue add CATALOGUE FILE... --title T... [--artist A...]
//                        [--subtitle S...] [--artwork URL...]
//                        [--apple-music-id ID...] [--apple-music-url URL...]
//                        [--web-url URL...] [--release-date YYYY-MM-DD...]
//   orvane-catalogue match CATALOGUE FILE [--window SECONDS]
//   orvane-catalogue info CATALOGUE
//
// `add` fingerprints whole audio files and adds them with their metadata,
// creating the catalogue file when it does not exist: one --title per file,
// in the files' order; every other option is given once per file, or once
// for all of them. The files are added together, as one part at the end of
// the catalogue (a catalogue of the earlier format version is written anew in
// the current one); when one of them fails, none is added. `match` recognises a
// file the way the application does: the signature of its last seconds
// (5 s unless --window says otherwise) is matched against the catalogue, and
// the position is given for the file's first sample, with the speed at which
// the file plays the recording and, when the recording repeats itself so that
// the excerpt fits several places, the other places. `info` gives the
// catalogue's format version, size and parts after reading all of it against
// its checksums; a catalogue of a version before 3 must be built again with
// `add` from its recordings.
//
// Exit status: 0 when the command ran (a file that matches nothing included),
// 1 on errors, 2 on a malformed command line.

#include "OrvaneCore/Support/AtomicFile.h"
#include "OrvaneCore/Support/Errors.h"
#include "OrvaneCore/Support/Json.h"
#include "Platform/AudioDecoder.h"
#include "Platform/AudioSignature.h"
#include "Platform/SignatureCatalogue.h"
#include "Platform/SignatureSession.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDate>
#include <QFileInfo>

#include <cmath>
#include <cstdio>
#include <memory>

namespace {

constexpr int exitError = 1;
constexpr int exitUsage = 2;

void print(FILE *stream, const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
    std::fputc('\n', stream);
}

struct UsageError
{
    QString message;
};

// An audio file that could not be read.
struct FileFailure
{
    QString path;
    QString description;
    QString detail;
};

// The values of an option of `add`: one per file, or one for all files.
QStringList perFile(const QCommandLineParser &parser, const QString &name, qsizetype files)
{
    QStringList values;
    for (const QString &value : parser.values(name)) {
        if (value.trimmed().isEmpty())
            throw UsageError{QStringLiteral("--%1 needs a value").arg(name)};
        values.append(value.trimmed());
    }
    if (values.size() == 1 && files > 1 && name != QLatin1String("title"))
        return QStringList(files, values.first());
    if (!values.isEmpty() && values.size() != files)
        throw UsageError{QStringLiteral("--%1 is given %2 times for %3 files").arg(name).arg(values.size()).arg(files)};
    return values;
}

std::optional<QString> valueAt(const QStringList &values, qsizetype file)
{
    return values.isEmpty() ? std::nullopt : std::optional<QString>(values.at(file));
}

std::optional<QUrl> urlAt(const QStringList &values, qsizetype file, const QString &name)
{
    const auto text = valueAt(values, file);
    if (!text)
        return std::nullopt;
    const auto url = Json::urlFromText(*text);
    if (!url || (url->scheme() != QLatin1String("https") && url->scheme() != QLatin1String("http")))
        throw UsageError{QStringLiteral("--%1 must be an http or https URL").arg(name)};
    return url;
}

int add(const QCommandLineParser &parser, const QString &cataloguePath, const QStringList &audioPaths)
{
    const qsizetype files = audioPaths.size();
    const QStringList titles = perFile(parser, QStringLiteral("title"), files);
    if (titles.isEmpty())
        throw UsageError{QStringLiteral("add needs --title")};
    const QStringList artists = perFile(parser, QStringLiteral("artist"), files);
    const QStringList subtitles = perFile(parser, QStringLiteral("subtitle"), files);
    const QStringList artworks = perFile(parser, QStringLiteral("artwork"), files);
    const QStringList appleMusicIDs = perFile(parser, QStringLiteral("apple-music-id"), files);
    const QStringList appleMusicURLs = perFile(parser, QStringLiteral("apple-music-url"), files);
    const QStringList webURLs = perFile(parser, QStringLiteral("web-url"), files);
    const QStringList releaseDates = perFile(parser, QStringLiteral("release-date"), files);
    QList<CatalogueItem> items;
    for (qsizetype f = 0; f < files; ++f) {
        CatalogueItem item;
        item.title = titles.at(f);
        item.artist = valueAt(artists, f);
        item.subtitle = valueAt(subtitles, f);
        item.artworkURL = urlAt(artworks, f, QStringLiteral("artwork"));
        item.appleMusicID = valueAt(appleMusicIDs, f);
        item.appleMusicURL = urlAt(appleMusicURLs, f, QStringLiteral("apple-music-url"));
        item.webURL = urlAt(webURLs, f, QStringLiteral("web-url"));
        if (const auto date = valueAt(releaseDates, f)) {
            const QDate day = QDate::fromString(*date, Qt::ISODate);
            if (!day.isValid())
                throw UsageError{QStringLiteral("--release-date must be YYYY-MM-DD")};
            item.releaseDate = Timestamp::fromDateTime(day.startOfDay(Qt::UTC));
        }
        items.append(item);
    }

    // An existing catalogue that cannot be read is left alone: nothing is
    // written over it.
    SignatureCatalogue catalogue;
    if (QFileInfo::exists(cataloguePath))
        catalogue = SignatureCatalogue::load(cataloguePath);
    const quint32 version = catalogue.fileVersion();
    for (qsizetype f = 0; f < files; ++f) {
        try {
            catalogue.addRecording(audioPaths.at(f), items.at(f));
        } catch (const FileFailure &failure) {
        print(stderr, QStringLiteral("orvane-catalogue: %1: %2 (%3)").arg(failure.path, failure.description, failure.detail));
        return exitError;
    } catch (const AudioDecodingError &error) {
            throw FileFailure{audioPaths.at(f), error.description(), error.detail()};
        }
    }
    catalogue.saveAdditions(cataloguePath);
    for (const CatalogueItem &item : items)
        print(stdout, QStringLiteral("added \"%1\"%2").arg(item.title, item.artist ? QStringLiteral(" by ") + *item.artist : QString()));
    if (version != SignatureCatalogue::formatVersion)
        print(stdout, QStringLiteral("the catalogue was written anew in format version %1 (it was version %2)")
                          .arg(SignatureCatalogue::formatVersion)
                          .arg(version));
    print(stdout, QStringLiteral("%1 recordings in %2").arg(catalogue.count()).arg(cataloguePath));
    return 0;
}

int match(const QCommandLineParser &parser, const QString &cataloguePath, const QString &audioPath)
{
    double window = 5.0;
    if (parser.isSet(QStringLiteral("window"))) {
        bool ok = false;
        window = parser.value(QStringLiteral("window")).toDouble(&ok);
        if (!ok || !std::isfinite(window) || window <= 0)
            throw UsageError{QStringLiteral("--window must be a positive number of seconds")};
    }

    auto catalogue = std::make_shared<const SignatureCatalogue>(SignatureCatalogue::load(cataloguePath));

    AudioDecoder::Request request;
    request.sampleRate = AudioSignature::sampleRate;
    request.channelCount = 1;
    const DecodedAudio audio = AudioDecoder::decode(audioPath, request);
    const qint64 frames = audio.frameCount();
    const qint64 keep = std::min(frames, qint64(window * AudioSignature::sampleRate));
    const double skipped = double(frames - keep) / AudioSignature::sampleRate;
    const AudioSignature signature =
        AudioSignatureGenerator::signature(audio.samples.data() + (frames - keep), qsizetype(keep));

    const SignatureMatchOutcome outcome = SignatureSession(catalogue).matchNow(signature);
    if (outcome.error) {
        print(stderr, QStringLiteral("orvane-catalogue: %1 (%2 %3)")
                          .arg(outcome.error->description(), outcome.error->domain())
                          .arg(outcome.error->code()));
        return exitError;
    }
    if (!outcome.match) {
        print(stdout, QStringLiteral("no match"));
        return 0;
    }
    // The skipped seconds of the file cover `speed` times as many of the
    // recording.
    const MatchedMediaItem &best = outcome.match->mediaItems.first();
    print(stdout, QStringLiteral("title: %1").arg(best.item.title));
    print(stdout, QStringLiteral("artist: %1").arg(best.item.artist.value_or(QString())));
    print(stdout, QStringLiteral("offset: %1 s").arg(best.matchOffset - skipped * best.speed, 0, 'f', 3));
    if (best.speedOutsideRange)
        print(stdout, QStringLiteral("speed: %1 than %2%3 % (outside the range searched)")
                          .arg(best.speed >= 1.0 ? QStringLiteral("faster") : QStringLiteral("slower"),
                               best.speed >= 1.0 ? QStringLiteral("+") : QString())
                          .arg((best.speed - 1.0) * 100, 0, 'f', 1));
    else
        print(stdout, QStringLiteral("speed: %1%2 %").arg(best.speed >= 1.0 ? QStringLiteral("+") : QString())
                          .arg((best.speed - 1.0) * 100, 0, 'f', 1));
    if (!best.otherOffsets.isEmpty()) {
        QStringList others;
        for (double offset : best.otherOffsets)
            others.append(QString::number(offset - skipped * best.speed, 'f', 3));
        print(stdout, QStringLiteral("also fits at: %1 s").arg(others.join(QStringLiteral(" s, "))));
    }
    return 0;
}

int info(const QString &cataloguePath)
{
    QFile file(cataloguePath);
    if (!file.exists())
        throw FileError(cataloguePath, QStringLiteral("no such file"), FileError::Operation::read);
    if (!file.open(QIODevice::ReadOnly))
        throw FileError(cataloguePath, file.errorString(), FileError::Operation::read);
    const auto version = SignatureCatalogue::formatVersionOf(file.read(12));
    file.close();
    if (!version)
        throw SignatureCatalogueError(SignatureCatalogueError::Kind::corrupt, QStringLiteral("not a signature catalogue"));
    print(stdout, QStringLiteral("format version: %1").arg(*version));
    const SignatureCatalogue catalogue = SignatureCatalogue::load(cataloguePath);
    catalogue.verify();
    print(stdout, QStringLiteral("recordings: %1").arg(catalogue.count()));
    if (catalogue.fileVersion() == SignatureCatalogue::formatVersion)
        print(stdout, QStringLiteral("parts: %1").arg(catalogue.partCount()));
    else
        print(stdout, QStringLiteral("the next add writes it anew in format version %1").arg(SignatureCatalogue::formatVersion));
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("orvane-catalogue"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Keeps the song-recognition catalogue of Orvane."));
    parser.addHelpOption();
    parser.addPositionalArgument(QStringLiteral("command"), QStringLiteral("add, match or info"));
    parser.addPositionalArgument(QStringLiteral("catalogue"), QStringLiteral("the catalogue file"));
    parser.addPositionalArgument(QStringLiteral("file"), QStringLiteral("audio files (add: one or more)"), QStringLiteral("file..."));
    parser.addOptions({
        {QStringLiteral("title"), QStringLiteral("Title of the recording (add; once per file)."), QStringLiteral("title")},
        {QStringLiteral("artist"), QStringLiteral("Artist (add; once per file, or once for all)."), QStringLiteral("artist")},
        {QStringLiteral("subtitle"), QStringLiteral("Subtitle (add)."), QStringLiteral("subtitle")},
        {QStringLiteral("artwork"), QStringLiteral("Artwork URL (add)."), QStringLiteral("url")},
        {QStringLiteral("apple-music-id"), QStringLiteral("Apple Music id (add)."), QStringLiteral("id")},
        {QStringLiteral("apple-music-url"), QStringLiteral("Apple Music URL (add)."), QStringLiteral("url")},
        {QStringLiteral("web-url"), QStringLiteral("Web page URL (add)."), QStringLiteral("url")},
        {QStringLiteral("release-date"), QStringLiteral("Release date, YYYY-MM-DD (add)."), QStringLiteral("date")},
        {QStringLiteral("window"), QStringLiteral("Seconds at the end of the file to match (match; default 5)."),
         QStringLiteral("seconds")},
    });

    if (!parser.parse(QCoreApplication::arguments())) {
        print(stderr, QStringLiteral("orvane-catalogue: ") + parser.errorText());
        return exitUsage;
    }
    if (parser.isSet(QStringLiteral("help"))) {
        print(stdout, parser.helpText());
        return 0;
    }

    const QStringList positional = parser.positionalArguments();
    try {
        const QString command = positional.value(0);
        if (command == QLatin1String("info") && positional.size() == 2)
            return info(positional.at(1));
        if (command == QLatin1String("add") && positional.size() >= 3)
            return add(parser, positional.at(1), positional.mid(2));
        if (positional.size() != 3)
            throw UsageError{QStringLiteral("expected: add CATALOGUE FILE..., match CATALOGUE FILE, or info CATALOGUE")};
        if (command == QLatin1String("match"))
            return match(parser, positional.at(1), positional.at(2));
        throw UsageError{QStringLiteral("unknown command \"%1\"").arg(command)};
    } catch (const UsageError &error) {
        print(stderr, QStringLiteral("orvane-catalogue: ") + error.message);
        print(stderr, parser.helpText());
        return exitUsage;
    } catch (const FileFailure &failure) {
        print(stderr, QStringLiteral("orvane-catalogue: %1: %2 (%3)").arg(failure.path, failure.description, failure.detail));
        return exitError;
    } catch (const AudioDecodingError &error) {
        print(stderr, QStringLiteral("orvane-catalogue: %1: %2 (%3)").arg(positional.value(2), error.description(), error.detail()));
        return exitError;
    } catch (const SignatureCatalogueError &error) {
        print(stderr, QStringLiteral("orvane-catalogue: %1: %2 (%3)").arg(positional.value(1), error.description(), error.detail()));
        return exitError;
    } catch (const OrvaneError &error) {
        print(stderr, QStringLiteral("orvane-catalogue: ") + error.diagnostic());
        return exitError;
    }
}
