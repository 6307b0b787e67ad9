/*
 * Turns a song-insight answer, an error text and a loading flag into the strings, colours and row
 * lists of the panel. The setters store an input and emit one shared signal; the getters keep no
 * cache and work their result out from the inputs on each read. The body kind is decided first,
 * and the story section then makes its own choice from the payload and the presentation phase. The
 * feedback sheet has a separate signal and exists from opening to closing, with the action and
 * cache key it was opened with.
 */
#include "ViewModels/SongInsightsViewModel.h"

#include "Design/NeonColors.h"
#include "Platform/DesktopServices.h"

#include <QColor>
#include <QVariantMap>

namespace {

using Phase = SongInsightPresentationPhase;

const QString failureIcon = QStringLiteral("exclamationmark.arrow.triangle.2.circlepath");

// Takes the colour by value, so one accent can be tinted several times without changing the
// caller's copy.
QColor withAlpha(QColor color, qreal alpha)
{
    color.setAlphaF(static_cast<float>(alpha));
    return color;
}

// A link from the server: its text when it may be opened, else empty.
QString webLink(const std::optional<QUrl> &url)
{
    // A missing address and a refused one both give an empty string, which the row builders read
    // as "not a link". Full encoding gives openLink a string that its strict parser can read back.
    return url && DesktopServices::isWebLink(*url) ? url->toString(QUrl::FullyEncoded) : QString();
}

} // namespace

SongInsightsViewModel::SongInsightsViewModel(std::shared_ptr<DesktopServices> desktop, QObject *parent)
    : QObject(parent)
    , m_desktop(desktop ? std::move(desktop) : std::make_shared<SystemDesktopServices>())
{
}

SongInsightsViewModel::~SongInsightsViewModel() = default;

void SongInsightsViewModel::setResponse(std::optional<SongInsightResponse> response)
{
    // The signal goes out even when the value is unchanged. An owner that sets response, error and
    // loading in turn causes three notifications, so the getters must cope with a new response
    // beside an old error text.
    m_response = std::move(response);
    Q_EMIT changed();
}

void SongInsightsViewModel::setErrorMessage(std::optional<QString> message)
{
    m_errorMessage = std::move(message);
    Q_EMIT changed();
}

void SongInsightsViewModel::setLoading(bool isLoading)
{
    m_isLoading = isLoading;
    Q_EMIT changed();
}

void SongInsightsViewModel::setRetryAction(std::function<void()> action)
{
    // Announced like data, because both retry buttons appear or vanish with the presence of this
    // callback.
    m_onRetry = std::move(action);
    Q_EMIT changed();
}

void SongInsightsViewModel::setShareImageAction(std::function<void()> action)
{
    m_onShareImage = std::move(action);
    Q_EMIT changed();
}

void SongInsightsViewModel::setSubmitFeedbackAction(SubmitFeedback action)
{
    // The feedback button and the footer depend on this callback being set. A sheet already open
    // keeps the callback it copied.
    m_onSubmitFeedback = std::move(action);
    Q_EMIT changed();
}

SongInsightPresentationPhase SongInsightsViewModel::presentationPhase() const
{
    // The error text plays no part in the phase; bodyKind and the state getters weigh it
    // separately.
    return SongInsightPresentation::phase(m_response, m_isLoading);
}

const SongInsightPayload *SongInsightsViewModel::payload() const
{
    // Points into m_response, so the result must not be kept across a setResponse call. Null
    // covers both no response and a response without a payload.
    return m_response && m_response->payload ? &*m_response->payload : nullptr;
}

// --- body ------------------------------------------------------------------------

QString SongInsightsViewModel::bodyKind() const
{
    // A payload wins over everything else: content stays visible while a reload runs or after one
    // has failed with an error text.
    if (payload())
        return QStringLiteral("content");
    // Without a payload, an error text wins even during a load. The loading view is left for the
    // initialLoading phase with no error.
    if (m_errorMessage || presentationPhase() != Phase::initialLoading)
        return QStringLiteral("state");
    return QStringLiteral("loading");
}

QString SongInsightsViewModel::stateIcon() const
{
    if (bodyKind() != QStringLiteral("state"))
        return QString();
    return m_errorMessage ? failureIcon : QStringLiteral("text.magnifyingglass");
}

QString SongInsightsViewModel::stateMessage() const
{
    if (bodyKind() != QStringLiteral("state"))
        return QString();
    // The first text available is used: the owner's error, then the server's message, then the
    // fixed line for nothing found.
    if (m_errorMessage)
        return *m_errorMessage;
    if (m_response && m_response->message)
        return *m_response->message;
    return QStringLiteral("暂未找到可靠的创作资料");
}

bool SongInsightsViewModel::stateShowsRetry() const
{
    if (!m_onRetry || bodyKind() != QStringLiteral("state"))
        return false;
    // An error, or no response at all, can always be retried. Otherwise the status decides: a
    // response without payload that is still processing offers retry, while one with a status
    // other than processing or failed does not.
    if (m_errorMessage || !m_response)
        return true;
    return m_response->status == SongInsightStatus::processing || m_response->status == SongInsightStatus::failed;
}

QString SongInsightsViewModel::loadingMessage() const
{
    return QStringLiteral("正在检索词曲数据...");
}

QString SongInsightsViewModel::retryText() const
{
    return QStringLiteral("重试");
}

// --- credits and works ----------------------------------------------------------------

QString SongInsightsViewModel::creatorsTitle() const
{
    return QStringLiteral("幕后创作者");
}

QString SongInsightsViewModel::verifiedText() const
{
    return QStringLiteral("已核验");
}

QVariantList SongInsightsViewModel::creditRows() const
{
    QVariantList rows;
    if (!payload())
        return rows;
    for (const SongInsightCreditDisplayRow &row : SongInsightCreditDisplayRow::rows(payload()->credits)) {
        // Fallback names are drawn fainter. The badge depends on a source being present, not on
        // its link, so a source with a refused address still has a badge and tooltip but an empty
        // badgeLink.
        rows.append(QVariantMap{
            {QStringLiteral("id"), row.id},
            {QStringLiteral("role"), row.role},
            {QStringLiteral("name"), row.name},
            {QStringLiteral("nameOpacity"), row.isFallback ? 0.42 : 0.8},
            {QStringLiteral("hasBadge"), row.source.has_value()},
            {QStringLiteral("badgeLink"), row.source ? webLink(row.source->url) : QString()},
            {QStringLiteral("badgeTooltip"), row.source ? row.source->title : QString()},
        });
    }
    return rows;
}

QString SongInsightsViewModel::groupsTitle() const
{
    return QStringLiteral("他们还写过");
}

int SongInsightsViewModel::groupCount() const
{
    if (!payload())
        return 0;
    // Runs the same grouping as groups(), so the count matches the length of that list.
    return static_cast<int>(SongInsightCreatorWorkGroup::groups(payload()->creatorWorks, payload()->credits).size());
}

QVariantList SongInsightsViewModel::groups() const
{
    QVariantList list;
    if (!payload())
        return list;
    // Chosen once from the phase and shown only by groups without works, so an empty group reads
    // as still searching, unfinished or truly without results.
    QString emptyLine;
    switch (presentationPhase()) {
    case Phase::initialLoading:
    case Phase::storyLoading:
        emptyLine = QStringLiteral("正在查找其他作品…");
        break;
    case Phase::storyStalled:
    case Phase::storyFailed:
        emptyLine = QStringLiteral("其他作品尚未查找完成，请稍后重试");
        break;
    case Phase::ready:
    case Phase::terminal:
        emptyLine = QStringLiteral("暂未找到其他已核验作品");
        break;
    }
    const NeonColors::Palette &palette = NeonColors::palette();
    for (const SongInsightCreatorWorkGroup &group :
         SongInsightCreatorWorkGroup::groups(payload()->creatorWorks, payload()->credits)) {
        // The four tints below derive from this accent, so changing it recolours the whole card.
        const QColor accent = group.role == QStringLiteral("作词") ? palette.cyan : QColor::fromRgbF(0.69f, 0.36f, 1.0f);
        QVariantList works;
        for (const SongInsightCreatorWork &work : group.works) {
            const QString link = webLink(work.url);
            works.append(QVariantMap{
                {QStringLiteral("title"), work.title},
                {QStringLiteral("artist"), work.artist},
                {QStringLiteral("link"), link},
                {QStringLiteral("isLink"), !link.isEmpty()},
            });
        }
        list.append(QVariantMap{
            {QStringLiteral("id"), group.id},
            {QStringLiteral("title"), group.title},
            {QStringLiteral("creatorSummary"), group.creatorSummary},
            {QStringLiteral("accent"), accent},
            {QStringLiteral("fill"), withAlpha(accent, 0.055)},
            {QStringLiteral("outline"), withAlpha(accent, 0.2)},
            {QStringLiteral("rowOutline"), withAlpha(accent, 0.12)},
            {QStringLiteral("arrowColor"), withAlpha(accent, 0.72)},
            {QStringLiteral("statusLine"), group.works.isEmpty() ? emptyLine : QString()},
            {QStringLiteral("works"), works},
        });
    }
    return list;
}

bool SongInsightsViewModel::groupsFitSideBySide(qreal width) const
{
    const int count = groupCount();
    // Needed before the sum: zero cards would give 0 + 14 * -1 = -14, which would count as
    // fitting.
    if (count == 0)
        return false;
    // There is one gap fewer than cards: three cards need 3 * 190 + 2 * 14 = 598, so a width of
    // 598 fits and 597 does not.
    return count * cardMinimumWidth() + cardSpacing() * (count - 1) <= width;
}

// --- story -----------------------------------------------------------------------------

QString SongInsightsViewModel::storyTitle() const
{
    return QStringLiteral("作品缘起");
}

QString SongInsightsViewModel::storyKind() const
{
    // The empty kind makes the other story getters return nothing, which keeps them from reading a
    // missing payload.
    if (!payload())
        return QString();
    switch (presentationPhase()) {
    case Phase::storyLoading:
        return QStringLiteral("loading");
    case Phase::storyStalled:
    case Phase::storyFailed:
        return QStringLiteral("status");
    case Phase::initialLoading:
    case Phase::ready:
    case Phase::terminal:
        break;
    }
    // Reached in the phases without a story status of their own; the text alone then decides.
    return payload()->story.isEmpty() ? QStringLiteral("empty") : QStringLiteral("text");
}

QString SongInsightsViewModel::storyIcon() const
{
    if (storyKind() != QStringLiteral("status"))
        return QString();
    return presentationPhase() == Phase::storyStalled ? QStringLiteral("clock.arrow.circlepath") : failureIcon;
}

QString SongInsightsViewModel::storyMessage() const
{
    const QString kind = storyKind();
    if (kind == QStringLiteral("loading"))
        return QStringLiteral("词曲资料已找到，正在整理作品缘起…");
    if (kind == QStringLiteral("status")) {
        if (presentationPhase() == Phase::storyStalled)
            return QStringLiteral("作品缘起仍在整理，可以稍后重试");
        // The "status" kind implies a payload, and that lives inside m_response, so the optional
        // holds a value here.
        return m_response->message.value_or(QStringLiteral("作品缘起暂未整理完成，请稍后重试"));
    }
    if (kind == QStringLiteral("empty"))
        return QStringLiteral("作品缘起暂未整理完成");
    if (kind == QStringLiteral("text"))
        return payload()->story;
    return QString();
}

QString SongInsightsViewModel::storyRichText() const
{
    if (storyKind() != QStringLiteral("text"))
        return QString();
    // Escaping makes angle brackets and ampersands in the story show as characters instead of
    // being parsed as tags. The pre-wrap style keeps its line breaks and repeated spaces.
    return QStringLiteral("<div style=\"white-space:pre-wrap; line-height:7px; -qt-line-height-type:line-distance;\">")
        + payload()->story.toHtmlEscaped() + QStringLiteral("</div>");
}

bool SongInsightsViewModel::storyShowsRetry() const
{
    return m_onRetry && storyKind() == QStringLiteral("status");
}

// --- sources and footer ----------------------------------------------------------------

bool SongInsightsViewModel::showsSources() const
{
    return payload() && !payload()->sources.isEmpty();
}

QString SongInsightsViewModel::sourcesLabel() const
{
    return QStringLiteral("资料来源");
}

QVariantList SongInsightsViewModel::sources() const
{
    QVariantList list;
    if (!payload())
        return list;
    const QColor linkColor = withAlpha(NeonColors::palette().cyan, 0.66);
    // A source that may not be opened is plain text, not a link.
    const QColor plainColor = withAlpha(Qt::white, 0.42);
    for (const SongInsightSource &source : payload()->sources) {
        const QString link = webLink(source.url);
        // The empty link drives both isLink and the colour, so the two cannot disagree.
        list.append(QVariantMap{
            {QStringLiteral("title"), source.title},
            {QStringLiteral("link"), link},
            {QStringLiteral("isLink"), !link.isEmpty()},
            {QStringLiteral("color"), link.isEmpty() ? plainColor : linkColor},
        });
    }
    return list;
}

QString SongInsightsViewModel::shareText() const
{
    return QStringLiteral("分享成图片");
}

QString SongInsightsViewModel::shareTooltip() const
{
    return showsShareButton() && showsFeedbackButton() ? QStringLiteral("把关于这首歌分享成图片") : QString();
}

bool SongInsightsViewModel::showsFeedbackButton() const
{
    // The cache key identifies the answer being reported, so a response without one offers no
    // feedback.
    return m_response && m_response->cacheKey && m_onSubmitFeedback;
}

QString SongInsightsViewModel::feedbackText() const
{
    return QStringLiteral("资料有误？");
}

QString SongInsightsViewModel::feedbackTooltip() const
{
    return QStringLiteral("向编辑反馈歌曲幕后资料错误");
}

// --- actions ---------------------------------------------------------------------------

void SongInsightsViewModel::retry()
{
    if (m_onRetry)
        m_onRetry();
}

void SongInsightsViewModel::shareImage()
{
    if (m_onShareImage)
        m_onShareImage();
}

void SongInsightsViewModel::openFeedbackSheet()
{
    // A second request while the sheet is open keeps the current model and whatever it holds.
    if (m_showingFeedbackSheet)
        return;
    m_showingFeedbackSheet = true;
    // Without a cache key or a feedback action the sheet stays empty.
    if (m_response && m_response->cacheKey && m_onSubmitFeedback) {
        const QString cacheKey = *m_response->cacheKey;
        // Copies the action and the key, so a response that arrives while the sheet is open does
        // not redirect the report to another key.
        FeedbackSheetModel::Submit submit = [action = m_onSubmitFeedback, cacheKey](
                                                QString feedbackType, std::optional<QString> description,
                                                std::optional<QString> contact) {
            return action(cacheKey, std::move(feedbackType), std::move(description), std::move(contact));
        };
        m_feedbackSheet = new FeedbackSheetModel(cacheKey, std::move(submit), this);
        connect(m_feedbackSheet, &FeedbackSheetModel::dismissRequested, this, &SongInsightsViewModel::closeFeedbackSheet);
    }
    // Emitted after both the flag and the model are set, because the two properties share this
    // signal.
    Q_EMIT feedbackSheetChanged();
}

void SongInsightsViewModel::closeFeedbackSheet()
{
    if (!m_showingFeedbackSheet)
        return;
    m_showingFeedbackSheet = false;
    // Its state is discarded; a submission still running finds it gone.
    if (m_feedbackSheet)
        m_feedbackSheet->deleteLater();
    // Deletion is deferred because this can run inside the sheet's own dismissRequested signal.
    // The guarded pointer would stay set until then, so it is cleared before the signal makes
    // readers ask again.
    m_feedbackSheet = nullptr;
    Q_EMIT feedbackSheetChanged();
}

bool SongInsightsViewModel::openLink(const QString &url)
{
    // Strict parsing makes a malformed address invalid instead of repairing it. The check is
    // repeated here because the string comes from the view and need not be one that webLink
    // produced.
    const QUrl link(url, QUrl::StrictMode);
    if (!DesktopServices::isWebLink(link))
        return false;
    return m_desktop->openWebLink(link);
}
