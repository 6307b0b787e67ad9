#pragma once

// Shaders generated while the program runs. Qt5Compat's graphical effects that
// blur (DropShadow, GaussianBlur, Glow, ...) write each shader they build to
// "_qt_QGfxShaderBuilder_<Qt version>" under the application's cache folder,
// and building one stalls the first frame that shows the effect. The views
// draw with shaders baked at build time only; a view test points the cache
// at a fresh folder for its run and checks that nothing was generated there.

#include "Support/TempFolder.h"

#include <QDirIterator>
#include <QStringList>

namespace TestSupport {

// Every shader file generated at run time under a cache folder, relative to it.
inline QStringList generatedShadersUnder(const QString &cacheFolder)
{
    QStringList found;
    QDirIterator files(cacheFolder, QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString path = files.next();
        if (path.contains(QStringLiteral("/_qt_QGfxShaderBuilder_")))
            found.append(path.mid(cacheFolder.size() + 1));
    }
    return found;
}

class FreshShaderCache
{
public:
    // Call before the first view is loaded: the cache folder is read from the
    // environment each time a shader would be stored.
    FreshShaderCache()
        : m_previous(qgetenv("XDG_CACHE_HOME"))
    {
        qputenv("XDG_CACHE_HOME", m_folder.path().toUtf8());
    }

    ~FreshShaderCache()
    {
        if (m_previous.isNull())
            qunsetenv("XDG_CACHE_HOME");
        else
            qputenv("XDG_CACHE_HOME", m_previous);
    }

    FreshShaderCache(const FreshShaderCache &) = delete;
    FreshShaderCache &operator=(const FreshShaderCache &) = delete;

    // Every shader file generated at run time, relative to the cache folder.
    QStringList generatedShaders() const { return generatedShadersUnder(m_folder.path()); }

private:
    QByteArray m_previous;
    TempFolder m_folder;
};

} // namespace TestSupport
