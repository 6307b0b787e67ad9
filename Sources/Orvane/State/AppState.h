#pragma once

#include "Account/AccountSessionStore.h"
#include "Account/AccountState.h"
#include "Account/AccountClient.h"
#include "Account/FavoritesSyncCoordinator.h"
#include "Account/RecognitionHistorySyncCoordinator.h"
#include "Billing/AIRecognitionFailureProcess.h"
#include "Billing/AILyricsRecognitionResponse.h"
#include "Billing/BillingClient.h"
#include "Billing/BillingIdentity.h"
#include "Billing/BillingIdentityStore.h"
#include "Integrations/NetEaseLibraryServicing.h"
#include "Integrations/QQMusicLibraryServicing.h"
#include "Integrations/MusicPlatformIntegrationState.h"
#include "Integrations/QQMusicWebDataClearing.h"
#include "OrvaneCore/Integrations/PlaylistCache.h"
#include "OrvaneCore/Lyrics/MusicSongResolving.h"
#include "OrvaneCore/Billing/SongInsightResponse.h"
#include "OrvaneCore/Display/FullPlayerRecognitionCardState.h"
#include "OrvaneCore/Display/NowPlayingDisplayModel.h"
#include "OrvaneCore/Library/FavoritesStore.h"
#include "OrvaneCore/Library/HistoryStore.h"
#include "OrvaneCore/Library/RecognitionHistoryStore.h"
#include "OrvaneCore/Library/SearchHistoryStore.h"
#include "OrvaneCore/Lyrics/LyricLine.h"
#include "OrvaneCore/Lyrics/LyricsPlaybackState.h"
#include "OrvaneCore/Lyrics/MusicPlatformTypes.h"
#include "OrvaneCore/Playback/LastPlaybackState.h"
#include "OrvaneCore/Playback/MainWindowNavigationSection.h"
#include "OrvaneCore/Playback/PlaybackQueue.h"
#include "OrvaneCore/Recognition/SongRecognitionResult.h"
#include "OrvaneCore/Recognition/StreamAudioSample.h"
#include "OrvaneCore/Support/KeyValueStore.h"
#include "OrvaneCore/Support/Timestamp.h"
#include "Playback/MacAudioPlayer.h"
#include "Radio/StationSearching.h"
#include "Recognition/AutoRecognitionCoordinating.h"
#include "Recognition/RecognitionEnrichment.h"
#include "Recognition/SongRecognitionServicing.h"
#include "OrvaneCore/Support/Timing.h"
#include "State/LibraryNotice.h"
#include "Platform/WebLoginProfile.h"

#include <QCoroTask>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QUuid>
#include <QVariant>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>

class NetworkPathMonitor;
class StartupLibraryRead;
class SystemSleepMonitor;

class AppState;

// The collaborators of the central state. Anything left empty is built:
// the production object, or in testing mode its temporary stand-in.
struct AppStateCollaborators
{
    std::optional<QList<Station>> stations;                 // the preset stations
    std::unique_ptr<MacAudioPlayer> audioPlayer;            // a player over GStreamer
    std::shared_ptr<StationSearching> stationSearchService; // the Radio Browser directory
    std::shared_ptr<SongRecognitionServicing> songRecognitionService; // the live service, when there is one
    // The music-platform look-ups of a reconciled hit; none: nothing is found.
    std::shared_ptr<MusicPlatformServicing> musicPlatformService;
    // Completes artwork and release date of a song found by its lyrics; none:
    // the music-platform service.
    std::shared_ptr<SongMetadataResolving> songMetadataResolver;
    std::optional<QString> favoritesURL;                    // "favorites.json" in the data folder
    std::optional<QString> historyURL;                      // "history.json" in the data folder
    std::optional<QString> recognitionHistoryURL;           // "recognition-history.json" in the data folder
    std::optional<QString> recognitionClockLogFolder;       // the logs folder (testing: the session folder)
    std::shared_ptr<KeyValueStore> userDefaults;            // the listener's defaults file
    std::shared_ptr<BillingClient> billingClient;           // on the product server's address
    std::shared_ptr<BillingIdentityStore> billingIdentityStore; // "billing-identity.json"
    // The session in the Secret Service; in testing mode a store that keeps
    // nothing (reads absent, writes fail) unless given.
    std::shared_ptr<AccountSessionStore> accountSessionStore;
    // The session and library read the application began at its entry; its
    // session store then stands for the one above. Its library is used when
    // it read the files and the account the central state reads; the
    // preferences it read, when none are given above.
    std::shared_ptr<StartupLibraryRead> libraryRead;
    // The account server's client, on the product server's address. In
    // testing mode none unless given; without one no sync coordinator is
    // built and the plain library files are written.
    std::shared_ptr<AccountClient> accountClient;
    // Built over the account client on the "AccountLibrary" folder beside the
    // library files; none when its state file cannot be read.
    std::shared_ptr<RecognitionHistorySyncCoordinator> recognitionHistorySyncCoordinator;
    std::shared_ptr<FavoritesSyncCoordinator> favoritesSyncCoordinator;
    // The music-platform library endpoints (default: the product client),
    // the song search of the library actions (default: the shared
    // MusicPlatformService; in testing mode none, so nothing is found) and
    // the QQ web-login data removal (default: a QQMusicWebDataCleaner of the
    // QQ web login's profile; none without one: nothing to remove).
    std::shared_ptr<NetEaseLibraryServicing> netEaseLibraryService;
    std::shared_ptr<QQMusicLibraryServicing> qqMusicLibraryService;
    std::shared_ptr<NetEaseSongResolving> netEaseSongResolver;
    std::shared_ptr<QQMusicSongResolving> qqMusicSongResolver;
    std::shared_ptr<QQMusicWebDataClearing> qqMusicWebDataCleaner;
    // The QQ web login's web store, its cookies kept in the Secret Service
    // (service "fm.orvane"); in testing mode none unless given.
    std::shared_ptr<WebLoginProfile> qqMusicWebLoginProfile;
    std::uint64_t netEaseLibraryActionTimeoutNanoseconds = 12'000'000'000;
    std::uint64_t qqMusicLibraryActionTimeoutNanoseconds = 50'000'000'000;

    // Time and system sources.
    std::shared_ptr<const Clock> clock;                     // the system clock
    std::shared_ptr<Sleeper> sleeper;                       // event-loop pauses
    std::shared_ptr<TimerScheduling> timers;                // QTimer
    std::function<void()> quitApplication;                  // QCoreApplication::quit
    std::shared_ptr<NetworkPathMonitor> networkMonitor;     // QNetworkInformation (production only)
    std::shared_ptr<SystemSleepMonitor> systemSleepMonitor; // logind (production only)
    // Makes the automatic-recognition coordinator on first use.
    std::function<std::unique_ptr<AutoRecognitionCoordinating>(AppState &)> makeAutoRecognition;
};

// The application's central state: every field a view shows, and the
// operations that change them. One object, made once by the application entry
// and handed to every view and controller; it lives on the GUI thread and
// every change happens there.
//
// Published fields are properties with a change signal each; a signal is sent
// on every assignment. Fields without a plain QML form (lists of stations,
// stores, wire models) are C++ values that view models read. An absent text
// reads in QML as a null string, an absent address as an empty URL and an
// absent date as an invalid date.
//
// The implementation is split by concern: construction (AppState.cpp),
// station selection and playback (AppStatePlayback.cpp), discovery and search
// (AppStateSearch.cpp), favourites and recognition history
// (AppStateLibrary.cpp), song insights (AppStateInsights.cpp), and the sleep
// timer, the player binding and system events (AppStateSystem.cpp).
class AppState final : public QObject
{
    Q_OBJECT

    // Stations, queue and library stores.
    Q_PROPERTY(QList<Station> stations READ stations NOTIFY stationsChanged)
    Q_PROPERTY(QList<Station> searchResults READ searchResults NOTIFY searchResultsChanged)
    Q_PROPERTY(PlaybackQueue queue READ queue NOTIFY queueChanged)
    Q_PROPERTY(FavoritesStore favoritesStore READ favoritesStore NOTIFY favoritesStoreChanged)
    Q_PROPERTY(HistoryStore historyStore READ historyStore NOTIFY historyStoreChanged)
    Q_PROPERTY(RecognitionHistoryStore recognitionHistoryStore READ recognitionHistoryStore NOTIFY
                   recognitionHistoryStoreChanged)
    Q_PROPERTY(SearchHistoryStore searchHistoryStore READ searchHistoryStore NOTIFY searchHistoryStoreChanged)

    // Account.
    Q_PROPERTY(AccountState accountState READ accountState NOTIFY accountStateChanged)
    Q_PROPERTY(bool isShowingLoginDialog READ isShowingLoginDialog NOTIFY isShowingLoginDialogChanged)
    Q_PROPERTY(bool isStartingAccountLogin READ isStartingAccountLogin NOTIFY isStartingAccountLoginChanged)
    Q_PROPERTY(std::optional<WeChatLoginChallenge> weChatLoginChallenge READ weChatLoginChallenge NOTIFY
                   weChatLoginChallengeChanged)
    Q_PROPERTY(QString accountLoginErrorMessage READ accountLoginErrorMessageText NOTIFY
                   accountLoginErrorMessageChanged)

    // Playback, playlist and now playing.
    Q_PROPERTY(QString playbackMessage READ playbackMessageText NOTIFY playbackMessageChanged)
    Q_PROPERTY(QString playlistTitle READ playlistTitle NOTIFY playlistTitleChanged)
    Q_PROPERTY(QList<Station> playlistStations READ playlistStations NOTIFY playlistStationsChanged)
    Q_PROPERTY(QString songTitle READ songTitleText NOTIFY songTitleChanged)
    Q_PROPERTY(QString artistName READ artistNameText NOTIFY artistNameChanged)
    Q_PROPERTY(QString songAlbumName READ songAlbumNameText NOTIFY songAlbumNameChanged)
    Q_PROPERTY(QUrl songArtworkURL READ songArtworkURLValue NOTIFY songArtworkURLChanged)
    Q_PROPERTY(QUrl songAppleMusicURL READ songAppleMusicURLValue NOTIFY songAppleMusicURLChanged)
    Q_PROPERTY(QString songRecognitionSource READ songRecognitionSourceText NOTIFY songRecognitionSourceChanged)
    Q_PROPERTY(QDateTime songReleaseDate READ songReleaseDateValue NOTIFY songReleaseDateChanged)
    Q_PROPERTY(QString lyricLine READ lyricLineText NOTIFY lyricLineChanged)
    Q_PROPERTY(QString lyrics READ lyricsText NOTIFY lyricsChanged)
    Q_PROPERTY(std::optional<LyricSourceReference> lyricSource READ lyricSource NOTIFY lyricSourceChanged)
    Q_PROPERTY(QVariant lyricsRulesetVersion READ lyricsRulesetVersionValue NOTIFY lyricsRulesetVersionChanged)
    Q_PROPERTY(FullPlayerDetailSection fullPlayerDetailSection READ fullPlayerDetailSection NOTIFY
                   fullPlayerDetailSectionChanged)

    // Song insights.
    Q_PROPERTY(std::optional<SongInsightResponse> songInsightResponse READ songInsightResponse NOTIFY
                   songInsightResponseChanged)
    Q_PROPERTY(QString songInsightErrorMessage READ songInsightErrorMessageText NOTIFY songInsightErrorMessageChanged)
    Q_PROPERTY(bool isLoadingSongInsight READ isLoadingSongInsight NOTIFY isLoadingSongInsightChanged)

    // Recognition.
    Q_PROPERTY(std::optional<FullPlayerRecognitionFailureCardState> recognitionFailureCardState READ
                   recognitionFailureCardState NOTIFY recognitionFailureCardStateChanged)
    Q_PROPERTY(std::optional<FullPlayerRecognitionProgressCardState> recognitionProgressCardState READ
                   recognitionProgressCardState NOTIFY recognitionProgressCardStateChanged)
    Q_PROPERTY(QList<AILyricsRecognitionVersion> aiRecognitionVersions READ aiRecognitionVersions NOTIFY
                   aiRecognitionVersionsChanged)
    Q_PROPERTY(QString selectedAIRecognitionVersionID READ selectedAIRecognitionVersionIDText NOTIFY
                   selectedAIRecognitionVersionIDChanged)
    Q_PROPERTY(QList<SongRecognitionCandidate> catalogRecognitionCandidates READ catalogRecognitionCandidates NOTIFY
                   catalogRecognitionCandidatesChanged)
    Q_PROPERTY(QString selectedCatalogRecognitionCandidateID READ selectedCatalogRecognitionCandidateIDText NOTIFY
                   selectedCatalogRecognitionCandidateIDChanged)
    Q_PROPERTY(std::optional<AIRecognitionFailureProcess> aiRecognitionFailureProcess READ aiRecognitionFailureProcess
                   NOTIFY aiRecognitionFailureProcessChanged)
    Q_PROPERTY(bool isMatching READ isMatching NOTIFY isMatchingChanged)

    // Player and station search.
    Q_PROPERTY(float volume READ volume NOTIFY volumeChanged)
    Q_PROPERTY(bool isPlaying READ isPlaying NOTIFY isPlayingChanged)
    Q_PROPERTY(bool isFavorite READ isFavorite NOTIFY isFavoriteChanged)
    Q_PROPERTY(bool isSearchingStations READ isSearchingStations NOTIFY isSearchingStationsChanged)
    Q_PROPERTY(QString stationSearchMessage READ stationSearchMessageText NOTIFY stationSearchMessageChanged)

    // Automatic recognition.
    Q_PROPERTY(bool autoRecognitionEnabled READ autoRecognitionEnabled NOTIFY autoRecognitionEnabledChanged)
    Q_PROPERTY(QString autoRecognitionStatus READ autoRecognitionStatus NOTIFY autoRecognitionStatusChanged)
    Q_PROPERTY(bool autoRecognitionStale READ autoRecognitionStale NOTIFY autoRecognitionStaleChanged)

    // Sleep timer and installation identity.
    Q_PROPERTY(QDateTime sleepTimerEndTime READ sleepTimerEndTimeValue NOTIFY sleepTimerEndTimeChanged)
    Q_PROPERTY(std::optional<BillingIdentity> billingIdentity READ billingIdentity NOTIFY billingIdentityChanged)

    // Music-platform integrations (AppStateIntegrations.cpp).
    Q_PROPERTY(std::optional<NetEaseAuthorizationPrompt> netEaseAuthorizationPrompt READ netEaseAuthorizationPrompt
                   NOTIFY netEaseAuthorizationPromptChanged)
    Q_PROPERTY(std::optional<NetEaseAuthorizationStatus> netEaseAuthorizationStatus READ netEaseAuthorizationStatus
                   NOTIFY netEaseAuthorizationStatusChanged)
    Q_PROPERTY(QString netEaseAuthorizationStatusError READ netEaseAuthorizationStatusErrorText NOTIFY
                   netEaseAuthorizationStatusErrorChanged)
    Q_PROPERTY(bool isStartingNetEaseAuthorization READ isStartingNetEaseAuthorization NOTIFY
                   isStartingNetEaseAuthorizationChanged)
    Q_PROPERTY(std::optional<NetEaseIntegrationIssue> netEaseIntegrationIssue READ netEaseIntegrationIssue NOTIFY
                   netEaseIntegrationIssueChanged)
    Q_PROPERTY(std::optional<NetEasePlaylistPickerState> netEasePlaylistPickerState READ netEasePlaylistPickerState
                   NOTIFY netEasePlaylistPickerStateChanged)
    Q_PROPERTY(std::optional<QQMusicAuthorizationPrompt> qqMusicAuthorizationPrompt READ qqMusicAuthorizationPrompt
                   NOTIFY qqMusicAuthorizationPromptChanged)
    Q_PROPERTY(std::optional<QQMusicAuthorizationStatus> qqMusicAuthorizationStatus READ qqMusicAuthorizationStatus
                   NOTIFY qqMusicAuthorizationStatusChanged)
    Q_PROPERTY(QString qqMusicAuthorizationStatusError READ qqMusicAuthorizationStatusErrorText NOTIFY
                   qqMusicAuthorizationStatusErrorChanged)
    Q_PROPERTY(bool isStartingQQMusicAuthorization READ isStartingQQMusicAuthorization NOTIFY
                   isStartingQQMusicAuthorizationChanged)
    Q_PROPERTY(std::optional<QQMusicIntegrationIssue> qqMusicIntegrationIssue READ qqMusicIntegrationIssue NOTIFY
                   qqMusicIntegrationIssueChanged)
    Q_PROPERTY(std::optional<QQMusicPlaylistPickerState> qqMusicPlaylistPickerState READ qqMusicPlaylistPickerState
                   NOTIFY qqMusicPlaylistPickerStateChanged)
    // The QQ web login's web store (its profile is made by the first web view); null when none.
    Q_PROPERTY(WebLoginProfile *qqMusicWebLoginProfile READ qqMusicWebLoginProfile CONSTANT)
    Q_PROPERTY(std::optional<MusicLibraryActionResultNotice> musicLibraryActionResultNotice READ
                   musicLibraryActionResultNotice NOTIFY musicLibraryActionResultNoticeChanged)

    // What the now-playing views show, made afresh from the fields above.
    Q_PROPERTY(NowPlayingDisplayModel displayModel READ displayModel NOTIFY displayModelChanged)

public:
    enum class FullPlayerDetailSection { lyrics, songInsight };
    Q_ENUM(FullPlayerDetailSection)

    // Production builds the default of every collaborator it is not given;
    // testing keeps every file in a temporary folder of its own (unless
    // given paths) and starts no network monitor, no sleep and wake
    // observation and no start-up task (unless given sources).
    enum class Mode { production, testing };

    using Collaborators = AppStateCollaborators;

    explicit AppState(Collaborators collaborators = Collaborators(), Mode mode = Mode::production,
                      QObject *parent = nullptr);
    ~AppState() override;

    // Where the files live.
    static QString dataFolder();                       // the application-support folder
    static QString testSessionDirectoryURL();         // "Orvane-Test-<UUID>" in the temp folder, one per process
    static QString defaultFavoritesURL(Mode mode);
    static QString defaultHistoryURL(Mode mode);
    static QString defaultRecognitionHistoryURL(Mode mode);

    // The numbers of the playback and search flows.
    static constexpr int stationRequestLimit = 30;
    static constexpr int searchHistoryLimit = 20;
    static inline const QString lastPlaybackStateKey = QStringLiteral("lastPlaybackState");
    static inline const QString playbackVolumeKey = QStringLiteral("playbackVolume");
    static inline const QString autoRecognitionEnabledKey = QStringLiteral("recognition.autoEnabled");
    static QString defaultPlaylistTitle();

    Mode mode() const { return m_mode; }

    // --- published fields ------------------------------------------------------

    const QList<Station> &stations() const { return m_stations; }
    const QList<Station> &searchResults() const { return m_searchResults; }
    const PlaybackQueue &queue() const { return m_queue; }
    const FavoritesStore &favoritesStore() const { return m_favoritesStore; }
    const HistoryStore &historyStore() const { return m_historyStore; }
    const RecognitionHistoryStore &recognitionHistoryStore() const { return m_recognitionHistoryStore; }
    const SearchHistoryStore &searchHistoryStore() const { return m_searchHistoryStore; }

    const AccountState &accountState() const { return m_accountState; }
    bool isShowingLoginDialog() const { return m_isShowingLoginDialog; }
    bool isStartingAccountLogin() const { return m_isStartingAccountLogin; }
    const std::optional<QString> &accountLoginErrorMessage() const { return m_accountLoginErrorMessage; }

    const std::optional<QString> &playbackMessage() const { return m_playbackMessage; }
    // The notices about the listener's data waiting to be shown, first one
    // first: what could not be read at start, changes that could not be saved.
    const QList<LibraryNotice> &libraryNotices() const { return m_libraryNotices; }
    // The first notice was seen and closed.
    void dismissLibraryNotice();
    const QString &playlistTitle() const { return m_playlistTitle; }
    const QList<Station> &playlistStations() const { return m_playlistStations; }
    const std::optional<QString> &songTitle() const { return m_songTitle; }
    const std::optional<QString> &artistName() const { return m_artistName; }
    const std::optional<QString> &songAlbumName() const { return m_songAlbumName; }
    const std::optional<QUrl> &songArtworkURL() const { return m_songArtworkURL; }
    const std::optional<QUrl> &songAppleMusicURL() const { return m_songAppleMusicURL; }
    const std::optional<QString> &songRecognitionSource() const { return m_songRecognitionSource; }
    const std::optional<Timestamp> &songReleaseDate() const { return m_songReleaseDate; }
    const std::optional<QString> &lyricLine() const { return m_lyricLine; }
    const std::optional<QString> &lyrics() const { return m_lyrics; }
    const std::optional<LyricSourceReference> &lyricSource() const { return m_lyricSource; }
    const std::optional<int> &lyricsRulesetVersion() const { return m_lyricsRulesetVersion; }
    FullPlayerDetailSection fullPlayerDetailSection() const { return m_fullPlayerDetailSection; }

    const std::optional<SongInsightResponse> &songInsightResponse() const { return m_songInsightResponse; }
    const std::optional<QString> &songInsightErrorMessage() const { return m_songInsightErrorMessage; }
    bool isLoadingSongInsight() const { return m_isLoadingSongInsight; }

    const std::optional<FullPlayerRecognitionFailureCardState> &recognitionFailureCardState() const
    {
        return m_recognitionFailureCardState;
    }
    const std::optional<FullPlayerRecognitionProgressCardState> &recognitionProgressCardState() const
    {
        return m_recognitionProgressCardState;
    }
    const QList<AILyricsRecognitionVersion> &aiRecognitionVersions() const { return m_aiRecognitionVersions; }
    const std::optional<QString> &selectedAIRecognitionVersionID() const { return m_selectedAIRecognitionVersionID; }
    const QList<SongRecognitionCandidate> &catalogRecognitionCandidates() const
    {
        return m_catalogRecognitionCandidates;
    }
    const std::optional<QString> &selectedCatalogRecognitionCandidateID() const
    {
        return m_selectedCatalogRecognitionCandidateID;
    }
    const std::optional<AIRecognitionFailureProcess> &aiRecognitionFailureProcess() const
    {
        return m_aiRecognitionFailureProcess;
    }
    bool isMatching() const { return m_isMatching; }

    float volume() const { return m_volume; }
    // Audio of the current station reaches the output.
    bool isPlaying() const { return m_isPlaying; }
    // The player's status (connecting, playing, reconnecting, paused, failed),
    // announced by playbackStatusChanged.
    const MacAudioPlayer::PlaybackStatus &playbackStatus() const { return m_audioPlayer->status(); }
    // The listener asked for sound: connecting, reconnecting or playing. The
    // play / pause commands pause while it holds.
    bool isPlaybackActive() const { return m_audioPlayer->status().isActive(); }
    bool isFavorite() const { return m_isFavorite; }
    bool isSearchingStations() const { return m_isSearchingStations; }
    const std::optional<QString> &stationSearchMessage() const { return m_stationSearchMessage; }
    bool hasLoadedInitialDiscovery() const { return m_hasLoadedInitialDiscovery; }
    void setHasLoadedInitialDiscovery(bool loaded) { m_hasLoadedInitialDiscovery = loaded; }

    bool autoRecognitionEnabled() const { return m_autoRecognitionEnabled; }
    const QString &autoRecognitionStatus() const { return m_autoRecognitionStatus; }
    bool autoRecognitionStale() const { return m_autoRecognitionStale; }
    const std::optional<double> &autoRecognitionFrozenTime() const { return m_autoRecognitionFrozenTime; }
    bool hasRecognizedSong() const { return m_hasRecognizedSong; }
    const LyricsPlaybackState &lyricPlaybackState() const { return m_lyricPlaybackState; }

    const std::optional<Timestamp> &sleepTimerEndTime() const { return m_sleepTimerEndTime; }
    const std::optional<BillingIdentity> &billingIdentity() const { return m_billingIdentity; }
    const std::optional<LastPlaybackState> &lastPlaybackState() const { return m_lastPlaybackState; }
    const std::optional<QUuid> &activeRecognitionHistoryEntryID() const { return m_activeRecognitionHistoryEntryID; }

    NowPlayingDisplayModel displayModel() const;

    // --- collaborators ---------------------------------------------------------

    MacAudioPlayer &audioPlayer() const { return *m_audioPlayer; }
    StationSearching &stationSearchService() const { return *m_stationSearchService; }
    KeyValueStore &userDefaults() const { return *m_userDefaults; }
    BillingClient &billingClient() const { return *m_billingClient; }
    const QString &favoritesURL() const { return m_favoritesURL; }
    const QString &historyURL() const { return m_historyURL; }
    const QString &recognitionHistoryURL() const { return m_recognitionHistoryURL; }
    // None in testing mode unless one was given.
    AccountClient *accountClient() const { return m_accountClient.get(); }
    FavoritesSyncCoordinator *favoritesSyncCoordinator() const { return m_favoritesSyncCoordinator.get(); }
    RecognitionHistorySyncCoordinator *recognitionHistorySyncCoordinator() const
    {
        return m_recognitionHistorySyncCoordinator.get();
    }
    const std::shared_ptr<SongRecognitionServicing> &injectedSongRecognitionService() const
    {
        return m_injectedSongRecognitionService;
    }
    // Made on first use, with the central state's callbacks, and kept for the
    // life of the central state (AppStateAutoRecognition.cpp).
    AutoRecognitionCoordinating &autoRecognition();
    // The listener's automatic-recognition switch, kept in the defaults.
    Q_INVOKABLE void setAutoRecognitionEnabled(bool enabled);

    // --- station selection and playback ----------------------------------------

    void selectStation(const Station &station, const std::optional<QList<Station>> &in,
                       const std::optional<QString> &playlistTitle,
                       const std::optional<MainWindowNavigationSection> &navigationSection,
                       const std::optional<QString> &favoriteGroupID);
    void selectPlaylistStation(const Station &station);
    Q_INVOKABLE void togglePlayback();
    Q_INVOKABLE void playPrevious();
    Q_INVOKABLE void playNext();
    void rememberPlaybackNavigation(MainWindowNavigationSection section, const std::optional<QString> &favoriteGroupID);
    Q_INVOKABLE void setVolume(float volume);
    Q_INVOKABLE void selectFirstStationIfNeeded();
    Q_INVOKABLE void playCurrentStation();
    // Sets `isFavorite` for the current station; published on every call.
    void updateFavoriteState();

    // --- discovery and search ----------------------------------------------------

    QCoro::Task<void> discoverStations(bool selectsFirstStationWhenIdle);
    QCoro::Task<void> searchStations(QString term);
    Q_INVOKABLE void removeSearchHistoryTerm(const QString &term);
    Q_INVOKABLE void clearSearchHistory();

    // --- favourites and recognition history ----------------------------------------

    Q_INVOKABLE void toggleFavorite();
    std::optional<FavoriteGroup> createFavoriteGroup(const QString &name);
    bool renameFavoriteGroup(const QString &id, const QString &name);
    void deleteFavoriteGroup(const QString &id);
    void assignFavoriteStation(const Station &station, const std::optional<QString> &toGroupID);
    bool moveFavoriteStations(const FavoritesStore::IndexSet &fromOffsets, qsizetype toOffset);
    bool moveFavoriteStations(const std::optional<QString> &inGroupID, const FavoritesStore::IndexSet &fromOffsets,
                              qsizetype toOffset);
    void deleteRecognitionHistoryEntry(const QUuid &id);
    Q_INVOKABLE void clearRecognitionHistory();

    // --- song insights -----------------------------------------------------------

    void loadSongInsight(bool force);
    void resetSongInsight();
    Q_INVOKABLE void selectSongInsightSection();
    QCoro::Task<void> submitSongInsightFeedback(QString cacheKey, QString feedbackType,
                                                std::optional<QString> description, std::optional<QString> contact);
    // Whether a failed insight request is a connection failure worth retrying.
    static bool isTransientSongInsightPollingError(const std::exception &error);

    // --- sleep timer and window ------------------------------------------------------

    void startSleepTimer(double duration);
    Q_INVOKABLE void cancelSleepTimer();
    // Asks the application shell to bring the main window forward.
    Q_INVOKABLE void showMainWindow();

    // --- recognition (filled by the recognition flow) ----------------------------------

    // Starts a manual recognition of the song on the current station.
    Q_INVOKABLE void startRecognition();
    // Ends the running recognition, if any; its late results are dropped.
    void cancelActiveRecognition();
    // Clears everything the last recognition showed.
    void clearRecognitionDisplay();
    // Tells automatic recognition the current station and whether it plays.
    void refreshAutoRecognitionContext();
    // Keeps the shown lyric line in step with the song clock.
    void updateLyricTimer();

    // The version picker: the lyric versions by confidence, else the
    // catalogue versions; at most four.
    QList<RecognitionCandidateDisplayItem> recognitionCandidates() const;
    std::optional<QString> selectedRecognitionCandidateID() const;
    bool showsFullPlayerLyricsPanel() const;
    // The lyric line due at `date` on the song clock (or the frozen time).
    std::optional<LyricLine> currentLyricLine(const Timestamp &date) const;
    void refreshCurrentLyricLine(const Timestamp &date);
    // After the lyrics view moved the song clock's lyrics offset.
    void syncManualLyricsAdjustment(const Timestamp &date);

    // --- the now-playing screens (AppStateNowPlaying.cpp) -------------------------------
    // The cards' own writes (the failure card's dismiss) and the lyrics
    // panel's tab; each assignment is announced.
    void setRecognitionFailureCardState(std::optional<FullPlayerRecognitionFailureCardState> state);
    void setRecognitionProgressCardState(std::optional<FullPlayerRecognitionProgressCardState> state);
    void setAIRecognitionFailureProcess(std::optional<AIRecognitionFailureProcess> process);
    void setFullPlayerDetailSection(FullPlayerDetailSection section);
    // The lyrics view's timing controls move the song clock in place.
    void changeLyricPlaybackState(const std::function<void(LyricsPlaybackState &)> &change);

    // --- recognition by sung lyrics and version switching (AppStateLyricsRecognition.cpp)

    // Recognises the song from its sung lyrics on the product server, from
    // the kept sample of the failed recognition or a fresh capture.
    Q_INVOKABLE void startAIRecognition();
    // Deletes the kept sample of the failed recognition, if any.
    Q_INVOKABLE void discardPendingAIRecognitionSample();
    const std::optional<StreamAudioSample> &pendingAIRecognitionSample() const { return m_pendingAIRecognitionSample; }
    // Shows another version of the recognised song (a picker id).
    Q_INVOKABLE void selectRecognitionCandidate(const QString &id);
    void selectAIRecognitionVersion(const QString &versionID);
    // The result a lyric version stands for; the song clock from `sample`,
    // else from the stored bases of the lyrics match.
    SongRecognitionResult songRecognitionResult(const AILyricsRecognitionVersion &version,
                                                const std::optional<StreamAudioSample> &sample) const;
    // The same, completed with artwork and release date. Never fails.
    QCoro::Task<SongRecognitionResult> songRecognitionResultWithMetadata(AILyricsRecognitionVersion version,
                                                                         std::optional<StreamAudioSample> sample);
    void finishAIRecognitionWithoutMatch(const AILyricsRecognitionResponse &response);
    // The listener's text of a recognition failure: the error's own
    // description, else "歌曲识别失败：" and its general one.
    static QString recognitionErrorMessage(std::exception_ptr error);

    // --- account: login, session and library sync (AppStateAccount.cpp) ------------------
    // The WeChat login writes only fixed texts into accountLoginErrorMessage;
    // the phone-code members throw AccountClientError to their form. Every
    // assignment of accountState stops automatic recognition.

    const std::optional<WeChatLoginChallenge> &weChatLoginChallenge() const { return m_weChatLoginChallenge; }
    const QUuid &weChatLoginAttempt() const { return m_weChatLoginAttempt; }
    AccountSessionStore &accountSessionStore() const { return *m_accountSessionStore; }
    bool hasAccountLoginPolling() const { return m_accountLoginPollingTask.has_value(); }
    bool hasScheduledRecognitionHistorySync() const { return m_recognitionHistorySyncTask.has_value(); }
    bool hasScheduledFavoritesSync() const { return m_favoritesSyncTask.has_value(); }
    // The login sheet writes false when it is dismissed.
    Q_INVOKABLE void setShowingLoginDialog(bool showing);
    Q_INVOKABLE void requestAccountLogin();
    // Never fails; does nothing unless the dialog is shown and `task` (the
    // caller's) is not cancelled.
    QCoro::Task<void> startWeChatAccountLogin(CancellationToken task = CancellationToken());
    Q_INVOKABLE void stopWeChatAccountLogin();
    Q_INVOKABLE void retryWeChatAccountLogin();
    // The start-up task (not started in testing mode). Never fails.
    QCoro::Task<void> restoreAccountSession();
    // Never fails; signs out locally whatever the server says.
    QCoro::Task<void> logoutAccount();
    // Login mode without `bindingAccountID`; binding the number to that
    // signed-in account with it.
    QCoro::Task<PhoneCodeChallenge> requestPhoneCode(QString phone, std::optional<QString> bindingAccountID);
    QCoro::Task<void> verifyPhoneCode(QString challengeID, QString code, std::optional<QString> bindingAccountID);
    QCoro::Task<void> syncFavorites(bool force);
    QCoro::Task<void> syncRecognitionHistory(bool force);
    // The server rejected the session: sync tasks cancelled, session cleared,
    // sessionExpired, guest libraries.
    void handleAccountSessionExpired();

    // Assigned by the recognition flow: the history entry of the song shown.
    void setActiveRecognitionHistoryEntryID(const std::optional<QUuid> &id) { m_activeRecognitionHistoryEntryID = id; }
    // Assigned by the recognition flow: the shown song.
    void setRecognizedSong(std::optional<QString> title, std::optional<QString> artist,
                           std::optional<QString> album, std::optional<LyricSourceReference> lyricSource);

    // --- music-platform integrations (AppStateIntegrations.cpp) ------------------------
    // Linking a NetEase Cloud Music or QQ Music account through the product
    // server, and adding recognised songs to its liked list or playlists.
    // Outcomes go to the status line, the prompt's message, an issue or a
    // result notice; none of these operations throws.

    const std::optional<NetEaseAuthorizationPrompt> &netEaseAuthorizationPrompt() const { return m_netEaseAuthorizationPrompt; }
    const std::optional<NetEaseAuthorizationStatus> &netEaseAuthorizationStatus() const { return m_netEaseAuthorizationStatus; }
    const std::optional<QString> &netEaseAuthorizationStatusError() const { return m_netEaseAuthorizationStatusError; }
    bool isStartingNetEaseAuthorization() const { return m_isStartingNetEaseAuthorization; }
    const std::optional<NetEaseIntegrationIssue> &netEaseIntegrationIssue() const { return m_netEaseIntegrationIssue; }
    const std::optional<NetEasePlaylistPickerState> &netEasePlaylistPickerState() const { return m_netEasePlaylistPickerState; }
    const std::optional<QQMusicAuthorizationPrompt> &qqMusicAuthorizationPrompt() const { return m_qqMusicAuthorizationPrompt; }
    const std::optional<QQMusicAuthorizationStatus> &qqMusicAuthorizationStatus() const { return m_qqMusicAuthorizationStatus; }
    const std::optional<QString> &qqMusicAuthorizationStatusError() const { return m_qqMusicAuthorizationStatusError; }
    bool isStartingQQMusicAuthorization() const { return m_isStartingQQMusicAuthorization; }
    const std::optional<QQMusicIntegrationIssue> &qqMusicIntegrationIssue() const { return m_qqMusicIntegrationIssue; }
    const std::optional<QQMusicPlaylistPickerState> &qqMusicPlaylistPickerState() const { return m_qqMusicPlaylistPickerState; }
    WebLoginProfile *qqMusicWebLoginProfile() const { return m_qqMusicWebLoginProfile.get(); }
    const std::optional<MusicLibraryActionResultNotice> &musicLibraryActionResultNotice() const
    {
        return m_musicLibraryActionResultNotice;
    }
    QString netEaseAuthorizationStatusErrorText() const { return m_netEaseAuthorizationStatusError.value_or(QString()); }
    QString qqMusicAuthorizationStatusErrorText() const { return m_qqMusicAuthorizationStatusError.value_or(QString()); }
    const NetEasePlaylistCache &netEasePlaylistCache() const { return *m_netEasePlaylistCache; }
    const QQMusicPlaylistCache &qqMusicPlaylistCache() const { return *m_qqMusicPlaylistCache; }

    // The settings page: link status, authorise, remove the link.
    QCoro::Task<void> refreshNetEaseAuthorizationStatusFromSettings();
    QCoro::Task<void> refreshQQMusicAuthorizationStatusFromSettings();
    // Both platforms' status; `cancellation` ends the requests (the settings page was left).
    QCoro::Task<void> refreshMusicServiceAuthorizationStatuses(CancellationToken cancellation = CancellationToken());
    QCoro::Task<void> authorizeNetEaseFromSettings();
    QCoro::Task<void> authorizeQQMusicFromSettings();
    QCoro::Task<void> logoutNetEase();
    QCoro::Task<void> logoutQQMusic();
    // The authorisation panels: one check of the waiting link (`cancellation`
    // ends the request, not a link it already made), and cancel.
    QCoro::Task<void> pollNetEaseAuthorization(CancellationToken cancellation = CancellationToken());
    QCoro::Task<void> pollQQMusicAuthorization(CancellationToken cancellation = CancellationToken());
    void cancelNetEaseAuthorization();
    void cancelQQMusicAuthorization();
    // What QQ Music's web login found: its session cookie string, or the
    // WeChat sign-in's authorisation code. Secrets: sent to the server only.
    QCoro::Task<void> submitQQMusicAuthorizationCookie(QString cookie,
                                                       CancellationToken cancellation = CancellationToken());
    QCoro::Task<void> submitQQMusicAuthorizationCode(QString code, QString loginType,
                                                     CancellationToken cancellation = CancellationToken());
    // The recognition card's platform menus and the playlist pickers.
    QCoro::Task<void> addRecognizedSongToNetEaseRedHeart(QString title, QString artist, std::optional<QString> songID);
    QCoro::Task<void> prepareNetEasePlaylistSelection(QString title, QString artist, std::optional<QString> songID);
    QCoro::Task<void> refreshNetEasePlaylistSelection(QString title, QString artist, std::optional<QString> songID);
    QCoro::Task<void> addRecognizedSongToSelectedNetEasePlaylist(NetEasePlaylistSummary playlist);
    QCoro::Task<void> addRecognizedSongToQQMusicLiked(QString title, QString artist, std::optional<QString> songID);
    QCoro::Task<void> prepareQQMusicPlaylistSelection(QString title, QString artist, std::optional<QString> songID);
    QCoro::Task<void> refreshQQMusicPlaylistSelection(QString title, QString artist, std::optional<QString> songID);
    QCoro::Task<void> addRecognizedSongToSelectedQQMusicPlaylist(QQMusicPlaylistSummary playlist);
    // The views close pickers and dismiss alerts.
    Q_INVOKABLE void closeNetEasePlaylistPicker();
    Q_INVOKABLE void closeQQMusicPlaylistPicker();
    Q_INVOKABLE void dismissNetEaseIntegrationIssue();
    Q_INVOKABLE void dismissQQMusicIntegrationIssue();
    Q_INVOKABLE void dismissMusicLibraryActionResultNotice();

    // The stored playlists without those the account cannot add to.
    static NetEasePlaylistListResponse writableNetEasePlaylistResponse(const NetEasePlaylistListResponse &response);
    static QQMusicPlaylistListResponse writableQQMusicPlaylistResponse(const QQMusicPlaylistListResponse &response);
    // Trimmed; none when nothing is left.
    static std::optional<QString> normalizedLibrarySongID(const std::optional<QString> &songID);

    // QML forms of the optional fields.
    QString accountLoginErrorMessageText() const { return m_accountLoginErrorMessage.value_or(QString()); }
    QString playbackMessageText() const { return m_playbackMessage.value_or(QString()); }
    QString songTitleText() const { return m_songTitle.value_or(QString()); }
    QString artistNameText() const { return m_artistName.value_or(QString()); }
    QString songAlbumNameText() const { return m_songAlbumName.value_or(QString()); }
    QUrl songArtworkURLValue() const { return m_songArtworkURL.value_or(QUrl()); }
    QUrl songAppleMusicURLValue() const { return m_songAppleMusicURL.value_or(QUrl()); }
    QString songRecognitionSourceText() const { return m_songRecognitionSource.value_or(QString()); }
    QDateTime songReleaseDateValue() const;
    QString lyricLineText() const { return m_lyricLine.value_or(QString()); }
    QString lyricsText() const { return m_lyrics.value_or(QString()); }
    QVariant lyricsRulesetVersionValue() const;
    QString songInsightErrorMessageText() const { return m_songInsightErrorMessage.value_or(QString()); }
    QString selectedAIRecognitionVersionIDText() const { return m_selectedAIRecognitionVersionID.value_or(QString()); }
    QString selectedCatalogRecognitionCandidateIDText() const
    {
        return m_selectedCatalogRecognitionCandidateID.value_or(QString());
    }
    QString stationSearchMessageText() const { return m_stationSearchMessage.value_or(QString()); }
    QDateTime sleepTimerEndTimeValue() const;

Q_SIGNALS:
    void stationsChanged();
    void searchResultsChanged();
    void queueChanged();
    void favoritesStoreChanged();
    void historyStoreChanged();
    void recognitionHistoryStoreChanged();
    void searchHistoryStoreChanged();
    void accountStateChanged();
    void isShowingLoginDialogChanged();
    void isStartingAccountLoginChanged();
    void accountLoginErrorMessageChanged();
    void weChatLoginChallengeChanged();
    void playbackMessageChanged();
    void libraryNoticesChanged();
    void playlistTitleChanged();
    void playlistStationsChanged();
    void songTitleChanged();
    void artistNameChanged();
    void songAlbumNameChanged();
    void songArtworkURLChanged();
    void songAppleMusicURLChanged();
    void songRecognitionSourceChanged();
    void songReleaseDateChanged();
    void lyricLineChanged();
    void lyricsChanged();
    void lyricSourceChanged();
    void lyricsRulesetVersionChanged();
    void fullPlayerDetailSectionChanged();
    void songInsightResponseChanged();
    void songInsightErrorMessageChanged();
    void isLoadingSongInsightChanged();
    void recognitionFailureCardStateChanged();
    void recognitionProgressCardStateChanged();
    void aiRecognitionVersionsChanged();
    void selectedAIRecognitionVersionIDChanged();
    void catalogRecognitionCandidatesChanged();
    void selectedCatalogRecognitionCandidateIDChanged();
    void aiRecognitionFailureProcessChanged();
    void isMatchingChanged();
    void volumeChanged();
    void isPlayingChanged();
    void playbackStatusChanged();
    void isFavoriteChanged();
    void isSearchingStationsChanged();
    void stationSearchMessageChanged();
    void autoRecognitionEnabledChanged();
    void autoRecognitionStatusChanged();
    void autoRecognitionStaleChanged();
    void sleepTimerEndTimeChanged();
    void billingIdentityChanged();
    void displayModelChanged();
    // The shell brings the main window forward.
    void mainWindowRequested();
    void netEaseAuthorizationPromptChanged();
    void netEaseAuthorizationStatusChanged();
    void netEaseAuthorizationStatusErrorChanged();
    void isStartingNetEaseAuthorizationChanged();
    void netEaseIntegrationIssueChanged();
    void netEasePlaylistPickerStateChanged();
    void qqMusicAuthorizationPromptChanged();
    void qqMusicAuthorizationStatusChanged();
    void qqMusicAuthorizationStatusErrorChanged();
    void isStartingQQMusicAuthorizationChanged();
    void qqMusicIntegrationIssueChanged();
    void qqMusicPlaylistPickerStateChanged();
    void musicLibraryActionResultNoticeChanged();

private:
    // Assigns and announces; every assignment is announced.
    template<typename T, typename Signal>
    void publish(T &field, T value, Signal signal)
    {
        field = std::move(value);
        Q_EMIT(this->*signal)();
    }

    // The listener's text of any failure.
    static QString errorDescription(const std::exception &error);

    // Construction steps.
    void restoreStores();
    void restoreAccount(Collaborators &collaborators, bool testing);
    void buildSyncCoordinators(Collaborators &collaborators, const std::optional<QString> &restoredAccountID,
                               bool testing);
    template<typename Coordinator, typename Repository>
    std::shared_ptr<Coordinator> makeSyncCoordinator(const Repository &repository, LibraryNotice::Data data,
                                                     const std::optional<QString> &accountID,
                                                     std::function<Timestamp()> now,
                                                     std::function<typename Coordinator::State()> readInitial);
    void keepUnreadablePlainLibraries();

    // Station selection.
    void updatePlaylistContext(const Station &station, const std::optional<QList<Station>> &contextStations,
                               const std::optional<QString> &playlistTitle);
    void saveLastPlaybackState(const std::optional<MainWindowNavigationSection> &navigationSection,
                               const std::optional<QString> &favoriteGroupID);
    // Records a station whose playback started (its first audio) in the
    // station history and saves it.
    void recordPlaybackStart(const Station &station);
    void saveHistory();
    void stepQueue(bool forward);
    void endRecognitionForOldStation();
    void setQueue(PlaybackQueue queue);

    // Discovery and search.
    void applyStationResults(const QList<Station> &stations, bool selectsFirstStationWhenIdle);
    void applySearchResults(const QList<Station> &stations);
    void recordSearchHistory(const QString &term);
    void changeSearchHistory(const std::function<void(SearchHistoryStore &)> &change);
    void updateStationSearchFlag();

    // Library.
    // A change of the listener's data that failed: the status line gets
    // `title` + "：" + the error's description, the window a notice (with
    // the file's place for a file error), the log the error's diagnostic.
    void reportLibraryFailure(const QString &title, const std::exception &error);
    // A synchronised library whose state file could not be read on a switch
    // of account: `title` is its "…本地数据暂时无法读取".
    void reportLibraryUnreadable(const QString &title);
    void showLibraryNotice(LibraryNotice notice);
    void saveFavorites();
    void saveRecognitionHistory();
    void scheduleFavoritesSync();
    void scheduleRecognitionHistorySync();
    void publishCoordinatorFavorites();
    void publishCoordinatorHistory();
    bool moveFavoriteStations(const std::optional<QString> &inGroupID, const FavoritesStore::IndexSet &fromOffsets,
                              qsizetype toOffset, bool withinGroup);

    // Song insights.
    QString songInsightSignature() const;
    void persistSongInsightSnapshot(const SongInsightResponse &response);
    QCoro::Task<void> runSongInsightLoad(QUuid requestID, QString signature, QString title, QString artist,
                                         std::optional<QString> album, std::optional<LyricSourceReference> lyricSource,
                                         bool force, CancellationToken cancellation);

    // Manual recognition (AppStateRecognition.cpp).
    std::shared_ptr<SongRecognitionServicing> songRecognitionService();
    // Runs `start` once a running automatic recognition has ended.
    void startAfterAutomaticRecognition(void (AppState::*start)());
    void startManualRecognition();
    QCoro::Task<void> runLocalRecognition(Station station, QUuid recognitionID, CancellationToken task);
    QCoro::Task<SongRecognitionResult> reconcileRecognition(SongRecognitionResult result, QUuid recognitionID,
                                                            CancellationToken task);
    // `endsRun` false (a version switch): the running recognition's task,
    // busy flag and progress card stay.
    void applyRecognitionResult(const SongRecognitionResult &result, bool recordsHistory, bool endsRun = true);
    // False when the entry could not be saved (the failure text is shown).
    bool recordRecognitionHistory(const SongRecognitionResult &result);
    void applyRecognitionFailure(std::exception_ptr error);
    void finishCancelledRecognition();
    void applyRecognitionProgress(SongRecognitionProgress progress);
    bool isCurrentRecognition(const QUuid &recognitionID, const CancellationToken &task) const;

    // Recognition by sung lyrics (AppStateLyricsRecognition.cpp).
    void startManualAIRecognition();
    QCoro::Task<void> runAIRecognition(std::optional<StreamAudioSample> sample, Station station,
                                       BillingIdentity identity, QUuid recognitionID, CancellationToken task);
    void applyAIRecognitionFailure(std::exception_ptr error);
    void applyRecognitionSwitch(const SongRecognitionResult &result);

    // Automatic recognition (AppStateAutoRecognition.cpp).
    static std::unique_ptr<AutoRecognitionCoordinating> makeDefaultAutoRecognition(AppState &state);
    AutoRecognitionCallbacks makeAutoRecognitionCallbacks();
    QCoro::Task<SongRecognitionResult> recognizeForAutoRecognition(CancellationToken token);
    // The fall-back by sung lyrics (AppStateLyricsRecognition.cpp).
    QCoro::Task<SongRecognitionResult> recognizeAutomaticAI(CancellationToken task);
    void applyAutoRecognitionStatus(const QString &status, bool stale);
    void applyAutomaticRecognition(const SongRecognitionResult &result, bool newSong);
    void applyAutomaticRecognitionEnrichment(const SongRecognitionResult &result);
    void recordAutomaticClockLine(const QString &stage, const SongRecognitionResult &result);
    bool lyricTimerShouldRun() const;
    void armLyricTimer();
    std::unique_ptr<TimerScheduling::Handle> m_lyricTimer;
    std::uint64_t m_lyricTimerTicket = 0;

    // Account (AppStateAccount.cpp).
    void setAccountState(AccountState state);
    void setAccountLoginErrorMessage(std::optional<QString> message);
    // The stored token; a failure of the store counts as none.
    std::optional<QString> storedSessionToken() const;
    // Clears the stored session; answers its failure.
    std::optional<AccountCredentialError> clearStoredSession();
    std::shared_ptr<AccountClient> requireAccountClient() const;
    void startAccountLoginPolling(WeChatLoginChallenge challenge);
    QCoro::Task<void> runWeChatLoginPoll(WeChatLoginChallenge challenge, CancellationToken task);
    QCoro::Task<void> finishWeChatAccountLogin(WeChatLoginChallenge challenge, CancellationToken task);
    QCoro::Task<void> finishAccountLogin(AccountSessionExchangeResponse response, CancellationToken task);
    enum class SyncedLibrary { recognitionHistory, favorites };
    std::shared_ptr<LibrarySyncing> syncCoordinator(SyncedLibrary library) const;
    void publishSyncedLibrary(SyncedLibrary library);
    void activateGuestLibrary(SyncedLibrary library);
    QCoro::Task<void> activateLibraryAccount(SyncedLibrary library, AccountSummary account, QString token);
    QCoro::Task<void> syncLibrary(SyncedLibrary library, bool force);
    std::optional<QString> phoneBindingToken(const std::optional<QString> &accountID) const;
    void expirePhoneBindingSession(const std::optional<QString> &token);

    // Player binding and system events.
    void bindAudioPlayer();
    void applyPlayerStatus();
    void networkPathChanged(bool online);
    void systemWillSleep();
    void systemDidWake();
    void sleepTimerFired();
    void setPlaybackMessage(std::optional<QString> message);
    void setIsPlaying(bool playing);

    Mode m_mode;

    QList<Station> m_stations;
    QList<Station> m_searchResults;
    PlaybackQueue m_queue;
    FavoritesStore m_favoritesStore;
    HistoryStore m_historyStore;
    RecognitionHistoryStore m_recognitionHistoryStore;
    SearchHistoryStore m_searchHistoryStore{{}, searchHistoryLimit};

    AccountState m_accountState = AccountState::guest();
    bool m_isShowingLoginDialog = false;
    bool m_isStartingAccountLogin = false;
    std::optional<QString> m_accountLoginErrorMessage;

    std::optional<QString> m_playbackMessage;
    QList<LibraryNotice> m_libraryNotices;
    // The stores whose files could not be read at start.
    QList<LibraryNotice::Unreadable> m_unreadableAtStart;
    QString m_playlistTitle;
    QList<Station> m_playlistStations;
    std::optional<QString> m_songTitle;
    std::optional<QString> m_artistName;
    std::optional<QString> m_songAlbumName;
    std::optional<QUrl> m_songArtworkURL;
    std::optional<QUrl> m_songAppleMusicURL;
    std::optional<QString> m_songRecognitionSource;
    std::optional<Timestamp> m_songReleaseDate;
    std::optional<QString> m_lyricLine;
    std::optional<QString> m_lyrics;
    std::optional<LyricSourceReference> m_lyricSource;
    std::optional<int> m_lyricsRulesetVersion;
    FullPlayerDetailSection m_fullPlayerDetailSection = FullPlayerDetailSection::lyrics;

    std::optional<SongInsightResponse> m_songInsightResponse;
    std::optional<QString> m_songInsightErrorMessage;
    bool m_isLoadingSongInsight = false;

    std::optional<FullPlayerRecognitionFailureCardState> m_recognitionFailureCardState;
    std::optional<FullPlayerRecognitionProgressCardState> m_recognitionProgressCardState;
    QList<AILyricsRecognitionVersion> m_aiRecognitionVersions;
    std::optional<QString> m_selectedAIRecognitionVersionID;
    QList<SongRecognitionCandidate> m_catalogRecognitionCandidates;
    std::optional<QString> m_selectedCatalogRecognitionCandidateID;
    std::optional<AIRecognitionFailureProcess> m_aiRecognitionFailureProcess;
    bool m_isMatching = false;

    float m_volume = 1.0F;
    bool m_isPlaying = false;
    // The kind of the player's status last applied: a start is `loading`
    // turning into `playing` (a reconnection after a drop is no new start).
    MacAudioPlayer::PlaybackStatus::Kind m_appliedPlayerStatusKind = MacAudioPlayer::PlaybackStatus::Kind::Idle;
    bool m_isFavorite = false;
    bool m_isSearchingStations = false;
    std::optional<QString> m_stationSearchMessage;
    bool m_hasLoadedInitialDiscovery = false;
    // The discovery and the search whose answers count; absent when none runs.
    std::optional<QUuid> m_discoveryRequest;
    std::optional<QUuid> m_stationSearchRequest;

    bool m_autoRecognitionEnabled = false;
    QString m_autoRecognitionStatus;
    bool m_autoRecognitionStale = false;
    std::optional<double> m_autoRecognitionFrozenTime;
    std::unique_ptr<AutoRecognitionCoordinating> m_autoRecognition;
    bool m_hasRecognizedSong = false;
    LyricsPlaybackState m_lyricPlaybackState;

    // Collaborators and files.
    std::unique_ptr<MacAudioPlayer> m_audioPlayer;
    std::shared_ptr<StationSearching> m_stationSearchService;
    std::shared_ptr<SongRecognitionServicing> m_injectedSongRecognitionService;
    QString m_favoritesURL;
    QString m_historyURL;
    QString m_recognitionHistoryURL;
    QString m_recognitionClockLogFolder;
    std::shared_ptr<AccountClient> m_accountClient;
    std::shared_ptr<RecognitionHistorySyncCoordinator> m_recognitionHistorySyncCoordinator;
    std::shared_ptr<FavoritesSyncCoordinator> m_favoritesSyncCoordinator;
    std::shared_ptr<KeyValueStore> m_userDefaults;
    std::shared_ptr<const Clock> m_clock;
    std::shared_ptr<Sleeper> m_sleeper;
    std::shared_ptr<TimerScheduling> m_timers;
    std::function<void()> m_quitApplication;
    std::shared_ptr<NetworkPathMonitor> m_networkMonitor;
    std::shared_ptr<SystemSleepMonitor> m_systemSleepMonitor;
    std::function<std::unique_ptr<AutoRecognitionCoordinating>(AppState &)> m_makeAutoRecognition;

    // Tasks, timers and request identities.
    QUuid m_songInsightRequestID = QUuid::createUuid();
    std::optional<CancellationToken> m_songInsightTask;
    std::optional<Timestamp> m_sleepTimerEndTime;
    std::unique_ptr<TimerScheduling::Handle> m_sleepTimer;
    QUuid m_recognitionID = QUuid::createUuid();
    std::optional<CancellationToken> m_recognitionTask;
    std::shared_ptr<SongRecognitionServicing> m_liveSongRecognitionService;
    std::shared_ptr<MusicPlatformServicing> m_musicPlatformService;
    std::shared_ptr<SongMetadataResolving> m_songMetadataResolver;
    std::optional<Timestamp> m_aiRecognitionMatchedAt;
    double m_aiRecognitionBaseOffset = 0;
    std::optional<QUuid> m_activeRecognitionHistoryEntryID;
    std::optional<StreamAudioSample> m_pendingAIRecognitionSample;
    std::optional<BillingIdentity> m_billingIdentity;

    // Service clients and stores.
    std::shared_ptr<BillingClient> m_billingClient;
    std::shared_ptr<BillingIdentityStore> m_billingIdentityStore;
    std::shared_ptr<AccountSessionStore> m_accountSessionStore;
    std::shared_ptr<NetEaseLibraryServicing> m_netEaseLibraryService;
    std::shared_ptr<QQMusicLibraryServicing> m_qqMusicLibraryService;
    std::uint64_t m_netEaseLibraryActionTimeoutNanoseconds = 0;
    std::uint64_t m_qqMusicLibraryActionTimeoutNanoseconds = 0;
    QUuid m_weChatLoginAttempt = QUuid::createUuid();
    std::optional<WeChatLoginChallenge> m_weChatLoginChallenge;
    std::optional<CancellationToken> m_accountLoginPollingTask;
    std::optional<CancellationToken> m_recognitionHistorySyncTask;
    std::optional<CancellationToken> m_favoritesSyncTask;
    std::optional<LastPlaybackState> m_lastPlaybackState;

    // Music-platform integrations: the flows of both platforms are written
    // once over a platform binding (AppStateIntegrations.cpp).
    template<typename Platform>
    friend struct IntegrationBinding;
    template<typename Platform>
    friend struct IntegrationFlow;
    void setUpIntegrations(Collaborators &collaborators, bool testing);
    // Sets the status line and shows a new titled notice.
    void presentMusicLibraryActionResult(const QString &title, const QString &message);
    // A QQ Music HTTP error's own non-blank message alone, else the fallback.
    void handleQQMusicActionError(const std::exception_ptr &error, const QString &fallbackMessage);
    std::optional<NetEaseAuthorizationPrompt> m_netEaseAuthorizationPrompt;
    std::optional<NetEaseAuthorizationStatus> m_netEaseAuthorizationStatus;
    std::optional<QString> m_netEaseAuthorizationStatusError;
    bool m_isStartingNetEaseAuthorization = false;
    std::optional<NetEaseIntegrationIssue> m_netEaseIntegrationIssue;
    std::optional<NetEasePlaylistPickerState> m_netEasePlaylistPickerState;
    std::optional<PendingNetEaseLibraryAction> m_pendingNetEaseLibraryAction;
    std::optional<QQMusicAuthorizationPrompt> m_qqMusicAuthorizationPrompt;
    std::optional<QQMusicAuthorizationStatus> m_qqMusicAuthorizationStatus;
    std::optional<QString> m_qqMusicAuthorizationStatusError;
    bool m_isStartingQQMusicAuthorization = false;
    std::optional<QQMusicIntegrationIssue> m_qqMusicIntegrationIssue;
    std::optional<QQMusicPlaylistPickerState> m_qqMusicPlaylistPickerState;
    std::optional<PendingQQMusicLibraryAction> m_pendingQQMusicLibraryAction;
    std::optional<MusicLibraryActionResultNotice> m_musicLibraryActionResultNotice;
    std::shared_ptr<NetEaseSongResolving> m_netEaseSongResolver;
    std::shared_ptr<QQMusicSongResolving> m_qqMusicSongResolver;
    std::shared_ptr<QQMusicWebDataClearing> m_qqMusicWebDataCleaner;
    std::shared_ptr<WebLoginProfile> m_qqMusicWebLoginProfile;
    std::optional<NetEasePlaylistCache> m_netEasePlaylistCache;
    std::optional<QQMusicPlaylistCache> m_qqMusicPlaylistCache;
};
