#pragma once

#include "Billing/BillingIdentity.h"
#include "Danmaku/DanmakuServicing.h"
#include "OrvaneCore/Danmaku/DanmakuMessage.h"
#include "OrvaneCore/Danmaku/DanmakuMessageBuffer.h"
#include "OrvaneCore/Support/CancellationToken.h"
#include "OrvaneCore/Support/Timing.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QUuid>
#include <QtQml/qqmlregistration.h>

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

class KeyValueStore;

// The danmaku of the selected station: polls the server while danmaku is on,
// the station plays, an identity and a service exist and a main window is on
// screen; keeps the newest 50 messages for the rail; sends the listener's
// texts and reactions; turns every failure into one short text.
//
// Lives on the GUI thread. Results of requests are applied only when the
// switch, the station (and, for polls, the identity) are still those the
// request was made for.
class DanmakuController : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The application creates the danmaku controller.")
    Q_PROPERTY(QList<DanmakuMessage> messages READ messages NOTIFY messagesChanged)
    Q_PROPERTY(qint64 listenerCount READ listenerCount NOTIFY listenerCountChanged)
    Q_PROPERTY(QString listenerTitle READ listenerTitle NOTIFY listenerCountChanged)
    Q_PROPERTY(qint64 cursor READ cursor NOTIFY cursorChanged)
    Q_PROPERTY(bool isSending READ isSending NOTIFY isSendingChanged)
    // Empty while there is nothing to show; views may clear it.
    Q_PROPERTY(QString errorMessage READ errorMessageText WRITE setErrorMessageText NOTIFY errorMessageChanged)
    Q_PROPERTY(bool isEnabled READ isEnabled WRITE setEnabled NOTIFY isEnabledChanged)
    Q_PROPERTY(bool hasService READ hasService CONSTANT)
    // False from a failed poll of the station until one succeeds.
    Q_PROPERTY(bool isConnected READ isConnected NOTIFY isConnectedChanged)

public:
    static constexpr int messageLimit = 50;
    static constexpr std::chrono::nanoseconds livePollingInterval{2'000'000'000};
    static constexpr char enabledKey[] = "danmaku.isEnabled";

    // Reads the switch; starts nothing. Without a sleeper, the pauses between
    // polls are wall-clock time.
    DanmakuController(std::shared_ptr<DanmakuServicing> service, KeyValueStore &userDefaults,
                      std::chrono::nanoseconds pollingInterval, bool automaticallyPolls,
                      std::shared_ptr<Sleeper> sleeper = nullptr, QObject *parent = nullptr);
    ~DanmakuController() override;

    // The application's controller: the danmaku server from the environment
    // or the application's setting (no service when that value is unusable),
    // polling every 2 s.
    static std::unique_ptr<DanmakuController> live(KeyValueStore &userDefaults);

    const QList<DanmakuMessage> &messages() const { return m_buffer.messages(); }
    qint64 listenerCount() const { return m_listenerCount; }
    QString listenerTitle() const;
    qint64 cursor() const { return m_cursor; }
    bool isSending() const { return m_isSending; }
    std::optional<QString> errorMessage() const { return m_errorMessage; }
    void setErrorMessage(std::optional<QString> message);
    QString errorMessageText() const { return m_errorMessage.value_or(QString()); }
    void setErrorMessageText(const QString &message);
    bool isEnabled() const { return m_isEnabled; }
    bool hasService() const { return m_service != nullptr; }
    bool isConnected() const { return hasService() && !m_pollFailed; }
    DanmakuServicing *service() const { return m_service.get(); }
    // Whether a polling task runs.
    bool isPolling() const { return m_pollingToken.has_value(); }

    // The main window's station, identity and playing flag, on every change.
    void updateSession(std::optional<QString> stationID, std::optional<BillingIdentity> identity, bool isPlaying);
    void windowDidAppear(const QUuid &windowID);
    void windowDidDisappear(const QUuid &windowID);
    void setEnabled(bool enabled);

    // The composer's draft: trimmed, cut to 80 characters.
    QCoro::Task<void> sendText(QString draft);
    QCoro::Task<void> sendReaction(DanmakuReaction reaction);
    // One poll.
    QCoro::Task<void> refreshNow();

Q_SIGNALS:
    void messagesChanged();
    void listenerCountChanged();
    void cursorChanged();
    void isSendingChanged();
    void errorMessageChanged();
    void isEnabledChanged();
    void isConnectedChanged();

private:
    struct Session
    {
        std::optional<QString> stationID;
        std::optional<BillingIdentity> identity;
        bool isPlaying = false;

        bool operator==(const Session &) const = default;
    };
    using Operation =
        std::function<QCoro::Task<DanmakuMessage>(DanmakuServicing &, QString stationID, BillingIdentity identity)>;

    // What a request remembers to judge its answer by; the session must
    // have a station and an identity.
    struct RequestContext
    {
        QString stationID;
        BillingIdentity identity;
        quint64 featureGeneration;
        std::shared_ptr<DanmakuServicing> service; // kept alive while the request runs
        QPointer<DanmakuController> controller;
    };
    RequestContext requestContext();

    bool canPoll() const;
    void restartPollingIfNeeded();
    void stopPolling();
    QCoro::Task<void> refresh(CancellationToken cancellation);
    // Nothing while switched off; else the refusal, or the lack of a
    // service, is shown; else the post is made.
    QCoro::Task<void> send(std::optional<QString> refusal, Operation operation);
    QCoro::Task<void> submit(Operation operation);
    static QCoro::Task<void> pollingLoop(QPointer<DanmakuController> controller, CancellationToken cancellation);

    void setListenerCount(qint64 count);
    void setCursor(qint64 cursor);
    void setSending(bool sending);
    void setPollFailed(bool failed);
    void mergeMessages(const QList<DanmakuMessage> &batch);
    void clearStationState();

    std::shared_ptr<DanmakuServicing> m_service;
    KeyValueStore &m_userDefaults;
    std::chrono::nanoseconds m_pollingInterval;
    bool m_automaticallyPolls;
    std::shared_ptr<Sleeper> m_sleeper;

    DanmakuMessageBuffer m_buffer{{}, messageLimit};
    qint64 m_listenerCount = 0;
    qint64 m_cursor = 0;
    bool m_isSending = false;
    bool m_pollFailed = false;
    std::optional<QString> m_errorMessage;
    bool m_isEnabled = true;

    Session m_session;
    std::optional<CancellationToken> m_pollingToken;
    quint64 m_featureGeneration = 0;
    quint64 m_submissionSequence = 0;
    std::optional<quint64> m_activeSubmissionID;
    QSet<QUuid> m_visibleWindowIDs;
};

// The text a failure shows: a poll that the server refused reads as a failed
// load; any other error of this system gives its own description; anything
// else "弹幕服务暂时不可用".
QString danmakuFailureText(std::exception_ptr failure, bool duringPoll);
