import QtQuick
import Orvane

// A compact, decorative playing indicator: one bar per height, flat and dim
// while not playing. With `animates`, `isPlaying` turning on starts every bar
// swinging between the flat height and its own without end, each a little
// behind its left neighbour; a view made already playing stands still until
// `isPlaying` next changes. The swing waits while nobody can see the view.
Item {
    id: visualizer

    property bool isPlaying: false
    property bool animates: false
    property var heights: []

    QtObject {
        id: pulse
        // Set by a change of `isPlaying` only: the value a caller gives the
        // view as it is made arrives as a change too, before completion.
        property bool made: false
        property bool swinging: false
    }
    Component.onCompleted: pulse.made = true
    onIsPlayingChanged: if (pulse.made) pulse.swinging = isPlaying && animates
    onAnimatesChanged: if (!animates) pulse.swinging = false

    implicitWidth: Math.max(0, heights.length * 6 - 3)
    implicitHeight: 20

    ItemOnScreen {
        id: seen
        item: visualizer
    }

    Row {
        id: bars
        anchors.verticalCenter: parent.verticalCenter
        spacing: 3
        layer.enabled: visualizer.isPlaying
        layer.effect: NeonGlowEffect {
            glowColor: NeonColors.cyan
            glowRadius: 4
        }

        Repeater {
            model: visualizer.heights.length
            Rectangle {
                id: bar
                objectName: "tinyVisualizerBar"
                required property int index
                // 0 is the flat height, 1 the bar's own; only the swing moves it.
                property real reach: 1

                anchors.verticalCenter: parent.verticalCenter
                width: 3
                height: visualizer.isPlaying ? 6 + (visualizer.heights[index] - 6) * reach : 6
                radius: 2
                opacity: visualizer.isPlaying ? 1 : 0.35
                gradient: Gradient {
                    GradientStop { position: 0; color: NeonColors.cyan }
                    GradientStop { position: 1; color: NeonColors.purple }
                }

                SequentialAnimation {
                    objectName: "tinyVisualizerSwing"
                    running: pulse.swinging
                    paused: running && !seen.isOnScreen
                    onStopped: bar.reach = 1
                    PropertyAction { target: bar; property: "reach"; value: 0 }
                    PauseAnimation { duration: bar.index * 35 }
                    SequentialAnimation {
                        loops: Animation.Infinite
                        NumberAnimation { target: bar; property: "reach"; from: 0; to: 1; duration: 420; easing.type: Easing.InOutQuad }
                        NumberAnimation { target: bar; property: "reach"; from: 1; to: 0; duration: 420; easing.type: Easing.InOutQuad }
                    }
                }
            }
        }
    }
}
