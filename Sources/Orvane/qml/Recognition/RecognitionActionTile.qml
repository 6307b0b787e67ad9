import QtQuick
import QtQuick.Controls
import Orvane

// The share and copy buttons: a cyan symbol on a faint cyan rounded tile.
AbstractButton {
    id: tile

    property string symbol
    property string helpText
    property bool busy: false

    implicitWidth: 40
    implicitHeight: 40
    hoverEnabled: true
    Accessible.name: helpText
    ToolTip.visible: hovered && helpText.length > 0
    ToolTip.text: helpText
    ToolTip.delay: 600

    background: Rectangle {
        radius: 10
        color: Qt.rgba(NeonColors.cyan.r, NeonColors.cyan.g, NeonColors.cyan.b, 0.1)
        border.width: 1
        border.color: Qt.rgba(NeonColors.cyan.r, NeonColors.cyan.g, NeonColors.cyan.b, 0.2)
    }

    contentItem: Item {
        SymbolImage {
            anchors.centerIn: parent
            symbol: tile.symbol
            tint: NeonColors.cyan
            size: 18
            visible: !tile.busy
        }
        InsightSpinner {
            objectName: "tileSpinner"
            anchors.centerIn: parent
            size: 16
            tint: NeonColors.cyan
            visible: tile.busy
        }
    }
}
