import QtQuick
import Orvane

// The ground and the outline of the lyrics panel. Nothing but the backdrop
// lies under the panel, so the backdrop draws this into its cached texture
// at the panel's place rather than each frame blending it anew.
Item {
    Rectangle {
        anchors.fill: parent
        radius: 20
        color: Qt.rgba(0, 0, 0, 0.9)
    }
    CardOutline {
        anchors.fill: parent
        radius: 20
        vertical: true
        strokeFrom: Qt.rgba(NeonColors.cyan.r, NeonColors.cyan.g, NeonColors.cyan.b, 0.2)
        strokeTo: "transparent"
    }
}
