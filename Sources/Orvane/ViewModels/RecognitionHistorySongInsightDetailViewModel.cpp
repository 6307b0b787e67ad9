/*
 * Shows one saved song insight as a fixed page: the constructor copies the stored response into an
 * insight panel, and the only call back out is the back callback.
 */
#include "ViewModels/RecognitionHistorySongInsightDetailViewModel.h"

// m_metadataLine is computed once from m_model, so m_model must stay declared before it.
RecognitionHistorySongInsightDetailViewModel::RecognitionHistorySongInsightDetailViewModel(
    RecognitionHistorySongInsightDetailModel model, std::function<void()> onBack, std::function<void()> onShareImage,
    std::shared_ptr<DesktopServices> desktop, QLocale locale, QTimeZone timeZone, QObject *parent)
    : QObject(parent)
    , m_model(std::move(model))
    , m_onBack(std::move(onBack))
    , m_metadataLine(m_model.metadataLine(locale, timeZone))
    , m_insights(new SongInsightsViewModel(std::move(desktop), this))
{
    m_insights->setResponse(m_model.response);
    m_insights->setErrorMessage(std::nullopt);
    m_insights->setLoading(false);
    // The saved insight is never loaded again: its retry does nothing.
    m_insights->setRetryAction([] {});
    m_insights->setShareImageAction(std::move(onShareImage));
}

QString RecognitionHistorySongInsightDetailViewModel::backText() const
{
    return QStringLiteral("返回识别历史");
}

void RecognitionHistorySongInsightDetailViewModel::back()
{
    // An empty callback makes the back button do nothing.
    if (m_onBack)
        m_onBack();
}
