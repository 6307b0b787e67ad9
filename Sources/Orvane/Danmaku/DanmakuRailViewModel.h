#pragma once

#include "Danmaku/DanmakuController.h"
#include "Danmaku/DanmakuTrackModel.h"

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

// The danmaku rail: the listener capsule, the composer button, the composer
// (draft, send button, quick reactions, error line) and the track below. It
// owns no danmaku data: it shows the controller's and sends through it.
class DanmakuRailViewModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(DanmakuController *controller READ controller WRITE setController NOTIFY controllerChanged)
    Q_PROPERTY(int laneCount READ laneCount WRITE setLaneCount NOTIFY layoutChanged)
    Q_PROPERTY(bool compact READ compact WRITE setCompact NOTIFY layoutChanged)
    Q_PROPERTY(DanmakuTrackModel *track READ track CONSTANT)

    Q_PROPERTY(qreal railHeight READ railHeight NOTIFY layoutChanged)
    Q_PROPERTY(qreal spacing READ spacing NOTIFY layoutChanged)
    Q_PROPERTY(qreal trackHeight READ trackHeight CONSTANT)

    Q_PROPERTY(QString capsuleText READ capsuleText NOTIFY stateChanged)
    Q_PROPERTY(qreal plusOpacity READ plusOpacity NOTIFY stateChanged)
    Q_PROPERTY(bool isComposerButtonEnabled READ isComposerButtonEnabled NOTIFY stateChanged)
    Q_PROPERTY(QString composerButtonTooltip READ composerButtonTooltip NOTIFY stateChanged)

    Q_PROPERTY(bool isComposerPresented READ isComposerPresented WRITE setComposerPresented NOTIFY
                   isComposerPresentedChanged)
    Q_PROPERTY(QString draft READ draft WRITE setDraft NOTIFY draftChanged)
    Q_PROPERTY(QString composerTitle READ composerTitle CONSTANT)
    Q_PROPERTY(QString placeholder READ placeholder CONSTANT)
    Q_PROPERTY(bool isTextSubmissionDisabled READ isTextSubmissionDisabled NOTIFY stateChanged)
    Q_PROPERTY(QColor sendIconColor READ sendIconColor NOTIFY stateChanged)
    Q_PROPERTY(QColor sendFillColor READ sendFillColor NOTIFY stateChanged)
    Q_PROPERTY(bool areReactionsEnabled READ areReactionsEnabled NOTIFY stateChanged)
    // [{id: raw value, text: the button's text}] in their order.
    Q_PROPERTY(QVariantList reactions READ reactions CONSTANT)
    Q_PROPERTY(QString errorText READ errorText NOTIFY stateChanged)
    Q_PROPERTY(bool hasError READ hasError NOTIFY stateChanged)
    Q_PROPERTY(QColor errorColor READ errorColor CONSTANT)
    // Names in the symbol table.
    Q_PROPERTY(QString listenerSymbol MEMBER listenerSymbol CONSTANT)
    Q_PROPERTY(QString composerSymbol MEMBER composerSymbol CONSTANT)
    Q_PROPERTY(QString sendSymbol MEMBER sendSymbol CONSTANT)

public:
    explicit DanmakuRailViewModel(QObject *parent = nullptr);

    const QString listenerSymbol = QStringLiteral("person.2.fill");
    const QString composerSymbol = QStringLiteral("plus");
    const QString sendSymbol = QStringLiteral("paperplane.fill");
    ~DanmakuRailViewModel() override;

    DanmakuController *controller() const { return m_controller; }
    void setController(DanmakuController *controller);
    int laneCount() const { return m_laneCount; }
    void setLaneCount(int laneCount);
    bool compact() const { return m_compact; }
    void setCompact(bool compact);
    DanmakuTrackModel *track() const { return m_track; }

    qreal railHeight() const { return m_compact ? 57 : 61; }
    qreal spacing() const { return m_compact ? 3 : 7; }
    qreal trackHeight() const { return 28; }

    QString capsuleText() const;
    qreal plusOpacity() const;
    bool isComposerButtonEnabled() const;
    QString composerButtonTooltip() const;

    bool isComposerPresented() const { return m_isComposerPresented; }
    // Showing the composer clears the controller's last error.
    void setComposerPresented(bool presented);
    QString draft() const { return m_draft; }
    void setDraft(const QString &draft);
    QString composerTitle() const;
    QString placeholder() const;
    bool isTextSubmissionDisabled() const;
    QColor sendIconColor() const;
    QColor sendFillColor() const;
    bool areReactionsEnabled() const;
    QVariantList reactions() const;
    QString errorText() const;
    bool hasError() const;
    // The desktop's red of the dark appearance, slightly see-through.
    QColor errorColor() const;

    // The composer button.
    Q_INVOKABLE void toggleComposer();
    // The send button: sends the draft as it stands.
    Q_INVOKABLE void submitText();
    // Return in the field: sends unless a send is in flight.
    Q_INVOKABLE void submitFromReturn();
    Q_INVOKABLE void sendReaction(const QString &reactionID);

Q_SIGNALS:
    void controllerChanged();
    void layoutChanged();
    void stateChanged();
    void isComposerPresentedChanged();
    void draftChanged();

private:
    bool hasService() const;
    // A service whose last poll of the station did not fail.
    bool isConnected() const;
    bool isSending() const;
    static QCoro::Task<void> sendTextAndSettle(QPointer<DanmakuRailViewModel> rail,
                                               QPointer<DanmakuController> controller, QString text);
    static QCoro::Task<void> sendReactionAndSettle(QPointer<DanmakuRailViewModel> rail,
                                                   QPointer<DanmakuController> controller, DanmakuReaction reaction);

    QPointer<DanmakuController> m_controller;
    QList<QMetaObject::Connection> m_connections;
    DanmakuTrackModel *m_track;
    int m_laneCount = 1;
    bool m_compact = false;
    bool m_isComposerPresented = false;
    QString m_draft;
};
