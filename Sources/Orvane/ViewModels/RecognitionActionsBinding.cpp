/*
 * Wires recognised-song actions and sharing to the central state and lends both to the window's
 * model. The constructor builds the share object first, then the actions that call it, and
 * connects the state's signals before handing the pair over. From then on a state signal runs
 * refreshCard, which pushes a freshly made card into the actions. The state is held through
 * QPointers, so calls after its end do nothing, while the window's model is held by reference and
 * must outlive this object.
 */
#include "ViewModels/RecognitionActionsBinding.h"

#include "OrvaneCore/Lyrics/MusicPlatformService.h"
#include "Share/ShareCardGenerator.h"
#include "State/AppState.h"
#include "ViewModels/MainWindowModel.h"
#include "ViewModels/RecognitionPlatformActions.h"
#include "ViewModels/RecognitionShare.h"

namespace {

// The central state's library operations; nothing happens once it is gone.
class AppStateSongLibrary final : public RecognizedSongLibrary
{
public:
    explicit AppStateSongLibrary(AppState &state)
        : m_state(&state)
    {
    }

    // The arguments are taken by value, so they live in the coroutine frame and outlast the
    // caller's own strings while the inner task is awaited. The same holds for the other
    // operations here.
    QCoro::Task<void> addToNetEaseRedHeart(QString title, QString artist, std::optional<QString> songID) override
    {
        if (QPointer<AppState> state = m_state)
            co_await state->addRecognizedSongToNetEaseRedHeart(title, artist, songID);
    }
    QCoro::Task<void> prepareNetEasePlaylistSelection(QString title, QString artist,
                                                      std::optional<QString> songID) override
    {
        if (QPointer<AppState> state = m_state)
            co_await state->prepareNetEasePlaylistSelection(title, artist, songID);
    }
    QCoro::Task<void> addToQQMusicLiked(QString title, QString artist, std::optional<QString> songID) override
    {
        if (QPointer<AppState> state = m_state)
            co_await state->addRecognizedSongToQQMusicLiked(title, artist, songID);
    }
    QCoro::Task<void> prepareQQMusicPlaylistSelection(QString title, QString artist,
                                                      std::optional<QString> songID) override
    {
        if (QPointer<AppState> state = m_state)
            co_await state->prepareQQMusicPlaylistSelection(title, artist, songID);
    }
    QCoro::Task<void> addToSelectedNetEasePlaylist(NetEasePlaylistSummary playlist) override
    {
        if (QPointer<AppState> state = m_state)
            co_await state->addRecognizedSongToSelectedNetEasePlaylist(playlist);
    }
    QCoro::Task<void> addToSelectedQQMusicPlaylist(QQMusicPlaylistSummary playlist) override
    {
        if (QPointer<AppState> state = m_state)
            co_await state->addRecognizedSongToSelectedQQMusicPlaylist(playlist);
    }

private:
    QPointer<AppState> m_state;
};

// Reads the song at the moment of the call. Without a release date or a current station, those
// fields keep their default values.
RecognizedSongShareValues currentSong(const AppState &state)
{
    RecognizedSongShareValues values;
    values.song.title = state.songTitle();
    values.song.artist = state.artistName();
    values.song.artworkURL = state.songArtworkURL();
    if (const auto &released = state.songReleaseDate())
        values.song.releaseDate = released->toDateTime();
    values.album = state.songAlbumName();
    if (const auto station = state.queue().currentStation())
        values.stationName = station->name;
    return values;
}

} // namespace

RecognitionActionsBinding::RecognitionActionsBinding(AppState &appState, MainWindowModel &model,
                                                     Overrides overrides, QObject *parent)
    : QObject(parent)
    , m_appState(&appState)
    , m_model(model)
{
    const QPointer<AppState> state(&appState);
    // The song is fetched through a callback and not stored, so each call sees the state's present
    // values, or default ones once the state is gone.
    m_share = std::make_unique<RecognitionShare>(
        model, overrides.shareCards ? overrides.shareCards : std::make_shared<ShareCardGenerator>(),
        [state] { return state ? currentSong(*state) : RecognizedSongShareValues(); });

    RecognitionPlatformActions::Collaborators collaborators;
    collaborators.lookups = overrides.lookups ? overrides.lookups
                                              : RecognitionPlatformLookups::onService(MusicPlatformService::shared());
    // Passed on as given, even when empty; the look-ups and the share cards get their defaults in
    // this constructor instead.
    collaborators.desktop = overrides.desktop;
    collaborators.library = std::make_shared<AppStateSongLibrary>(appState);
    collaborators.clearRecognitionDisplay = [state] {
        if (state)
            state->clearRecognitionDisplay();
    };
    // Captures the object m_share holds now, so m_share has to be made before this point. The
    // guarded pointer does not own it and turns null when it is destroyed.
    collaborators.shareSong = [share = QPointer<RecognitionShare>(m_share.get())](
                                  const FullPlayerRecognitionCardState &card) {
        if (share)
            share->shareCurrentSong(card);
    };
    m_actions = std::make_unique<RecognitionPlatformActions>(std::move(collaborators));

    connect(&appState, &AppState::displayModelChanged, this, &RecognitionActionsBinding::refreshCard);
    connect(&appState, &AppState::songTitleChanged, this, &RecognitionActionsBinding::refreshCard);
    connect(&appState, &AppState::artistNameChanged, this, &RecognitionActionsBinding::refreshCard);
    connect(&appState, &AppState::songAppleMusicURLChanged, this, &RecognitionActionsBinding::refreshCard);
    connect(&appState, &AppState::queueChanged, this, &RecognitionActionsBinding::refreshCard);
    // The signals report later changes only, so the first card is set by hand, before the window's
    // model receives the actions.
    refreshCard();
    model.setRecognitionActions(m_actions.get());
    model.setRecognitionShare(m_share.get());
}

RecognitionActionsBinding::~RecognitionActionsBinding()
{
    // The model holds plain pointers to objects owned here. They are withdrawn in the destructor
    // body, which runs before the unique_ptr members free them.
    m_model.setRecognitionActions(nullptr);
    m_model.setRecognitionShare(nullptr);
}

// Runs for every connected signal and rebuilds the whole card from the display model, so it does
// not matter which value changed. It needs m_actions, which is why the connections come after its
// creation.
void RecognitionActionsBinding::refreshCard()
{
    if (m_appState)
        m_actions->setCard(FullPlayerRecognitionCardState::make(m_appState->displayModel()));
}
