#pragma once

#include "OrvaneCore/Billing/SongInsightResponse.h"
#include "OrvaneCore/Display/SongInsightDisplayRows.h"
#include "ViewModels/FeedbackSheetModel.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>

class DesktopServices;

// The song-insight panel of one recognised song: everything SongInsightsView
// shows, decided from its owner's six inputs (the server's answer, an error
// text, a loading flag and three actions). Owners: the full player's insight
// tab and the recognition-history detail page. It never calls a service
// itself; links go to the desktop only when they are http or https.
class SongInsightsViewModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the panel's owner")

    // "content" (the payload), "state" (an icon, a message, maybe retry) or "loading".
    Q_PROPERTY(QString bodyKind READ bodyKind NOTIFY changed)
    Q_PROPERTY(QString phase READ phaseName NOTIFY changed)
    Q_PROPERTY(QString stateIcon READ stateIcon NOTIFY changed)
    Q_PROPERTY(QString stateMessage READ stateMessage NOTIFY changed)
    Q_PROPERTY(bool stateShowsRetry READ stateShowsRetry NOTIFY changed)
    Q_PROPERTY(QString loadingMessage READ loadingMessage CONSTANT)
    Q_PROPERTY(QString retryText READ retryText CONSTANT)

    Q_PROPERTY(QString creatorsTitle READ creatorsTitle CONSTANT)
    Q_PROPERTY(QVariantList creditRows READ creditRows NOTIFY changed)
    Q_PROPERTY(QString verifiedText READ verifiedText CONSTANT)
    Q_PROPERTY(bool showsGroups READ showsGroups NOTIFY changed)
    Q_PROPERTY(QString groupsTitle READ groupsTitle CONSTANT)
    Q_PROPERTY(QVariantList groups READ groups NOTIFY changed)
    Q_PROPERTY(int groupCount READ groupCount NOTIFY changed)
    Q_PROPERTY(qreal cardMinimumWidth READ cardMinimumWidth CONSTANT)
    Q_PROPERTY(qreal cardSpacing READ cardSpacing CONSTANT)

    Q_PROPERTY(QString storyTitle READ storyTitle CONSTANT)
    // "loading" (indicator and text), "status" (icon, text, retry), "text" or "empty".
    Q_PROPERTY(QString storyKind READ storyKind NOTIFY changed)
    Q_PROPERTY(QString storyIcon READ storyIcon NOTIFY changed)
    Q_PROPERTY(QString storyMessage READ storyMessage NOTIFY changed)
    Q_PROPERTY(bool storyShowsRetry READ storyShowsRetry NOTIFY changed)
    // The story as selectable rich text: as written, 7 points between lines.
    Q_PROPERTY(QString storyRichText READ storyRichText NOTIFY changed)

    Q_PROPERTY(bool showsSources READ showsSources NOTIFY changed)
    Q_PROPERTY(QString sourcesLabel READ sourcesLabel CONSTANT)
    Q_PROPERTY(QVariantList sources READ sources NOTIFY changed)

    Q_PROPERTY(bool showsFooter READ showsFooter NOTIFY changed)
    Q_PROPERTY(bool showsShareButton READ showsShareButton NOTIFY changed)
    Q_PROPERTY(QString shareText READ shareText CONSTANT)
    Q_PROPERTY(QString shareTooltip READ shareTooltip NOTIFY changed)
    Q_PROPERTY(bool showsFeedbackButton READ showsFeedbackButton NOTIFY changed)
    Q_PROPERTY(QString feedbackText READ feedbackText CONSTANT)
    Q_PROPERTY(QString feedbackTooltip READ feedbackTooltip CONSTANT)

    Q_PROPERTY(bool showingFeedbackSheet READ showingFeedbackSheet NOTIFY feedbackSheetChanged)
    // The sheet's content; none while the sheet is closed or has nothing to report on.
    Q_PROPERTY(FeedbackSheetModel *feedbackSheet READ feedbackSheet NOTIFY feedbackSheetChanged)

public:
    using SubmitFeedback = std::function<QCoro::Task<void>(QString cacheKey, QString feedbackType,
                                                           std::optional<QString> description,
                                                           std::optional<QString> contact)>;

    explicit SongInsightsViewModel(std::shared_ptr<DesktopServices> desktop = nullptr, QObject *parent = nullptr);
    ~SongInsightsViewModel() override;

    // --- the owner's inputs ---------------------------------------------------
    void setResponse(std::optional<SongInsightResponse> response);
    void setErrorMessage(std::optional<QString> message);
    void setLoading(bool isLoading);
    // Every "重试" button; without it no retry button is shown.
    void setRetryAction(std::function<void()> action);
    // The share button; without it the button is hidden.
    void setShareImageAction(std::function<void()> action);
    // Sends one feedback report; without it the feedback button is hidden.
    void setSubmitFeedbackAction(SubmitFeedback action);

    const std::optional<SongInsightResponse> &response() const { return m_response; }
    SongInsightPresentationPhase presentationPhase() const;

    // --- what the view shows ----------------------------------------------------
    QString bodyKind() const;
    QString phaseName() const { return toString(presentationPhase()); }
    QString stateIcon() const;
    QString stateMessage() const;
    bool stateShowsRetry() const;
    QString loadingMessage() const;
    QString retryText() const;

    QString creatorsTitle() const;
    QVariantList creditRows() const;
    QString verifiedText() const;
    bool showsGroups() const { return groupCount() > 0; }
    QString groupsTitle() const;
    QVariantList groups() const;
    int groupCount() const;
    qreal cardMinimumWidth() const { return 190; }
    qreal cardSpacing() const { return 14; }
    // Whether every card fits side by side, each at least 190 wide, 14 apart.
    Q_INVOKABLE bool groupsFitSideBySide(qreal width) const;

    QString storyTitle() const;
    QString storyKind() const;
    QString storyIcon() const;
    QString storyMessage() const;
    bool storyShowsRetry() const;
    QString storyRichText() const;

    bool showsSources() const;
    QString sourcesLabel() const;
    QVariantList sources() const;

    bool showsFooter() const { return showsFeedbackButton() || showsShareButton(); }
    bool showsShareButton() const { return static_cast<bool>(m_onShareImage); }
    QString shareText() const;
    // Only beside the feedback button.
    QString shareTooltip() const;
    bool showsFeedbackButton() const;
    QString feedbackText() const;
    QString feedbackTooltip() const;

    bool showingFeedbackSheet() const { return m_showingFeedbackSheet; }
    FeedbackSheetModel *feedbackSheet() const { return m_feedbackSheet; }

    // --- what the view's buttons do -------------------------------------------------
    Q_INVOKABLE void retry();
    Q_INVOKABLE void shareImage();
    Q_INVOKABLE void openFeedbackSheet();
    Q_INVOKABLE void closeFeedbackSheet();
    // Hands an http or https link to the desktop; any other address does nothing.
    Q_INVOKABLE bool openLink(const QString &url);

Q_SIGNALS:
    void changed();
    void feedbackSheetChanged();

private:
    const SongInsightPayload *payload() const;

    std::shared_ptr<DesktopServices> m_desktop;
    std::optional<SongInsightResponse> m_response;
    std::optional<QString> m_errorMessage;
    bool m_isLoading = false;
    std::function<void()> m_onRetry;
    std::function<void()> m_onShareImage;
    SubmitFeedback m_onSubmitFeedback;
    bool m_showingFeedbackSheet = false;
    QPointer<FeedbackSheetModel> m_feedbackSheet;
};
