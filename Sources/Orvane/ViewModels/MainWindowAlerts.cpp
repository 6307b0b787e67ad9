/*
 * Keeps each alert's state as a flag or an optional whose presence shows the alert, and hands
 * confirmed actions to callbacks. A confirm method runs its callback and then the same closing
 * method as cancelling, so the alert closes whether or not the action succeeded. Callbacks may be
 * left empty and are tested before use, since calling an empty std::function throws. One changed()
 * signal serves all properties. Notices have one slot per kind and a fixed order, so closing one
 * uncovers the next.
 */
#include "ViewModels/MainWindowAlerts.h"

#include "OrvaneCore/Support/Text.h"

#include <cctype>
#include <clocale>
#include <cmath>
#include <cstdlib>

#include <locale.h>

MainWindowAlerts::MainWindowAlerts(Collaborators collaborators, QObject *parent)
    : QObject(parent)
    , m_collaborators(std::move(collaborators))
{
}

std::optional<double> MainWindowAlerts::sleepTimerSeconds(const QString &minutes)
{
    const QByteArray text = minutes.toUtf8();
    // strtod would skip leading white space; the whole text must be the number.
    if (text.isEmpty() || std::isspace(static_cast<unsigned char>(text.front())))
        return std::nullopt;
    // Made once and kept for the process. Parsing with it keeps "1.5" valid even where the user's
    // locale writes a decimal comma.
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
    char *end = nullptr;
    const double value = strtod_l(text.constData(), &end, cLocale);
    // Parsing must reach the last byte: "10m" stops after two of three bytes and is refused.
    if (end != text.constData() + text.size())
        return std::nullopt;
    const double seconds = value * 60;
    // "1.5" gives 90 s and "1440" gives exactly the maximum of 86400, while "1441" gives 86460 and
    // is refused. strtod also accepts "inf" and "nan"; NaN would pass both range comparisons,
    // hence the finite tests.
    if (!std::isfinite(value) || !std::isfinite(seconds) || value <= 0 || seconds > maximumSleepTimerSeconds)
        return std::nullopt;
    return seconds;
}

void MainWindowAlerts::setCustomSleepTimerInput(const QString &input)
{
    // Ignoring an equal value keeps a two-way binding with the text field from looping.
    if (input == m_customSleepTimerInput)
        return;
    m_customSleepTimerInput = input;
    Q_EMIT changed();
}

void MainWindowAlerts::presentCustomSleepTimer()
{
    m_showsCustomSleepTimer = true;
    Q_EMIT changed();
}

void MainWindowAlerts::confirmCustomSleepTimer()
{
    // Input that is not a valid duration starts nothing, and the alert closes all the same.
    if (const auto seconds = sleepTimerSeconds(m_customSleepTimerInput); seconds && m_collaborators.startSleepTimer)
        m_collaborators.startSleepTimer(*seconds);
    cancelCustomSleepTimer();
}

void MainWindowAlerts::cancelCustomSleepTimer()
{
    m_customSleepTimerInput.clear();
    m_showsCustomSleepTimer = false;
    Q_EMIT changed();
}

QString MainWindowAlerts::groupEditorTitle() const
{
    // Two levels of optional: the outer one says whether the editor is open, the inner one whether
    // it renames. A closed editor reads as creating.
    return m_editor && m_editor->renaming ? QStringLiteral("重命名分组") : QStringLiteral("新增分组");
}

QString MainWindowAlerts::groupEditorConfirmTitle() const
{
    return m_editor && m_editor->renaming ? QStringLiteral("保存") : QStringLiteral("新增");
}

void MainWindowAlerts::setGroupNameDraft(const QString &draft)
{
    if (draft == m_groupNameDraft)
        return;
    m_groupNameDraft = draft;
    Q_EMIT changed();
}

bool MainWindowAlerts::canCommitGroupEditor() const
{
    // Trimming is for this test only; the callbacks receive the draft as typed.
    return !Text::trimmed(m_groupNameDraft).isEmpty();
}

void MainWindowAlerts::beginCreatingFavoriteGroup()
{
    m_groupNameDraft.clear();
    m_editor = Editor{};
    Q_EMIT changed();
}

void MainWindowAlerts::beginRenamingFavoriteGroup(const FavoriteGroup &group)
{
    m_groupNameDraft = group.name;
    // Keeps a copy of the group, so committing does not depend on the caller's object.
    m_editor = Editor{group};
    Q_EMIT changed();
}

void MainWindowAlerts::commitGroupEditor()
{
    if (m_editor) {
        if (!m_editor->renaming) {
            const auto group =
                m_collaborators.createFavoriteGroup ? m_collaborators.createFavoriteGroup(m_groupNameDraft) : std::nullopt;
            // The filter moves to the new group only if one was made; on failure the current
            // selection stays.
            if (group && m_collaborators.selectFavoriteGroup)
                m_collaborators.selectFavoriteGroup(group->id);
        } else {
            // Copied out so that the id stays valid even if a callback closes the editor.
            const QString id = m_editor->renaming->id;
            const bool renamed =
                m_collaborators.renameFavoriteGroup && m_collaborators.renameFavoriteGroup(id, m_groupNameDraft);
            if (renamed && m_collaborators.selectFavoriteGroup)
                m_collaborators.selectFavoriteGroup(id);
        }
    }
    dismissGroupEditor();
}

void MainWindowAlerts::dismissGroupEditor()
{
    // The draft is left as it is, because both ways of opening the editor overwrite it.
    m_editor.reset();
    Q_EMIT changed();
}

QString MainWindowAlerts::groupDeletionButtonTitle() const
{
    return m_pendingDelete ? QStringLiteral("删除「") + m_pendingDelete->name + QStringLiteral("」") : QString();
}

void MainWindowAlerts::requestFavoriteGroupDeletion(const FavoriteGroup &group)
{
    m_pendingDelete = group;
    Q_EMIT changed();
}

void MainWindowAlerts::confirmGroupDeletion()
{
    if (m_pendingDelete) {
        if (m_collaborators.deleteFavoriteGroup)
            m_collaborators.deleteFavoriteGroup(m_pendingDelete->id);
        // The deleted group may be the one selected, so the filter returns to all favourites. This
        // happens for whichever group was deleted.
        if (m_collaborators.selectFavoriteGroup)
            m_collaborators.selectFavoriteGroup(std::nullopt);
    }
    dismissGroupDeletion();
}

void MainWindowAlerts::dismissGroupDeletion()
{
    m_pendingDelete.reset();
    Q_EMIT changed();
}

void MainWindowAlerts::requestRecognitionHistoryClear()
{
    m_showsRecognitionHistoryClear = true;
    Q_EMIT changed();
}

void MainWindowAlerts::confirmRecognitionHistoryClear()
{
    if (m_collaborators.clearRecognitionHistory)
        m_collaborators.clearRecognitionHistory();
    dismissRecognitionHistoryClear();
}

void MainWindowAlerts::dismissRecognitionHistoryClear()
{
    m_showsRecognitionHistoryClear = false;
    Q_EMIT changed();
}

void MainWindowAlerts::setNotice(NoticeKind kind, const std::optional<QString> &message)
{
    // An empty message clears the slot. The other two kinds bring their own titles and have their
    // own setters; passed here, they change no slot.
    if (kind == NoticeKind::netEaseIntegrationIssue)
        m_netEaseIssue = message;
    else if (kind == NoticeKind::qqMusicIntegrationIssue)
        m_qqMusicIssue = message;
    else if (kind == NoticeKind::updateCheckIssue)
        m_updateCheckIssue = message;
    Q_EMIT changed();
}

void MainWindowAlerts::setMusicLibraryActionResult(const std::optional<Notice> &notice)
{
    m_musicLibraryResult = notice;
    Q_EMIT changed();
}

void MainWindowAlerts::setLibraryNotice(const std::optional<Notice> &notice)
{
    m_libraryNotice = notice;
    Q_EMIT changed();
}

std::optional<std::pair<MainWindowAlerts::NoticeKind, MainWindowAlerts::Notice>> MainWindowAlerts::currentNotice() const
{
    // The order of these tests is the priority. With both a QQ Music issue and a library notice
    // set, the first is shown, and the second appears once it is dismissed.
    if (m_netEaseIssue)
        return std::pair{NoticeKind::netEaseIntegrationIssue, Notice{QStringLiteral("网易云音乐暂不可用"), *m_netEaseIssue}};
    if (m_qqMusicIssue)
        return std::pair{NoticeKind::qqMusicIntegrationIssue, Notice{QStringLiteral("QQ 音乐暂不可用"), *m_qqMusicIssue}};
    if (m_musicLibraryResult)
        return std::pair{NoticeKind::musicLibraryActionResult, *m_musicLibraryResult};
    if (m_updateCheckIssue)
        return std::pair{NoticeKind::updateCheckIssue, Notice{updateCheckTitle(), *m_updateCheckIssue}};
    if (m_libraryNotice)
        return std::pair{NoticeKind::libraryNotice, *m_libraryNotice};
    return std::nullopt;
}

QString MainWindowAlerts::noticeTitle() const
{
    const auto notice = currentNotice();
    return notice ? notice->second.title : QStringLiteral("音乐收藏结果");
}

QString MainWindowAlerts::noticeMessage() const
{
    const auto notice = currentNotice();
    return notice ? notice->second.message : QString();
}

void MainWindowAlerts::dismissNotice()
{
    // A copy, so the kind is still at hand after its slot has been reset.
    const auto notice = currentNotice();
    if (!notice)
        return;
    switch (notice->first) {
    case NoticeKind::netEaseIntegrationIssue:
        m_netEaseIssue.reset();
        break;
    case NoticeKind::qqMusicIntegrationIssue:
        m_qqMusicIssue.reset();
        break;
    case NoticeKind::musicLibraryActionResult:
        m_musicLibraryResult.reset();
        break;
    case NoticeKind::updateCheckIssue:
        m_updateCheckIssue.reset();
        break;
    case NoticeKind::libraryNotice:
        m_libraryNotice.reset();
        break;
    }
    // Called after the local slot is emptied, so a new notice that the callback sets in turn is
    // not wiped.
    if (m_collaborators.clearNotice)
        m_collaborators.clearNotice(notice->first);
    Q_EMIT changed();
}
