#pragma once

#include "Design/InterfaceLocale.h"
#include "OrvaneCore/Display/RecognitionHistorySongInsightDetailModel.h"
#include "OrvaneCore/Library/RecognizedSongHistoryEntry.h"
#include "ViewModels/RecognitionHistorySongInsightDetailViewModel.h"

#include <QAbstractListModel>
#include <QList>
#include <QLocale>
#include <QObject>
#include <QPointer>
#include <QTimeZone>
#include <QUuid>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>

class DesktopServices;
class MainWindowModel;

// What one row of the recognition history shows.
namespace RecognitionHistoryRowText {
// The trimmed album and station names that are not empty, joined by " / ";
// "识别歌曲" when neither is left.
QString metadataLine(const RecognizedSongHistoryEntry &entry);
// "查看" + title + "的歌曲幕后详情": the label of a row that opens its insight.
QString accessibilityLabel(const RecognizedSongHistoryEntry &entry);
// The moment of the recognition in the locale's abbreviated date and short time.
QString timeText(const RecognizedSongHistoryEntry &entry, const QLocale &locale,
                 const QTimeZone &timeZone = QTimeZone());
} // namespace RecognitionHistoryRowText

// The rows of the shown (filtered) entries, newest first.
class RecognitionHistoryRowsModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the recognition-history page model")
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    enum Role {
        entryIDRole = Qt::UserRole + 1,
        titleRole,
        artistRole,
        metadataLineRole,
        sourceRole,
        timeTextRole,
        artworkURLRole,
        isSelectableRole,
        accessibilityLabelRole,
    };

    RecognitionHistoryRowsModel(QLocale locale, QTimeZone timeZone, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    int count() const { return int(m_entries.size()); }
    const QList<RecognizedSongHistoryEntry> &entries() const { return m_entries; }
    void setEntries(const QList<RecognizedSongHistoryEntry> &entries);

Q_SIGNALS:
    void countChanged();

private:
    QLocale m_locale;
    QTimeZone m_timeZone;
    QList<RecognizedSongHistoryEntry> m_entries;
};

// The recognition-history page: the search over the history, the list or
// its empty and no-match states, a row's detail page with its saved song
// insight, deleting one entry and asking to clear them all. The search text
// and the selected entry are the window's (MainWindowModel); the history is
// the central state's, handed in through setEntries().
class RecognitionHistoryPageModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the window's state binding")

    Q_PROPERTY(RecognitionHistoryRowsModel *rows READ rows CONSTANT)
    Q_PROPERTY(QString countText READ countText NOTIFY changed)
    Q_PROPERTY(bool showsEmptyState READ showsEmptyState NOTIFY changed)
    Q_PROPERTY(bool showsNoMatch READ showsNoMatch NOTIFY changed)
    Q_PROPERTY(QString noMatchText READ noMatchText NOTIFY changed)
    Q_PROPERTY(bool showsClearButton READ showsClearButton NOTIFY changed)
    Q_PROPERTY(QString emptySymbol READ emptySymbol CONSTANT)
    Q_PROPERTY(QString emptyTitle READ emptyTitle CONSTANT)
    Q_PROPERTY(QString emptyMessage READ emptyMessage CONSTANT)
    Q_PROPERTY(QString searchPlaceholder READ searchPlaceholder CONSTANT)
    Q_PROPERTY(QString clearAllTitle READ clearAllTitle CONSTANT)
    Q_PROPERTY(QString deleteEntryTitle READ deleteEntryTitle CONSTANT)
    // The detail page of the selected entry; null shows the list.
    Q_PROPERTY(RecognitionHistorySongInsightDetailViewModel *detail READ detail NOTIFY detailChanged)

public:
    using ShareSongInsight =
        std::function<void(const RecognizedSongHistoryEntry &entry, const std::optional<SongInsightPayload> &payload)>;

    struct Collaborators
    {
        std::function<void(const QUuid &id)> deleteEntry;
        // Opens the window's "清空识别历史？" confirmation.
        std::function<void()> requestClear;
        // Makes the share image of a saved insight and opens the share
        // preview. Absent: the detail page offers no share.
        ShareSongInsight shareSongInsight;
        std::shared_ptr<DesktopServices> desktop;
        QLocale locale = InterfaceLocale::locale();
        QTimeZone timeZone = QTimeZone();
    };

    RecognitionHistoryPageModel(MainWindowModel &windowModel, Collaborators collaborators, QObject *parent = nullptr);
    ~RecognitionHistoryPageModel() override;

    // The entries whose title, artist or album contains the trimmed query,
    // ignoring case only; all of them for a blank query. Store order.
    static QList<RecognizedSongHistoryEntry> filtered(const QList<RecognizedSongHistoryEntry> &entries,
                                                      const QString &query);
    // The detail of the entry with that id in the whole history; none without
    // an id, for an unknown id or for an entry without saved insight.
    static std::optional<RecognitionHistorySongInsightDetailModel>
    detailModel(const QList<RecognizedSongHistoryEntry> &entries, const QString &selectedEntryID);
    // "没有找到与“" + the query as typed + "”相关的歌曲".
    static QString noMatchText(const QString &query);

    void setEntries(const QList<RecognizedSongHistoryEntry> &entries);
    // The share of a saved insight, for detail pages opened from now on.
    void setShareSongInsight(ShareSongInsight share) { m_collaborators.shareSongInsight = std::move(share); }

    RecognitionHistoryRowsModel *rows() const { return m_rows; }
    QString countText() const;
    bool showsEmptyState() const { return m_entries.isEmpty(); }
    bool showsNoMatch() const { return !m_entries.isEmpty() && m_rows->count() == 0; }
    QString noMatchText() const;
    bool showsClearButton() const;
    QString emptySymbol() const;
    QString emptyTitle() const;
    QString emptyMessage() const;
    static QString searchPlaceholder() { return QStringLiteral("搜索歌名、歌手..."); }
    static QString clearAllTitle() { return QStringLiteral("清空"); }
    static QString deleteEntryTitle() { return QStringLiteral("删除这条历史"); }
    RecognitionHistorySongInsightDetailViewModel *detail() const { return m_detail; }

    // The field's clear button.
    Q_INVOKABLE void clearQuery();
    // A click on a row: opens its detail when it has a saved insight.
    Q_INVOKABLE void selectRow(int row);
    // The row's "删除这条历史": no confirmation; a selected entry is
    // deselected first.
    Q_INVOKABLE void deleteRow(int row);
    // "清空": asks through the window's confirmation.
    Q_INVOKABLE void requestClearAll();

Q_SIGNALS:
    void changed();
    void detailChanged();

private:
    void refresh();
    void refreshDetail();

    MainWindowModel &m_windowModel;
    Collaborators m_collaborators;
    QList<RecognizedSongHistoryEntry> m_entries;
    RecognitionHistoryRowsModel *m_rows = nullptr;
    QPointer<RecognitionHistorySongInsightDetailViewModel> m_detail;
};
