import QtQuick
import QtQuick.Controls.Basic
import Orvane

// The icon button of the design system: a small rounded tile with a thin
// accent border and glow; prominent buttons are filled and padded.
Button {
    id: control

    property color accentColor: NeonColors.cyan
    property bool isProminent: false
    property string symbol: ""

    readonly property color labelColor: isProminent ? "white" : accentColor

    font.pixelSize: 11
    font.weight: Font.DemiBold
    padding: 0
    // A label keeps clear of the border: text buttons are padded like
    // prominent ones; icon-only tiles are not.
    leftPadding: isProminent || text.length > 0 ? 8 : 0
    rightPadding: isProminent || text.length > 0 ? 8 : 0
    implicitWidth: Math.max(28, implicitContentWidth) + leftPadding + rightPadding
    implicitHeight: Math.max(26, implicitContentHeight)
    scale: down ? 0.97 : 1

    contentItem: Row {
        spacing: 4
        SymbolImage {
            anchors.verticalCenter: parent.verticalCenter
            visible: control.symbol.length > 0
            symbol: control.symbol
            tint: control.labelColor
            size: 13
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            visible: control.text.length > 0
            text: control.text
            font: control.font
            color: control.labelColor
        }
    }

    background: Rectangle {
        radius: 8
        color: control.isProminent
               ? Qt.rgba(control.accentColor.r, control.accentColor.g, control.accentColor.b, 0.22)
               : Qt.rgba(1, 1, 1, 0.05)
        border.width: 1
        border.color: Qt.rgba(control.accentColor.r, control.accentColor.g, control.accentColor.b,
                              control.down ? 0.68 : 0.3)
    }

    layer.enabled: true
    layer.effect: NeonGlowEffect {
        glowColor: control.accentColor
        glowRadius: control.down ? 6 : 3
    }
}
