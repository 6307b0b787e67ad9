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
    // The query plays the recording faster or slower than the speeds a
    // search tries (speed then gives the nearest of them, at the edge of the
    // range, not the true speed).
    bool speedOutsideRange = false;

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
// them in a query signature, kept in one binary file that is searched where
// it lies: the file is mapped, and only its small parts (the recordings'
// list and metadata, the tables' directories) are checked when it is opened.
// Every position read from it is checked against the file before use; a
// damaged part that the opening did not read is reported when a match or a
// reference reaches it (verify() reads everything).
//
// The file grows by additions: saveAdditions() appends the recordings added
// since it was opened as a new part, and the file's header is rewritten last,
// so an addition that is interrupted leaves the catalogue as it was.
//
// add() must not run while another thread calls match(); match() itself is
// safe from several threads at once (the index of added recordings is built
// on the first match).
class SignatureCatalogue
{
public:
    // The file format this build writes. Version 3 (one block read whole,
    // checked by one checksum) is still read, the old way, and written anew
    // in this version by the first saveAdditions(). Files of version 1 hold
    // the peaks of an earlier fingerprint, which queries of this one do not
    // match; files of version 2 lack the fine peaks that the check of a place
    // compares. Both are refused (unsupportedVersion) and must be built again
    // from their recordings.
    static constexpr quint32 formatVersion = 4;
    static constexpr quint32 oldestReadVersion = 3;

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

    qsizetype count() const { return m_items.size(); }
    const QList<CatalogueItem> &items() const { return m_items; }
    // Throws SignatureCatalogueError (corrupt) when the file's copy is damaged.
    AudioSignature reference(qsizetype index) const;

    // The recordings found in the query, best first; empty when none. The
    // query's first 90 seconds take part; a longer query is cut there.
    // Throws SignatureCatalogueError (corrupt) when the search meets a
    // damaged part of the file.
    QList<MatchedMediaItem> match(const AudioSignature &query) const;
    // The evidence of the best place of any reference (hits beyond chance,
    // in units of chance's spread), whether or not it is enough for a match:
    // what the match threshold is calibrated against.
    double bestEvidence(const AudioSignature &query) const;

    // Bytes the catalogue holds in memory beside its file: the metadata,
    // the added references' peaks and their index (which the call builds
    // when no match has yet).
    qint64 memoryBytes() const;

    // The whole catalogue as a file of the current version.
    QByteArray toBytes() const;
    // Throws SignatureCatalogueError (corrupt, unsupportedVersion).
    static SignatureCatalogue fromBytes(const QByteArray &bytes);
    // The format version written in a catalogue file's bytes; absent when they
    // do not begin like a catalogue file.
    static std::optional<quint32> formatVersionOf(const QByteArray &bytes);
    // The format version of the file the catalogue was read from (the
    // current one for a catalogue made in memory).
    quint32 fileVersion() const { return m_fileVersion; }

    // Reads every part of the catalogue's file, peaks and tables included,
    // against its checksums. Throws SignatureCatalogueError (corrupt).
    void verify() const;

    // Written atomically (AtomicFile), the whole catalogue; an existing file
    // that does not load is set aside first. Throws FileError.
    void save(const QString &path) const;
    // Writes the recordings added since the catalogue was loaded from
    // `path` as a new part at the end of that file, then opens the file
    // again; writes the whole catalogue (save()) when it was not loaded from
    // there, when the file there is of an earlier version, or when parts left
    // unused by earlier additions outweigh the rest. Recent small parts are
    // joined with the new one, so that a catalogue built song by song keeps
    // few parts. Throws FileError or SignatureCatalogueError.
    void saveAdditions(const QString &path);
    // Throws FileError (missing or unreadable file) or SignatureCatalogueError.
    static SignatureCatalogue load(const QString &path);

    // Where the application looks for its catalogue:
    // $XDG_DATA_HOME/Orvane/catalogue.sig.
    static QString applicationCataloguePath();

    // The parts of the file (each with its own index table), for tools.
    qsizetype partCount() const;

    struct Storage;

private:
    const LandmarkIndex &index() const;
    std::vector<Place> places(const AudioSignature &query) const;
    static SignatureCatalogue open(std::shared_ptr<Storage> storage);
    // A part of the references from `firstRecord` on, stored and added.
    QByteArray partFrom(qsizetype firstRecord) const;

    std::shared_ptr<const Storage> m_storage; // the file's parts; null for a catalogue made in memory
    quint32 m_fileVersion = formatVersion;
    QList<CatalogueItem> m_items;             // of the stored references, then of the added ones
    std::vector<AudioSignature> m_added;      // references added since the file was read
    std::vector<quint32> m_addedStartFrames;  // on the added references' own time line
    quint32 m_nextStartFrame = 0;
    struct AddedTable;
    mutable std::unique_ptr<std::mutex> m_indexMutex;
    mutable std::shared_ptr<const AddedTable> m_addedTable;
    mutable std::unique_ptr<LandmarkIndex> m_index;
};
