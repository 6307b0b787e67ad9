import QtQuick
import Qt5Compat.GraphicalEffects
import Orvane

// A translucent container: the content over a tinted glass background with a
// gradient border, all cut to one rounded rectangle. Adds no size of its own.
Item {
    id: panel

    property real cornerRadius: 16
    property color glowColor: NeonColors.cyan
    property real borderOpacity: 0.18
    default property alias content: body.data

    implicitWidth: body.childrenRect.width
    implicitHeight: body.childrenRect.height

    Item {
        id: clipped
        anchors.fill: parent
        layer.enabled: true
        layer.effect: OpacityMask {
            maskSource: Rectangle {
                width: clipped.width
                height: clipped.height
                radius: panel.cornerRadius
            }
        }

        Rectangle {
            anchors.fill: parent
            radius: panel.cornerRadius
            color: Qt.rgba(NeonColors.cardBg.r, NeonColors.cardBg.g, NeonColors.cardBg.b, 0.72)
        }
        Rectangle {
            anchors.fill: parent
            radius: panel.cornerRadius
            color: NeonColors.ultraThinMaterial
            opacity: 0.42
        }
        Rectangle {
            id: ring
            anchors.fill: parent
            radius: panel.cornerRadius
            color: "transparent"
            border.width: 1
            border.color: "white"
            visible: false
        }
        LinearGradient {
            anchors.fill: parent
            source: ring
            start: Qt.point(0, 0)
            end: Qt.point(width, height)
            gradient: Gradient {
                GradientStop { position: 0; color: Qt.rgba(panel.glowColor.r, panel.glowColor.g, panel.glowColor.b, panel.borderOpacity) }
                GradientStop { position: 0.5; color: Qt.rgba(1, 1, 1, 0.07) }
                GradientStop { position: 1; color: Qt.rgba(panel.glowColor.r, panel.glowColor.g, panel.glowColor.b, 0.06) }
            }
        }
        Item {
            id: body
            anchors.fill: parent
        }
    }
}
