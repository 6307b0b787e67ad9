/*
 * Turns the central state's recognition fields into properties for three cards and sends the
 * cards' actions back to that state. Each state signal runs a refresh that copies a present value
 * and then notifies QML; an absent value leaves the copy alone. Whether the failure and progress
 * cards show is read live from the state, while their texts come from the copies, which lets a
 * closing card keep its words. Artwork and version candidates are not copied at all, so their
 * signals are simply forwarded.
 */
#include "ViewModels/RecognitionCardsModel.h"

#include "State/AppState.h"
#include "ViewModels/FullPlayerPresentation.h"
#include "ViewModels/MainWindowLayoutMetrics.h"

#include <QVariantMap>

RecognitionCardsModel::RecognitionCardsModel(AppState &state, QObject *parent)
    : QObject(parent)
    , m_state(&state)
{
    connect(&state, &AppState::recognitionFailureCardStateChanged, this, &RecognitionCardsModel::refreshFailure);
    connect(&state, &AppState::aiRecognitionFailureProcessChanged, this, &RecognitionCardsModel::refreshProcess);
    connect(&state, &AppState::recognitionProgressCardStateChanged, this, &RecognitionCardsModel::refreshProgress);
    connect(&state, &AppState::displayModelChanged, this, &RecognitionCardsModel::refreshResult);
    connect(&state, &AppState::songArtworkURLChanged, this, &RecognitionCardsModel::resultChanged);
    // The list deduces a single element type, so these four signals must share one signature. A
    // signal with other parameters needs its own connect.
    for (const auto signal : {&AppState::aiRecognitionVersionsChanged, &AppState::selectedAIRecognitionVersionIDChanged,
                              &AppState::catalogRecognitionCandidatesChanged,
                              &AppState::selectedCatalogRecognitionCandidateIDChanged})
        connect(&state, signal, this, &RecognitionCardsModel::candidatesChanged);
    // Takes over what the state already holds, since the connections report only later changes.
    refreshFailure();
    refreshProcess();
    refreshProgress();
    refreshResult();
}

// --- failure card ------------------------------------------------------------------

bool RecognitionCardsModel::hasFailureCard() const
{
    return m_state && m_state->recognitionFailureCardState().has_value();
}

// An empty state leaves m_failure as it was but still notifies, because hasFailureCard has changed
// even though the texts have not.
void RecognitionCardsModel::refreshFailure()
{
    if (m_state && m_state->recognitionFailureCardState())
        m_failure = *m_state->recognitionFailureCardState();
    Q_EMIT failureChanged();
}

bool RecognitionCardsModel::hasProcess() const
{
    return m_state && m_state->aiRecognitionFailureProcess().has_value();
}

// Another account, or none, closes the disclosure; the same one published
// again leaves it as it is.
void RecognitionCardsModel::refreshProcess()
{
    std::optional<AIRecognitionFailureProcess> published =
        m_state ? m_state->aiRecognitionFailureProcess() : std::nullopt;
    // Compared with the last published value, not with the kept m_process. Account A published
    // twice in a row stops here; A, then none, then A again passes each time, since the middle
    // step set m_publishedProcess to empty.
    if (published == m_publishedProcess)
        return;
    m_publishedProcess = std::move(published);
    // The texts are replaced before the disclosure closes, so a slot run by processExpandedChanged
    // already reads the new account.
    if (m_publishedProcess)
        m_process = *m_publishedProcess;
    setProcessExpanded(false);
    Q_EMIT processChanged();
}

void RecognitionCardsModel::setProcessExpanded(bool expanded)
{
    // Returning on an equal value keeps a two-way QML binding from sending the signal round again.
    if (expanded == m_processExpanded)
        return;
    m_processExpanded = expanded;
    Q_EMIT processExpandedChanged();
}

QString RecognitionCardsModel::failureStageTitle() const
{
    return m_process.failureStageTitle;
}

QString RecognitionCardsModel::failureExplanation() const
{
    return m_process.failureExplanation;
}

QString RecognitionCardsModel::transcriptText() const
{
    return m_process.transcript.isEmpty() ? QStringLiteral("未听到可用歌词") : m_process.transcript;
}

QStringList RecognitionCardsModel::searchQueries() const
{
    return m_process.searchQueries;
}

QString RecognitionCardsModel::candidateCountLine() const
{
    return FullPlayerPresentation::candidateCountLine(m_process.qqCandidateCount, m_process.netEaseCandidateCount);
}

// Builds the rows from the kept account, so they remain readable after the state has cleared it.
// The detail joins artist and source, as in "Artist · Source".
QVariantList RecognitionCardsModel::processCandidates() const
{
    QVariantList rows;
    for (const AIRecognitionFailureCandidate &candidate : m_process.candidates) {
        rows.append(QVariantMap{
            {QStringLiteral("id"), candidate.id},
            {QStringLiteral("title"), candidate.title},
            {QStringLiteral("detail"), candidate.artist + QStringLiteral(" · ") + candidate.sourceName},
            {QStringLiteral("score"), FullPlayerPresentation::lyricMatchScoreText(candidate.lyricMatchScore)},
        });
    }
    return rows;
}

QStringList RecognitionCardsModel::processHeaders()
{
    return {QStringLiteral("失败阶段"), QStringLiteral("ASR 听到的歌词"), QStringLiteral("搜索短句"),
            QStringLiteral("曲库候选")};
}

void RecognitionCardsModel::startAIRecognition()
{
    if (m_state)
        m_state->startAIRecognition();
}

void RecognitionCardsModel::retryRecognition()
{
    if (m_state)
        m_state->startRecognition();
}

void RecognitionCardsModel::dismissFailure()
{
    if (!m_state)
        return;
    // Clears the central state and not this model's copies: m_failure and m_process keep their
    // texts for the fade-out, as the refreshes overwrite them only with a present value.
    m_state->discardPendingAIRecognitionSample();
    m_state->setRecognitionFailureCardState(std::nullopt);
    m_state->setAIRecognitionFailureProcess(std::nullopt);
}

// --- progress card -------------------------------------------------------------------

bool RecognitionCardsModel::hasProgressCard() const
{
    return m_state && m_state->recognitionProgressCardState().has_value();
}

void RecognitionCardsModel::refreshProgress()
{
    if (m_state && m_state->recognitionProgressCardState())
        m_progress = *m_state->recognitionProgressCardState();
    Q_EMIT progressChanged();
}

// --- result card -----------------------------------------------------------------------

void RecognitionCardsModel::refreshResult()
{
    if (!m_state)
        return;
    // m_result is emptied when there is no recognised song, which hides the card, while
    // m_lastResult keeps the texts last shown.
    m_result = m_state->hasRecognizedSong() ? FullPlayerRecognitionCardState::make(m_state->displayModel())
                                            : std::nullopt;
    if (m_result)
        m_lastResult = *m_result;
    Q_EMIT resultChanged();
    // The picker's properties notify through their own signal, so a new result has to announce
    // them as well.
    Q_EMIT candidatesChanged();
}

QUrl RecognitionCardsModel::songArtworkURL() const
{
    return m_state ? m_state->songArtworkURL().value_or(QUrl()) : QUrl();
}

bool RecognitionCardsModel::showsCandidatePicker() const
{
    // A single version offers no choice: one candidate hides the picker, two show it.
    return m_state && m_state->recognitionCandidates().size() >= 2;
}

QVariantList RecognitionCardsModel::candidates() const
{
    QVariantList rows;
    if (!m_state)
        return rows;
    // With no selection this is empty and equals no id, so no row is marked as selected.
    const std::optional<QString> selected = m_state->selectedRecognitionCandidateID();
    for (const RecognitionCandidateDisplayItem &item : m_state->recognitionCandidates()) {
        rows.append(QVariantMap{
            {QStringLiteral("id"), item.id},
            {QStringLiteral("title"), item.title},
            {QStringLiteral("artist"), item.artist},
            {QStringLiteral("selected"), selected == item.id},
            {QStringLiteral("accessibleName"),
             QStringLiteral("选择版本：") + item.title + QStringLiteral("，") + item.artist},
        });
    }
    return rows;
}

int RecognitionCardsModel::visibleCandidateCount(double availableWidth) const
{
    // The count is 0 once the state is gone. Otherwise the full number goes to the layout metrics,
    // which work out how many fit the width.
    const int count = m_state ? static_cast<int>(m_state->recognitionCandidates().size()) : 0;
    return MainWindowLayoutMetrics::recognitionCandidateCount(availableWidth, count);
}

void RecognitionCardsModel::selectCandidate(const QString &id)
{
    if (m_state)
        m_state->selectRecognitionCandidate(id);
}
