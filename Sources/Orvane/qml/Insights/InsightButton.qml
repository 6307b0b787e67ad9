import QtQuick
import QtQuick.Controls.Basic
import Orvane

// A bordered push button in one tint: a tinted fill and label, or, when
// prominent, a solid fill with a dark label. `small` is the small control size.
Button {
    id: control

    property color tint: NeonColors.cyan
    property bool prominent: false
    property bool small: false
    property bool busy: false

    font.pixelSize: small ? 11 : 13
    font.weight: prominent ? Font.DemiBold : Font.Normal
    leftPadding: small ? 8 : 12
    rightPadding: small ? 8 : 12
    topPadding: small ? 2 : 4
    bottomPadding: small ? 2 : 4
    implicitHeight: small ? 20 : 26
    opacity: enabled || busy ? 1 : 0.5
    hoverEnabled: true

    contentItem: Item {
        implicitWidth: control.busy ? spinner.width : label.implicitWidth
        implicitHeight: label.implicitHeight
        Text {
            id: label
            anchors.centerIn: parent
            visible: !control.busy
            text: control.text
            font: control.font
            color: control.prominent ? "#0A0A0F" : control.tint
        }
        InsightSpinner {
            id: spinner
            anchors.centerIn: parent
            visible: control.busy
            size: 12
            tint: control.prominent ? "#0A0A0F" : control.tint
        }
    }

    background: Rectangle {
        radius: control.small ? 5 : 6
        color: control.prominent
               ? Qt.rgba(control.tint.r, control.tint.g, control.tint.b, control.down ? 0.78 : 1)
               : Qt.rgba(control.tint.r, control.tint.g, control.tint.b, control.down ? 0.28 : (control.hovered ? 0.2 : 0.14))
        border.width: control.prominent ? 0 : 1
        border.color: Qt.rgba(control.tint.r, control.tint.g, control.tint.b, 0.3)
    }
}
