// A floor of the start-up measure: a QML window and nothing else. Prints, on
// standard error, the epoch milliseconds at main's entry and when the first
// frame has been swapped (on the thread that renders), in the form the
// application's start-up log uses, so that one parser reads both.
// FLOOR_URI names the window's QML (the bare window or the effects floor).
// FLOOR_WIDGETS=1: QApplication instead of QGuiApplication (as the application).
// FLOOR_SHARE=1: shared OpenGL contexts and the OpenGL graphics API (as the application).
#include <QApplication>
#include <QDateTime>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickWindow>

#include <cstdio>
#include <memory>

namespace {

void mark(const char *step)
{
    std::fprintf(stderr, "%s: at %lld ms since the epoch\n", step,
                 static_cast<long long>(QDateTime::currentMSecsSinceEpoch()));
}

} // namespace

int main(int argc, char *argv[])
{
    mark("entry");
    if (qEnvironmentVariableIntValue("FLOOR_SHARE")) {
        QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
        QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);
    }
    std::unique_ptr<QGuiApplication> app;
    if (qEnvironmentVariableIntValue("FLOOR_WIDGETS"))
        app = std::make_unique<QApplication>(argc, argv);
    else
        app = std::make_unique<QGuiApplication>(argc, argv);
    mark("application object made");
    QQmlApplicationEngine engine;
    engine.load(QUrl(QStringLiteral(FLOOR_URI)));
    if (engine.rootObjects().isEmpty())
        return 1;
    auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().constFirst());
    if (!window)
        return 1;
    mark("main window loaded");
    QObject::connect(
        window, &QQuickWindow::frameSwapped, window, [] { mark("first frame swapped"); },
        static_cast<Qt::ConnectionType>(Qt::DirectConnection | Qt::SingleShotConnection));
    return app->exec();
}
