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
        id: barsModel
        active: visualizer.isPlaying && seen.isOnScreen
    }

    // As high as the tallest bar can be, whatever the bars' heights now: the
    // glow's layer keeps its size while they move.
    Row {
        id: bars
        anchors.verticalCenter: parent.verticalCenter
        height: barsModel.maximumBarHeight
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

        // The bars are made once; each takes its height from the model.
        Repeater {
            model: barsModel.barCount
            Rectangle {
                required property int index
                anchors.verticalCenter: parent.verticalCenter
                width: 4
                height: barsModel.heights[index]
                radius: 2
                gradient: Gradient {
                    GradientStop { position: 0; color: NeonColors.purple }
                    GradientStop { position: 1; color: NeonColors.cyan }
                }
            }
        }
    }
}
