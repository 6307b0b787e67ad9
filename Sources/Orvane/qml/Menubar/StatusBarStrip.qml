import QtQuick
import QtQuick.Controls.Basic
import Orvane

// The strip opened from the tray icon: five small controls and the
// now-playing title, which scrolls when it is long. Clicks and the pointer
// are read by the controller from the window's events.
Window {
    id: strip

    required property StatusBarController controller

    flags: Qt.Tool | Qt.FramelessWindowHint | Qt.WindowStaysOnTopHint
    width: Math.ceil(controller.contentWidth)
    height: 28
    color: NeonColors.surfaceBg

    Row {
        x: 6
        anchors.verticalCenter: parent.verticalCenter
        spacing: 5

        Repeater {
            model: strip.controller.controls
            Rectangle {
                required property var modelData
                objectName: "stripControl_" + modelData.kind
                width: 18
                height: 22
                radius: 4
                color: modelData.isHovered ? Qt.rgba(1, 1, 1, 0.10) : "transparent"
                Accessible.role: Accessible.Button
                Accessible.name: modelData.label
                SymbolImage {
                    anchors.centerIn: parent
                    symbol: parent.modelData.symbol
                    tint: "white"
                    size: 13
                }
            }
        }
        Text {
            objectName: "stripTitle"
            visible: strip.controller.showsTitle
            width: 120
            leftPadding: 2
            anchors.verticalCenter: parent.verticalCenter
            text: strip.controller.title
            font.pixelSize: 13
            color: "white"
            clip: true
            maximumLineCount: 1
        }
    }
}
