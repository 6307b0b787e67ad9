#include "App/Application.h"

#include "App/AllocatorTrim.h"
#include "App/AppStateShortcutCommands.h"
#include "App/GlobalShortcutController.h"
#include "App/InterfaceLanguage.h"
#include "App/MainWindowHost.h"
#include "App/RendererCacheRelease.h"
#include "App/StartupActions.h"
#include "State/UpdateCheck.h"
#include "App/WindowCloseButtonController.h"
#include "Danmaku/DanmakuController.h"
#include "Danmaku/DanmakuSessionBinding.h"
#include "Menubar/StatusBarCommandHandling.h"
#include "Menubar/StatusBarController.h"
#include "Menubar/StatusBarTray.h"
#include "OrvaneCore/Support/AppFolders.h"
#include "OrvaneCore/Support/Log.h"
#include "Platform/GlobalHotKeys.h"
#include "Platform/SingleInstance.h"
#include "Platform/UserDefaults.h"
#include "State/AppState.h"
#include "State/StartupLibraryRead.h"
#include "Account/KeychainAccountCredentialStore.h"
#include "ViewModels/MainWindowModel.h"
#include "ViewModels/MainWindowStateBinding.h"
#include "ViewModels/SettingsPageModel.h"
#include "WebLogin/WebLoginPages.h"

#include <QApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QPalette>
#include <QQmlApplicationEngine>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QStyleFactory>

#include <atomic>

#ifdef __GLIBC__
#include <malloc.h>
#endif

// Marks of the way to the first frame, off unless asked for
// (QT_LOGGING_RULES="orvane.startup.debug=true"); Benchmarks/startup reads them.
Q_LOGGING_CATEGORY(lcStartup, "orvane.startup", QtInfoMsg)
// Every frame of the main window, off unless asked for
// (QT_LOGGING_RULES="orvane.frames.debug=true"); Benchmarks/startup reads them
// to time a page's opening and the smoothness of scrolling.
Q_LOGGING_CATEGORY(lcFrames, "orvane.frames", QtInfoMsg)

namespace {

QElapsedTimer &startupClock()
{
    static QElapsedTimer clock;
    return clock;
}

void markStartup(const char *step)
{
    qCDebug(lcStartup, "%s: %lld ms after entry, at %lld ms since the epoch", step,
            static_cast<long long>(startupClock().elapsed()),
            static_cast<long long>(QDateTime::currentMSecsSinceEpoch()));
}

// The process runs some thirty threads (the renderer's, the image loader's,
// name lookups, the player's), most of them idle. glibc gives each thread
// that allocates an arena of its own, up to eight per core, and each keeps
// pages resident; a few arenas hold the same load for several MB less. Three:
// the GUI thread's and one for each of the two threads that read the library
// at start (StartupLibraryRead), made first; later threads share them in
// turn. Before any thread starts; a MALLOC_ARENA_MAX of the environment wins.
void limitAllocatorArenas()
{
#ifdef __GLIBC__
    if (!qEnvironmentVariableIsSet("MALLOC_ARENA_MAX"))
        mallopt(M_ARENA_MAX, 3);
#endif
}

// The few widgets (the tray menu) follow the dark look that QML draws.
void applyDarkLook(QApplication &app)
{
    app.setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QPalette palette;
    const QColor window(0x1A, 0x1A, 0x2E);
    const QColor base(0x15, 0x15, 0x20);
    const QColor text(0xEE, 0xEE, 0xF2);
    palette.setColor(QPalette::Window, window);
    palette.setColor(QPalette::WindowText, text);
    palette.setColor(QPalette::Base, base);
    palette.setColor(QPalette::AlternateBase, window);
    palette.setColor(QPalette::ToolTipBase, base);
    palette.setColor(QPalette::ToolTipText, text);
    palette.setColor(QPalette::Text, text);
    palette.setColor(QPalette::Button, window);
    palette.setColor(QPalette::ButtonText, text);
    palette.setColor(QPalette::Highlight, QColor(0x83, 0x38, 0xEC));
    palette.setColor(QPalette::HighlightedText, Qt::white);
    palette.setColor(QPalette::Disabled, QPalette::Text, QColor(0x80, 0x80, 0x88));
    palette.setColor(QPalette::Disabled, QPalette::WindowText, QColor(0x80, 0x80, 0x88));
    palette.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(0x80, 0x80, 0x88));
    app.setPalette(palette);
}

// The library read begun at the entry, until the session takes it.
std::shared_ptr<StartupLibraryRead> &startupLibraryRead()
{
    static std::shared_ptr<StartupLibraryRead> read;
    return read;
}

AppState::Collaborators startupCollaborators()
{
    AppState::Collaborators collaborators;
    collaborators.libraryRead = std::exchange(startupLibraryRead(), nullptr);
    return collaborators;
}

// A mark made where it stands among the members below.
struct StartupMark
{
    explicit StartupMark(const char *step) { markStartup(step); }
};

} // namespace

void prepareProcess()
{
    limitAllocatorArenas();
    startupClock().start();
    markStartup("entry");
    Log::writeToStandardOutput();
    QApplication::setApplicationName(QStringLiteral("Orvane"));
    QApplication::setOrganizationDomain(QStringLiteral("orvane.fm"));
    QApplication::setApplicationDisplayName(QStringLiteral("Orvane"));
    // The login pages' library (Qt WebEngine) is opened when a login page is
    // first shown; what it needs of the application object is set now.
    WebLoginPages::prepareApplication();
    // The stored session, the listener's library and the preferences are
    // read while the application object is made; the read's two threads are
    // the first the process makes, after the last change of the environment.
    startupLibraryRead() = std::make_shared<StartupLibraryRead>(
        std::make_shared<AccountSessionStore>(
            std::make_shared<KeychainAccountCredentialStore>(KeychainAccountCredentialStore::service)),
        StartupLibraryRead::Files{AppState::defaultFavoritesURL(AppState::Mode::production),
                                  AppState::defaultRecognitionHistoryURL(AppState::Mode::production)},
        UserDefaults::defaultFilePath(), AppState::lastPlaybackStateKey);
}

void prepareApplicationObject(QApplication &app)
{
    markStartup("application object made");
    applyDarkLook(app);
    InterfaceLanguage::install();
    QQuickStyle::setStyle(QStringLiteral("Basic"));
    // Closing the main window never ends the process by itself.
    QApplication::setQuitOnLastWindowClosed(false);
}

// The long-lived controllers, in the order they are made (and the reverse
// of the order they go). The central state owns the preferences.
struct ApplicationSession::Parts
{
    explicit Parts(QApplication &app);
    void windowShown();

    AppState appState{startupCollaborators()};
    StartupMark centralStateBuilt{"central state built"};
    AppStateShortcutCommands shortcutCommands{appState};
    KeyValueStore &preferences = appState.userDefaults();
    GlobalHotKeys hotKeys{preferences};
    SystemGlobalShortcutRegistrar registrar{hotKeys};
    GlobalShortcutController shortcutController{registrar};
    UpdateCheck updateCheck{UpdateCheck::configuredFeedPage()};
    StatusBarController statusBar;
    AppStateStatusBarCommands statusBarCommands{appState};

    // One danmaku controller for the life of the process; the main window
    // reports its appearance, station, identity and playing flag to it.
    const std::unique_ptr<DanmakuController> danmaku = DanmakuController::live(preferences);
    DanmakuSessionBinding danmakuBinding{appState, *danmaku};

    MainWindowModel windowModel;
    MainWindowStateBinding windowBinding{appState, windowModel};
    QQmlApplicationEngine engine;
    QQuickWindow *window = nullptr;
    EventLoopTimerScheduling trimTimers;
    AllocatorTrim allocatorTrim{trimTimers};
    // The recognition cards' shaders and pipelines go once the cards have left.
    RendererCacheRelease cardCacheRelease{trimTimers, [this] {
                                              if (!window)
                                                  return;
                                              QElapsedTimer released;
                                              released.start();
                                              window->releaseResources();
                                              qCDebug(lcFrames, "renderer caches released in %lld ms, at %lld ms since the epoch",
                                                      static_cast<long long>(released.elapsed()),
                                                      static_cast<long long>(QDateTime::currentMSecsSinceEpoch()));
                                          }};
    // Made once the main window is loaded.
    std::unique_ptr<StatusBarTray> tray;
    std::unique_ptr<WindowCloseButtonController> closeController;
    std::unique_ptr<const StartupActions> startupActions;
};

ApplicationSession::Parts::Parts(QApplication &app)
{
    windowBinding.settings().setDanmakuController(danmaku.get());
    windowBinding.settings().setHotKeys(&hotKeys);
    // What the window shows settles after these; the memory it used in
    // passing goes back to the system then.
    const auto trimLater = [this] { allocatorTrim.changed(); };
    QObject::connect(&appState, &AppState::playbackStatusChanged, &app, trimLater);
    QObject::connect(&appState, &AppState::recognitionProgressCardStateChanged, &app, trimLater);
    QObject::connect(&appState, &AppState::recognitionFailureCardStateChanged, &app, trimLater);
    QObject::connect(&windowModel, &MainWindowModel::isPlayerPresentedChanged, &app, trimLater);
    const auto cardsChanged = [this] {
        cardCacheRelease.cardsChanged(appState.recognitionProgressCardState().has_value()
                                      || appState.recognitionFailureCardState().has_value());
    };
    QObject::connect(&appState, &AppState::recognitionProgressCardStateChanged, &app, cardsChanged);
    QObject::connect(&appState, &AppState::recognitionFailureCardStateChanged, &app, cardsChanged);
    QObject::connect(
        &engine, &QQmlApplicationEngine::objectCreationFailed, &app, [] { QCoreApplication::exit(1); },
        Qt::QueuedConnection);
    window = MainWindowHost::load(engine, windowModel, &updateCheck, danmaku.get());
    if (!window)
        return;
    markStartup("main window loaded");
    QObject::connect(
        window, &QQuickWindow::frameSwapped, window, [] { markStartup("first frame swapped"); },
        static_cast<Qt::ConnectionType>(Qt::DirectConnection | Qt::SingleShotConnection));
    if (lcFrames().isDebugEnabled()) {
        // A page chosen in the sidebar is on screen with the first frame
        // synchronised after everything the choice set off (queued behind it):
        // 0 none pending, 1 chosen, 2 synchronised.
        static std::atomic<int> pendingPage{0};
        const auto epochMs = [] { return static_cast<long long>(QDateTime::currentMSecsSinceEpoch()); };
        QObject::connect(
            &windowModel, &MainWindowModel::selectedSectionChanged, window,
            [this, epochMs] {
                pendingPage = 1;
                qCDebug(lcFrames, "page %s made at %lld ms since the epoch",
                        qPrintable(windowModel.selectedSectionName()), epochMs());
            },
            Qt::QueuedConnection);
        QObject::connect(
            window, &QQuickWindow::afterSynchronizing, window,
            [] {
                int chosen = 1;
                pendingPage.compare_exchange_strong(chosen, 2);
            },
            Qt::DirectConnection);
        QObject::connect(
            window, &QQuickWindow::frameSwapped, window,
            [epochMs] {
                const long long now = epochMs();
                if (int synchronised = 2; pendingPage.compare_exchange_strong(synchronised, 0))
                    qCDebug(lcFrames, "page shown at %lld ms since the epoch", now);
                qCDebug(lcFrames, "frame swapped at %lld ms since the epoch", now);
            },
            Qt::DirectConnection);
    }
    danmakuBinding.watch(window);
    QQuickWindow *const shown = window;
    windowModel.activateWindow = [shown] { MainWindowHost::bringForward(shown); };
    windowBinding.showNoticesOf(updateCheck);

    tray = std::make_unique<StatusBarTray>(statusBar, engine, &updateCheck);
    QObject::connect(&statusBar, &StatusBarController::activateApplicationRequested, window,
                     [shown] { MainWindowHost::bringForward(shown); });
    QObject::connect(&statusBarCommands, &AppStateStatusBarCommands::changed, &statusBar,
                     &StatusBarController::changed, Qt::QueuedConnection);

    StatusBarTray &trayIcon = *tray;
    windowBinding.settings().setTrayShown([&trayIcon] { return trayIcon.isShown(); });
    closeController = std::make_unique<WindowCloseButtonController>([this] {
        const WindowCloseBehavior chosen = WindowCloseBehaviors::stored(preferences);
        const WindowCloseBehavior effective = WindowCloseBehaviors::effective(chosen, tray->isShown());
        if (effective != chosen)
            qCInfo(lcApp, "No tray icon to bring the main window back: closing it quits");
        return effective;
    });
    closeController->install(window);
    QObject::connect(&appState, &AppState::mainWindowRequested, window,
                     [shown] { MainWindowHost::bringForward(shown); });

    // Each time the window is shown: the saved page (applied once), the hot
    // keys (registered once) and the discover list (loaded once per process).
    startupActions = std::make_unique<const StartupActions>(appState);
    // Every activation synchronises the libraries.
    QObject::connect(&app, &QGuiApplication::applicationStateChanged, &appState, [this](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive)
            startupActions->applicationBecameActive();
    });
    QObject::connect(window, &QWindow::visibleChanged, &app, [this](bool visible) {
        if (visible)
            windowShown();
    });
    if (window->isVisible())
        windowShown();
}

void ApplicationSession::Parts::windowShown()
{
    markStartup("main window shown");
    // What the start allocated in passing (the library's decoding, the
    // window's loading) goes back to the system once the window settles.
    allocatorTrim.changed();
    windowBinding.windowAppeared();
    shortcutController.connectCommandHandler(&shortcutCommands, &appState);
    statusBar.connectCommands(&statusBarCommands, &appState);
    static bool reportedNoTray = false;
    if (!tray->install() && !std::exchange(reportedNoTray, true))
        qCInfo(lcApp, "This desktop shows no tray icons; the menu-bar strip is not available");
    startupActions->mainWindowAppeared();
}

ApplicationSession::ApplicationSession(QApplication &app)
    : m_parts(std::make_unique<Parts>(app))
{
}

ApplicationSession::~ApplicationSession() = default;

QQuickWindow *ApplicationSession::window() const
{
    return m_parts->window;
}

AppState &ApplicationSession::state()
{
    return m_parts->appState;
}

MainWindowModel &ApplicationSession::windowModel()
{
    return m_parts->windowModel;
}

int runApplication(int argc, char *argv[])
{
    prepareProcess();
    QApplication app(argc, argv);
    prepareApplicationObject(app);

    SingleInstance instance(AppFolders::runtime());
    if (!instance.acquire()) {
        startupLibraryRead().reset();
        return 0;
    }

    ApplicationSession session(app);
    QQuickWindow *const window = session.window();
    if (!window)
        return 1;
    QObject::connect(&instance, &SingleInstance::activationRequested, window,
                     [window] { MainWindowHost::bringForward(window); });
    return app.exec();
}
