#pragma once

// What the song-insight panel draws, made from the product server's answer:
// the display phase, the credit rows and the creators' cards of other works.
// Pure functions; the share card builds its cards with the same groups.

#include "OrvaneCore/Billing/SongInsightResponse.h"

#include <QList>
#include <QString>

#include <optional>

enum class SongInsightPresentationPhase {
    initialLoading, // nothing to show yet, a load is running
    storyLoading,   // a payload is shown, the story is still being written, a load runs
    storyStalled,   // the same, but no load runs any more
    ready,          // the payload is complete
    storyFailed,    // a payload is shown, the server reports the story failed
    terminal,       // nothing more comes without the listener's action
};

QString toString(SongInsightPresentationPhase phase);

namespace SongInsightPresentation {

// The phase of a response (or of none) for the owner's loading flag. With a
// payload the flag matters only while the status is `processing`.
SongInsightPresentationPhase phase(const std::optional<SongInsightResponse> &response, bool isLoading);

} // namespace SongInsightPresentation

// One row of the credit list.
struct SongInsightCreditDisplayRow
{
    QString id;   // the credit's id, or "missing-lyricist" / "missing-composer"
    QString role; // as the server sent it
    QString name; // as the server sent it (several names stay one text)
    std::optional<SongInsightSource> source = std::nullopt;
    bool isFallback = false; // a placeholder for a role nobody is credited with

    // Every credit in order, with a lyricist placeholder in front when no role
    // is exactly "作词" and a composer placeholder at the end when none is
    // exactly "作曲". Nothing is merged or dropped.
    static QList<SongInsightCreditDisplayRow> rows(const QList<SongInsightCredit> &credits);

    bool operator==(const SongInsightCreditDisplayRow &) const = default;
};

// One creator's card of other works.
struct SongInsightCreatorWorkGroup
{
    QString id;    // role + ":" + creator
    QString role;  // "作词" or "作曲"
    QString title; // role + "作品"
    QString creatorSummary;
    QList<SongInsightCreatorWork> works; // at most two, in payload order

    // The lyricists' cards, then the composers'. Credited names (split at
    // "/／、&＆,，;；") come first, then further creators of the works of that
    // role; a credited name without works still gets its (empty) card.
    static QList<SongInsightCreatorWorkGroup> groups(const QList<SongInsightCreatorWork> &works,
                                                     const std::optional<QList<SongInsightCredit>> &credits);

    // The names in one credited text: split at the separators above, each
    // trimmed, empty pieces dropped.
    static QStringList names(const QString &text);

    bool operator==(const SongInsightCreatorWorkGroup &) const = default;
};
