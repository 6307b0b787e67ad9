/*
 * Answers the pixel density for shares, asking for a screen only once a QGuiApplication is known
 * to exist.
 */
#include "Share/ShareCardRendering.h"

#include <QGuiApplication>
#include <QScreen>

qreal ShareCardRendering::defaultScale()
{
    const QScreen *screen = qobject_cast<QGuiApplication *>(QCoreApplication::instance())
                                ? QGuiApplication::primaryScreen()
                                : nullptr;
    return screen ? screen->devicePixelRatio() : 2.0;
}
