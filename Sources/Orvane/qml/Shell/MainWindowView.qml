import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Controls
import QtQuick.Dialogs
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

    width: 980
    height: 760
    minimumWidth: 980
    minimumHeight: 760
    visible: true
    title: "Orvane"
    color: NeonColors.darkBg

    Shortcut {
        sequence: "Ctrl+Meta+U"
        enabled: mainWindow.updateCheck !== null
        onActivated: mainWindow.updateCheck.checkForUpdates()
    }

    AmbientGlowLayer {
        anchors.fill: parent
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
        onShownChanged: shown ? open() : close()
        onClosed: mainWindow.windowModel.isPlaylistPresented = false
        anchors.centerIn: Overlay.overlay
        width: 460
        height: 620
        padding: 0
        modal: true
        closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
        background: Item {}
        contentItem: Loader {
            active: playlistPopup.shown
            sourceComponent: PlaybackPlaylistSheet {
                sheetModel: playlistPopup.browsing.playlist
            }
        }
    }

    Loader {
        active: mainWindow.windowModel.stationBrowsing !== null
        sourceComponent: MainWindowAlertStack {
            alerts: mainWindow.windowModel.stationBrowsing.alerts
        }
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
        Loader {
            anchors.fill: parent
            active: sharePreviewLayer.visible
            sourceComponent: ShareCardPreviewView {
                previewModel: sharePreviewLayer.previewModel
            }
        }
        FileDialog {
            id: shareFileDialog
            objectName: "sharePreviewFileDialog"
            fileMode: FileDialog.SaveFile
            modality: Qt.NonModal
            title: sharePreviewLayer.previewModel.fileDialog.title
            nameFilters: [sharePreviewLayer.previewModel.fileDialog.nameFilter]
            onAccepted: sharePreviewLayer.previewModel.fileDialog.accept(selectedFile)
            onRejected: sharePreviewLayer.previewModel.fileDialog.cancel()
        }
        Connections {
            target: sharePreviewLayer.previewModel.fileDialog
            function onRequested(folder, proposedName) {
                shareFileDialog.currentFolder = folder
                shareFileDialog.selectedFile = folder + "/" + encodeURIComponent(proposedName)
                shareFileDialog.open()
            }
        }
    }
}
