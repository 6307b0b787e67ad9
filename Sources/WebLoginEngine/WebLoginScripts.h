#pragma once

#include <QString>

class QObject;

// Page scripts of the login web views.
namespace WebLoginScripts {

// A script that appends a style element with the CSS text to the document's
// head (or to the document element when there is no head). With a host, it
// does so only in frames whose location host name is exactly that host.
QString appendStyle(const QString &css, const QString &onlyOnHost = QString());

// Adds a script, run once the document is ready, to a web engine profile's
// user scripts (a QQuickWebEngineProfile), in the main frame only or in
// every frame.
void addDocumentReadyScript(QObject *profile, const QString &name, const QString &source, bool inEveryFrame);

} // namespace WebLoginScripts
