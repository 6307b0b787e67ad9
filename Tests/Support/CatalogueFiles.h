#pragma once

// Catalogue files as tests need them: the layout of the current version, to
// damage one part of it and seal it again, and files of the earlier version,
// written as that version wrote them. Header only: the tests link the
// platform library, the fixtures library does not.

#include "Platform/AudioSignature.h"
#include "Platform/SignatureCatalogue.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtEndian>

#include <vector>

namespace TestSupport::CatalogueFiles {

template<typename T>
T numberAt(const QByteArray &bytes, qsizetype at)
{
    return qFromLittleEndian<T>(bytes.constData() + at);
}

template<typename T>
void putNumber(QByteArray &bytes, qsizetype at, T value)
{
    qToLittleEndian(value, bytes.data() + at);
}

template<typename T>
void appendNumber(QByteArray &bytes, T value)
{
    char raw[sizeof(T)];
    qToLittleEndian(value, raw);
    bytes.append(raw, qsizetype(sizeof(T)));
}

inline QByteArray sha256(const QByteArray &bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256);
}

inline quint64 fnv1a(const QByteArray &bytes)
{
    quint64 hash = 14695981039346656037ull;
    for (char byte : bytes) {
        hash ^= quint8(byte);
        hash *= 1099511628211ull;
    }
    return hash;
}

// Where things lie in a file of the current version (one part, as save()
// writes it): the header (64 bytes: magic, version, 0, directory offset and
// size, SHA-256 of those 32 bytes); the part at 64 (80 bytes of header:
// magic, record count, directory bits, key count, posting count, metadata
// size, peaks size, FNV-1a of the tables, SHA-256 of the first 48 bytes, the
// records and the metadata); its records (48 bytes each: metadata offset and
// size, start frame, sample count, peaks offset and size, 0, FNV-1a of the
// peaks), the metadata, the tables (after padding to 4 bytes) and the peaks;
// then the directory (magic, part count, record count, offset and size of
// each part, SHA-256).
struct Layout
{
    static constexpr qsizetype versionOffset = 8;
    static constexpr qsizetype directoryOffsetAt = 16;
    static constexpr qsizetype part = 64;
    static constexpr qsizetype partHeader = 80;
    static constexpr qsizetype record = 48;

    explicit Layout(const QByteArray &bytes)
    {
        directory = numberAt<quint64>(bytes, directoryOffsetAt);
        records = numberAt<quint32>(bytes, part + 8);
        const quint32 directoryBits = numberAt<quint32>(bytes, part + 12);
        keys = numberAt<quint32>(bytes, part + 16);
        postings = numberAt<quint32>(bytes, part + 20);
        metadataSize = qsizetype(numberAt<quint64>(bytes, part + 24));
        metadata = part + partHeader + qsizetype(records) * record;
        tables = (metadata + metadataSize + 3) / 4 * 4;
        tablesSize = qsizetype(((1u << directoryBits) + 1 + 2 * keys + 1 + postings) * 4);
        peaks = tables + tablesSize;
    }

    qsizetype recordAt(int index) const { return part + partHeader + index * record; }
    qsizetype itemAt(const QByteArray &bytes, int index) const
    {
        return metadata + qsizetype(numberAt<quint64>(bytes, recordAt(index)));
    }
    qsizetype peaksOf(const QByteArray &bytes, int index) const
    {
        return peaks + qsizetype(numberAt<quint64>(bytes, recordAt(index) + 24));
    }

    qsizetype directory = 0;
    quint32 records = 0;
    quint32 keys = 0;
    quint32 postings = 0;
    qsizetype metadata = 0;
    qsizetype metadataSize = 0;
    qsizetype tables = 0;
    qsizetype tablesSize = 0;
    qsizetype peaks = 0;
};

// Seals the header, the part's records and metadata, every record's peaks and
// the directory again after a change, as a writer that meant it would;
// `layout` is the file's before the change.
inline QByteArray resealed(QByteArray bytes, const Layout &layout)
{
    for (int r = 0; r < int(layout.records); ++r) {
        const qsizetype at = layout.recordAt(r);
        const qsizetype from = layout.peaksOf(bytes, r);
        putNumber(bytes, at + 40, fnv1a(bytes.mid(from, numberAt<quint32>(bytes, at + 32))));
    }
    const qsizetype part = Layout::part;
    bytes.replace(part + 48, 32,
                  sha256(bytes.mid(part, 48) + bytes.mid(part + Layout::partHeader, layout.metadata + layout.metadataSize
                                                                                        - part - Layout::partHeader)));
    const qsizetype directorySize = qsizetype(numberAt<quint64>(bytes, 24));
    if (layout.directory + directorySize <= bytes.size())
        bytes.replace(layout.directory + directorySize - 32, 32,
                      sha256(bytes.mid(layout.directory, directorySize - 32)));
    bytes.replace(32, 32, sha256(bytes.left(32)));
    return bytes;
}

inline void appendPeaks(QByteArray &out, const std::vector<SpectralPeak> &peaks)
{
    appendNumber(out, quint32(peaks.size()));
    quint32 previous = 0;
    for (const SpectralPeak &peak : peaks) {
        const quint32 step = peak.frame - previous;
        if (step < 0xFFFF) {
            appendNumber(out, quint16(step));
        } else {
            appendNumber(out, quint16(0xFFFF));
            appendNumber(out, peak.frame);
        }
        appendNumber(out, peak.bin);
        previous = peak.frame;
    }
}

// A catalogue file as version 3 wrote it (given another version number, a
// file that says it is of that version): magic, version, count, then per
// reference its metadata (JSON), sample count, landmark and fine peaks, and a
// SHA-256 of all that at the end.
inline QByteArray earlierVersionFile(const SignatureCatalogue &catalogue, quint32 version = 3)
{
    QByteArray bytes("ORVSIGC1", 8);
    appendNumber(bytes, version);
    appendNumber(bytes, quint32(catalogue.count()));
    for (qsizetype r = 0; r < catalogue.count(); ++r) {
        const CatalogueItem &entry = catalogue.items().at(r);
        QJsonObject object{{QStringLiteral("title"), entry.title}};
        auto putText = [&](const char *key, const std::optional<QString> &value) {
            if (value)
                object.insert(QLatin1String(key), *value);
        };
        auto putUrl = [&](const char *key, const std::optional<QUrl> &value) {
            if (value)
                object.insert(QLatin1String(key), value->toString());
        };
        putText("artist", entry.artist);
        putText("subtitle", entry.subtitle);
        putUrl("artworkURL", entry.artworkURL);
        putText("appleMusicID", entry.appleMusicID);
        putUrl("appleMusicURL", entry.appleMusicURL);
        putUrl("webURL", entry.webURL);
        if (entry.releaseDate)
            object.insert(QStringLiteral("releaseDate"), entry.releaseDate->secondsSinceReferenceDate);
        const QByteArray item = QJsonDocument(object).toJson(QJsonDocument::Compact);
        appendNumber(bytes, quint32(item.size()));
        bytes.append(item);
        const AudioSignature reference = catalogue.reference(r);
        appendNumber(bytes, qint64(reference.sampleCount()));
        appendPeaks(bytes, reference.peaks());
        appendPeaks(bytes, reference.finePeaks());
    }
    return bytes + sha256(bytes);
}

} // namespace TestSupport::CatalogueFiles
