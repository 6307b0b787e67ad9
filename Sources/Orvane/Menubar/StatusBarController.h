#pragma once

#include "Menubar/StatusBarCommandHandling.h"
#include "OrvaneCore/Display/StatusBarInlineLayoutModel.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <optional>

// The menu-bar strip's state and behaviour: five controls and the now-playing
// title, which scrolls one character per tick of the marquee timer. Clicks and
// pointer positions on the strip are mapped to controls by the strip's
// geometry; a click that reaches the controller twice (same event time) acts
// once. The central state is held weakly: once it is gone, commands do
// nothing and the title takes no clicks.
class StatusBarController : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the application")

    Q_PROPERTY(QString title READ currentTitle NOTIFY changed)
    Q_PROPERTY(bool showsTitle READ showsTitle NOTIFY changed)
    Q_PROPERTY(QVariantList controls READ controls NOTIFY changed)
    Q_PROPERTY(double contentWidth READ contentWidth NOTIFY changed)
    Q_PROPERTY(qint64 marqueeTick READ marqueeTick NOTIFY changed)

public:
    using Kind = StatusBarInlineItem::Kind;

    // The marquee's timer runs only while the strip window is shown with a
    // title in it (nothing else shows the scrolling title); `startsTimer`
    // false never starts it and leaves the ticks to the caller (tests).
    explicit StatusBarController(bool startsTimer = true, QObject *parent = nullptr);

    // The strip window was shown or hidden.
    void setStripShown(bool shown);
    bool isMarqueeRunning() const { return m_marqueeTimer.isActive(); }

    // Binds the strip to the central state (held weakly through `lifetime`).
    // The same state again only announces a change.
    void connectCommands(StatusBarCommandHandling *commands, QObject *lifetime);

    // One step of the marquee.
    void tick();
    qint64 marqueeTick() const { return m_marqueeTick; }

    // The part of the title to show now: each new title starts from its
    // beginning and moves on one character per tick.
    QString renderedTitle(const std::optional<QString> &title);

    // A click at x points in the strip; `timestamp` is the event's time
    // (none or 0 when unknown). Answers the control acted on.
    std::optional<Kind> handleClick(double x, std::optional<double> timestamp);
    // The pointer at x, or none when it left the strip.
    void handleHover(std::optional<double> x);
    std::optional<Kind> hoveredKind() const { return m_hoveredKind; }

    // The commands, each followed by a change announcement.
    void perform(Kind kind);
    Q_INVOKABLE void togglePlayback();
    Q_INVOKABLE void showMainWindow() { perform(Kind::nowPlaying); }
    Q_INVOKABLE void playPrevious() { perform(Kind::previous); }
    Q_INVOKABLE void playNext() { perform(Kind::next); }
    Q_INVOKABLE void toggleFavorite() { perform(Kind::favorite); }
    Q_INVOKABLE void startRecognition() { perform(Kind::recognize); }

    // For the strip view.
    bool showsTitle() const;
    QString currentTitle();
    QVariantList controls() const;
    double contentWidth() const { return StatusBarInlineClickMap::contentWidth(showsTitle()); }
    // The full title of the menu's title entry; empty without a central state.
    QString menuTitle() const;

Q_SIGNALS:
    void changed();
    // Shows the application when there is no central state to ask.
    void activateApplicationRequested();

private:
    StatusBarCommandHandling *commands() const;
    std::optional<StatusBarInlineLayoutModel> layout() const;
    // Starts or stops the marquee's timer as the strip and the title are now.
    void updateMarquee();

    StatusBarCommandHandling *m_commands = nullptr;
    QPointer<QObject> m_commandsLifetime;
    QTimer m_marqueeTimer;
    qint64 m_marqueeTick = 0;
    bool m_startsTimer = true;
    bool m_stripShown = false;
    std::optional<Kind> m_hoveredKind;
    std::optional<QString> m_marqueeTitle;
    qint64 m_marqueeTitleStartTick = 0;
    std::optional<double> m_lastHandledEventTimestamp;
};
