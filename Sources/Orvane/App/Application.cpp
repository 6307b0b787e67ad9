#include "App/Application.h"

#include "OrvaneCore/Support/AppFolders.h"
#include "Platform/SingleInstance.h"

#include <QApplication>
#include <QQmlApplicationEngine>
#include <QQuickStyle>
#include <QQuickWindow>

namespace {

void bringForward(QQmlApplicationEngine &engine)
{
    for (QObject *root : engine.rootObjects()) {
        if (auto *window = qobject_cast<QQuickWindow *>(root)) {
            if (window->visibility() == QWindow::Minimized || window->visibility() == QWindow::Hidden)
                window->showNormal();
            window->raise();
            window->requestActivate();
        }
    }
}

} // namespace

int runApplication(int argc, char *argv[])
{
    QApplication::setApplicationName(QStringLiteral("Orvane"));
    QApplication::setOrganizationDomain(QStringLiteral("orvane.fm"));
    QApplication::setApplicationDisplayName(QStringLiteral("Orvane"));
    QApplication app(argc, argv);
    QQuickStyle::setStyle(QStringLiteral("Basic"));

    SingleInstance instance(AppFolders::runtime());
    if (!instance.acquire())
        return 0;

    QQmlApplicationEngine engine;
    QObject::connect(&instance, &SingleInstance::activationRequested, &engine, [&engine] { bringForward(engine); });
    QObject::connect(
        &engine, &QQmlApplicationEngine::objectCreationFailed, &app, [] { QCoreApplication::exit(1); },
        Qt::QueuedConnection);
    engine.load(QUrl(QStringLiteral("qrc:/Orvane/MainWindowView.qml")));
    if (engine.rootObjects().isEmpty())
        return 1;
    return app.exec();
}
