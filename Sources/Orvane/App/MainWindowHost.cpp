/*
 * Sets up a QML engine, loads the main window into it and brings that window back to the front on
 * request. load calls prepareEngine itself, so the image providers and the interface language are
 * in place before the view is created. The window it returns is the engine's root object and stays
 * owned by the engine.
 */
#include "App/MainWindowHost.h"

#include "App/InterfaceLanguage.h"
#include "App/MainWindowFit.h"
#include "State/UpdateCheck.h"
#include "Artwork/StationArtwork.h"
#include "Artwork/StationPlaceholderArtwork.h"
#include "Danmaku/DanmakuController.h"
#include "Design/SymbolIcons.h"
#include "Share/ShareCardImageProvider.h"
#include "ViewModels/MainWindowModel.h"

void MainWindowHost::prepareEngine(QQmlApplicationEngine &engine)
{
    InterfaceLanguage::install();
    const QString provider = QString::fromLatin1(SymbolIcons::providerId);
    // The engine owns its providers. The check keeps the one already registered, so a second call
    // neither replaces it nor allocates another; the three below follow the same rule.
    if (!engine.imageProvider(provider))
        engine.addImageProvider(provider, new SymbolImageProvider);
    const QString placeholders = QString::fromLatin1(StationPlaceholderArtwork::providerId);
    if (!engine.imageProvider(placeholders))
        engine.addImageProvider(placeholders, new StationPlaceholderImageProvider);
    const QString covers = QString::fromLatin1(StationCoverImageProvider::providerId);
    if (!engine.imageProvider(covers))
        engine.addImageProvider(covers, new StationCoverImageProvider);
    const QString shareCards = QString::fromLatin1(ShareCardImageProvider::providerId);
    if (!engine.imageProvider(shareCards))
        engine.addImageProvider(shareCards, new ShareCardImageProvider);
}

QQuickWindow *MainWindowHost::load(QQmlApplicationEngine &engine, MainWindowModel &model, UpdateCheck *updateCheck,
                                   DanmakuController *danmaku)
{
    prepareEngine(engine);
    // These must be set before load, because the engine applies them while it creates the root
    // object. The update check and danmaku controller may be null, which the view then receives as
    // null.
    engine.setInitialProperties({{QStringLiteral("windowModel"), QVariant::fromValue(&model)},
                                 {QStringLiteral("updateCheck"), QVariant::fromValue(updateCheck)},
                                 {QStringLiteral("danmakuController"), QVariant::fromValue(danmaku)}});
    engine.load(QUrl(QStringLiteral("qrc:/Orvane/MainWindowView.qml")));
    const auto roots = engine.rootObjects();
    // The newest root comes last in the list; an empty list or a root that is not a window gives
    // null, which MainWindowFit::install accepts.
    auto *window = roots.isEmpty() ? nullptr : qobject_cast<QQuickWindow *>(roots.constLast());
    MainWindowFit::install(window);
    return window;
}

void MainWindowHost::bringForward(QQuickWindow *window)
{
    if (!window)
        return;
    // Only a minimised or hidden window is restored, so a maximised or full-screen one keeps its
    // state.
    if (window->visibility() == QWindow::Minimized || window->visibility() == QWindow::Hidden)
        window->showNormal();
    window->raise();
    window->requestActivate();
}
