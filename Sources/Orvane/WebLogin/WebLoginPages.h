#pragma once

#include <QString>

// The application's side of the login pages' library (WebLoginEngine): the
// views are in that library, which is opened when the first one is asked for.
namespace WebLoginPages {

// What Qt WebEngine needs of the application, set before the application
// object: OpenGL contexts shared with the web views and the OpenGL back end
// of Qt Quick. Chromium refuses to start its sandbox for root, so a root run
// turns it off (one log line). Links nothing of Qt WebEngine.
void prepareApplication();

// The address of a login page's view file ("WeChatLoginWebView.qml"), for a
// Loader's source; opens the library on the first call. Empty when the
// library cannot be opened or has no such view.
QString viewSource(const QString &fileName);

} // namespace WebLoginPages
