/*
 * Opens the login pages' plugin library on first use and hands out its one engine object; a
 * failure is remembered as null and not retried.
 */
#include "Platform/WebLoginEngine.h"

#include "OrvaneCore/Support/Log.h"
#include "Platform/OnDemandLibrary.h"

#include <QPluginLoader>

QString WebLoginEngine::libraryPath()
{
    return OnDemandLibrary::path(QStringLiteral(ORVANE_WEB_LOGIN_ENGINE_FILE));
}

WebLoginEngine *WebLoginEngine::shared()
{
    // Opened once; never unloaded (its QML types and profiles live on).
    static WebLoginEngine *const engine = [] () -> WebLoginEngine * {
        // Destroying the loader does not unload the library, so the engine stays valid.
        QPluginLoader loader(libraryPath());
        auto *found = qobject_cast<WebLoginEngine *>(loader.instance());
        if (!found)
            Log::warning(lcApp, QStringLiteral("The login pages are not available: %1").arg(loader.errorString()));
        return found;
    }();
    return engine;
}
