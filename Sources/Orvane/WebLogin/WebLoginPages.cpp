/*
 * Sets process-wide graphics state at start-up and later maps a view's file name to an address a
 * Loader can open.
 */
#include "WebLogin/WebLoginPages.h"

#include "OrvaneCore/Support/Log.h"
#include "Platform/WebLoginEngine.h"

#include <QCoreApplication>
#include <QFile>
#include <QQuickWindow>

#include <unistd.h>

void WebLoginPages::prepareApplication()
{
    if (::geteuid() == 0 && !qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX")) {
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
        Log::info(lcApp, QStringLiteral("Running as root: the login pages run without Chromium's sandbox"));
    }
    // The application object then makes the global share context that Qt
    // WebEngine's views draw through.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);
}

QString WebLoginPages::viewSource(const QString &fileName)
{
    WebLoginEngine *engine = WebLoginEngine::shared();
    if (!engine)
        return QString();
    const QUrl url = engine->viewUrl(fileName);
    // A leading colon turns the URL's path into a Qt resource path, the form QFile understands:
    // "qrc:/a/B.qml" has the path "/a/B.qml" and is looked up as ":/a/B.qml".
    return QFile::exists(u':' + url.path()) ? url.toString() : QString();
}
