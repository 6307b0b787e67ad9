#pragma once

#include "OrvaneCore/Support/Errors.h"
#include "OrvaneCore/Support/Timestamp.h"
#include "Platform/AudioSignature.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>

#include <memory>
#include <mutex>
#include <optional>
#include <vector>

class LandmarkIndex;

// What the catalogue knows of one reference recording.
struct CatalogueItem
{
    QString title; // never empty in a catalogue
    std::optional<QString> artist;
    std::optional<QString> subtitle;
    std::optional<QUrl> artworkURL;
    std::optional<QString> appleMusicID;
    std::optional<QUrl> appleMusicURL;
    std::optional<QUrl> webURL;
    std::optional<Timestamp> releaseDate;

    bool operator==(const CatalogueItem &) const = default;
};

// One catalogue recording found in a query signature.
struct MatchedMediaItem
{
    CatalogueItem item;
    // Position in the reference recording, in seconds, of the query
    // signature's first sample (negative when the query begins before the
    // recording does).
    double matchOffset = 0;
    // Query peaks that land on the recording's peaks there (the evidence of
    // the match).
    int score = 0;
    // How fast the query plays the recording: 1.02 when it is 2 % fast (a
    // station speeding a song up, pitch following).
    double speed = 1.0;
    // Other positions (seconds, like matchOffset) in the same recording that
    // fit the query nearly as well: repeated material (a looped section, a
    // chorus) where the query alone cannot tell which repetition is playing.
    // Empty when the position is certain.
    QList<double> otherOffsets;

    bool operator==(const MatchedMediaItem &) const = default;
};

// A catalogue file could not be used, or a reference could not be added.
class SignatureCatalogueError : public OrvaneError
{
public:
    enum class Kind {
        corrupt,      // not a catalogue, or damaged: sizes, counts or checksum disagree
        emptyTitle,   // a reference without a title
        full,         // no room left on the catalogue's time line
        unsupportedVersion, // a format version this build does not read (detail: which, and what to do)
    };

    SignatureCatalogueError(Kind kind, QString detail = {});
    Kind kind() const { return m_kind; }
    const QString &detail() const { return m_detail; }
    QString description() const override;

private:
    Kind m_kind;
    QString m_detail;
};

// Reference recordings with their metadata, and the landmark index that finds
// them in a query signature. Saved to and loaded from one binary file, every
// size in it checked against the file before use.
//
// add() must not run while another thread calls match(); match() itself is
// safe from several threads at once (the index is built on the first match).
class SignatureCatalogue
{
public:
    // The file format this build writes and reads. Files of version 1 hold
    // the peaks of an earlier fingerprint, which queries of this one do not
    // match; files of version 2 lack the fine peaks that the check of a place
    // compares. Both are refused (unsupportedVersion) and must be built again
    // from their recordings.
    static constexpr quint32 formatVersion = 3;

    // A place of a reference where a query may lie (the matching's own).
    struct Place;

    SignatureCatalogue();
    ~SignatureCatalogue();
    SignatureCatalogue(SignatureCatalogue &&other) noexcept;
    SignatureCatalogue &operator=(SignatureCatalogue &&other) noexcept;
    SignatureCatalogue(const SignatureCatalogue &) = delete;
    SignatureCatalogue &operator=(const SignatureCatalogue &) = delete;

    // Throws SignatureCatalogueError (empty title, full).
    void add(const AudioSignature &reference, const CatalogueItem &item);
    // Decodes a whole audio file (AudioDecoder: 44.1 kHz mono) and adds it.
    // Throws AudioDecodingError or SignatureCatalogueError.
    void addRecording(const QString &audioFile, const CatalogueItem &item);

    qsizetype count() const { return qsizetype(m_items.size()); }
    const QList<CatalogueItem> &items() const { return m_items; }
    const AudioSignature &reference(qsizetype index) const { return m_references.at(size_t(index)); }

    // The recordings found in the query, best first; empty when none. The
    // query's first 90 seconds take part; a longer query is cut there.
    QList<MatchedMediaItem> match(const AudioSignature &query) const;
    // The evidence of the best place of any reference (hits beyond chance,
    // in units of chance's spread), whether or not it is enough for a match:
    // what the match threshold is calibrated against.
    double bestEvidence(const AudioSignature &query) const;

    // Bytes the catalogue holds in memory: the references' peaks and the
    // index (which the call builds when no match has yet).
    qint64 memoryBytes() const;

    QByteArray toBytes() const;
    // Throws SignatureCatalogueError (corrupt, unsupportedVersion).
    static SignatureCatalogue fromBytes(const QByteArray &bytes);
    // The format version written in a catalogue file's bytes; absent when they
    // do not begin like a catalogue file.
    static std::optional<quint32> formatVersionOf(const QByteArray &bytes);

    // Written atomically (AtomicFile); an existing file that does not load is
    // set aside first. Throws FileError.
    void save(const QString &path) const;
    // Throws FileError (missing or unreadable file) or SignatureCatalogueError.
    static SignatureCatalogue load(const QString &path);

    // Where the application looks for its catalogue:
    // $XDG_DATA_HOME/Orvane/catalogue.sig.
    static QString applicationCataloguePath();

private:
    const LandmarkIndex &index() const;
    std::vector<Place> places(const AudioSignature &query) const;

    QList<CatalogueItem> m_items;
    std::vector<AudioSignature> m_references;
    std::vector<quint32> m_startFrames; // of each reference on the shared time line
    quint32 m_nextStartFrame = 0;
    mutable std::unique_ptr<std::mutex> m_indexMutex;
    mutable std::unique_ptr<LandmarkIndex> m_index;
};
