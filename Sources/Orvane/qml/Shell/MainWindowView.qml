import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Controls
import Orvane

// The main window: the dark background with its ambient glow, the sidebar
// column beside the content column.
ApplicationWindow {
    id: mainWindow
    objectName: "mainWindow"

    required property MainWindowModel windowModel
    property UpdateCheck updateCheck: null
    // The danmaku of the playing station, for the rails of the full player.
    property DanmakuController danmakuController: null

    // The least size is the host's (MainWindowFit): 980 × 760 where the
    // screen has room for it, less where it has not.
    width: 980
    height: 760
    visible: true
    title: "Orvane"
    color: NeonColors.darkBg

    Shortcut {
        sequence: "Ctrl+Meta+U"
        enabled: mainWindow.updateCheck !== null
        onActivated: mainWindow.updateCheck.checkForUpdates()
    }

    // Nothing of the glow shows while the full player covers the content
    // column (the sidebar is opaque): it is not drawn then.
    AmbientGlowLayer {
        objectName: "ambientGlowLayer"
        anchors.fill: parent
        visible: !contentShell.coveredByPlayer
    }

    Row {
        anchors.fill: parent
        spacing: 0

        Sidebar {
            width: 200
            height: parent.height
            windowModel: mainWindow.windowModel
        }
        ContentShell {
            id: contentShell
            width: parent.width - 200
            height: parent.height
            windowModel: mainWindow.windowModel
            danmakuController: mainWindow.danmakuController
        }
    }

    // The play-queue sheet, modal over the window while the flag is set.
    Popup {
        id: playlistPopup
        objectName: "playlistSheetPopup"
        readonly property StationBrowsingModel browsing: mainWindow.windowModel.stationBrowsing
        readonly property bool shown: browsing !== null && mainWindow.windowModel.isPlaylistPresented
        onShownChanged: {
            if (shown)
                playlistSheet.setSource("PlaybackPlaylistSheet.qml", { sheetModel: browsing.playlist })
            else
                playlistSheet.source = ""
            shown ? open() : close()
        }
        onClosed: mainWindow.windowModel.isPlaylistPresented = false
        anchors.centerIn: Overlay.overlay
        width: 460
        height: 620
        padding: 0
        modal: true
        closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
        background: Item {}
        contentItem: Loader {
            id: playlistSheet
        }
    }

    // The overlay stack of the login and music-platform flows, over the whole
    // window: the login sheet on its backdrop, the playlist pickers (116,
    // 117) and the authorisation overlays (117 to 119), each present while
    // its state holds and coming and going in 0.2 s.
    Item {
        id: overlayStack
        objectName: "overlayStack"
        readonly property AccountViewsModel views: mainWindow.windowModel.accountViews
        anchors.fill: parent
        z: 110
        visible: views !== null

        Item {
            id: loginLayer
            objectName: "loginLayer"
            anchors.fill: parent
            readonly property bool shown: overlayStack.views !== null && overlayStack.views.showsLoginSheet
            opacity: shown ? 1 : 0
            visible: opacity > 0
            Behavior on opacity {
                NumberAnimation { duration: overlayStack.views ? overlayStack.views.overlayTransitionDuration : 0; easing.type: Easing.InOutQuad }
            }
            Rectangle {
                anchors.fill: parent
                color: "black"
                opacity: overlayStack.views ? overlayStack.views.loginBackdropOpacity : 0
            }
            MouseArea {
                anchors.fill: parent
                enabled: loginLayer.shown
                acceptedButtons: Qt.AllButtons
                onWheel: wheel => wheel.accepted = true
            }
            // A new sheet for each opening, handed its model once.
            Loader {
                id: loginSheet
                anchors.centerIn: parent
                readonly property LoginViewModel sheetModel: loginLayer.shown ? overlayStack.views.loginView : null
                function show() {
                    if (sheetModel)
                        setSource("LoginView.qml", { model: sheetModel })
                    else
                        source = ""
                }
                onSheetModelChanged: show()
                Component.onCompleted: show()
            }
        }
        // Each overlay is compiled the first time it is shown and stays
        // for its later showings (and its own fade-out).
        LazyOverlay {
            needed: overlayStack.views !== null && !!overlayStack.views.netEasePlaylistPicker && overlayStack.views.netEasePlaylistPicker.active
            file: "PlaylistPickerOverlay.qml"
            properties: ({ picker: overlayStack.views ? overlayStack.views.netEasePlaylistPicker : null })
        }
        LazyOverlay {
            needed: overlayStack.views !== null && !!overlayStack.views.qqMusicPlaylistPicker && overlayStack.views.qqMusicPlaylistPicker.active
            file: "PlaylistPickerOverlay.qml"
            properties: ({ picker: overlayStack.views ? overlayStack.views.qqMusicPlaylistPicker : null })
        }
        LazyOverlay {
            needed: overlayStack.views !== null && !!overlayStack.views.netEaseAuthorization && overlayStack.views.netEaseAuthorization.active
            file: "MusicAuthorizationOverlay.qml"
            properties: ({ panelModel: overlayStack.views ? overlayStack.views.netEaseAuthorization : null })
        }
        LazyOverlay {
            needed: overlayStack.views !== null && !!overlayStack.views.netEaseAuthorization && overlayStack.views.netEaseAuthorization.showsLoading
            file: "NetEaseAuthorizationLoadingOverlay.qml"
            properties: ({ panelModel: overlayStack.views ? overlayStack.views.netEaseAuthorization : null })
        }
        LazyOverlay {
            needed: overlayStack.views !== null && !!overlayStack.views.qqMusicAuthorization && overlayStack.views.qqMusicAuthorization.active
            file: "MusicAuthorizationOverlay.qml"
            properties: ({ panelModel: overlayStack.views ? overlayStack.views.qqMusicAuthorization : null })
        }
    }

    // The window's alerts, made with the first alert to show (each dialog
    // opens as it is made while its alert is set).
    Loader {
        id: alertStack
        readonly property MainWindowAlerts alerts: mainWindow.windowModel.stationBrowsing !== null
            ? mainWindow.windowModel.stationBrowsing.alerts : null
        readonly property bool needed: alerts !== null && alerts.showsAnyAlert
        function make() {
            if (alerts === null)
                source = ""
            else if (needed && item === null)
                setSource("MainWindowAlertStack.qml", { alerts: alerts })
            else if (item !== null)
                item.alerts = alerts
        }
        onNeededChanged: make()
        onAlertsChanged: make()
        Component.onCompleted: make()
    }

    // The share preview: above everything else while a rendered card is on
    // show, fading in and out; its file dialog outlives the sheet.
    Item {
        id: sharePreviewLayer
        objectName: "sharePreviewLayer"
        readonly property ShareCardPreviewModel previewModel: mainWindow.windowModel.sharePreview
        anchors.fill: parent
        z: 100
        opacity: previewModel.isShown ? 1 : 0
        visible: opacity > 0
        Behavior on opacity {
            NumberAnimation { duration: 200; easing.type: Easing.InOutQuad }
        }
        function update() {
            if (visible && sharePreview.item === null)
                sharePreview.setSource("ShareCardPreviewView.qml", { previewModel: previewModel })
            else if (!visible)
                sharePreview.source = ""
            if (visible && shareFileDialog.item === null)
                shareFileDialog.setSource("SharePreviewFileDialog.qml", { chooser: previewModel.fileDialog })
        }
        onVisibleChanged: update()
        Component.onCompleted: update()
        // Nothing under the preview stays hovered, so no tooltip of a button
        // beneath (the share button just pressed) shows over it.
        MouseArea {
            objectName: "sharePreviewHoverShield"
            anchors.fill: parent
            enabled: sharePreviewLayer.previewModel.isShown
            hoverEnabled: true
            acceptedButtons: Qt.NoButton
        }
        Loader {
            id: sharePreview
            anchors.fill: parent
        }
        // The save dialog, made with the first preview and kept from then on
        // (it outlives the sheet).
        Loader {
            id: shareFileDialog
        }
    }
}
