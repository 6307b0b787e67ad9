import QtQuick
import Orvane

// The card at the foot of the sidebar: whether a station is on air and which,
// and why it does not play after a failure.
Rectangle {
    id: card

    property MainWindowModel windowModel

    implicitHeight: column.implicitHeight + 24
    radius: 12
    color: Qt.rgba(0, 0, 0, 0.28)
    border.width: 1
    border.color: Qt.rgba(1, 1, 1, 0.08)

    Column {
        id: column
        x: 12
        y: 12
        width: parent.width - 24
        spacing: 10

        Item {
            width: parent.width
            height: visualizer.implicitHeight
            TinyVisualizer {
                id: visualizer
                width: 64
                isPlaying: card.windowModel.isOnAir
                animates: false
                heights: [5, 8, 12, 7, 14, 10, 16, 8, 13, 9, 15, 6]
            }
            Text {
                objectName: "statusLabel"
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                text: card.windowModel.statusLabel
                font.pixelSize: 9
                font.bold: true
                color: card.windowModel.statusLabelColor
            }
        }
        Text {
            objectName: "stationLine"
            width: parent.width
            text: card.windowModel.stationLine
            font.pixelSize: 12
            font.weight: Font.DemiBold
            color: Qt.rgba(1, 1, 1, 0.86)
            wrapMode: Text.Wrap
            maximumLineCount: 2
            elide: Text.ElideRight
        }
        Text {
            objectName: "statusNotice"
            width: parent.width
            visible: text.length > 0
            text: card.windowModel.statusNotice
            font.pixelSize: 11
            color: Qt.rgba(1, 1, 1, 0.62)
            wrapMode: Text.Wrap
            maximumLineCount: 3
            elide: Text.ElideRight
        }
    }
}
