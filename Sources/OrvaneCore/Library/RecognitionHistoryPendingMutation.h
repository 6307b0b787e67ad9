#pragma once

#include "OrvaneCore/Library/RecognizedSongHistoryEntry.h"
#include "OrvaneCore/Support/Timestamp.h"

#include <QJsonObject>
#include <QUuid>

#include <variant>

// Create or replace one entry on the account server.
struct RecognitionHistoryPendingUpsert
{
    QUuid mutationID;
    RecognizedSongHistoryEntry entry;

    // {"mutationID": UUID, "entry": entry object}
    static RecognitionHistoryPendingUpsert fromJson(const QJsonObject &object, DateForm dateForm);
    QJsonObject toJson(DateForm dateForm) const;

    bool operator==(const RecognitionHistoryPendingUpsert &) const = default;
};

// Delete the entry with `eventID` on the account server.
struct RecognitionHistoryPendingDelete
{
    QUuid mutationID;
    QUuid eventID;

    static RecognitionHistoryPendingDelete fromJson(const QJsonObject &object);
    QJsonObject toJson() const;

    bool operator==(const RecognitionHistoryPendingDelete &) const = default;
};

// Delete the whole recognition history on the account server.
struct RecognitionHistoryPendingClear
{
    QUuid mutationID;

    static RecognitionHistoryPendingClear fromJson(const QJsonObject &object);
    QJsonObject toJson() const;

    bool operator==(const RecognitionHistoryPendingClear &) const = default;
};

// One queued change of the recognition history: an upsert, a delete or a
// clear, each with its own mutation id.
//
// JSON: an object whose only case key ("upsert", "delete" or "clear") holds
// {"_0": payload}. An object with no case key or more than one fails with
// "Invalid number of keys found, expected one."; other keys are ignored.
struct RecognitionHistoryPendingMutation
{
    using Payload =
        std::variant<RecognitionHistoryPendingUpsert, RecognitionHistoryPendingDelete, RecognitionHistoryPendingClear>;

    Payload payload;

    RecognitionHistoryPendingMutation(RecognitionHistoryPendingUpsert upsert) : payload(std::move(upsert)) {}
    RecognitionHistoryPendingMutation(RecognitionHistoryPendingDelete deletion) : payload(std::move(deletion)) {}
    RecognitionHistoryPendingMutation(RecognitionHistoryPendingClear clear) : payload(std::move(clear)) {}

    // The payload's mutation id, whatever the case.
    QUuid mutationID() const;

    // The payload of one case, or null for the others.
    const RecognitionHistoryPendingUpsert *upsert() const { return std::get_if<RecognitionHistoryPendingUpsert>(&payload); }
    const RecognitionHistoryPendingDelete *deletion() const { return std::get_if<RecognitionHistoryPendingDelete>(&payload); }
    const RecognitionHistoryPendingClear *clear() const { return std::get_if<RecognitionHistoryPendingClear>(&payload); }

    static RecognitionHistoryPendingMutation fromJson(const QJsonObject &object, DateForm dateForm);
    QJsonObject toJson(DateForm dateForm) const;

    bool operator==(const RecognitionHistoryPendingMutation &) const = default;
};
