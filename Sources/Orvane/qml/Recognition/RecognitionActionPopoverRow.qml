import QtQuick
import QtQuick.Controls
import Orvane

// One row of a platform menu: symbol, title, the whole row clickable.
AbstractButton {
    id: row

    property string symbol
    property color tint: "white"
    property string title

    implicitWidth: 190
    implicitHeight: content.implicitHeight + 16
    width: parent ? parent.width : implicitWidth

    background: Rectangle {
        radius: 9
        color: row.enabled ? Qt.rgba(row.tint.r, row.tint.g, row.tint.b, 0.09) : Qt.rgba(1, 1, 1, 0.035)
        border.width: 1
        border.color: row.enabled ? Qt.rgba(row.tint.r, row.tint.g, row.tint.b, 0.16) : Qt.rgba(1, 1, 1, 0.055)
    }

    contentItem: Item {
        Row {
            id: content
            anchors.left: parent.left
            anchors.leftMargin: 10
            anchors.verticalCenter: parent.verticalCenter
            spacing: 10

            Item {
                width: 18
                height: 18
                anchors.verticalCenter: parent.verticalCenter
                SymbolImage {
                    anchors.centerIn: parent
                    symbol: row.symbol
                    size: 15
                    tint: row.enabled ? row.tint : Qt.rgba(1, 1, 1, 0.3)
                }
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: row.title
                font.pixelSize: 13
                font.weight: Font.DemiBold
                color: Qt.rgba(1, 1, 1, row.enabled ? 0.88 : 0.36)
            }
        }
    }
}
