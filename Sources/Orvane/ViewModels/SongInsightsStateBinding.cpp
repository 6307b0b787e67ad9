/*
 * Copies three song-insight fields from the central state into the panel, once at bind time and
 * again after each change signal, and routes retry and feedback back to that state.
 */
#include "ViewModels/SongInsightsStateBinding.h"

#include "OrvaneCore/Support/Errors.h"
#include "State/AppState.h"
#include "ViewModels/SongInsightsViewModel.h"

#include <QPointer>

void SongInsightsStateBinding::bind(SongInsightsViewModel &model, AppState &state)
{
    const QPointer<AppState> central(&state);
    const auto follow = [&model, central] {
        // The guarded pointer turns null when the state is destroyed, so the copy is skipped.
        if (!central)
            return;
        model.setResponse(central->songInsightResponse());
        model.setErrorMessage(central->songInsightErrorMessage());
        model.setLoading(central->isLoadingSongInsight());
    };
    QObject::connect(&state, &AppState::songInsightResponseChanged, &model, follow);
    QObject::connect(&state, &AppState::songInsightErrorMessageChanged, &model, follow);
    QObject::connect(&state, &AppState::isLoadingSongInsightChanged, &model, follow);
    // The signals report later changes only; this call copies what is already there.
    follow();

    model.setRetryAction([central] {
        if (central)
            central->loadSongInsight(true);
    });
    model.setSubmitFeedbackAction([central](QString cacheKey, QString feedbackType, std::optional<QString> description,
                                            std::optional<QString> contact) -> QCoro::Task<void> {
        // Thrown at the call itself, since this lambda has no co_await and merely returns the
        // state's task.
        if (!central)
            throw CancellationError();
        return central->submitSongInsightFeedback(std::move(cacheKey), std::move(feedbackType),
                                                  std::move(description), std::move(contact));
    });
}
