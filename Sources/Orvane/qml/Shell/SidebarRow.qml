import QtQuick
import QtQuick.Controls.Basic
import Orvane

// One navigation row: symbol, title and, for the library pages, the count
// badge; the selected row is filled with the purple-to-cyan gradient.
AbstractButton {
    id: row

    property var item: ({})
    readonly property bool selected: item.isSelected === true

    width: 168
    implicitHeight: content.implicitHeight + 18
    hoverEnabled: false

    background: Rectangle {
        radius: 8
        border.width: 1
        border.color: row.selected ? Qt.rgba(1, 1, 1, 0.18) : "transparent"
        gradient: Gradient {
            orientation: Gradient.Horizontal
            GradientStop { position: 0; color: row.selected ? Qt.rgba(NeonColors.purple.r, NeonColors.purple.g, NeonColors.purple.b, 0.82) : "transparent" }
            GradientStop { position: 1; color: row.selected ? Qt.rgba(NeonColors.cyan.r, NeonColors.cyan.g, NeonColors.cyan.b, 0.64) : "transparent" }
        }
    }

    contentItem: Item {
        implicitHeight: content.implicitHeight
        Row {
            id: content
            x: 10
            width: parent.width - 20
            anchors.verticalCenter: parent.verticalCenter
            spacing: 8

            Item {
                width: 18
                height: 18
                anchors.verticalCenter: parent.verticalCenter
                SymbolImage {
                    anchors.centerIn: parent
                    symbol: row.item.symbol || ""
                    tint: row.selected ? "white" : NeonColors.cyan
                    size: 18
                }
            }
            Text {
                objectName: "sidebarRowTitle"
                anchors.verticalCenter: parent.verticalCenter
                width: content.width - 26 - (badge.visible ? badge.width + 14 : 6)
                text: row.item.title || ""
                font.pixelSize: 13
                font.weight: Font.DemiBold
                color: row.selected ? "white" : Qt.rgba(1, 1, 1, 0.78)
                elide: Text.ElideRight
                maximumLineCount: 1
            }
        }
        Rectangle {
            id: badge
            objectName: "sidebarRowBadge"
            visible: row.item.hasCount === true
            anchors.right: parent.right
            anchors.rightMargin: 10
            anchors.verticalCenter: parent.verticalCenter
            width: Math.max(22, badgeText.implicitWidth)
            height: badgeText.implicitHeight + 6
            radius: height / 2
            color: Qt.rgba(1, 1, 1, row.selected ? 0.16 : 0.08)
            Text {
                id: badgeText
                anchors.centerIn: parent
                text: row.item.countText || ""
                font.pixelSize: 10
                font.bold: true
                color: row.selected ? "white" : Qt.rgba(1, 1, 1, 0.48)
            }
        }
    }
}
