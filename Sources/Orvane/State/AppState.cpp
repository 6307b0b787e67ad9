// Construction of the central state: its collaborators, the restored playback
// context, preferences and library stores, and the installation identity.
#include "State/AppState.h"
#include "State/StartupLibraryRead.h"

#include "Account/KeychainAccountCredentialStore.h"
#include "Billing/IdentityValueStore.h"
#include "OrvaneCore/Lyrics/MusicPlatformService.h"
#include "OrvaneCore/Radio/PresetStationData.h"
#include "OrvaneCore/Support/AppFolders.h"
#include "OrvaneCore/Support/Async.h"
#include "OrvaneCore/Support/Errors.h"
#include "OrvaneCore/Support/Json.h"
#include "OrvaneCore/Support/Log.h"
#include "OrvaneCore/Support/ProductServerAddress.h"
#include "Platform/GStreamerAudioEngine.h"
#include "Platform/NetworkPathMonitor.h"
#include "Platform/SystemSleepMonitor.h"
#include "Platform/UserDefaults.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cmath>

namespace {

const QString logPrefix = QStringLiteral("AppState: ");

// Reads the machine's time when the collaborators bring no clock.
class SystemClock final : public Clock
{
public:
    Timestamp now() const override { return Timestamp::now(); }
};

QString joined(const QString &folder, const QString &name)
{
    return QDir(folder).filePath(name);
}

// The saved playback context, when it decodes and still fits the catalogue;
// decoded beforehand by `read` when it read these bytes.
std::optional<LastPlaybackState> savedPlaybackState(const KeyValueStore &defaults, const QList<Station> &stations,
                                                    const std::optional<StartupLibraryRead::Preferences> &read)
{
    const std::optional<QByteArray> data = defaults.bytesValue(AppState::lastPlaybackStateKey);
    if (!data)
        return std::nullopt;
    try {
        // The early decoding counts only if it came from exactly the bytes stored now; otherwise
        // they are parsed again below.
        if (read && read->context && read->contextBytes == *data) {
            // A failure kept from the early decoding is thrown here, so it ends in the same
            // handler as a failure to parse on the spot: a warning and no saved context.
            if (!read->context->succeeded())
                std::rethrow_exception(read->context->error());
            return read->context->value().reconciled(stations);
        }
        return LastPlaybackState::fromJson(Json::parseObject(*data)).reconciled(stations);
    } catch (const OrvaneError &error) {
        Log::warning(lcApp,
                     logPrefix + QStringLiteral("The saved playback context is ignored: ") + error.description());
        return std::nullopt;
    }
}

// Testing mode's stand-in when a test gives no session store: like a desktop
// without a Secret Service, it keeps nothing.
class UnkeptCredentials final : public AccountCredentialStoring
{
public:
    std::optional<QByteArray> read(const QString &) override { return std::nullopt; }
    // Writing fails openly instead of pretending to keep the bytes, while reading finds nothing
    // and removing has nothing to do.
    void write(const QByteArray &, const QString &) override { throw AccountCredentialError(SecretStore::unavailable); }
    void remove(const QString &) override {}
};

} // namespace

QString AppState::defaultPlaylistTitle()
{
    return QStringLiteral("播放列表");
}

QString AppState::dataFolder()
{
    return AppFolders::applicationSupport();
}

QString AppState::testSessionDirectoryURL()
{
    // The static local makes the folder on the first call and keeps its path for the whole
    // process, so the favourites, history and identity files of a test session lie side by side.
    // The result is a plain path, not a URL.
    static const QString folder = [] {
        const QString path = joined(QDir::tempPath(), QStringLiteral("Orvane-Test-") + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper());
        QDir().mkpath(path);
        return path;
    }();
    return folder;
}

// In testing mode the file lies in the temporary session folder, which keeps a test away from the
// listener's own library. The two functions below follow the same rule.
QString AppState::defaultFavoritesURL(Mode mode)
{
    return joined(mode == Mode::testing ? testSessionDirectoryURL() : dataFolder(), QStringLiteral("favorites.json"));
}

QString AppState::defaultHistoryURL(Mode mode)
{
    return joined(mode == Mode::testing ? testSessionDirectoryURL() : dataFolder(), QStringLiteral("history.json"));
}

QString AppState::defaultRecognitionHistoryURL(Mode mode)
{
    return joined(mode == Mode::testing ? testSessionDirectoryURL() : dataFolder(),
                  QStringLiteral("recognition-history.json"));
}

// Builds the parts in the order they need each other: clock and timers, player, preferences,
// stores, account, sync coordinators, integrations. A given collaborator replaces the default.
// Several are moved out of the argument on the way, so a later step must use the member and not
// ask the collaborator again.
AppState::AppState(Collaborators collaborators, Mode mode, QObject *parent)
    : QObject(parent)
    , m_mode(mode)
    , m_playlistTitle(defaultPlaylistTitle())
{
    const bool testing = mode == Mode::testing;

    // Time and system sources.
    m_clock = collaborators.clock ? collaborators.clock : std::make_shared<SystemClock>();
    m_sleeper = collaborators.sleeper ? collaborators.sleeper : std::make_shared<EventLoopSleeper>();
    // Must be set before the player is made, because the default player is handed these timers.
    m_timers = collaborators.timers ? collaborators.timers : std::make_shared<EventLoopTimerScheduling>();
    m_quitApplication = collaborators.quitApplication ? collaborators.quitApplication : [] { QCoreApplication::quit(); };
    m_makeAutoRecognition =
        collaborators.makeAutoRecognition ? collaborators.makeAutoRecognition : &AppState::makeDefaultAutoRecognition;
    m_networkMonitor = collaborators.networkMonitor;
    m_systemSleepMonitor = collaborators.systemSleepMonitor;
    // A test gets no system monitor unless it brings one, so both pointers may stay null in
    // testing mode; otherwise both are filled here.
    if (!testing) {
        if (!m_networkMonitor)
            m_networkMonitor = std::make_shared<SystemNetworkPathMonitor>();
        if (!m_systemSleepMonitor)
            m_systemSleepMonitor = std::make_shared<LogindSleepMonitor>();
    }

    // The player. GStreamer starts with the first play (its plugin registry
    // is read then), not with the window: a listener who only browses never
    // pays for it. When it cannot start, that play reports the failure.
    if (collaborators.audioPlayer)
        m_audioPlayer = std::move(collaborators.audioPlayer);
    else
        m_audioPlayer = std::make_unique<MacAudioPlayer>(std::make_unique<GStreamerAudioEngine>(), m_timers);

    // The saved playback context, the station list and the queue.
    const QList<Station> stations = collaborators.stations.value_or(PresetStationData::stations());
    // Asked for only when no preferences store is given. It is also passed to savedPlaybackState()
    // below, which can then skip a second decoding.
    std::optional<StartupLibraryRead::Preferences> preferencesRead;
    if (!collaborators.userDefaults && collaborators.libraryRead)
        preferencesRead = collaborators.libraryRead->takePreferences();
    // The first source that exists wins: the given store, the one the startup read has opened, a
    // separate file for a test, and last the default store. The test file's name carries a new
    // UUID, so two states in one process do not share preferences.
    if (collaborators.userDefaults) {
        m_userDefaults = std::move(collaborators.userDefaults);
    } else if (preferencesRead) {
        m_userDefaults = preferencesRead->defaults;
    } else if (testing) {
        const QString path = joined(testSessionDirectoryURL(),
                                    QStringLiteral("OrvaneTests.") + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() + QStringLiteral(".json"));
        QFile::remove(path);
        m_userDefaults = std::make_shared<UserDefaults>(path);
    } else {
        m_userDefaults = std::make_shared<UserDefaults>();
    }
    // A preference that cannot be written is told like a library change.
    m_userDefaults->onSaveFailure([self = QPointer<AppState>(this)](const FileError &error) {
        if (self)
            self->reportLibraryFailure(QStringLiteral("设置保存失败"), error);
    });
    // Collected rather than told at once: the libraries may add entries of their own before the
    // constructor makes one notice of them all.
    if (const std::optional<AtomicFile::KeptFile> kept = m_userDefaults->keepUnreadableFile())
        m_unreadableAtStart.append({LibraryNotice::Data::settings, *kept});
    const std::optional<LastPlaybackState> saved = savedPlaybackState(*m_userDefaults, stations, preferencesRead);
    m_stations = stations;
    // A saved context brings its own stations and selection; without one the queue holds the full
    // station list with nothing selected.
    m_queue = saved ? PlaybackQueue(saved->stations, saved->selectedStationID, false)
                    : PlaybackQueue(stations, std::nullopt, false);

    m_stationSearchService = collaborators.stationSearchService ? std::move(collaborators.stationSearchService)
                                                                : std::make_shared<RadioBrowserStationSearching>();
    m_injectedSongRecognitionService = std::move(collaborators.songRecognitionService);
    // Testing mode has no platform service unless one is given, so this pointer may be null.
    m_musicPlatformService = collaborators.musicPlatformService ? std::move(collaborators.musicPlatformService)
        : mode == Mode::testing                                   ? nullptr
                                                                  : MusicPlatformService::shared();
    // Falls back on the very service chosen above, and is therefore null as well when a test gives
    // neither.
    m_songMetadataResolver = collaborators.songMetadataResolver
        ? std::move(collaborators.songMetadataResolver)
        : std::shared_ptr<SongMetadataResolving>(m_musicPlatformService);
    m_favoritesURL = collaborators.favoritesURL.value_or(defaultFavoritesURL(mode));
    m_historyURL = collaborators.historyURL.value_or(defaultHistoryURL(mode));
    m_recognitionHistoryURL = collaborators.recognitionHistoryURL.value_or(defaultRecognitionHistoryURL(mode));
    m_recognitionClockLogFolder = collaborators.recognitionClockLogFolder.value_or(
        mode == Mode::testing ? testSessionDirectoryURL() : AppFolders::logs());

    // Preferences.
    m_autoRecognitionEnabled = m_userDefaults->boolValue(autoRecognitionEnabledKey).value_or(false);
    // Brought into 0...1 before it narrows to float: a stored number beyond
    // float's range must not reach the conversion (NaN becomes silence).
    if (const std::optional<double> stored = m_userDefaults->doubleValue(playbackVolumeKey))
        m_audioPlayer->setVolume(static_cast<float>(std::fmin(std::fmax(*stored, 0.0), 1.0)));
    // Read back from the player instead of from the preference, so the member is also right when
    // no volume was stored.
    m_volume = m_audioPlayer->volume();

    // Needs the three library paths and the preferences, which are all set by now.
    restoreStores();

    m_lastPlaybackState = saved;
    // Without a saved context the title keeps its default from the initialiser list.
    if (saved) {
        m_playlistTitle = saved->playlistTitle;
        m_playlistStations = saved->stations;
    }

    // The installation identity and the product server's client.
    if (collaborators.billingIdentityStore) {
        m_billingIdentityStore = std::move(collaborators.billingIdentityStore);
    } else {
        const QString identityFile = testing ? joined(testSessionDirectoryURL(), QStringLiteral("billing-identity.json"))
                                             : FileIdentityValueStore::defaultFilePath();
        m_billingIdentityStore = std::make_shared<BillingIdentityStore>(std::make_shared<FileIdentityValueStore>(identityFile));
    }
    m_billingClient = collaborators.billingClient ? std::move(collaborators.billingClient)
                                                  : std::make_shared<BillingClient>(ProductServerAddress::configured().baseURL());

    // The stored account and the library sync coordinators.
    restoreAccount(collaborators, testing);
    // Names whose library the coordinators open; no value stands for the guest.
    const std::optional<QString> restoredAccountID =
        m_accountState.isAuthenticated() ? std::optional<QString>(m_accountState.summary()->accountID) : std::nullopt;
    // Comes after restoreStores(), because the libraries loaded here take the place of the plain
    // files' contents, and after restoreAccount(), which supplies the account.
    buildSyncCoordinators(collaborators, restoredAccountID, testing);

    // Has to follow the coordinators, since it looks only at libraries that ended up without one,
    // and to precede the notice, since it may add to the list.
    keepUnreadablePlainLibraries();
    // All files found unreadable during the start are told in one notice; the exchange leaves the
    // list empty behind it.
    if (!m_unreadableAtStart.isEmpty())
        m_libraryNotices.append(LibraryNotice::unreadable(std::exchange(m_unreadableAtStart, {})));

    setUpIntegrations(collaborators, testing);

    bindAudioPlayer();
    updateFavoriteState();

    // A missing identity does not stop the start: the failure is logged and m_billingIdentity
    // keeps its initial value.
    try {
        m_billingIdentity = m_billingIdentityStore->loadOrCreate();
    } catch (const OrvaneError &error) {
        Log::warning(lcBilling, QStringLiteral("Failed to load or create billing identity: ") + error.description());
    }

    // The session is restored from the event loop, so the work begins only after the constructor
    // has returned. Testing mode leaves it out, and a test has to call it by itself.
    if (!testing) {
        QPointer<AppState> self(this);
        QMetaObject::invokeMethod(
            this,
            [self] {
                // The task runs on by itself; it never throws.
                if (self)
                    self->restoreAccountSession();
            },
            Qt::QueuedConnection);
    }
}

// Cancels the work that may still be running before the members it could touch are destroyed. Each
// task pointer is null when no such task was started, hence the checks.
AppState::~AppState()
{
    if (m_accountLoginPollingTask)
        m_accountLoginPollingTask->cancel();
    if (m_songInsightTask)
        m_songInsightTask->cancel();
    m_sleepTimer.reset();
    if (m_recognitionHistorySyncTask)
        m_recognitionHistorySyncTask->cancel();
    if (m_favoritesSyncTask)
        m_favoritesSyncTask->cancel();
    // The player's reports must not reach a half-destroyed central state.
    disconnect(m_audioPlayer.get(), nullptr, this, nullptr);
}

// Each library is read in its own try block, so one unreadable file leaves the others intact. The
// favourites and the recognition history are only provisional here: buildSyncCoordinators() may
// replace them.
void AppState::restoreStores()
{
    try {
        m_favoritesStore = FavoritesStore::load(m_favoritesURL);
    } catch (const OrvaneError &error) {
        Log::warning(lcApp, logPrefix + QStringLiteral("Favourites start empty: ") + error.description());
        m_favoritesStore = FavoritesStore();
    }
    try {
        m_historyStore = HistoryStore::load(m_historyURL, std::nullopt);
    } catch (const OrvaneError &error) {
        Log::warning(lcApp, logPrefix + QStringLiteral("Station history starts empty: ") + error.description());
        m_historyStore = HistoryStore({}, std::nullopt);
        // The station history has no coordinator, so its unreadable file is set aside right here.
        // The other two wait for keepUnreadablePlainLibraries(), when it is known whether their
        // plain files are used at all.
        m_unreadableAtStart.append({LibraryNotice::Data::stationHistory, AtomicFile::keepUnreadable(m_historyURL)});
    }
    try {
        m_recognitionHistoryStore = RecognitionHistoryStore::load(m_recognitionHistoryURL, std::nullopt);
    } catch (const OrvaneError &error) {
        Log::warning(lcApp, logPrefix + QStringLiteral("Recognition history starts empty: ") + error.description());
        m_recognitionHistoryStore = RecognitionHistoryStore();
    }
    // The search history lives in the preferences instead of a file of its own, so m_userDefaults
    // must be chosen first.
    m_searchHistoryStore = SearchHistoryStore::load(*m_userDefaults, SearchHistoryStore::defaultsKey, searchHistoryLimit);
}

// Finds the session store and derives the account state from what it holds. A store from the
// startup read goes before a given one, and a default is made only when neither exists.
void AppState::restoreAccount(Collaborators &collaborators, bool testing)
{
    // A read begun before the central state has read the session already.
    const std::shared_ptr<StartupLibraryRead> &read = collaborators.libraryRead;
    const bool sessionRead = read && read->sessionStore();
    m_accountSessionStore = sessionRead ? read->sessionStore() : std::move(collaborators.accountSessionStore);
    if (!m_accountSessionStore) {
        std::shared_ptr<AccountCredentialStoring> credentials;
        if (testing)
            credentials = std::make_shared<UnkeptCredentials>();
        else
            credentials = std::make_shared<KeychainAccountCredentialStore>(KeychainAccountCredentialStore::service);
        m_accountSessionStore = std::make_shared<AccountSessionStore>(std::move(credentials));
    }
    // The session already read is used again, which spares a second trip to the credential store.
    const StoredAccountSession session =
        sessionRead ? read->session() : StoredAccountSession::read(*m_accountSessionStore);
    // The summary is dereferenced whenever accountID() has a value, so a session must not answer
    // an account without carrying its summary.
    m_accountState = session.accountID() ? AccountState::authenticated(*session.summary) : AccountState::guest();
}

// Decides for each library whether a coordinator is given, made here or absent, and then sets the
// visible store to match. It leaves the startup read moved out of the collaborators.
void AppState::buildSyncCoordinators(Collaborators &collaborators, const std::optional<QString> &restoredAccountID,
                                     bool testing)
{
    m_accountClient = std::move(collaborators.accountClient);
    // A test without a client keeps a null one, and then no coordinator is made below.
    if (!m_accountClient && !testing)
        m_accountClient = std::make_shared<AccountClient>(ProductServerAddress::configured());
    // The lambda holds its own share of the clock and not a pointer to this object, so
    // coordinators may keep it for as long as they live.
    const std::shared_ptr<const Clock> clock = m_clock;
    const auto now = [clock] { return clock->now(); };

    // Both library files are decoded at once (a large library takes tens of
    // milliseconds, before the first frame), by the read the application
    // began at its entry, or else by one begun here. The coordinators are
    // made once both are read, so nothing sees a library before it is whole.
    const bool makesRecognitionHistory = !collaborators.recognitionHistorySyncCoordinator && m_accountClient;
    // Like the flag above, worked out before the given coordinator is moved into its member, which
    // would leave the collaborator empty.
    const bool makesFavorites = !collaborators.favoritesSyncCoordinator && m_accountClient;
    const StartupLibraryRead::Files files{m_favoritesURL, m_recognitionHistoryURL};
    std::shared_ptr<StartupLibraryRead> read = std::move(collaborators.libraryRead);
    // An early read is used only if it was made for these files and this account. One begun for
    // the guest while an account is restored would hand the wrong library to a coordinator, so a
    // new read replaces it.
    if ((makesRecognitionHistory || makesFavorites)
        && (!read || read->files() != files || read->accountID() != restoredAccountID))
        read = std::make_shared<StartupLibraryRead>(restoredAccountID, files);

    // Without a coordinator the plain files stay the truth; with a restored
    // account whose library could not be loaded the stores start empty rather
    // than showing the guest's library as the account's.
    m_recognitionHistorySyncCoordinator = std::move(collaborators.recognitionHistorySyncCoordinator);
    // The lambda may capture the local `read` by reference because makeSyncCoordinator() calls it
    // before returning and does not keep it.
    if (makesRecognitionHistory)
        m_recognitionHistorySyncCoordinator = makeSyncCoordinator<RecognitionHistorySyncCoordinator>(
            StartupLibraryRead::recognitionHistoryRepository(m_recognitionHistoryURL),
            LibraryNotice::Data::recognitionHistory, restoredAccountID, now,
            [&read] { return read->takeRecognitionHistory().take(); });
    // The coordinator's library replaces what restoreStores() took from the plain file.
    if (m_recognitionHistorySyncCoordinator)
        m_recognitionHistoryStore = m_recognitionHistorySyncCoordinator->history();
    else if (restoredAccountID)
        m_recognitionHistoryStore = RecognitionHistoryStore();

    m_favoritesSyncCoordinator = std::move(collaborators.favoritesSyncCoordinator);
    if (makesFavorites)
        m_favoritesSyncCoordinator = makeSyncCoordinator<FavoritesSyncCoordinator>(
            StartupLibraryRead::favoritesRepository(m_favoritesURL), LibraryNotice::Data::favorites,
            restoredAccountID, now, [&read] { return read->takeFavorites().take(); });
    // The same three cases as for the recognition history: the coordinator's library, an empty
    // store for an account without one, or the guest's plain file left as loaded.
    if (m_favoritesSyncCoordinator)
        m_favoritesStore = m_favoritesSyncCoordinator->favorites();
    else if (restoredAccountID)
        m_favoritesStore = FavoritesStore();
}

// A coordinator whose state file (or the legacy file it is first made from)
// cannot be read starts again on a fresh state once that file is set aside:
// without a coordinator the library would fall back on its plain file, and a
// change saved there would be out of sight again once the state reads. The
// first attempt starts on the state `readInitial` gives; the second reads
// again.
template<typename Coordinator, typename Repository>
std::shared_ptr<Coordinator> AppState::makeSyncCoordinator(const Repository &repository, LibraryNotice::Data data,
                                                           const std::optional<QString> &accountID,
                                                           std::function<Timestamp()> now,
                                                           std::function<typename Coordinator::State()> readInitial)
{
    // Reading the initial state happens inside the try block, so a failed decoding and a failing
    // constructor are both handled by the retry below.
    try {
        return std::make_shared<Coordinator>(repository, m_accountClient, accountID, readInitial(), now);
    } catch (const std::exception &error) {
        Log::warning(lcApp, logPrefix + QStringLiteral("The library state cannot be loaded: ") + errorDescription(error));
    }
    std::optional<AtomicFile::KeptFile> kept;
    try {
        kept = repository.keepUnreadable(accountID);
    } catch (const std::exception &error) {
        Log::warning(lcApp, logPrefix + QStringLiteral("Cannot tell which library file is unreadable: ")
                                + errorDescription(error));
    }
    // Recorded even when the file could not be moved away, so the listener is told in that case
    // too.
    if (kept)
        m_unreadableAtStart.append({data, *kept});
    // A retry makes sense only once the file is out of the way. With nothing found unreadable, or
    // no path it was kept under, the second attempt would meet the same file, so the library goes
    // without a coordinator.
    if (!kept || !kept->keptPath)
        return nullptr;
    try {
        // This constructor gets no initial state: the one read earlier belongs to the file just
        // set aside.
        return std::make_shared<Coordinator>(repository, m_accountClient, accountID, now);
    } catch (const std::exception &error) {
        Log::warning(lcApp, logPrefix + QStringLiteral("The library runs without sync: ") + errorDescription(error));
        return nullptr;
    }
}

void AppState::keepUnreadablePlainLibraries()
{
    // Only a library without a coordinator reads its plain file.
    const auto keepIfUnreadable = [this](LibraryNotice::Data data, const QString &path, const auto &load) {
        // The load serves only as a test of the file; its result is dropped, because
        // restoreStores() has already put an empty store in place of an unreadable one.
        try {
            load(path);
        } catch (const std::exception &) {
            m_unreadableAtStart.append({data, AtomicFile::keepUnreadable(path)});
        }
    };
    // A library with a coordinator is skipped, since makeSyncCoordinator() has already dealt with
    // its files.
    if (!m_favoritesSyncCoordinator)
        keepIfUnreadable(LibraryNotice::Data::favorites, m_favoritesURL,
                         [](const QString &path) { FavoritesStore::load(path); });
    if (!m_recognitionHistorySyncCoordinator)
        keepIfUnreadable(LibraryNotice::Data::recognitionHistory, m_recognitionHistoryURL,
                         [](const QString &path) { RecognitionHistoryStore::load(path, std::nullopt); });
}

QString AppState::errorDescription(const std::exception &error)
{
    // The project's own errors carry a readable description; for others what() is taken as text in
    // the local 8-bit encoding.
    if (const auto *orvaneError = dynamic_cast<const OrvaneError *>(&error))
        return orvaneError->description();
    return QString::fromLocal8Bit(error.what());
}

// Copies the current fields into a value of its own, so a later change does not reach a model
// already handed out; displayModelChanged tells when to ask again.
NowPlayingDisplayModel AppState::displayModel() const
{
    NowPlayingDisplayModel model;
    const std::optional<Station> current = m_queue.currentStation();
    model.stationName = current ? current->name : NowPlayingDisplayModel::defaultStationName();
    model.songTitle = m_songTitle;
    model.artistName = m_artistName;
    model.songAlbumName = m_songAlbumName;
    model.songRecognitionSource = m_songRecognitionSource;
    model.songReleaseDate = m_songReleaseDate;
    model.songAppleMusicURL = m_songAppleMusicURL;
    model.lyricLine = m_lyricLine;
    model.isMatching = m_isMatching;
    return model;
}

QDateTime AppState::songReleaseDateValue() const
{
    // An unset date becomes an invalid QDateTime, which callers can tell apart with isValid(). The
    // sleep timer's end below works the same way.
    return m_songReleaseDate ? m_songReleaseDate->toDateTime() : QDateTime();
}

QDateTime AppState::sleepTimerEndTimeValue() const
{
    return m_sleepTimerEndTime ? m_sleepTimerEndTime->toDateTime() : QDateTime();
}

QVariant AppState::lyricsRulesetVersionValue() const
{
    // No ruleset gives an invalid QVariant rather than a number such as 0, which could be mistaken
    // for a version.
    return m_lyricsRulesetVersion ? QVariant(*m_lyricsRulesetVersion) : QVariant();
}

// --- recognition ---------------------------------------------------------------
// The manual flow and the display it fills live in AppStateRecognition.cpp.

void AppState::setRecognizedSong(std::optional<QString> title, std::optional<QString> artist,
                                 std::optional<QString> album, std::optional<LyricSourceReference> lyricSource)
{
    publish(m_songTitle, std::move(title), &AppState::songTitleChanged);
    publish(m_artistName, std::move(artist), &AppState::artistNameChanged);
    publish(m_songAlbumName, std::move(album), &AppState::songAlbumNameChanged);
    publish(m_lyricSource, std::move(lyricSource), &AppState::lyricSourceChanged);
    // Reads the member, because the argument has been moved from. A call without a title therefore
    // also clears the flag.
    m_hasRecognizedSong = m_songTitle.has_value();
    // Sent last, when all four fields and the flag are set, so whoever answers it with
    // displayModel() gets title, artist and album of the same song.
    Q_EMIT displayModelChanged();
}
