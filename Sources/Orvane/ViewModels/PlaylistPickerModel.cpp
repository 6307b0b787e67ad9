/*
 * Turns the picker state that the central state holds for one platform into a snapshot for the
 * view, and passes the listener's refresh, close and choice back. Change signals from the central
 * state and from the platform actions both lead to update(), which rebuilds the snapshot and
 * reports a change only when it differs from the last. The busy mark comes from the platform
 * actions when they are set, otherwise from m_addingID, which chooseIn() sets and its coroutine
 * clears.
 */
#include "ViewModels/PlaylistPickerModel.h"

#include "Design/NeonColors.h"
#include "State/AppState.h"
#include "ViewModels/RecognitionPlatformActions.h"

namespace {

QColor withAlpha(QColor color, float alpha)
{
    color.setAlphaF(alpha);
    return color;
}

// Runs the add through the central state and clears the picker's own mark.
template<typename Summary, typename Add>
QCoro::Task<void> addToPlaylist(QPointer<AppState> state, QPointer<PlaylistPickerModel> picker, Summary playlist,
                                Add add, std::function<void()> done)
{
    // The coroutine can outlive the picker and the list the playlist came from, so it holds weak
    // pointers and its own copy of the summary. With the state gone the add is skipped, but the
    // mark is still cleared below.
    if (state)
        co_await add(*state, std::move(playlist));
    // Checked after the wait because the picker may have been destroyed meanwhile; done()
    // dereferences it without a test of its own.
    if (picker)
        done();
}

} // namespace

// Built once, on the first call, and shared from then on. The values are matched to the struct's
// fields by position, so a reordered field needs the same change here and in qqMusic().
const PlaylistPickerTwin &PlaylistPickerTwin::netEase()
{
    static const PlaylistPickerTwin twin{QStringLiteral("netease"),
                                         QStringLiteral("选择网易云歌单"),
                                         QStringLiteral("刷新网易云歌单"),
                                         QStringLiteral("正在读取网易云歌单..."),
                                         QStringLiteral("NetEaseLogo"),
                                         QColor::fromRgbF(0.82f, 0.05f, 0.05f),
                                         NeonColors::palette().red,
                                         withAlpha(NeonColors::palette().red, 0.9f),
                                         withAlpha(NeonColors::palette().magenta, 0.72f),
                                         116};
    return twin;
}

const PlaylistPickerTwin &PlaylistPickerTwin::qqMusic()
{
    static const PlaylistPickerTwin twin{QStringLiteral("qq"),
                                         QStringLiteral("选择 QQ 音乐歌单"),
                                         QStringLiteral("刷新 QQ 音乐歌单"),
                                         QStringLiteral("正在读取 QQ 音乐歌单..."),
                                         QStringLiteral("QQMusicLogo"),
                                         NeonColors::palette().mint,
                                         NeonColors::palette().mint,
                                         withAlpha(NeonColors::palette().mint, 0.9f),
                                         withAlpha(NeonColors::palette().cyan, 0.72f),
                                         117};
    return twin;
}

// Loading wins over an error, and an error over the list: a state that is loading while it still
// holds an error message gives the loading kind, with no error text and no rows.
template<typename Platform>
PlaylistPickerContent PlaylistPickerContent::make(const IntegrationPlaylistPickerState<Platform> &state,
                                                  const QString &loadingPlatform,
                                                  const std::optional<QString> &addingID)
{
    PlaylistPickerContent content;
    // Set before the early returns so that the header has its song line in each of the three
    // kinds.
    content.songLine = state.title + QStringLiteral(" · ") + state.artist;
    if (state.isLoading) {
        content.kind = Kind::loading;
        return content;
    }
    if (state.errorMessage) {
        content.kind = Kind::error;
        content.errorMessage = *state.errorMessage;
        return content;
    }
    content.kind = Kind::list;
    for (const auto &playlist : state.playlists) {
        PlaylistPickerRow row;
        row.id = playlist.id;
        row.name = playlist.name;
        row.trackCountText = QString::number(playlist.trackCount) + QStringLiteral(" 首");
        row.ownerName = playlist.ownerName.value_or(QString());
        row.canAdd = playlist.canAdd;
        // An absent addingID equals no id, not even an empty one, so no row is marked while
        // nothing is being added.
        row.isAdding = addingID == playlist.id;
        // One running action disables the whole list: while "netease" is reported, the row being
        // added to has isAdding true and enabled false, and the other rows are disabled too. The
        // help text depends on canAdd alone and stays as it is.
        row.enabled = playlist.canAdd && loadingPlatform.isEmpty();
        row.help = playlist.canAdd ? QStringLiteral("收藏到 ") + playlist.name : QStringLiteral("这个歌单不可写入");
        content.rows.append(row);
    }
    return content;
}

// The template's body is in this source file, so other files that call make() can link only
// against the two instantiations named here. Another platform needs its own line.
template PlaylistPickerContent PlaylistPickerContent::make(const NetEasePlaylistPickerState &, const QString &,
                                                           const std::optional<QString> &);
template PlaylistPickerContent PlaylistPickerContent::make(const QQMusicPlaylistPickerState &, const QString &,
                                                           const std::optional<QString> &);

PlaylistPickerModel::PlaylistPickerModel(Platform platform, AppState &state, QObject *parent)
    : QObject(parent)
    , m_platform(platform)
    , m_state(&state)
{
    if (platform == Platform::netEase)
        connect(&state, &AppState::netEasePlaylistPickerStateChanged, this, &PlaylistPickerModel::update);
    else
        connect(&state, &AppState::qqMusicPlaylistPickerStateChanged, this, &PlaylistPickerModel::update);
    // Picks up a picker that was already open before the signal was connected.
    update();
}

// Accepts null, which puts the picker back on its own mark. The old object is disconnected first,
// or its changes would go on triggering updates here. The final update() is needed because the
// source of the busy state has changed even though no signal was sent.
void PlaylistPickerModel::setPlatformActions(RecognitionPlatformActions *actions)
{
    if (m_actions)
        disconnect(m_actions, nullptr, this, nullptr);
    m_actions = actions;
    if (actions)
        connect(actions, &RecognitionPlatformActions::stateChanged, this, &PlaylistPickerModel::update);
    update();
}

std::optional<QString> PlaylistPickerModel::addingID() const
{
    // m_actions turns null by itself when the actions object is destroyed, so this fallback also
    // covers that case.
    if (!m_actions)
        return m_addingID;
    return m_platform == Platform::netEase ? m_actions->addingNetEasePlaylistID() : m_actions->addingQQMusicPlaylistID();
}

const PlaylistPickerTwin &PlaylistPickerModel::twin() const
{
    return m_platform == Platform::netEase ? PlaylistPickerTwin::netEase() : PlaylistPickerTwin::qqMusic();
}

QString PlaylistPickerModel::contentKind() const
{
    if (!m_content)
        return QString();
    switch (m_content->kind) {
    case PlaylistPickerContent::Kind::loading: return QStringLiteral("loading");
    case PlaylistPickerContent::Kind::error: return QStringLiteral("error");
    case PlaylistPickerContent::Kind::list: return QStringLiteral("list");
    }
    // Reached only by a value outside the enum; the switch above returns for all three kinds.
    return QString();
}

bool PlaylistPickerModel::refreshEnabled() const
{
    // Stays enabled after an error, so the listener can try again; off while loading or with no
    // picker open.
    return m_content && m_content->kind != PlaylistPickerContent::Kind::loading;
}

QVariantList PlaylistPickerModel::rows() const
{
    QVariantList rows;
    if (!m_content)
        return rows;
    for (const PlaylistPickerRow &row : m_content->rows) {
        rows.append(QVariantMap{{QStringLiteral("id"), row.id},
                                {QStringLiteral("name"), row.name},
                                {QStringLiteral("trackCountText"), row.trackCountText},
                                {QStringLiteral("ownerName"), row.ownerName},
                                {QStringLiteral("canAdd"), row.canAdd},
                                {QStringLiteral("isAdding"), row.isAdding},
                                {QStringLiteral("enabled"), row.enabled},
                                {QStringLiteral("help"), row.help},
                                {QStringLiteral("lockedMark"), row.canAdd ? QString() : QStringLiteral("不可写入")}});
    }
    return rows;
}

QString PlaylistPickerModel::loadingPlatform() const
{
    // The actions' one slot is reported whatever platform it is busy with, so an action for the
    // other platform blocks this picker as well. Without actions only this picker's own add
    // counts, under its twin's name.
    if (m_actions)
        return m_actions->loadingMusicPlatformName();
    return m_addingID ? twin().platform : QString();
}

void PlaylistPickerModel::update()
{
    std::optional<PlaylistPickerContent> content;
    if (m_state) {
        if (m_platform == Platform::netEase) {
            if (const auto &state = m_state->netEasePlaylistPickerState())
                content = PlaylistPickerContent::make(*state, loadingPlatform(), addingID());
        } else if (const auto &state = m_state->qqMusicPlaylistPickerState()) {
            content = PlaylistPickerContent::make(*state, loadingPlatform(), addingID());
        }
    }
    // Two absent contents count as the same. The test for an absent content comes before the field
    // comparisons, so both optionals are dereferenced only when both hold a value. This has to run
    // before the move below, which empties the new content's fields.
    const bool same = content.has_value() == m_content.has_value()
                      && (!content || (content->kind == m_content->kind && content->songLine == m_content->songLine
                                       && content->errorMessage == m_content->errorMessage
                                       && content->rows == m_content->rows));
    // Stored before the signal, so that a view reading the properties in response gets the new
    // snapshot.
    m_content = std::move(content);
    if (!same)
        Q_EMIT changed();
}

// Asks again for the song the open picker was made for, taking title, artist and ID from the
// central state; without an open picker there is no song and nothing happens.
void PlaylistPickerModel::refresh()
{
    if (!m_state)
        return;
    const QPointer<AppState> state(m_state);
    if (m_platform == Platform::netEase) {
        if (const auto &picker = state->netEasePlaylistPickerState())
            state->refreshNetEasePlaylistSelection(picker->title, picker->artist, picker->songID);
    } else if (const auto &picker = state->qqMusicPlaylistPickerState()) {
        state->refreshQQMusicPlaylistSelection(picker->title, picker->artist, picker->songID);
    }
}

// Only asks the central state to close. The snapshot here is left alone and goes when the state's
// change signal runs update().
void PlaylistPickerModel::close()
{
    if (!m_state)
        return;
    if (m_platform == Platform::netEase)
        m_state->closeNetEasePlaylistPicker();
    else
        m_state->closeQQMusicPlaylistPicker();
}

template<typename Integration>
void PlaylistPickerModel::chooseIn(const IntegrationPlaylistPickerState<Integration> &state, const QString &playlistID)
{
    // Keeps to one add at a time, even if a choice arrives from a row the view has not yet
    // disabled.
    if (!loadingPlatform().isEmpty())
        return;
    for (const auto &playlist : state.playlists) {
        if (playlist.id != playlistID)
            continue;
        // The same rule as the row's enabled flag, applied again to the current state because
        // choose() can be called with any ID.
        if (!playlist.canAdd)
            return;
        if (m_actions) {
            // Decided at compile time, since the two methods take different summary types and only
            // the matching call would compile for a given Integration.
            if constexpr (std::is_same_v<Integration, NetEaseIntegration>)
                m_actions->addRecognizedSongToSelectedNetEasePlaylist(playlist);
            else
                m_actions->addRecognizedSongToSelectedQQMusicPlaylist(playlist);
            return;
        }
        // The mark must be set before the coroutine starts. A QCoro task runs at once up to its
        // first suspension, so an add that finishes without waiting calls done() before
        // addToPlaylist() returns; a mark set afterwards would never be cleared.
        m_addingID = playlist.id;
        update();
        const QPointer<PlaylistPickerModel> self(this);
        auto done = [self] {
            self->m_addingID.reset();
            self->update();
        };
        if constexpr (std::is_same_v<Integration, NetEaseIntegration>) {
            // The returned task is dropped on purpose: a QCoro coroutine carries on without its
            // task object, and done() reports the end.
            addToPlaylist(m_state, self, playlist,
                          [](AppState &app, NetEasePlaylistSummary chosen) {
                              return app.addRecognizedSongToSelectedNetEasePlaylist(std::move(chosen));
                          },
                          done);
        } else {
            addToPlaylist(m_state, self, playlist,
                          [](AppState &app, QQMusicPlaylistSummary chosen) {
                              return app.addRecognizedSongToSelectedQQMusicPlaylist(std::move(chosen));
                          },
                          done);
        }
        // Stops at the first playlist with this ID. An ID that is not in the list falls out of the
        // loop without effect.
        return;
    }
}

// Looks the playlist up in the state as it is now, not in the rows last shown, so a choice made
// after the picker closed does nothing.
void PlaylistPickerModel::choose(const QString &playlistID)
{
    if (!m_state)
        return;
    if (m_platform == Platform::netEase) {
        if (const auto &state = m_state->netEasePlaylistPickerState())
            chooseIn(*state, playlistID);
    } else if (const auto &state = m_state->qqMusicPlaylistPickerState()) {
        chooseIn(*state, playlistID);
    }
}
