import QtQuick
import QtWebEngine
import Orvane.WebLogin

// QQ Music's own web login (QQ or WeChat sign-in) on the QQ web login's
// store: it hands on the session cookie and the WeChat authorisation code it
// finds. Every navigation is decided in C++; pop-ups load in place.
Item {
    id: root

    // The QQ web login's store; none: the central state's (AppState.qqMusicWebLoginProfile).
    property var webLoginProfile: null
    // "qq" or "wechat".
    property string loginMode: "qq"
    // Only for pages served elsewhere (tests): see QQMusicLoginCoordinator.site.
    property var site: ({})
    // The WebEngineView, once the store's profile is there.
    readonly property alias webView: loader.item

    // The session cookie string, each new one once.
    signal cookieDetected(string cookie)
    // A WeChat sign-in's code, each new one once.
    signal authorizationCodeDetected(string code, string loginType)

    QQMusicLoginCoordinator {
        id: coordinator
        webLoginProfile: root.webLoginProfile
        loginMode: root.loginMode
        site: root.site
        onCookieDetected: cookie => root.cookieDetected(cookie)
        onAuthorizationCodeDetected: (code, loginType) => root.authorizationCodeDetected(code, loginType)
        onLoadRequested: address => {
            if (loader.item)
                loader.item.url = address
        }
        onCompatibilityCheckRequested: script => {
            const view = loader.item
            if (view)
                view.runJavaScript(script, result => coordinator.compatibilityChecked(result, view.url))
        }
    }

    // A web view takes its profile once, when it is made: it waits for the store.
    Loader {
        id: loader
        anchors.fill: parent
        active: coordinator.profile !== null
        sourceComponent: WebEngineView {
            id: view
            objectName: "qqMusicOfficialLoginWebView"
            profile: coordinator.profile
            settings.unknownUrlSchemePolicy: WebEngineSettings.DisallowUnknownUrlSchemes
            settings.javascriptCanOpenWindows: true
            onNavigationRequested: request => coordinator.decide(request)
            onLoadingChanged: info => coordinator.loadingChanged(info.status, info.errorDomain, view.url)
            onNewWindowRequested: request => coordinator.openInPlace(request.requestedUrl)
        }
        onLoaded: coordinator.start()
    }

    Component.onDestruction: coordinator.stop()
}
