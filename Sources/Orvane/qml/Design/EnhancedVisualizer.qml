import QtQuick
import Orvane

// The larger decorative playing indicator: 30 bars that take new random
// heights ten times a second while the station plays and the view is shown.
Item {
    id: visualizer

    property bool isPlaying: false

    implicitWidth: bars.implicitWidth
    implicitHeight: 40

    ItemOnScreen {
        id: seen
        item: visualizer
    }
    EnhancedVisualizerModel {
        id: model
        active: visualizer.isPlaying && seen.isOnScreen
    }

    Row {
        id: bars
        anchors.verticalCenter: parent.verticalCenter
        spacing: 3
        layer.enabled: true
        layer.effect: SoftShadow {
            color: Qt.rgba(NeonColors.cyan.r, NeonColors.cyan.g, NeonColors.cyan.b, 0.5)
            radius: 2
            samples: 5
            horizontalOffset: 0
            verticalOffset: 0
            transparentBorder: true
        }

        Repeater {
            model: model.heights
            Rectangle {
                required property real modelData
                anchors.verticalCenter: parent.verticalCenter
                width: 4
                height: modelData
                radius: 2
                gradient: Gradient {
                    GradientStop { position: 0; color: NeonColors.purple }
                    GradientStop { position: 1; color: NeonColors.cyan }
                }
                Behavior on height { NumberAnimation { duration: 100; easing.type: Easing.InOutQuad } }
            }
        }
    }
}
