#pragma once

#include "OrvaneCore/Support/Errors.h"

#include <QString>

// The failures of a song recognition, with the texts the listener reads.
class SongRecognitionError : public OrvaneError
{
public:
    enum class Kind {
        unavailable,       // payload shown unchanged
        samplingFailed,    // "音频采集失败：" + payload
        matchingFailed,    // "歌曲识别失败：" + payload
        noPlayableStation,
        noSampleData,
        noMatch,
        cancelled,
        catalogueMissing,  // there is no song catalogue to match against
        catalogueUnusable, // the catalogue file cannot be used; the payload says why
    };

    static SongRecognitionError unavailable(QString message) { return {Kind::unavailable, std::move(message)}; }
    static SongRecognitionError samplingFailed(QString message) { return {Kind::samplingFailed, std::move(message)}; }
    static SongRecognitionError matchingFailed(QString message) { return {Kind::matchingFailed, std::move(message)}; }
    static SongRecognitionError noPlayableStation() { return {Kind::noPlayableStation, {}}; }
    static SongRecognitionError noSampleData() { return {Kind::noSampleData, {}}; }
    static SongRecognitionError noMatch() { return {Kind::noMatch, {}}; }
    static SongRecognitionError cancelled() { return {Kind::cancelled, {}}; }
    static SongRecognitionError catalogueMissing() { return {Kind::catalogueMissing, {}}; }
    static SongRecognitionError catalogueUnusable(QString reason) { return {Kind::catalogueUnusable, std::move(reason)}; }
    // Whether another sample cannot help: the catalogue itself is missing or unusable.
    bool isCatalogueFailure() const { return m_kind == Kind::catalogueMissing || m_kind == Kind::catalogueUnusable; }

    Kind kind() const { return m_kind; }
    // The payload of unavailable, samplingFailed, matchingFailed and
    // catalogueUnusable; empty otherwise.
    const QString &payload() const { return m_payload; }
    QString description() const override;

    // Same case and, for the cases with a payload, equal payloads.
    bool operator==(const SongRecognitionError &other) const;

private:
    SongRecognitionError(Kind kind, QString payload);

    Kind m_kind;
    QString m_payload;
};
