/*
 * Prepares song insights for display in three independent parts: the phase of the panel, the
 * credit rows and the works grouped by creator. The phase depends only on the response and the
 * loading flag. Credit rows keep the given order and gain placeholders for a missing lyricist or
 * composer. Work groups combine the credits with the list of works, using names to split a credit
 * that holds several people.
 */
#include "OrvaneCore/Display/SongInsightDisplayRows.h"

#include "OrvaneCore/Support/Text.h"

#include <QSet>

#include <algorithm>

namespace {

const QString lyricistRole = QStringLiteral("作词");
const QString composerRole = QStringLiteral("作曲");
const QString notFoundName = QStringLiteral("暂未找到可靠资料");
const QString nameSeparators = QStringLiteral("/／、&＆,，;；");

bool hasRole(const QList<SongInsightCredit> &credits, const QString &role)
{
    return std::any_of(credits.cbegin(), credits.cend(),
                       [&](const SongInsightCredit &credit) { return credit.role == role; });
}

SongInsightCreditDisplayRow placeholder(const QString &id, const QString &role)
{
    return SongInsightCreditDisplayRow{id, role, notFoundName, std::nullopt, true};
}

// Makes the groups of one role in three passes: collect the credited names, select the works of
// the role, then build one group per distinct name. Credited names come first, followed by
// creators known only from a work.
QList<SongInsightCreatorWorkGroup> groupsOfRole(const QString &role, const QString &shortRole,
                                                const QList<SongInsightCreatorWork> &works,
                                                const QList<SongInsightCredit> &credits)
{
    QStringList credited;
    for (const SongInsightCredit &credit : credits) {
        if (credit.role == role)
            credited += SongInsightCreatorWorkGroup::names(credit.name);
    }

    QList<SongInsightCreatorWork> included;
    for (const SongInsightCreatorWork &work : works) {
        const QString workRole = work.role.value_or(QString());
        // A work with a role must match its full or short form. One without a role is assigned
        // through the credits, so it can appear under both roles when its creator is credited as
        // lyricist and composer.
        const bool belongs = workRole.isEmpty() ? credited.contains(work.creator)
                                                : (workRole == role || workRole == shortRole);
        if (belongs)
            included.append(work);
    }

    QStringList groupNames;
    QSet<QString> seen;
    const auto addName = [&](const QString &name) {
        // The set drops repeats while the list keeps first-seen order. Group ids are built from
        // role and name, so a repeated name would give two groups the same id.
        if (!name.isEmpty() && !seen.contains(name)) {
            seen.insert(name);
            groupNames.append(name);
        }
    };
    for (const QString &name : std::as_const(credited))
        addName(name);
    for (const SongInsightCreatorWork &work : std::as_const(included))
        addName(work.creator);

    QList<SongInsightCreatorWorkGroup> groups;
    for (const QString &name : std::as_const(groupNames)) {
        SongInsightCreatorWorkGroup group{role + QLatin1Char(':') + name, role, role + QStringLiteral("作品"), name, {}};
        for (const SongInsightCreatorWork &work : std::as_const(included)) {
            // Only the first two works of a creator are kept, in input order. A credited name
            // without works still gets a group, with an empty list.
            if (work.creator == name && group.works.size() < 2)
                group.works.append(work);
        }
        groups.append(std::move(group));
    }
    return groups;
}

} // namespace

QString toString(SongInsightPresentationPhase phase)
{
    switch (phase) {
    case SongInsightPresentationPhase::initialLoading:
        return QStringLiteral("initialLoading");
    case SongInsightPresentationPhase::storyLoading:
        return QStringLiteral("storyLoading");
    case SongInsightPresentationPhase::storyStalled:
        return QStringLiteral("storyStalled");
    case SongInsightPresentationPhase::ready:
        return QStringLiteral("ready");
    case SongInsightPresentationPhase::storyFailed:
        return QStringLiteral("storyFailed");
    case SongInsightPresentationPhase::terminal:
        return QStringLiteral("terminal");
    }
    return QString();
}

SongInsightPresentationPhase SongInsightPresentation::phase(const std::optional<SongInsightResponse> &response,
                                                            bool isLoading)
{
    using Phase = SongInsightPresentationPhase;
    if (!response)
        return isLoading ? Phase::initialLoading : Phase::terminal;
    // Without a payload the status matters only while processing and loading; even a ready
    // response then ends in the terminal phase.
    if (!response->payload)
        return response->status == SongInsightStatus::processing && isLoading ? Phase::initialLoading
                                                                              : Phase::terminal;
    switch (response->status) {
    case SongInsightStatus::processing:
        // The same unfinished answer counts as stalled once nobody is loading any more.
        return isLoading ? Phase::storyLoading : Phase::storyStalled;
    case SongInsightStatus::ready:
        return Phase::ready;
    case SongInsightStatus::failed:
        return Phase::storyFailed;
    case SongInsightStatus::unavailable:
        break;
    }
    return Phase::terminal;
}

QList<SongInsightCreditDisplayRow> SongInsightCreditDisplayRow::rows(const QList<SongInsightCredit> &credits)
{
    QList<SongInsightCreditDisplayRow> rows;
    // Room for the two possible placeholders; an empty credit list produces exactly those two
    // rows.
    rows.reserve(credits.size() + 2);
    if (!hasRole(credits, lyricistRole))
        rows.append(placeholder(QStringLiteral("missing-lyricist"), lyricistRole));
    for (const SongInsightCredit &credit : credits)
        rows.append(SongInsightCreditDisplayRow{credit.id(), credit.role, credit.name, credit.source, false});
    if (!hasRole(credits, composerRole))
        rows.append(placeholder(QStringLiteral("missing-composer"), composerRole));
    return rows;
}

QStringList SongInsightCreatorWorkGroup::names(const QString &text)
{
    QStringList names;
    QString piece;
    // Closes the current piece. Blank pieces are dropped, so "A//B" or a trailing separator adds
    // no empty name.
    const auto finish = [&] {
        const QString name = Text::trimmed(piece);
        if (!name.isEmpty())
            names.append(name);
        piece.clear();
    };
    // Splits at every separator: "A/B、C" gives A, B and C. A single name containing "&" is split
    // too, and repeats are kept for the caller to handle.
    for (const QChar character : text) {
        if (nameSeparators.contains(character))
            finish();
        else
            piece.append(character);
    }
    // The last name has no separator after it and would be lost without this call.
    finish();
    return names;
}

QList<SongInsightCreatorWorkGroup> SongInsightCreatorWorkGroup::groups(
    const QList<SongInsightCreatorWork> &works, const std::optional<QList<SongInsightCredit>> &credits)
{
    // Absent credits are treated as an empty list, so works without a role then belong to no
    // group.
    const QList<SongInsightCredit> creditList = credits.value_or(QList<SongInsightCredit>());
    return groupsOfRole(lyricistRole, QStringLiteral("词"), works, creditList)
        + groupsOfRole(composerRole, QStringLiteral("曲"), works, creditList);
}
