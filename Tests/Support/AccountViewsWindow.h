#pragma once

// The real main window over a central state, with the account views (login
// sheet, pickers, authorisation overlays) made on the given services.

#include "Support/QuickWindowDriver.h"

#include "App/MainWindowHost.h"
#include "ViewModels/AccountViewsModel.h"
#include "ViewModels/MainWindowModel.h"

#include <QQmlApplicationEngine>

namespace TestSupport {

class AccountViewsWindow : public QuickWindowDriver
{
public:
    AccountViewsWindow(AppState &state, AccountViewsModel::Services services = {})
    {
        views = std::make_unique<AccountViewsModel>(state, std::move(services));
        model.setAccountViews(views.get());
        QObject::connect(&engine, &QQmlEngine::warnings, [this](const QList<QQmlError> &errors) {
            for (const QQmlError &error : errors)
                warnings << error.toString();
        });
        window = MainWindowHost::load(engine, model);
    }
    // Destroyed in reverse: the QML first, then the models it shows.
    MainWindowModel model;
    std::unique_ptr<AccountViewsModel> views;
    QQmlApplicationEngine engine;
    QStringList warnings;
};

} // namespace TestSupport
