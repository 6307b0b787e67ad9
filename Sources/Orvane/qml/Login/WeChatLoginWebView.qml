import QtQuick
import QtWebEngine
import Orvane

// The page of a WeChat QR-login challenge, in a browser of its own: a fresh
// off-the-record profile per view, so a view made again starts without the
// cookies of the last one. Every navigation is decided in C++.
Item {
    id: root

    // The challenge's page (its authorizationPageURL).
    required property url url
    // Only for pages served elsewhere (tests): see WeChatLoginWebCoordinator.hosts.
    property var hosts: ({})
    readonly property alias webView: view

    implicitWidth: 300
    implicitHeight: 300

    WeChatLoginWebCoordinator {
        id: coordinator
        hosts: root.hosts
    }

    WebEngineView {
        id: view
        objectName: "weChatLoginWebView"
        anchors.fill: parent
        profile: coordinator.profile
        url: root.url
        settings.unknownUrlSchemePolicy: WebEngineSettings.DisallowUnknownUrlSchemes
        onNavigationRequested: request => coordinator.decide(request)
    }
}
