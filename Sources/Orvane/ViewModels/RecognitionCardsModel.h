#pragma once

#include "Billing/AIRecognitionFailureProcess.h"
#include "OrvaneCore/Display/FullPlayerRecognitionCardState.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <optional>

class AppState;

// The three recognition cards of the full player, each a view of one field of
// the central state: the failure card with the account of a failed
// recognition by lyrics, the progress card, and the result card with its
// version picker. A card that goes away keeps its texts, so that it can fade
// out as it was.
class RecognitionCardsModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("part of NowPlayingModel")

    // Failure card.
    Q_PROPERTY(bool hasFailureCard READ hasFailureCard NOTIFY failureChanged)
    Q_PROPERTY(QString failureTitle READ failureTitle NOTIFY failureChanged)
    Q_PROPERTY(QString failureMessage READ failureMessage NOTIFY failureChanged)
    Q_PROPERTY(QString retryTitle READ retryTitle NOTIFY failureChanged)
    Q_PROPERTY(bool showsRetry READ showsRetry NOTIFY failureChanged)
    Q_PROPERTY(bool showsGuidance READ showsGuidance NOTIFY failureChanged)
    Q_PROPERTY(QString guidance READ guidance NOTIFY failureChanged)
    Q_PROPERTY(QString dismissTitle READ dismissTitle NOTIFY failureChanged)
    Q_PROPERTY(bool showsAIButton READ showsAIButton NOTIFY failureChanged)
    Q_PROPERTY(QString aiRecognitionTitle READ aiRecognitionTitle NOTIFY failureChanged)
    Q_PROPERTY(bool showsPrivacyNote READ showsPrivacyNote NOTIFY failureChanged)
    Q_PROPERTY(QString privacyMessage READ privacyMessage NOTIFY failureChanged)

    // The account of the failed recognition by lyrics. Its disclosure closes
    // whenever the central state publishes another account or none.
    Q_PROPERTY(bool hasProcess READ hasProcess NOTIFY processChanged)
    Q_PROPERTY(bool isProcessExpanded READ isProcessExpanded WRITE setProcessExpanded NOTIFY processExpandedChanged)
    Q_PROPERTY(QString processTitle READ processTitle CONSTANT)
    Q_PROPERTY(QString failureStageTitle READ failureStageTitle NOTIFY processChanged)
    Q_PROPERTY(QString failureExplanation READ failureExplanation NOTIFY processChanged)
    Q_PROPERTY(QString transcriptText READ transcriptText NOTIFY processChanged)
    Q_PROPERTY(QStringList searchQueries READ searchQueries NOTIFY processChanged)
    Q_PROPERTY(QString candidateCountLine READ candidateCountLine NOTIFY processChanged)
    Q_PROPERTY(QVariantList processCandidates READ processCandidates NOTIFY processChanged)
    Q_PROPERTY(QStringList processHeaders READ processHeaders CONSTANT)
    Q_PROPERTY(QString noSearchQueriesText READ noSearchQueriesText CONSTANT)
    Q_PROPERTY(QString noCandidatesText READ noCandidatesText CONSTANT)
    Q_PROPERTY(QString scoreLabel READ scoreLabel CONSTANT)

    // Progress card.
    Q_PROPERTY(bool hasProgressCard READ hasProgressCard NOTIFY progressChanged)
    Q_PROPERTY(QString progressTitle READ progressTitle NOTIFY progressChanged)
    Q_PROPERTY(QString progressMessage READ progressMessage NOTIFY progressChanged)
    Q_PROPERTY(QString progressSymbol READ progressSymbol NOTIFY progressChanged)
    Q_PROPERTY(bool showsLiquidOrb READ showsLiquidOrb NOTIFY progressChanged)

    // Result card.
    Q_PROPERTY(bool hasResultCard READ hasResultCard NOTIFY resultChanged)
    Q_PROPERTY(QString resultTitle READ resultTitle NOTIFY resultChanged)
    Q_PROPERTY(QString resultArtistLine READ resultArtistLine NOTIFY resultChanged)
    Q_PROPERTY(QString resultStatusLine READ resultStatusLine NOTIFY resultChanged)
    Q_PROPERTY(QUrl songArtworkURL READ songArtworkURL NOTIFY resultChanged)
    Q_PROPERTY(bool showsCandidatePicker READ showsCandidatePicker NOTIFY candidatesChanged)
    Q_PROPERTY(QString candidatePickerTitle READ candidatePickerTitle CONSTANT)
    Q_PROPERTY(QVariantList candidates READ candidates NOTIFY candidatesChanged)

public:
    explicit RecognitionCardsModel(AppState &state, QObject *parent = nullptr);

    bool hasFailureCard() const;
    QString failureTitle() const { return m_failure.title; }
    QString failureMessage() const { return m_failure.message; }
    QString retryTitle() const { return m_failure.retryTitle; }
    bool showsRetry() const { return !m_failure.retryTitle.isEmpty(); }
    bool showsGuidance() const { return m_failure.guidance.has_value(); }
    QString guidance() const { return m_failure.guidance.value_or(QString()); }
    QString dismissTitle() const { return m_failure.dismissTitle; }
    bool showsAIButton() const { return m_failure.aiRecognitionTitle.has_value(); }
    QString aiRecognitionTitle() const { return m_failure.aiRecognitionTitle.value_or(QString()); }
    bool showsPrivacyNote() const { return m_failure.privacyMessage.has_value(); }
    QString privacyMessage() const { return m_failure.privacyMessage.value_or(QString()); }

    bool hasProcess() const;
    bool isProcessExpanded() const { return m_processExpanded; }
    void setProcessExpanded(bool expanded);
    static QString processTitle() { return QStringLiteral("查看识别过程"); }
    QString failureStageTitle() const;
    QString failureExplanation() const;
    QString transcriptText() const;
    QStringList searchQueries() const;
    QString candidateCountLine() const;
    QVariantList processCandidates() const;
    static QStringList processHeaders();
    static QString noSearchQueriesText() { return QStringLiteral("未生成搜索短句"); }
    static QString noCandidatesText() { return QStringLiteral("未找到候选歌曲"); }
    static QString scoreLabel() { return QStringLiteral("歌词匹配分数"); }

    bool hasProgressCard() const;
    QString progressTitle() const { return m_progress.title; }
    QString progressMessage() const { return m_progress.message; }
    QString progressSymbol() const { return m_progress.iconName; }
    bool showsLiquidOrb() const { return m_progress.showsAILiquidOrb; }

    // The card value of the shown song (the action row reads it too).
    const std::optional<FullPlayerRecognitionCardState> &resultCard() const { return m_result; }
    bool hasResultCard() const { return m_result.has_value(); }
    QString resultTitle() const { return m_lastResult.title; }
    QString resultArtistLine() const { return m_lastResult.displayArtist; }
    QString resultStatusLine() const { return m_lastResult.statusLine; }
    QUrl songArtworkURL() const;
    bool showsCandidatePicker() const;
    static QString candidatePickerTitle() { return QStringLiteral("找到多个版本"); }
    // Every version with its id, title, artist, whether it is the one shown
    // and its accessible name; the picker shows the first
    // `visibleCandidateCount` of them.
    QVariantList candidates() const;
    Q_INVOKABLE int visibleCandidateCount(double availableWidth) const;

    // --- actions --------------------------------------------------------------
    Q_INVOKABLE void startAIRecognition();
    Q_INVOKABLE void retryRecognition();
    // Throws the kept sample away and clears the card and the account.
    Q_INVOKABLE void dismissFailure();
    Q_INVOKABLE void selectCandidate(const QString &id);

Q_SIGNALS:
    void failureChanged();
    void processChanged();
    void processExpandedChanged();
    void progressChanged();
    void resultChanged();
    void candidatesChanged();

private:
    void refreshFailure();
    void refreshProcess();
    void refreshProgress();
    void refreshResult();

    QPointer<AppState> m_state;
    FullPlayerRecognitionFailureCardState m_failure;
    // The account as last published, and the one the disclosure shows (kept
    // while it fades out).
    std::optional<AIRecognitionFailureProcess> m_publishedProcess;
    AIRecognitionFailureProcess m_process;
    FullPlayerRecognitionProgressCardState m_progress;
    std::optional<FullPlayerRecognitionCardState> m_result;
    FullPlayerRecognitionCardState m_lastResult;
    bool m_processExpanded = false;
};
