#pragma once

#include "OrvaneCore/Library/FavoriteGroup.h"
#include "OrvaneCore/Playback/LastPlaybackState.h"
#include "OrvaneCore/Playback/MainWindowNavigationSection.h"
#include "Share/SharePreviewWindow.h"
#include "Playback/MacAudioPlayer.h"
#include "ViewModels/MainWindowNavigation.h"
#include "ViewModels/StationPagesWindow.h"

#include <QColor>
#include <QImage>
#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <QPointer>

#include <functional>
#include <optional>

// The main window's own state and everything its shell shows: the selected
// page with its texts, the full-player and play-queue flags, the favourites
// filter, the sidebar rows with their counts and the on-air card. The
// central state's values come in through the setters (see
// MainWindowStateBinding); every page change goes through
// selectSidebarSection().
class NowPlayingModel;
class StationBrowsingModel;
struct SongInsightPayload;
class RecognitionHistoryPageModel;
class SettingsPageModel;
class RecognitionPlatformActions;
class RecognitionShare;
class ShareCardPreviewModel;
class AccountViewsModel;

class MainWindowModel : public QObject, public StationPagesWindow, public SharePreviewWindow
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the application")
    Q_MOC_INCLUDE("ViewModels/StationBrowsingModel.h")
    Q_MOC_INCLUDE("ViewModels/NowPlayingModel.h")
    Q_MOC_INCLUDE("ViewModels/RecognitionHistoryPageModel.h")
    Q_MOC_INCLUDE("ViewModels/SettingsPageModel.h")
    Q_MOC_INCLUDE("ViewModels/RecognitionPlatformActions.h")
    Q_MOC_INCLUDE("Share/ShareCardPreviewModel.h")
    Q_MOC_INCLUDE("ViewModels/AccountViewsModel.h")

    Q_PROPERTY(QString selectedSection READ selectedSectionName NOTIFY selectedSectionChanged)
    Q_PROPERTY(QString pageName READ pageName NOTIFY selectedSectionChanged)
    Q_PROPERTY(bool browserIncludesSearch READ browserIncludesSearch NOTIFY selectedSectionChanged)
    Q_PROPERTY(QString pageTitle READ pageTitle NOTIFY selectedSectionChanged)
    Q_PROPERTY(QString pageSubtitle READ pageSubtitle NOTIFY selectedSectionChanged)
    Q_PROPERTY(QString favoriteGroupFilter READ favoriteGroupFilter NOTIFY favoriteGroupFilterChanged)
    Q_PROPERTY(bool isPlayerPresented READ isPlayerPresented NOTIFY isPlayerPresentedChanged)
    Q_PROPERTY(bool isPlaylistPresented READ isPlaylistPresented WRITE setPlaylistPresented NOTIFY
                   isPlaylistPresentedChanged)
    Q_PROPERTY(bool isSearchFieldFocused READ isSearchFieldFocused NOTIFY isSearchFieldFocusedChanged)
    Q_PROPERTY(QString recognitionSearchQuery READ recognitionSearchQuery WRITE setRecognitionSearchQuery NOTIFY
                   recognitionSearchQueryChanged)
    Q_PROPERTY(QString stationSearchTerm READ stationSearchTerm WRITE setStationSearchTerm NOTIFY
                   stationSearchTermChanged)
    Q_PROPERTY(QString selectedRecognitionHistoryEntryID READ selectedRecognitionHistoryEntryID WRITE
                   setSelectedRecognitionHistoryEntryID NOTIFY selectedRecognitionHistoryEntryIDChanged)
    Q_PROPERTY(bool showsMiniPlayer READ showsMiniPlayer NOTIFY showsMiniPlayerChanged)
    Q_PROPERTY(int pageBottomPadding READ pageBottomPadding NOTIFY showsMiniPlayerChanged)
    // The scrim under the mini player, and the time the players take to come and go (ms).
    Q_PROPERTY(int miniPlayerScrimHeight READ miniPlayerScrimHeight CONSTANT)
    Q_PROPERTY(int playerTransitionDuration READ playerTransitionDuration CONSTANT)
    Q_PROPERTY(QVariantList sidebarGroups READ sidebarGroups NOTIFY sidebarChanged)
    Q_PROPERTY(bool isOnAir READ isOnAir NOTIFY statusCardChanged)
    Q_PROPERTY(QString statusLabel READ statusLabel NOTIFY statusCardChanged)
    Q_PROPERTY(QColor statusLabelColor READ statusLabelColor NOTIFY statusCardChanged)
    // Why the current station does not play, after a failure; empty otherwise.
    Q_PROPERTY(QString statusNotice READ statusNotice NOTIFY statusCardChanged)
    Q_PROPERTY(QString stationLine READ stationLine NOTIFY statusCardChanged)
    Q_PROPERTY(QString applicationName READ applicationName CONSTANT)
    // The station pages' models (discover, play queue, ...), set by the state binding.
    Q_PROPERTY(StationBrowsingModel *stationBrowsing READ stationBrowsing NOTIFY stationBrowsingChanged)
    // The full player and the mini player, set by the state binding.
    Q_PROPERTY(NowPlayingModel *nowPlaying READ nowPlaying NOTIFY nowPlayingChanged)
    // The recognition-history and settings pages' models, set by the state binding.
    Q_PROPERTY(RecognitionHistoryPageModel *recognitionHistory READ recognitionHistory NOTIFY pageModelsChanged)
    Q_PROPERTY(SettingsPageModel *settings READ settings NOTIFY pageModelsChanged)
    // The recognised song's actions (the result card's row), set by the state binding.
    Q_PROPERTY(RecognitionPlatformActions *recognitionActions READ recognitionActions NOTIFY
                   recognitionActionsChanged)
    // --- the share preview (the images themselves are C++ values) ---
    Q_PROPERTY(bool isGeneratingShareCard READ isGeneratingShareCard NOTIFY isGeneratingShareCardChanged)
    Q_PROPERTY(bool showSharePreview READ showSharePreview WRITE setShowSharePreview NOTIFY showSharePreviewChanged)
    Q_PROPERTY(bool shareCardIncludesQRCode READ shareCardIncludesQRCode WRITE setShareCardIncludesQRCode NOTIFY
                   shareCardIncludesQRCodeChanged)
    Q_PROPERTY(QString sharePreviewTitle READ sharePreviewTitle NOTIFY sharePreviewTitleChanged)
    Q_PROPERTY(ShareCardPreviewModel *sharePreview READ sharePreview CONSTANT)
    // The account row, the login sheet and the music-platform overlays, set by the state binding.
    Q_PROPERTY(AccountViewsModel *accountViews READ accountViews NOTIFY accountViewsChanged)

public:
    explicit MainWindowModel(QObject *parent = nullptr);

    static int miniPlayerScrimHeight() { return 118; }
    static int playerTransitionDuration() { return 250; }

    // --- what the window does with the central state -----------------------
    // Remembers the section (and the favourites filter on that page) in the
    // saved playback context.
    std::function<void(MainWindowNavigationSection, std::optional<QString>)> rememberPlaybackNavigation;
    // Brings the window forward (for the search field's focus).
    std::function<void()> activateWindow;
    // The two station look-ups of the central state.
    std::function<void(QString term)> runStationSearch;
    std::function<void()> runDiscovery;

    StationBrowsingModel *stationBrowsing() const;
    void setStationBrowsing(StationBrowsingModel *model);
    NowPlayingModel *nowPlaying() const;
    void setNowPlaying(NowPlayingModel *model);
    RecognitionHistoryPageModel *recognitionHistory() const;
    void setRecognitionHistory(RecognitionHistoryPageModel *model);
    SettingsPageModel *settings() const;
    void setSettings(SettingsPageModel *model);
    RecognitionPlatformActions *recognitionActions() const;
    void setRecognitionActions(RecognitionPlatformActions *actions);
    // The one share routine (song and song-insight shares), set by the state binding.
    RecognitionShare *recognitionShare() const;
    void setRecognitionShare(RecognitionShare *share);
    AccountViewsModel *accountViews() const;
    void setAccountViews(AccountViewsModel *model);

    // --- the share preview ------------------------------------------------------
    // A share fills the images and the title, resets the toggle and then shows
    // the preview; a null image is none.
    bool isGeneratingShareCard() const { return m_isGeneratingShareCard; }
    void setGeneratingShareCard(bool generating);
    bool showSharePreview() const override { return m_showSharePreview; }
    void setShowSharePreview(bool shown) override;
    const QImage &shareCardImage() const override { return m_shareCardImage; }
    void setShareCardImage(const QImage &image);
    const QImage &shareCardQRCodeImage() const override { return m_shareCardQRCodeImage; }
    void setShareCardQRCodeImage(const QImage &image);
    bool shareCardIncludesQRCode() const override { return m_shareCardIncludesQRCode; }
    void setShareCardIncludesQRCode(bool includes);
    const QString &sharePreviewTitle() const override { return m_sharePreviewTitle; }
    void setSharePreviewTitle(const QString &title);
    // The sheet's model (shown image, file name, save and copy).
    ShareCardPreviewModel *sharePreview() const { return m_sharePreview; }

    // --- values of the central state ----------------------------------------
    void setLibraryCounts(qint64 favorites, qint64 stationHistory, qint64 recognitionHistory);
    void setPlaybackStatus(const MacAudioPlayer::PlaybackStatus &status, std::optional<QString> currentStationName);
    // The favourite groups changed: a selected group that is gone falls back to all.
    void setFavoriteGroups(const QList<FavoriteGroup> &groups);

    // --- the window's state ---------------------------------------------------
    MainWindowNavigationSection selectedSection() const override { return m_section; }
    const FavoriteGroupSelection &favoriteGroup() const override { return m_favoriteGroup; }
    void setFavoriteGroup(const FavoriteGroupSelection &selection) override;
    bool hasAppliedRestoredPlaybackNavigation() const { return m_hasAppliedRestoredNavigation; }

    QString selectedSectionName() const { return toString(m_section); }
    QString pageName() const;
    bool browserIncludesSearch() const { return m_section == MainWindowNavigationSection::search; }
    QString pageTitle() const { return MainWindowNavigation::pageTitle(m_section); }
    QString pageSubtitle() const { return MainWindowNavigation::pageSubtitle(m_section).value_or(QString()); }
    QString favoriteGroupFilter() const { return m_favoriteGroup.favoriteGroupID(); }
    bool isPlayerPresented() const { return m_isPlayerPresented; }
    bool isPlaylistPresented() const { return m_isPlaylistPresented; }
    void setPlaylistPresented(bool presented) override;
    bool isSearchFieldFocused() const { return m_isSearchFieldFocused; }
    const QString &recognitionSearchQuery() const { return m_recognitionSearchQuery; }
    void setRecognitionSearchQuery(const QString &query) override;
    const QString &stationSearchTerm() const override { return m_stationSearchTerm; }
    void setStationSearchTerm(const QString &term) override;
    const QString &selectedRecognitionHistoryEntryID() const { return m_selectedRecognitionHistoryEntryID; }
    void setSelectedRecognitionHistoryEntryID(const QString &id) override;
    bool showsMiniPlayer() const { return m_hasCurrentStation && !m_isPlayerPresented; }
    int pageBottomPadding() const { return showsMiniPlayer() ? 156 : 40; }
    QVariantList sidebarGroups() const;
    bool isOnAir() const { return m_playbackStatus.kind() == MacAudioPlayer::PlaybackStatus::Kind::Playing; }
    QString statusLabel() const;
    QColor statusLabelColor() const;
    QString statusNotice() const;
    QString stationLine() const;
    static QString applicationName();

    // --- commands ---------------------------------------------------------------
    // The one way to change pages: closes an open recognition-history detail
    // and the full player, and focuses the search field on the search page
    // only. Runs in full even for the page already shown.
    void selectSidebarSection(MainWindowNavigationSection section);
    Q_INVOKABLE void selectSidebarSection(const QString &section);
    // On the search page: brings the window forward and focuses the field.
    Q_INVOKABLE void activateSearchField();
    Q_INVOKABLE void setFavoriteGroupFilter(const QString &favoriteGroupID);
    Q_INVOKABLE void presentPlayer();
    // The full player's "自定义分钟..." entry: opens the custom sleep-timer
    // alert. (Its queue button sets `isPlaylistPresented`.)
    Q_INVOKABLE void presentCustomSleepTimer();
    // The full player's back button.
    Q_INVOKABLE void dismissPlayer();
    // The lyrics panel's "分享成图片": renders the insight's share card and
    // opens the share preview.
    void shareCurrentSongInsight(const SongInsightPayload &payload);
    // Switches to the search page, then searches the current term.
    Q_INVOKABLE void searchStations() override;
    // Switches to the discover page, then loads the recommendations again.
    Q_INVOKABLE void discoverStations() override;
    // The window appeared: the saved page and filter are applied the first time.
    void windowAppeared(const std::optional<LastPlaybackState> &saved, const QList<FavoriteGroup> &groups);

Q_SIGNALS:
    void selectedSectionChanged();
    void favoriteGroupFilterChanged();
    void isPlayerPresentedChanged();
    void isPlaylistPresentedChanged();
    void isSearchFieldFocusedChanged();
    void recognitionSearchQueryChanged();
    void stationSearchTermChanged();
    void selectedRecognitionHistoryEntryIDChanged();
    void showsMiniPlayerChanged();
    void sidebarChanged();
    void statusCardChanged();
    void stationBrowsingChanged();
    void nowPlayingChanged();
    void pageModelsChanged();
    void recognitionActionsChanged();
    void isGeneratingShareCardChanged();
    void showSharePreviewChanged();
    void shareCardImagesChanged();
    void shareCardIncludesQRCodeChanged();
    void sharePreviewTitleChanged();
    void accountViewsChanged();

private:
    void setSection(MainWindowNavigationSection section);
    void setPlayerPresented(bool presented);
    void setSearchFieldFocused(bool focused);

    MainWindowNavigationSection m_section = MainWindowNavigationSection::discover;
    FavoriteGroupSelection m_favoriteGroup = FavoriteGroupSelection::all();
    bool m_isPlayerPresented = false;
    bool m_isPlaylistPresented = false;
    bool m_isSearchFieldFocused = false;
    QString m_recognitionSearchQuery;
    QString m_stationSearchTerm;
    QString m_selectedRecognitionHistoryEntryID;
    bool m_hasAppliedRestoredNavigation = false;
    QPointer<StationBrowsingModel> m_stationBrowsing;
    QPointer<NowPlayingModel> m_nowPlaying;
    QPointer<RecognitionHistoryPageModel> m_recognitionHistory;
    QPointer<SettingsPageModel> m_settings;
    QPointer<RecognitionPlatformActions> m_recognitionActions;
    QPointer<RecognitionShare> m_recognitionShare;
    QPointer<AccountViewsModel> m_accountViews;

    qint64 m_favoriteCount = 0;
    qint64 m_stationHistoryCount = 0;
    qint64 m_recognitionHistoryCount = 0;
    MacAudioPlayer::PlaybackStatus m_playbackStatus;
    bool m_hasCurrentStation = false;
    std::optional<QString> m_currentStationName;

    bool m_isGeneratingShareCard = false;
    bool m_showSharePreview = false;
    QImage m_shareCardImage;
    QImage m_shareCardQRCodeImage;
    bool m_shareCardIncludesQRCode = false;
    QString m_sharePreviewTitle = QStringLiteral("鸥帆FM分享图");
    ShareCardPreviewModel *m_sharePreview = nullptr;
};
