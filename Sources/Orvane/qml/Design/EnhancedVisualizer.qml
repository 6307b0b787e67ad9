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

    // Each bar draws its own glow in one pass (GlowBar.frag): no layer, so a
    // change of the heights is drawn in one frame.
    Item {
        id: bars
        anchors.verticalCenter: parent.verticalCenter
        implicitWidth: barsModel.barCount * (barsModel.barWidth + barsModel.barGap) - barsModel.barGap
        height: barsModel.maximumBarHeight

        Repeater {
            model: barsModel.barCount
            ShaderEffect {
                required property int index
                readonly property real barHeight: barsModel.heights[index]
                readonly property real dpr: Screen.devicePixelRatio
                x: index * (barsModel.barWidth + barsModel.barGap) - barsModel.glowRadius
                y: (bars.height - height) / 2
                width: barsModel.barWidth + 2 * barsModel.glowRadius
                height: barHeight + 2 * barsModel.glowRadius
                readonly property size pixelSize: Qt.size(width * dpr, height * dpr)
                readonly property size barSize: Qt.size(barsModel.barWidth * dpr, barHeight * dpr)
                readonly property real cornerRadius: barsModel.barRadius * dpr
                readonly property real deviation: barsModel.glowDeviation * dpr
                readonly property color topColor: NeonColors.purple
                readonly property color bottomColor: NeonColors.cyan
                readonly property color glowColor: Qt.rgba(NeonColors.cyan.r, NeonColors.cyan.g, NeonColors.cyan.b,
                                                           barsModel.glowOpacity)
                fragmentShader: "qrc:/Orvane/shaders/GlowBar.frag.qsb"
            }
        }
    }
}
