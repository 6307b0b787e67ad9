/*
 * Runs the tray icon, its menu and the strip window that a click on the icon opens; each is made
 * when first needed and then reused. Menu entries call the controller directly, while events on
 * the strip pass through the event filter, which hands positions to the controller or closes the
 * strip. An open strip holds mouse and keyboard grabs, taken in holdInput and released in
 * closeStrip, so hide it through closeStrip.
 */
#include "Menubar/StatusBarTray.h"

#include "State/UpdateCheck.h"
#include "Menubar/StatusBarController.h"
#include "Menubar/StatusBarStripPlacement.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QQmlComponent>
#include <QScreen>

StatusBarTray::StatusBarTray(StatusBarController &controller, QQmlEngine &engine, UpdateCheck *updateCheck,
                             QObject *parent)
    : QObject(parent)
    , m_controller(controller)
    , m_engine(engine)
    , m_updateCheck(updateCheck)
{
}

StatusBarTray::~StatusBarTray()
{
    // The window has no QObject parent and a QPointer does not own it, so it is deleted by hand;
    // null is fine if it was never opened.
    delete m_strip;
}

bool StatusBarTray::install()
{
    if (m_icon)
        return true;
    // Leaving m_icon unset lets a later call try again once a tray has appeared.
    if (!QSystemTrayIcon::isSystemTrayAvailable())
        return false;

    m_icon = std::make_unique<QSystemTrayIcon>(QIcon(QStringLiteral(":/Orvane/resources/icons/app/orvane.svg")));
    m_icon->setToolTip(QStringLiteral("鸥帆 FM"));
    // The icon does not take ownership of the menu. m_menu is declared before m_icon, so the icon
    // is destroyed first.
    m_icon->setContextMenu(menu());
    connect(m_icon.get(), &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        // Without a usable icon rectangle, the pointer's position travels as the corner of an
        // invalid one, which toggleStrip recognises.
        if (reason == QSystemTrayIcon::Trigger)
            toggleStrip(m_icon->geometry().isValid() ? m_icon->geometry() : QRect(QCursor::pos(), QSize()));
    });
    m_icon->show();
    return true;
}

QMenu *StatusBarTray::menu()
{
    if (m_menu)
        return m_menu.get();
    m_menu = std::make_unique<QMenu>();
    m_title = m_menu->addAction(QString(), &m_controller, &StatusBarController::showMainWindow);
    m_menu->addSeparator();
    m_menu->addAction(QStringLiteral("识别歌曲"), &m_controller, &StatusBarController::startRecognition);
    m_favorite = m_menu->addAction(QString(), &m_controller, &StatusBarController::toggleFavorite);
    m_menu->addAction(QStringLiteral("上一首"), &m_controller, &StatusBarController::playPrevious);
    m_playPause = m_menu->addAction(QString(), &m_controller, &StatusBarController::togglePlayback);
    m_menu->addAction(QStringLiteral("下一首"), &m_controller, &StatusBarController::playNext);
    m_menu->addSeparator();
    // Present whether or not an update page is configured: without one the
    // command says so.
    if (m_updateCheck)
        m_menu->addAction(UpdateCheck::title(), m_updateCheck.data(), &UpdateCheck::checkForUpdates);
    m_menu->addAction(QStringLiteral("退出"), qApp, &QCoreApplication::quit);
    connect(m_menu.get(), &QMenu::aboutToShow, this, &StatusBarTray::refreshMenu);
    refreshMenu();
    return m_menu.get();
}

void StatusBarTray::refreshMenu()
{
    const QVariantList controls = m_controller.controls();
    // Indexes follow the order of StatusBarInlineClickMap::controls, with the favourite at 1 and
    // play/pause at 3; reordering that list means changing them here.
    const auto label = [&](int index) { return controls.at(index).toMap().value(QStringLiteral("label")).toString(); };
    m_title->setText(m_controller.menuTitle());
    m_title->setVisible(!m_controller.menuTitle().isEmpty());
    m_favorite->setText(label(1));
    m_playPause->setText(label(3));
}

bool StatusBarTray::isShown()
{
    // Once an icon exists install() returns true at once, so the tray is asked for again in case
    // it has gone since.
    return install() && QSystemTrayIcon::isSystemTrayAvailable() && m_icon->isVisible();
}

void StatusBarTray::toggleStrip(const QRect &icon)
{
    if (!m_strip) {
        QQmlComponent component(&m_engine, QUrl(QStringLiteral("qrc:/Orvane/StatusBarStrip.qml")));
        QObject *created = component.createWithInitialProperties(
            {{QStringLiteral("controller"), QVariant::fromValue(&m_controller)}});
        // A failed creation or a root that is no window leaves m_strip null, so the next click
        // tries afresh.
        m_strip = qobject_cast<QQuickWindow *>(created);
        if (!m_strip) {
            delete created;
            return;
        }
        m_strip->installEventFilter(this);
    }
    if (m_strip->isVisible()) {
        closeStrip();
        return;
    }
    // The centre of an invalid rectangle misses its corner: a pointer at (0, 0) would give (-1,
    // -1), which may lie off the screen.
    const QPoint at = icon.isValid() ? icon.center() : icon.topLeft();
    QScreen *screen = QGuiApplication::screenAt(at) ? QGuiApplication::screenAt(at) : QGuiApplication::primaryScreen();
    m_strip->setGeometry(
        StatusBarStripPlacement::place(icon, m_strip->size(), screen->geometry(), screen->availableGeometry()));
    m_strip->show();
    m_strip->requestActivate();
    // Often too early, as the window may not be exposed yet; the filter's Expose case then takes
    // the grab.
    holdInput();
}

void StatusBarTray::closeStrip()
{
    if (!m_strip || !m_strip->isVisible())
        return;
    m_strip->setKeyboardGrabEnabled(false);
    m_strip->setMouseGrabEnabled(false);
    m_strip->hide();
    // Clears the highlight, which would otherwise still be there at the next opening.
    m_controller.handleHover(std::nullopt);
}

// Like a menu, the open strip takes every click and key press, so that one
// outside it (the tray icon's too) only closes it. The grab needs the window
// on the screen: it is tried again when the window is exposed.
void StatusBarTray::holdInput()
{
    if (!m_strip || !m_strip->isExposed())
        return;
    m_strip->setMouseGrabEnabled(true);
    m_strip->setKeyboardGrabEnabled(true);
}

// Clicks and pointer positions on the strip go to the controller, by position.
bool StatusBarTray::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_strip)
        return QObject::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::Expose:
        if (m_strip->isVisible())
            holdInput();
        return QObject::eventFilter(watched, event);
    case QEvent::MouseButtonPress: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        // The mouse grab also delivers presses made elsewhere, with positions outside the window:
        // x = -5 closes the strip.
        if (!QRectF(QPointF(0, 0), m_strip->size()).contains(mouse->position()))
            closeStrip();
        else if (mouse->button() == Qt::LeftButton)
            m_controller.handleClick(mouse->position().x(), double(mouse->timestamp()) / 1000.0);
        // Consumes the press whatever the button, so the window's own items never see it.
        return true;
    }
    case QEvent::KeyPress:
        if (static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape) {
            closeStrip();
            return true;
        }
        return QObject::eventFilter(watched, event);
    case QEvent::MouseMove:
        m_controller.handleHover(static_cast<QMouseEvent *>(event)->position().x());
        return false;
    case QEvent::Leave:
        m_controller.handleHover(std::nullopt);
        return false;
    default:
        return QObject::eventFilter(watched, event);
    }
}
