/*
 * Presents a DanmakuController, held by a weak pointer, to QML and passes drafts and reactions
 * back to it. Controller signals take two paths: state changes are merged into one stateChanged,
 * on which bound views read the computed getters again, while messages and the connection state
 * are pushed into the track model. The getters keep no copies of controller state and tolerate a
 * missing controller. Each send runs as a coroutine that nobody awaits, and it closes the composer
 * only if the controller holds no error afterwards.
 */
#include "Danmaku/DanmakuRailViewModel.h"

#include "Design/NeonColors.h"
#include "OrvaneCore/Support/Text.h"

#include <QVariantMap>

namespace {

QColor withOpacity(QColor color, qreal opacity)
{
    color.setAlphaF(float(opacity));
    return color;
}

const NeonColors::Palette &palette()
{
    return NeonColors::palette();
}

} // namespace

// The track is a QObject child of the rail, so it is deleted with the rail and the raw pointer
// needs no cleanup.
DanmakuRailViewModel::DanmakuRailViewModel(QObject *parent)
    : QObject(parent)
    , m_track(new DanmakuTrackModel(this))
{
}

DanmakuRailViewModel::~DanmakuRailViewModel() = default;

void DanmakuRailViewModel::setController(DanmakuController *controller)
{
    if (controller == m_controller)
        return;
    // The old controller may live on, so its connections are cut one by one; otherwise it would
    // keep filling the track with its messages.
    for (const QMetaObject::Connection &connection : std::as_const(m_connections))
        disconnect(connection);
    m_connections.clear();
    m_controller = controller;
    if (controller) {
        for (auto signal : {&DanmakuController::isSendingChanged, &DanmakuController::errorMessageChanged,
                            &DanmakuController::listenerCountChanged, &DanmakuController::isConnectedChanged})
            m_connections.append(connect(controller, signal, this, &DanmakuRailViewModel::stateChanged));
        m_connections.append(connect(controller, &DanmakuController::isConnectedChanged, this,
                                     [this] { m_track->setConnected(isConnected()); }));
        // Reading m_controller here is sound because these connections are dropped before the
        // pointer is changed, so it still names the sender.
        m_connections.append(connect(controller, &DanmakuController::messagesChanged, this,
                                     [this] { m_track->setMessages(m_controller->messages()); }));
        // Signals report only later changes, so the messages already held are copied over once
        // now.
        m_track->setMessages(controller->messages());
    } else {
        m_track->setMessages({});
    }
    m_track->setConnected(isConnected());
    Q_EMIT controllerChanged();
    Q_EMIT stateChanged();
}

void DanmakuRailViewModel::setLaneCount(int laneCount)
{
    if (laneCount == m_laneCount)
        return;
    m_laneCount = laneCount;
    m_track->setLaneCount(laneCount);
    Q_EMIT layoutChanged();
}

void DanmakuRailViewModel::setCompact(bool compact)
{
    if (compact == m_compact)
        return;
    m_compact = compact;
    m_track->setCompact(compact);
    Q_EMIT layoutChanged();
}

bool DanmakuRailViewModel::hasService() const
{
    return m_controller && m_controller->hasService();
}

bool DanmakuRailViewModel::isSending() const
{
    return m_controller && m_controller->isSending();
}

bool DanmakuRailViewModel::isConnected() const
{
    return m_controller && m_controller->isConnected();
}

QString DanmakuRailViewModel::capsuleText() const
{
    // Offline the listener count is not known: no "暂无其他听众".
    if (!isConnected())
        return DanmakuTrackModel::notConnectedText();
    // Reached only when connected, which implies a controller, so the pointer needs no check of
    // its own.
    return m_controller->listenerTitle();
}

qreal DanmakuRailViewModel::plusOpacity() const
{
    return hasService() ? 0.82 : 0.28;
}

bool DanmakuRailViewModel::isComposerButtonEnabled() const
{
    return hasService() && !isSending();
}

QString DanmakuRailViewModel::composerButtonTooltip() const
{
    return hasService() ? QStringLiteral("发送弹幕") : QStringLiteral("发送预设弹幕");
}

void DanmakuRailViewModel::setComposerPresented(bool presented)
{
    if (presented == m_isComposerPresented)
        return;
    // The flag is stored before the error is cleared, because clearing can emit stateChanged and
    // its handlers should already see the new value. Hiding leaves the error alone.
    m_isComposerPresented = presented;
    if (presented && m_controller)
        m_controller->setErrorMessage(std::nullopt);
    Q_EMIT isComposerPresentedChanged();
}

void DanmakuRailViewModel::setDraft(const QString &draft)
{
    if (draft == m_draft)
        return;
    m_draft = draft;
    Q_EMIT draftChanged();
    // The send button's enabled state and colours derive from the draft but notify through
    // stateChanged, so draftChanged alone would leave them stale.
    Q_EMIT stateChanged();
}

QString DanmakuRailViewModel::composerTitle() const
{
    return QStringLiteral("发条弹幕");
}

QString DanmakuRailViewModel::placeholder() const
{
    return QStringLiteral("说点什么…");
}

bool DanmakuRailViewModel::isTextSubmissionDisabled() const
{
    // A draft of three spaces trims to nothing and counts as blank, so the button stays disabled.
    return Text::trimmed(m_draft).isEmpty() || isSending();
}

QColor DanmakuRailViewModel::sendIconColor() const
{
    return isTextSubmissionDisabled() ? withOpacity(Qt::white, 0.32) : withOpacity(palette().ink, 0.9);
}

QColor DanmakuRailViewModel::sendFillColor() const
{
    return withOpacity(palette().cyan, isTextSubmissionDisabled() ? 0.16 : 0.92);
}

bool DanmakuRailViewModel::areReactionsEnabled() const
{
    return !isSending();
}

QVariantList DanmakuRailViewModel::reactions() const
{
    QVariantList list;
    // The id is the string that sendReaction later turns back into the reaction, so both
    // conversions must stay in step.
    for (DanmakuReaction reaction : allDanmakuReactions())
        list.append(QVariantMap{{QStringLiteral("id"), toString(reaction)},
                                {QStringLiteral("text"), displayText(reaction)}});
    return list;
}

QString DanmakuRailViewModel::errorText() const
{
    return m_controller ? m_controller->errorMessageText() : QString();
}

bool DanmakuRailViewModel::hasError() const
{
    // Tests whether a message is present, not whether its text is empty.
    return m_controller && m_controller->errorMessage().has_value();
}

QColor DanmakuRailViewModel::errorColor() const
{
    return withOpacity(QColor(0xFF, 0x45, 0x3A), 0.84);
}

void DanmakuRailViewModel::toggleComposer()
{
    // Only opening needs a service and no send in flight; an open composer can be closed at any
    // time, even in the middle of a send.
    if (!m_isComposerPresented && !isComposerButtonEnabled())
        return;
    setComposerPresented(!m_isComposerPresented);
}

void DanmakuRailViewModel::submitText()
{
    if (!m_controller)
        return;
    // Runs on its own; it outlives the composer.
    sendTextAndSettle(QPointer<DanmakuRailViewModel>(this), m_controller, m_draft);
}

void DanmakuRailViewModel::submitFromReturn()
{
    // Return must not post the same draft twice; a blank draft still goes
    // to the controller, which answers with its own text.
    if (isSending())
        return;
    submitText();
}

void DanmakuRailViewModel::sendReaction(const QString &reactionID)
{
    const std::optional<DanmakuReaction> reaction = danmakuReactionFromString(reactionID);
    // An id that matches no reaction is dropped silently, as is a tap during a send.
    if (!m_controller || !reaction || isSending())
        return;
    sendReactionAndSettle(QPointer<DanmakuRailViewModel>(this), m_controller, *reaction);
}

QCoro::Task<void> DanmakuRailViewModel::sendTextAndSettle(QPointer<DanmakuRailViewModel> rail,
                                                          QPointer<DanmakuController> controller, QString text)
{
    co_await controller->sendText(text);
    // Either object may be gone after the wait, so both are checked before use. On an error the
    // draft and composer stay, ready for another try.
    if (!rail || !controller || controller->errorMessage())
        co_return;
    // Text typed while the send was in flight stays, and so does the composer.
    if (rail->m_draft != text)
        co_return;
    rail->setDraft(QString());
    rail->setComposerPresented(false);
}

QCoro::Task<void> DanmakuRailViewModel::sendReactionAndSettle(QPointer<DanmakuRailViewModel> rail,
                                                              QPointer<DanmakuController> controller,
                                                              DanmakuReaction reaction)
{
    co_await controller->sendReaction(reaction);
    // Unlike a text send, this leaves the draft untouched, since a reaction does not come from it.
    if (!rail || !controller || controller->errorMessage())
        co_return;
    rail->setComposerPresented(false);
}
