#pragma once

#include "OrvaneCore/Library/FavoriteGroup.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

// The main window's alerts: the custom sleep-timer entry, the favourite
// group's name editor and deletion confirmation, the recognition-history
// clear confirmation and the notices (NetEase Cloud Music or QQ Music
// unavailable, a music-library action's result, an update check that cannot
// be made, the listener's own data that could not be read or saved). Each
// alert is shown while
// its state is set and clears that state when it closes, whichever button
// closed it.
class MainWindowAlerts : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the station browsing model")

    Q_PROPERTY(bool showsCustomSleepTimer READ showsCustomSleepTimer NOTIFY changed)
    Q_PROPERTY(QString customSleepTimerInput READ customSleepTimerInput WRITE setCustomSleepTimerInput NOTIFY changed)
    Q_PROPERTY(bool showsGroupEditor READ showsGroupEditor NOTIFY changed)
    Q_PROPERTY(QString groupEditorTitle READ groupEditorTitle NOTIFY changed)
    Q_PROPERTY(QString groupEditorConfirmTitle READ groupEditorConfirmTitle NOTIFY changed)
    Q_PROPERTY(QString groupNameDraft READ groupNameDraft WRITE setGroupNameDraft NOTIFY changed)
    Q_PROPERTY(bool canCommitGroupEditor READ canCommitGroupEditor NOTIFY changed)
    Q_PROPERTY(bool showsGroupDeletion READ showsGroupDeletion NOTIFY changed)
    Q_PROPERTY(QString groupDeletionButtonTitle READ groupDeletionButtonTitle NOTIFY changed)
    Q_PROPERTY(bool showsRecognitionHistoryClear READ showsRecognitionHistoryClear NOTIFY changed)
    Q_PROPERTY(bool showsNotice READ showsNotice NOTIFY changed)
    Q_PROPERTY(QString noticeTitle READ noticeTitle NOTIFY changed)
    Q_PROPERTY(QString noticeMessage READ noticeMessage NOTIFY changed)
    // Whether any of the alerts above is up (the window makes its alert
    // dialogs with the first one).
    Q_PROPERTY(bool showsAnyAlert READ showsAnyAlert NOTIFY changed)

public:
    // A notice published by the central state; cleared by closing its alert.
    struct Notice
    {
        QString title;
        QString message;
        bool operator==(const Notice &) const = default;
    };
    enum class NoticeKind {
        netEaseIntegrationIssue,
        qqMusicIntegrationIssue,
        musicLibraryActionResult,
        updateCheckIssue,
        libraryNotice
    };
    static QString updateCheckTitle() { return QStringLiteral("检查更新"); }

    struct Collaborators
    {
        std::function<void(double seconds)> startSleepTimer;
        std::function<std::optional<FavoriteGroup>(const QString &name)> createFavoriteGroup;
        std::function<bool(const QString &id, const QString &name)> renameFavoriteGroup;
        std::function<void(const QString &id)> deleteFavoriteGroup;
        // The favourites page's filter: a group id, or none for all favourites.
        std::function<void(const std::optional<QString> &groupID)> selectFavoriteGroup;
        // Closes the recognition detail, empties its search and clears the history.
        std::function<void()> clearRecognitionHistory;
        // Clears the central state's published notice of that kind (the
        // update check's notice is the alerts' own).
        std::function<void(NoticeKind)> clearNotice;
    };

    // The longest custom sleep timer: a day.
    static constexpr double maximumSleepTimerSeconds = 24 * 60 * 60;

    explicit MainWindowAlerts(Collaborators collaborators, QObject *parent = nullptr);

    // Minutes as typed: the whole text in C-locale floating-point syntax
    // (no white space, "." as the decimal point, an exponent allowed). The
    // duration in seconds when it is finite, positive and at most a day.
    static std::optional<double> sleepTimerSeconds(const QString &minutes);

    bool showsCustomSleepTimer() const { return m_showsCustomSleepTimer; }
    const QString &customSleepTimerInput() const { return m_customSleepTimerInput; }
    void setCustomSleepTimerInput(const QString &input);
    Q_INVOKABLE void presentCustomSleepTimer();
    Q_INVOKABLE void confirmCustomSleepTimer();
    Q_INVOKABLE void cancelCustomSleepTimer();

    bool showsGroupEditor() const { return m_editor.has_value(); }
    QString groupEditorTitle() const;
    QString groupEditorConfirmTitle() const;
    const QString &groupNameDraft() const { return m_groupNameDraft; }
    void setGroupNameDraft(const QString &draft);
    bool canCommitGroupEditor() const;
    void beginCreatingFavoriteGroup();
    void beginRenamingFavoriteGroup(const FavoriteGroup &group);
    Q_INVOKABLE void commitGroupEditor();
    Q_INVOKABLE void dismissGroupEditor();

    bool showsGroupDeletion() const { return m_pendingDelete.has_value(); }
    QString groupDeletionButtonTitle() const;
    void requestFavoriteGroupDeletion(const FavoriteGroup &group);
    Q_INVOKABLE void confirmGroupDeletion();
    Q_INVOKABLE void dismissGroupDeletion();

    bool showsRecognitionHistoryClear() const { return m_showsRecognitionHistoryClear; }
    Q_INVOKABLE void requestRecognitionHistoryClear();
    Q_INVOKABLE void confirmRecognitionHistoryClear();
    Q_INVOKABLE void dismissRecognitionHistoryClear();

    // The notices, in the order the window shows them.
    void setNotice(NoticeKind kind, const std::optional<QString> &message);
    void setMusicLibraryActionResult(const std::optional<Notice> &notice);
    // The first of the central state's notices about the listener's data.
    void setLibraryNotice(const std::optional<Notice> &notice);
    bool showsNotice() const { return currentNotice().has_value(); }
    QString noticeTitle() const;
    QString noticeMessage() const;
    Q_INVOKABLE void dismissNotice();

    bool showsAnyAlert() const
    {
        return showsCustomSleepTimer() || showsGroupEditor() || showsGroupDeletion() || showsRecognitionHistoryClear()
            || showsNotice();
    }

Q_SIGNALS:
    void changed();

private:
    struct Editor
    {
        std::optional<FavoriteGroup> renaming; // none: creating
    };
    std::optional<std::pair<NoticeKind, Notice>> currentNotice() const;

    Collaborators m_collaborators;
    bool m_showsCustomSleepTimer = false;
    QString m_customSleepTimerInput;
    std::optional<Editor> m_editor;
    QString m_groupNameDraft;
    std::optional<FavoriteGroup> m_pendingDelete;
    bool m_showsRecognitionHistoryClear = false;
    std::optional<QString> m_netEaseIssue;
    std::optional<QString> m_qqMusicIssue;
    std::optional<Notice> m_musicLibraryResult;
    std::optional<QString> m_updateCheckIssue;
    std::optional<Notice> m_libraryNotice;
};
