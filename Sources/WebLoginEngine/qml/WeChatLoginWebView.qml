import QtQuick
import QtWebEngine
import Orvane.WebLogin

// The page of a WeChat QR-login challenge, in a browser of its own: a fresh
// off-the-record profile per view, so a view made again starts without the
// cookies of the last one. Every navigation is decided in C++.
Item {
    id: root

    // The challenge's page (its authorizationPageURL); nothing loads while empty.
    property url url
    // Only for pages served elsewhere (tests): see WeChatLoginWebCoordinator.hosts.
    property var hosts: ({})
    // The WebEngineView (none when Qt WebEngine was not set up in time).
    readonly property alias webView: loader.item

    implicitWidth: 300
    implicitHeight: 300

    WeChatLoginWebCoordinator {
        id: coordinator
        hosts: root.hosts
    }

    Loader {
        id: loader
        anchors.fill: parent
        active: coordinator.webEngineReady
        sourceComponent: WebEngineView {
            objectName: "weChatLoginWebView"
            profile: coordinator.profile
            url: root.url
            settings.unknownUrlSchemePolicy: WebEngineSettings.DisallowUnknownUrlSchemes
            onNavigationRequested: request => coordinator.decide(request)
        }
    }
}
