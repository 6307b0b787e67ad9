/*
 * Shows the history of recognised songs as a searchable list with a detail view for one entry. The
 * full list is kept here; the search text and the selected id live in the window's model, whose
 * signals trigger the two refreshes. One refresh filters the entries into the rows model, the
 * other looks the selected id up in the full list and replaces the detail object when its content
 * differs. User actions take the reverse path: they change the window's model or call a
 * collaborator, and the view follows from there.
 */
#include "ViewModels/RecognitionHistoryPageModel.h"

#include "OrvaneCore/Support/DateText.h"
#include "OrvaneCore/Support/Text.h"
#include "ViewModels/MainWindowModel.h"
#include "ViewModels/PageEmptyState.h"

#include <QStringList>

// Joins the album and station names that are not blank. Album " Blue " with station "FM 1" gives
// "Blue / FM 1", a blank album leaves "FM 1", and with neither the fixed fallback text is used.
QString RecognitionHistoryRowText::metadataLine(const RecognizedSongHistoryEntry &entry)
{
    QStringList parts;
    for (const std::optional<QString> &part : {entry.albumName, entry.stationName}) {
        if (!part)
            continue;
        const QString trimmed = Text::trimmed(*part);
        if (!trimmed.isEmpty())
            parts.append(trimmed);
    }
    return parts.isEmpty() ? QStringLiteral("识别歌曲") : parts.join(QStringLiteral(" / "));
}

QString RecognitionHistoryRowText::accessibilityLabel(const RecognizedSongHistoryEntry &entry)
{
    return QStringLiteral("查看") + entry.title + QStringLiteral("的歌曲幕后详情");
}

QString RecognitionHistoryRowText::timeText(const RecognizedSongHistoryEntry &entry, const QLocale &locale,
                                            const QTimeZone &timeZone)
{
    return DateText::abbreviatedDateAndShortTime(entry.recognizedAt, locale, timeZone);
}

RecognitionHistoryRowsModel::RecognitionHistoryRowsModel(QLocale locale, QTimeZone timeZone, QObject *parent)
    : QAbstractListModel(parent)
    , m_locale(std::move(locale))
    , m_timeZone(std::move(timeZone))
{
}

int RecognitionHistoryRowsModel::rowCount(const QModelIndex &parent) const
{
    // A flat list: a valid parent is a row, and rows have no children.
    return parent.isValid() ? 0 : int(m_entries.size());
}

QVariant RecognitionHistoryRowsModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_entries.size())
        return {};
    const RecognizedSongHistoryEntry &entry = m_entries.at(index.row());
    switch (role) {
    case entryIDRole: return entry.id.toString(QUuid::WithoutBraces);
    case titleRole: return entry.title;
    case artistRole: return entry.artist;
    case metadataLineRole: return RecognitionHistoryRowText::metadataLine(entry);
    case sourceRole: return entry.source;
    case timeTextRole: return RecognitionHistoryRowText::timeText(entry, m_locale, m_timeZone);
    case artworkURLRole: return entry.artworkURL.value_or(QUrl());
    // The same test as in selectRow, so a row is offered as selectable exactly when choosing it
    // has an effect.
    case isSelectableRole: return entry.songInsightSnapshot.has_value();
    case accessibilityLabelRole:
        return entry.songInsightSnapshot ? RecognitionHistoryRowText::accessibilityLabel(entry) : QString();
    default: return {};
    }
}

QHash<int, QByteArray> RecognitionHistoryRowsModel::roleNames() const
{
    return {{entryIDRole, "entryID"},
            {titleRole, "title"},
            {artistRole, "artist"},
            {metadataLineRole, "metadataLine"},
            {sourceRole, "source"},
            {timeTextRole, "timeText"},
            {artworkURLRole, "artworkURL"},
            {isSelectableRole, "isSelectable"},
            {accessibilityLabelRole, "accessibilityLabel"}};
}

void RecognitionHistoryRowsModel::setEntries(const QList<RecognizedSongHistoryEntry> &entries)
{
    // A reset makes views rebuild their rows, so an equal list is dropped first. This matters
    // because refresh passes a list here on every change of the query.
    if (entries == m_entries)
        return;
    const bool countChanges = entries.size() != m_entries.size();
    beginResetModel();
    m_entries = entries;
    endResetModel();
    // Sent after the reset, when the new size can be read. Three entries replaced by three others
    // reset the rows without this signal.
    if (countChanges)
        Q_EMIT countChanged();
}

// The collaborators parameter has been moved from by the time m_rows is made, so the locale and
// time zone are read from the member, which must therefore be declared before m_rows. No rows are
// filled in here; they come with setEntries.
RecognitionHistoryPageModel::RecognitionHistoryPageModel(MainWindowModel &windowModel, Collaborators collaborators,
                                                         QObject *parent)
    : QObject(parent)
    , m_windowModel(windowModel)
    , m_collaborators(std::move(collaborators))
    , m_rows(new RecognitionHistoryRowsModel(m_collaborators.locale, m_collaborators.timeZone, this))
{
    connect(&windowModel, &MainWindowModel::recognitionSearchQueryChanged, this, &RecognitionHistoryPageModel::refresh);
    connect(&windowModel, &MainWindowModel::selectedRecognitionHistoryEntryIDChanged, this,
            &RecognitionHistoryPageModel::refreshDetail);
}

RecognitionHistoryPageModel::~RecognitionHistoryPageModel() = default;

// Keeps the entries whose title, artist or album contains the trimmed query, in their given order.
// A query of blanks counts as none and returns the whole list. The station name is not searched,
// although the metadata line shows it.
QList<RecognizedSongHistoryEntry> RecognitionHistoryPageModel::filtered(const QList<RecognizedSongHistoryEntry> &entries,
                                                                        const QString &query)
{
    const QString needle = Text::trimmed(query);
    if (needle.isEmpty())
        return entries;
    const Text::FoldOptions caseOnly{true, false, false};
    QList<RecognizedSongHistoryEntry> kept;
    for (const RecognizedSongHistoryEntry &entry : entries) {
        if (Text::containsFolded(entry.title, needle, caseOnly) || Text::containsFolded(entry.artist, needle, caseOnly)
            || (entry.albumName && Text::containsFolded(*entry.albumName, needle, caseOnly)))
            kept.append(entry);
    }
    return kept;
}

// Looks the id up in the list it is given. refreshDetail passes the unfiltered entries, so an open
// detail stays when the search hides its row. An id no longer in the list gives no model, which
// closes the detail.
std::optional<RecognitionHistorySongInsightDetailModel>
RecognitionHistoryPageModel::detailModel(const QList<RecognizedSongHistoryEntry> &entries,
                                         const QString &selectedEntryID)
{
    if (selectedEntryID.isEmpty())
        return std::nullopt;
    const QUuid id(selectedEntryID);
    for (const RecognizedSongHistoryEntry &entry : entries) {
        if (entry.id == id)
            return RecognitionHistorySongInsightDetailModel::make(entry);
    }
    return std::nullopt;
}

QString RecognitionHistoryPageModel::noMatchText(const QString &query)
{
    return QStringLiteral("没有找到与“") + query + QStringLiteral("”相关的歌曲");
}

void RecognitionHistoryPageModel::setEntries(const QList<RecognizedSongHistoryEntry> &entries)
{
    m_entries = entries;
    refresh();
    refreshDetail();
}

QString RecognitionHistoryPageModel::countText() const
{
    // Counts the rows left by the query: with 2 matches among 10 entries the number is 2.
    return pageCountText(m_rows->count(), QStringLiteral("首歌曲"));
}

QString RecognitionHistoryPageModel::noMatchText() const
{
    return noMatchText(m_windowModel.recognitionSearchQuery());
}

bool RecognitionHistoryPageModel::showsClearButton() const
{
    // Tests the query as typed, not trimmed, so a field holding only blanks can still be cleared
    // although it filters nothing.
    return !m_windowModel.recognitionSearchQuery().isEmpty();
}

QString RecognitionHistoryPageModel::emptySymbol() const
{
    return PageEmptyState::make(MainWindowNavigationSection::recognitionHistory, FavoriteGroupSelection::all()).symbol;
}

QString RecognitionHistoryPageModel::emptyTitle() const
{
    return PageEmptyState::make(MainWindowNavigationSection::recognitionHistory, FavoriteGroupSelection::all()).title;
}

QString RecognitionHistoryPageModel::emptyMessage() const
{
    return PageEmptyState::make(MainWindowNavigationSection::recognitionHistory, FavoriteGroupSelection::all()).message;
}

void RecognitionHistoryPageModel::clearQuery()
{
    m_windowModel.setRecognitionSearchQuery(QString());
}

void RecognitionHistoryPageModel::selectRow(int row)
{
    if (row < 0 || row >= m_rows->count())
        return;
    // The row number refers to the filtered rows, so the entry has to come from m_rows; the same
    // index in m_entries may be another song.
    const RecognizedSongHistoryEntry &entry = m_rows->entries().at(row);
    if (!entry.songInsightSnapshot)
        return;
    m_windowModel.setSelectedRecognitionHistoryEntryID(entry.id.toString(QUuid::WithoutBraces));
}

void RecognitionHistoryPageModel::deleteRow(int row)
{
    if (row < 0 || row >= m_rows->count())
        return;
    // The id is copied because the calls below may lead to new entries, and a reference into the
    // rows would then dangle.
    const QUuid id = m_rows->entries().at(row).id;
    // Both sides are compared as QUuid, so the text form of the selected id does not matter. The
    // selection is dropped before the deletion, which closes the detail while its entry still
    // exists.
    if (QUuid(m_windowModel.selectedRecognitionHistoryEntryID()) == id)
        m_windowModel.setSelectedRecognitionHistoryEntryID(QString());
    if (m_collaborators.deleteEntry)
        m_collaborators.deleteEntry(id);
}

void RecognitionHistoryPageModel::requestClearAll()
{
    if (m_collaborators.requestClear)
        m_collaborators.requestClear();
}

void RecognitionHistoryPageModel::refresh()
{
    m_rows->setEntries(filtered(m_entries, m_windowModel.recognitionSearchQuery()));
    // Sent even when the rows stay the same, because the no-match text and the clear button follow
    // the query itself: going from "ab" to "ab " keeps the rows but alters the text.
    Q_EMIT changed();
}

// Keeps the detail object when its content is unchanged, does nothing when there is none and none
// is wanted, and otherwise replaces or removes it. New entries that leave the shown one untouched
// therefore do not disturb the open view.
void RecognitionHistoryPageModel::refreshDetail()
{
    const auto model = detailModel(m_entries, m_windowModel.selectedRecognitionHistoryEntryID());
    if (m_detail && model && m_detail->model() == *model)
        return;
    if (!m_detail && !model)
        return;
    // Deleted later and not at once, since this can run inside the old object's own back callback:
    // clearing the selection signals straight into this method.
    if (m_detail)
        m_detail->deleteLater();
    m_detail = nullptr;
    if (model) {
        const QPointer<MainWindowModel> window(&m_windowModel);
        auto onBack = [window] {
            if (window)
                window->setSelectedRecognitionHistoryEntryID(QString());
        };
        // Stays empty without a share collaborator. Otherwise the closure owns copies of the entry
        // and payload, as the local model ends with this call.
        std::function<void()> onShare;
        if (m_collaborators.shareSongInsight) {
            onShare = [share = m_collaborators.shareSongInsight, entry = model->entry,
                       payload = model->response.payload] { share(entry, payload); };
        }
        m_detail = new RecognitionHistorySongInsightDetailViewModel(*model, std::move(onBack), std::move(onShare),
                                                                    m_collaborators.desktop, m_collaborators.locale,
                                                                    m_collaborators.timeZone, this);
    }
    // Sent once m_detail holds its final value, the new object or null.
    Q_EMIT detailChanged();
}
