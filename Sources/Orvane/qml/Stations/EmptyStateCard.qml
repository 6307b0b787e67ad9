import QtQuick
import Orvane

// The card shown in place of an empty station list: the page's symbol,
// title and message, and on the discover page the "重新发现" button.
Rectangle {
    id: card
    objectName: "emptyStateCard"

    property string symbol
    property string title
    property string message
    property bool offersRediscover: false

    signal rediscover()

    implicitHeight: Math.max(220, content.implicitHeight + 48)
    radius: 18
    color: Qt.rgba(0, 0, 0, 0.42)
    border.width: 1
    border.color: Qt.rgba(1, 1, 1, 0.08)

    Column {
        id: content
        anchors.centerIn: parent
        width: parent.width - 48
        spacing: 13

        SymbolImage {
            anchors.horizontalCenter: parent.horizontalCenter
            symbol: card.symbol
            tint: Qt.rgba(NeonColors.cyan.r, NeonColors.cyan.g, NeonColors.cyan.b, 0.72)
            size: 38
            layer.enabled: true
            layer.effect: NeonGlowEffect { glowColor: NeonColors.cyan; glowRadius: 8 }
        }
        Text {
            objectName: "emptyStateTitle"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: card.title
            font.pixelSize: 16
            font.bold: true
            color: "white"
        }
        Text {
            objectName: "emptyStateMessage"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: card.message
            font.pixelSize: 12
            font.weight: Font.Medium
            color: Qt.rgba(1, 1, 1, 0.58)
        }
        NeonIconButton {
            objectName: "rediscoverButton"
            anchors.horizontalCenter: parent.horizontalCenter
            visible: card.offersRediscover
            text: "重新发现"
            symbol: "arrow.clockwise"
            isProminent: true
            onClicked: card.rediscover()
        }
    }
}
