#pragma once

// The cards the full player shows about the song on air: the result card of a
// recognised song, the no-match cards and the in-progress cards.

#include "OrvaneCore/Display/NowPlayingDisplayModel.h"
#include "OrvaneCore/Support/Timestamp.h"

#include <QString>
#include <QTimeZone>
#include <QUrl>

#include <optional>

// The result card, made afresh from the now-playing model each time it is drawn.
struct FullPlayerRecognitionCardState
{
    QString title;
    QString subtitle;
    QString artistName;
    QString displayArtist;
    QString statusLine;
    QString shareText;
    std::optional<QUrl> appleMusicURL;

    // None when the model has no song title. The song's age in the status line
    // is counted in calendar years of `timeZone`, the present taken from `clock`.
    static std::optional<FullPlayerRecognitionCardState> make(const NowPlayingDisplayModel &model, const Clock &clock,
                                                              const QTimeZone &timeZone);
    // The same with the system clock and the listener's time zone.
    static std::optional<FullPlayerRecognitionCardState> make(const NowPlayingDisplayModel &model);

    bool operator==(const FullPlayerRecognitionCardState &) const = default;
};

// The card shown when a recognition found nothing.
struct FullPlayerRecognitionFailureCardState
{
    QString title;
    QString message;
    QString retryTitle; // empty: no retry, for another try cannot help
    QString dismissTitle;
    QString iconName;
    std::optional<QString> aiRecognitionTitle; // absent: no button offering recognition by lyrics
    std::optional<QString> privacyMessage;
    std::optional<QString> guidance; // what the listener can do about it, a few lines

    // After a catalogue recognition found nothing. `isAdvancedFailure` does
    // not change the card.
    static FullPlayerRecognitionFailureCardState divedEziNoMatch(bool isAdvancedFailure, bool offersAIRecognition);
    static FullPlayerRecognitionFailureCardState automaticRecognitionNoMatch();
    static FullPlayerRecognitionFailureCardState aiRecognitionUnavailable();
    static FullPlayerRecognitionFailureCardState aiRecognitionNoMatch();
    // The catalogue file (`cataloguePath`) does not exist, or cannot be used
    // for `reason`. No retry: only a catalogue built with the catalogue tool
    // helps (and, for an unusable one, a restart, as the file is read once).
    static FullPlayerRecognitionFailureCardState catalogueMissing(const QString &cataloguePath, bool offersAIRecognition);
    static FullPlayerRecognitionFailureCardState catalogueUnusable(const QString &cataloguePath, const QString &reason,
                                                                   bool offersAIRecognition);

    bool operator==(const FullPlayerRecognitionFailureCardState &) const = default;
};

// The card shown while a longer or a lyric-based recognition runs.
struct FullPlayerRecognitionProgressCardState
{
    QString title;
    QString message;
    QString iconName;
    QString activityTitle;
    bool showsAILiquidOrb = false;

    static FullPlayerRecognitionProgressCardState deepMatching();
    static FullPlayerRecognitionProgressCardState aiLyricsMatching();

    bool operator==(const FullPlayerRecognitionProgressCardState &) const = default;
};
