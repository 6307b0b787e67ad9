/*
 * Builds a complete settings window for a test, with shortcuts to inspect the page and what it
 * leaves behind. The constructor wires the state, danmaku controller and hot keys into the
 * settings model, loads the QML window and reports it as appeared once exposed. Tests then switch
 * pages through the model and read the status, button or progress inside a music service's row.
 * Effects outside the window are checked through the server's recorded requests and the defaults
 * file's JSON.
 */
#pragma once

// The real main window on its settings page, over a central state in testing
// mode whose product server is the fake integration server, with a danmaku
// controller and the hot-key registry of the display, all on one defaults file.

#include "App/GlobalShortcutController.h"
#include "App/MainWindowHost.h"
#include "Danmaku/DanmakuController.h"
#include "Orvane/Shell/WindowDriver.h"
#include "Orvane/State/AppStateTestSupport.h"
#include "Platform/GlobalHotKeys.h"
#include "ViewModels/MainWindowModel.h"
#include "ViewModels/MainWindowStateBinding.h"
#include "ViewModels/SettingsPageModel.h"

#include "Support/FakeIntegrationServer.h"

#include <QJsonDocument>
#include <QQmlApplicationEngine>

namespace TestSupport {

struct SettingsWindow : WindowDriver
{
    using Platform = FakeIntegrationServer::Platform;

    // Member order matters: the danmaku controller and the hot keys are built from this state's
    // defaults, the registrar refers to the hot keys, and the engine is destroyed first, while the
    // model behind its QML still exists.
    AppState state;
    DanmakuController danmaku;
    std::unique_ptr<GlobalHotKeys> hotKeys;
    std::unique_ptr<SystemGlobalShortcutRegistrar> registrar;
    MainWindowModel model;
    MainWindowStateBinding binding{state, model};
    QQmlApplicationEngine engine;

    // A grabber passed in moves into the hot keys, which then own it; without one they are built
    // from the defaults alone.
    SettingsWindow(const AppStateTesting::Installation &installation, const FakeIntegrationServer &server,
                   std::unique_ptr<HotKeyGrabber> grabber = nullptr)
        : state(installation.collaborators(server.baseUrl()), AppState::Mode::testing)
        , danmaku(nullptr, state.userDefaults(), std::chrono::seconds(2), false)
        , hotKeys(grabber ? std::make_unique<GlobalHotKeys>(state.userDefaults(), std::move(grabber))
                          : std::make_unique<GlobalHotKeys>(state.userDefaults()))
        , registrar(std::make_unique<SystemGlobalShortcutRegistrar>(*hotKeys))
    {
        binding.settings().setDanmakuController(&danmaku);
        binding.settings().setHotKeys(hotKeys.get());
        // A failed load leaves the window null, and the item lookups dereference it, so a test
        // checks it before anything else.
        window = MainWindowHost::load(engine, model, nullptr, &danmaku);
        if (window && QTest::qWaitForWindowExposed(window))
            binding.windowAppeared();
    }

    SettingsPageModel &settings() { return binding.settings(); }
    // Dereferences the billing identity unchecked, so the state must already have one.
    QString installationID() const { return state.billingIdentity()->deviceID; }

    void showSettings() { model.selectSidebarSection(MainWindowNavigationSection::settings); }
    void leaveSettings() { model.selectSidebarSection(MainWindowNavigationSection::discover); }

    // The row of a platform ("NetEaseLogo", "QQMusicLogo") and its parts.
    QQuickItem *serviceRow(const QString &imageName) const
    {
        return item(QStringLiteral("musicServiceRow_") + imageName);
    }
    QString serviceStatus(const QString &imageName) const
    {
        // An empty result can mean a missing row, a hidden status or an empty text.
        QQuickItem *row = serviceRow(imageName);
        QQuickItem *status = row ? findVisibleItem(row, QStringLiteral("musicServiceStatus")) : nullptr;
        return status ? status->property("text").toString() : QString();
    }
    QQuickItem *serviceButton(const QString &imageName) const
    {
        QQuickItem *row = serviceRow(imageName);
        return row ? findVisibleItem(row, QStringLiteral("musicServiceButton")) : nullptr;
    }
    QString serviceButtonText(const QString &imageName) const
    {
        QQuickItem *button = serviceButton(imageName);
        return button ? button->property("text").toString() : QString();
    }
    bool showsProgress(const QString &imageName) const
    {
        QQuickItem *row = serviceRow(imageName);
        return row && findVisibleItem(row, QStringLiteral("musicServiceProgress"));
    }

    static QList<RecordedRequest> requests(const FakeIntegrationServer &server, Platform platform,
                                           const QString &endpoint)
    {
        auto &http = const_cast<FakeIntegrationServer &>(server).http();
        return http.requests(FakeIntegrationServer::path(platform, endpoint));
    }
};

// The defaults file as JSON.
inline QJsonObject defaultsFile(const AppStateTesting::Installation &installation)
{
    // A file that can't be opened and one that holds no JSON object both give an empty object.
    QFile file(installation.defaultsPath());
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object();
}

} // namespace TestSupport
