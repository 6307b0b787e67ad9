#pragma once

#include "Billing/AILyricsRecognitionResponse.h"

#include <QList>
#include <QString>
#include <QStringList>

// A song the server considered, as the failure account lists it.
struct AIRecognitionFailureCandidate
{
    QString id; // raw source ":" song ID
    QString sourceName;
    QString title;
    QString artist;
    QString album;
    double lyricMatchScore = 0;
    QStringList reasonCodes;

    bool operator==(const AIRecognitionFailureCandidate &) const = default;
};

// The listener's account of a recognition by lyrics that found nothing: what
// was heard, what was searched, what was found and where it stopped.
struct AIRecognitionFailureProcess
{
    QString transcript;
    QStringList searchQueries;
    QString failureStageTitle;
    QString failureExplanation;
    qint64 qqCandidateCount = 0;
    qint64 netEaseCandidateCount = 0;
    QList<AIRecognitionFailureCandidate> candidates;

    AIRecognitionFailureProcess() = default;
    explicit AIRecognitionFailureProcess(const AILyricsRecognitionResponse &response);

    bool operator==(const AIRecognitionFailureProcess &) const = default;
};
