/*
 * Turns two facts of the central state, the chosen detail section and whether lyrics exist, into
 * the strings the panel shows, and passes tab choices back to it. Nothing is cached: both of the
 * state's change signals are relayed as contentChanged, and the getters then read the state anew.
 * The state is held through a QPointer and checked before use, while the window is a plain
 * reference that must still be alive when a share starts.
 */
#include "ViewModels/LyricsPanelModel.h"

#include "State/AppState.h"
#include "ViewModels/MainWindowModel.h"
#include "ViewModels/SongInsightsStateBinding.h"
#include "ViewModels/SongInsightsViewModel.h"

#include <QTimer>

LyricsPanelModel::LyricsPanelModel(AppState &state, MainWindowModel &window, std::shared_ptr<const Clock> clock,
                                   std::shared_ptr<TimerScheduling> timers, QObject *parent)
    : QObject(parent)
    , m_state(&state)
    , m_window(window)
    , m_clock(std::move(clock))
    , m_timers(std::move(timers))
    , m_insights(std::make_unique<SongInsightsViewModel>())
{
    SongInsightsStateBinding::bind(*m_insights, state);
    m_insights->setShareImageAction([this] { shareInsight(); });
    connect(&state, &AppState::fullPlayerDetailSectionChanged, this, &LyricsPanelModel::contentChanged);
    connect(&state, &AppState::lyricsChanged, this, &LyricsPanelModel::contentChanged);
}

LyricsPanelModel::~LyricsPanelModel() = default;

AppState *LyricsPanelModel::appState() const
{
    return m_state;
}

QString LyricsPanelModel::detailSection() const
{
    const bool insight = m_state && m_state->fullPlayerDetailSection() == AppState::FullPlayerDetailSection::songInsight;
    return insight ? QStringLiteral("songInsight") : QStringLiteral("lyrics");
}

QString LyricsPanelModel::content() const
{
    if (!m_state)
        return QStringLiteral("placeholder");
    if (m_state->fullPlayerDetailSection() == AppState::FullPlayerDetailSection::songInsight)
        return QStringLiteral("songInsight");
    // Lyrics that are present but empty still count as lyrics; the placeholder needs an absent
    // value.
    return m_state->lyrics() ? QStringLiteral("lyrics") : QStringLiteral("placeholder");
}

void LyricsPanelModel::selectLyricsTab()
{
    if (m_state)
        m_state->setFullPlayerDetailSection(AppState::FullPlayerDetailSection::lyrics);
}

void LyricsPanelModel::selectInsightTab()
{
    if (m_state)
        m_state->selectSongInsightSection();
}

void LyricsPanelModel::shareInsight()
{
    if (!m_state)
        return;
    const std::optional<SongInsightResponse> &response = m_state->songInsightResponse();
    if (!response || !response->payload)
        return;
    // The tap returns at once; the share runs on its own turn of the loop.
    const SongInsightPayload payload = *response->payload;
    // The payload is captured by value because the response may be replaced before the timer
    // fires. The window is also the timer's context object, so Qt drops the call if the window is
    // destroyed first.
    const QPointer<MainWindowModel> window(&m_window);
    QTimer::singleShot(0, &m_window, [window, payload] {
        if (window)
            window->shareCurrentSongInsight(payload);
    });
}
