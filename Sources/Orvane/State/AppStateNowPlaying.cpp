/*
 * Setters for what the full player shows: most hand the field, the new value and its changed
 * signal to publish. The lyric playback state is edited in place through a callback and no signal
 * goes out here, so the caller refreshes whatever depends on it.
 */
#include "State/AppState.h"

void AppState::setRecognitionFailureCardState(std::optional<FullPlayerRecognitionFailureCardState> state)
{
    publish(m_recognitionFailureCardState, std::move(state), &AppState::recognitionFailureCardStateChanged);
}

void AppState::setRecognitionProgressCardState(std::optional<FullPlayerRecognitionProgressCardState> state)
{
    publish(m_recognitionProgressCardState, std::move(state), &AppState::recognitionProgressCardStateChanged);
}

void AppState::setAIRecognitionFailureProcess(std::optional<AIRecognitionFailureProcess> process)
{
    publish(m_aiRecognitionFailureProcess, std::move(process), &AppState::aiRecognitionFailureProcessChanged);
}

void AppState::setFullPlayerDetailSection(FullPlayerDetailSection section)
{
    publish(m_fullPlayerDetailSection, section, &AppState::fullPlayerDetailSectionChanged);
}

void AppState::changeLyricPlaybackState(const std::function<void(LyricsPlaybackState &)> &change)
{
    change(m_lyricPlaybackState);
}
