#pragma once

#include "Billing/BillingIdentity.h"

#include <QObject>
#include <QPointer>
#include <QUuid>

#include <optional>
#include <tuple>

class AppState;
class DanmakuController;
class QWindow;

// What the main window tells the danmaku controller: its own appearance
// (under an id of its own) and, whenever it changes, the current station,
// the installation identity and whether that station is on air (the player
// plays it, not the station it is leaving).
class DanmakuSessionBinding : public QObject
{
    Q_OBJECT

public:
    DanmakuSessionBinding(AppState &state, DanmakuController &controller, QObject *parent = nullptr);

    // Follows the window's visibility from now on.
    void watch(QWindow *window);
    void windowAppeared();
    void windowDisappeared();
    QUuid windowID() const { return m_windowID; }

private:
    using Session = std::tuple<std::optional<QString>, std::optional<BillingIdentity>, bool>;

    Session currentSession() const;
    void report(const Session &session);
    void sessionMayHaveChanged();

    AppState &m_state;
    QPointer<DanmakuController> m_controller;
    const QUuid m_windowID = QUuid::createUuid();
    std::optional<Session> m_reported;
};
