import QtQuick
import Orvane

// A compact, decorative playing indicator: one bar per height, flat and dim
// while not playing. With `animates`, a change of `isPlaying` starts every bar
// swinging without end, each a little behind its left neighbour.
Item {
    id: visualizer

    property bool isPlaying: false
    property bool animates: false
    property var heights: []

    implicitWidth: Math.max(0, heights.length * 6 - 3)
    implicitHeight: 20

    Row {
        id: bars
        anchors.verticalCenter: parent.verticalCenter
        spacing: 3
        layer.enabled: true
        layer.effect: NeonGlowEffect {
            glowColor: NeonColors.cyan
            glowRadius: visualizer.isPlaying ? 4 : 0
        }

        Repeater {
            model: visualizer.heights.length
            Rectangle {
                id: bar
                required property int index
                readonly property real target: visualizer.isPlaying ? visualizer.heights[index] : 6
                property real previous: target

                anchors.verticalCenter: parent.verticalCenter
                width: 3
                height: target
                radius: 2
                opacity: visualizer.isPlaying ? 1 : 0.35
                gradient: Gradient {
                    GradientStop { position: 0; color: NeonColors.cyan }
                    GradientStop { position: 1; color: NeonColors.purple }
                }

                onTargetChanged: {
                    if (visualizer.animates) {
                        swing.from = previous;
                        swing.to = target;
                        pulse.restart();
                    }
                    previous = target;
                }

                SequentialAnimation {
                    id: pulse
                    PauseAnimation { duration: bar.index * 35 }
                    SequentialAnimation {
                        loops: Animation.Infinite
                        NumberAnimation { id: swing; target: bar; property: "height"; duration: 420; easing.type: Easing.InOutQuad }
                        NumberAnimation { target: bar; property: "height"; from: swing.to; to: swing.from; duration: 420; easing.type: Easing.InOutQuad }
                    }
                }
            }
        }
    }
}
