#pragma once

#include <QString>
#include <QUrl>

#include <optional>

// Rules shared by the login pages' web views.
namespace WebLoginNavigation {

// Hosts that Chromium itself sends to this machine: 127.0.0.0/8, ::1,
// "localhost" and every name under ".localhost". Letter case is ignored.
bool isLoopbackHost(const QString &host);

// Whether a page may be reached over the URL's scheme: https anywhere,
// http only on a loopback host (local test pages), nothing else.
bool hasSafeTransport(const QUrl &url);

// "about:" pages (the blank page of a new frame).
bool isAboutPage(const QUrl &url);

// The rules both login views share: no address or an unsafe transport is
// refused and an "about:" page allowed; otherwise none (the view's host rule
// decides).
std::optional<bool> sharedVerdict(const QUrl &url);

// Whether Qt WebEngine was set up before the application object
// (WebLoginPages::prepareApplication()); a web view made without it cannot draw,
// so the login views then make none.
bool isWebEngineReady();

} // namespace WebLoginNavigation
