#pragma once

#include "OrvaneCore/Library/RecognizedSongHistoryEntry.h"
#include "OrvaneCore/Library/SongInsightHistorySnapshot.h"
#include "OrvaneCore/Support/Timestamp.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <optional>

// Answers of the recognition-history endpoints. Every answer starts with
// `schemaVersion`, `generation` and `cursor`.

struct AccountRecordingExternalID
{
    QString provider;
    QString value;

    static AccountRecordingExternalID fromJson(const QJsonObject &object);
    QJsonObject toJson() const;
    bool operator==(const AccountRecordingExternalID &) const = default;
};

struct AccountRecognitionRecording
{
    QString id;
    QString title;
    QString artist;
    std::optional<QString> albumName;
    std::optional<QUrl> artworkURL;
    std::optional<Timestamp> releaseDate;
    QList<AccountRecordingExternalID> externalIDs;

    static AccountRecognitionRecording fromJson(const QJsonObject &object);
    QJsonObject toJson() const;
    bool operator==(const AccountRecognitionRecording &) const = default;
};

// One event of the account's recognition history; also the payload of
// recognition changes in the change feed.
struct AccountRecognitionEvent
{
    QUuid id; // read in either case
    QString recordingID;
    Timestamp recognizedAt;
    std::optional<QString> stationName;
    QString source;
    std::optional<QString> insightVersionID;
    std::optional<SongInsightHistorySnapshot> songInsightSnapshot;
    qint64 revision = 0;
    bool deleted = false;
    AccountRecognitionRecording recording;

    // The local history entry the event stands for; ignores `deleted`,
    // `revision` and the server's own identifiers.
    RecognizedSongHistoryEntry historyEntry() const;

    static AccountRecognitionEvent fromJson(const QJsonObject &object);
    QJsonObject toJson() const; // the UUID in lower case
    bool operator==(const AccountRecognitionEvent &) const = default;
};

struct AccountRecognitionHistoryResponse
{
    qint64 schemaVersion = 0;
    qint64 generation = 0;
    qint64 cursor = 0;
    QList<AccountRecognitionEvent> events; // in the server's order

    static AccountRecognitionHistoryResponse fromJson(const QJsonObject &object);
    bool operator==(const AccountRecognitionHistoryResponse &) const = default;
};

struct AccountRecognitionMutationResponse
{
    qint64 schemaVersion = 0;
    qint64 generation = 0;
    qint64 cursor = 0;
    // As the server now holds it; absent when it was left out for a date
    // outside the plausible years (the recording itself was accepted).
    std::optional<AccountRecognitionEvent> event;

    static AccountRecognitionMutationResponse fromJson(const QJsonObject &object);
    bool operator==(const AccountRecognitionMutationResponse &) const = default;
};

struct AccountRecognitionDeleteResponse
{
    qint64 schemaVersion = 0;
    qint64 generation = 0;
    qint64 cursor = 0;
    QUuid eventID;
    std::optional<qint64> revision;
    bool deleted = false;

    static AccountRecognitionDeleteResponse fromJson(const QJsonObject &object);
    bool operator==(const AccountRecognitionDeleteResponse &) const = default;
};

struct AccountRecognitionClearResponse
{
    qint64 schemaVersion = 0;
    qint64 generation = 0;
    qint64 cursor = 0;
    qint64 deletedCount = 0;
    bool cleared = false;

    static AccountRecognitionClearResponse fromJson(const QJsonObject &object);
    bool operator==(const AccountRecognitionClearResponse &) const = default;
};

// --- request bodies (deleting and clearing: AccountLibraryMutationRequest) --------

// Recording one entry: its fields unchanged, the event id in lower case, the
// recording with an empty "externalIDs".
struct AccountRecognitionUpsertRequest
{
    RecognizedSongHistoryEntry entry;
    QString mutationID;
    QJsonObject toJson() const;
};
