import QtQuick
import QtQuick.Controls.Basic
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
        }
    }
}
