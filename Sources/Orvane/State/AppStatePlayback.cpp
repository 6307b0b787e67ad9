// Station selection and playback: the queue, the playlist context, the saved
// playback context, the favourite flag and the station history kept in step.
#include "State/AppState.h"

#include "OrvaneCore/Radio/PresetStationData.h"
#include "OrvaneCore/Support/Errors.h"

#include <QJsonDocument>

namespace {

// The sections whose lists the saved context may come from.
bool isRememberedSection(MainWindowNavigationSection section)
{
    // Without a default label a compiler that checks enum switches can point out a section added
    // later; until it is listed, it counts as not remembered.
    switch (section) {
    case MainWindowNavigationSection::discover:
    case MainWindowNavigationSection::search:
    case MainWindowNavigationSection::favorites:
    case MainWindowNavigationSection::stationHistory:
        return true;
    case MainWindowNavigationSection::recognitionHistory:
    case MainWindowNavigationSection::settings:
        break;
    }
    return false;
}

bool containsID(const QList<Station> &stations, const QString &id)
{
    return std::any_of(stations.cbegin(), stations.cend(), [&](const Station &station) { return station.id == id; });
}

} // namespace

// An argument left empty keeps the present list or title. A list that lacks the station is
// replaced by the station alone, so the playlist contains it either way: stations A and B with C
// selected give a list of just C.
void AppState::updatePlaylistContext(const Station &station, const std::optional<QList<Station>> &contextStations,
                                     const std::optional<QString> &playlistTitle)
{
    if (contextStations) {
        publish(m_playlistStations, containsID(*contextStations, station.id) ? *contextStations : QList<Station>{station},
                &AppState::playlistStationsChanged);
    }
    if (playlistTitle)
        publish(m_playlistTitle, *playlistTitle, &AppState::playlistTitleChanged);
}

// displayModelChanged goes out on each call, after the queue is in place, so a listener that reads
// the model back sees the new queue.
void AppState::setQueue(PlaybackQueue queue)
{
    publish(m_queue, std::move(queue), &AppState::queueChanged);
    Q_EMIT displayModelChanged();
}

// Playlist and queue come first because the saved context is built from m_queue and the playlist
// title. The old song's recognition is ended before the new station plays, and playback starts
// last, from the queue and not from the argument.
void AppState::selectStation(const Station &station, const std::optional<QList<Station>> &in,
                             const std::optional<QString> &playlistTitle,
                             const std::optional<MainWindowNavigationSection> &navigationSection,
                             const std::optional<QString> &favoriteGroupID)
{
    // Each station as the catalogue has it now: the central state's list,
    // then the presets.
    const QList<Station> &presets = PresetStationData::stations();
    const Station target = currentStationVersions({station}, {&m_stations, &presets}).constFirst();
    const QList<Station> list = currentStationVersions(in.value_or(m_stations), {&m_stations, &presets});

    // The playlist follows only a list the caller passed in. Without one the queue is still built
    // from m_stations, but the playlist stays as it is.
    updatePlaylistContext(target, in ? std::optional<QList<Station>>(list) : std::nullopt, playlistTitle);

    // The selection is tried on a copy, so m_queue changes only when its list equals the new one
    // and the id was accepted. Otherwise a new queue is built from the list, or from the target
    // alone if the list lacks it.
    PlaybackQueue sameList = m_queue;
    if (m_queue.stations() == list && sameList.selectStation(target.id)) {
        setQueue(std::move(sameList));
    } else {
        setQueue(PlaybackQueue(containsID(list, target.id) ? list : QList<Station>{target}, target.id, true));
    }

    const MainWindowNavigationSection section = navigationSection.value_or(
        m_lastPlaybackState ? m_lastPlaybackState->navigationSection : MainWindowNavigationSection::discover);
    // The saved group has to be looked up here: a section is passed below in each case, and
    // saveLastPlaybackState then takes the group just as given, even when it is empty.
    const std::optional<QString> group =
        favoriteGroupID ? favoriteGroupID : (m_lastPlaybackState ? m_lastPlaybackState->favoriteGroupID : std::nullopt);
    saveLastPlaybackState(section, group);

    endRecognitionForOldStation();
    updateFavoriteState();
    playCurrentStation();
}

// With both arguments empty the saved section and group are kept, as stepQueue needs. Once either
// is given, the group is taken literally: a search section with no group clears a favourite group
// saved before.
void AppState::saveLastPlaybackState(const std::optional<MainWindowNavigationSection> &navigationSection,
                                     const std::optional<QString> &favoriteGroupID)
{
    if (!m_queue.selectedStationID())
        return;
    const std::optional<QString> group = (navigationSection || favoriteGroupID)
        ? favoriteGroupID
        : (m_lastPlaybackState ? m_lastPlaybackState->favoriteGroupID : std::nullopt);
    const MainWindowNavigationSection section = navigationSection.value_or(
        m_lastPlaybackState ? m_lastPlaybackState->navigationSection : MainWindowNavigationSection::discover);
    // If validated() yields nothing, the context saved earlier stays, both in memory and in the
    // settings.
    const std::optional<LastPlaybackState> state =
        LastPlaybackState(*m_queue.selectedStationID(), m_playlistTitle, m_queue.stations(), section, group).validated();
    // A context already saved is not encoded and written again: with a long
    // list (thousands of favourites) that costs tens of milliseconds, and the
    // window applies the restored page at every start.
    if (!state || state == m_lastPlaybackState)
        return;
    const QByteArray data = QJsonDocument(state->toJson()).toJson(QJsonDocument::Compact);
    m_lastPlaybackState = state;
    m_userDefaults->setValue(lastPlaybackStateKey, data);
}

void AppState::playCurrentStation()
{
    const std::optional<Station> current = m_queue.currentStation();
    if (!current) {
        setPlaybackMessage(QStringLiteral("没有可播放的电台"));
        return;
    }
    // The history records the station once its first audio plays
    // (recordPlaybackStart, from the player's status), not here: a station
    // that never plays (refused, unreachable, not audio) stays out of it.
    m_audioPlayer->play(*current);
}

// The entry is added to a copy, which is then published; saveHistory writes the member, so it must
// come last. If the write fails, the entry still stands in the history in memory.
void AppState::recordPlaybackStart(const Station &station)
{
    HistoryStore history = m_historyStore;
    history.record(station, m_clock->now());
    publish(m_historyStore, std::move(history), &AppState::historyStoreChanged);
    saveHistory();
}

void AppState::saveHistory()
{
    try {
        m_historyStore.save(m_historyURL);
    } catch (const OrvaneError &error) {
        reportLibraryFailure(QStringLiteral("电台历史保存失败"), error);
    }
}

// Choosing the station already current toggles it instead of selecting it again. Otherwise the
// playlist is handed on so the queue follows it; an empty playlist is passed as no list, which
// makes selectStation fall back to m_stations.
void AppState::selectPlaylistStation(const Station &station)
{
    const std::optional<Station> current = m_queue.currentStation();
    if (current && current->id == station.id) {
        togglePlayback();
        return;
    }
    selectStation(station, m_playlistStations.isEmpty() ? std::nullopt : std::optional<QList<Station>>(m_playlistStations),
                  std::nullopt, std::nullopt, std::nullopt);
}

// When nothing is active this starts the current station through playCurrentStation, after
// choosing one if the queue has none.
void AppState::togglePlayback()
{
    if (isPlaybackActive()) {
        m_audioPlayer->pause();
        return;
    }
    selectFirstStationIfNeeded();
    playCurrentStation();
}

// Does nothing if a station is current or none are loaded. The queue is set before the save
// because the save reads the selected id from m_queue.
void AppState::selectFirstStationIfNeeded()
{
    if (m_queue.currentStation() || m_stations.isEmpty())
        return;
    const Station first = m_stations.first();
    PlaybackQueue queue = m_queue;
    queue.selectStation(first.id);
    setQueue(std::move(queue));
    updatePlaylistContext(first, m_stations, std::nullopt);
    saveLastPlaybackState(MainWindowNavigationSection::discover, std::nullopt);
    updateFavoriteState();
}

void AppState::playPrevious()
{
    stepQueue(false);
}

void AppState::playNext()
{
    stepQueue(true);
}

void AppState::stepQueue(bool forward)
{
    // Read before the queue changes, so whether to play rests on the state before the step. A
    // paused player moves to the next station without starting it, though the old song's
    // recognition ends either way.
    const bool wasPlaying = isPlaybackActive();
    PlaybackQueue queue = m_queue;
    if (forward)
        queue.selectNext();
    else
        queue.selectPrevious();
    setQueue(std::move(queue));
    saveLastPlaybackState(std::nullopt, std::nullopt);
    endRecognitionForOldStation();
    updateFavoriteState();
    if (wasPlaying)
        playCurrentStation();
}

// Recognition history and settings are ignored, so opening them leaves the last station list's
// section saved.
void AppState::rememberPlaybackNavigation(MainWindowNavigationSection section,
                                          const std::optional<QString> &favoriteGroupID)
{
    if (isRememberedSection(section))
        saveLastPlaybackState(section, favoriteGroupID);
}

void AppState::setVolume(float volume)
{
    m_audioPlayer->setVolume(volume);
    // The value is read back from the player, so the published and saved volume is the one the
    // player holds, even if it differs from the argument.
    publish(m_volume, m_audioPlayer->volume(), &AppState::volumeChanged);
    m_userDefaults->setValue(playbackVolumeKey, static_cast<double>(m_volume));
}

void AppState::updateFavoriteState()
{
    const std::optional<Station> current = m_queue.currentStation();
    publish(m_isFavorite, current ? m_favoritesStore.contains(*current) : false, &AppState::isFavoriteChanged);
}

// Both kinds of run are ended before the display is cleared. cancelActiveRecognition also changes
// the recognition id, so a result that arrives late from the old station no longer counts as
// current.
void AppState::endRecognitionForOldStation()
{
    autoRecognition().stop();
    cancelActiveRecognition();
    clearRecognitionDisplay();
}

void AppState::setPlaybackMessage(std::optional<QString> message)
{
    publish(m_playbackMessage, std::move(message), &AppState::playbackMessageChanged);
}

void AppState::setIsPlaying(bool playing)
{
    publish(m_isPlaying, playing, &AppState::isPlayingChanged);
}
