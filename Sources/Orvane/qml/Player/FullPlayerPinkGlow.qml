import QtQuick
import QtQuick.Shapes as Shapes
import Orvane

// The full player's pink glow: a magenta disc at 0.16 opacity, solid to 20
// points from its centre and gone at 300, as a Gaussian blur of radius 42
// (43 samples, deviation 21) leaves it. The blurred profile is drawn directly
// as a radial gradient whose stops follow it (within a quarter of a level),
// so the glow needs no texture and no blur passes.
Item {
    id: glow

    // The disc's 300 points and the blur's reach of 42 beyond its 310.
    readonly property real reach: 352
    readonly property color tint: NeonColors.magenta

    implicitWidth: 2 * reach
    implicitHeight: 2 * reach

    function stop(share) {
        return Qt.rgba(tint.r, tint.g, tint.b, 0.16 * share)
    }

    Shapes.Shape {
        anchors.fill: parent
        Shapes.ShapePath {
            strokeWidth: -1
            fillGradient: Shapes.RadialGradient {
                centerX: glow.reach; centerY: glow.reach; centerRadius: glow.reach
                focalX: glow.reach; focalY: glow.reach
                GradientStop { position: 0; color: glow.stop(0.958) }
                GradientStop { position: 24 / 352; color: glow.stop(0.935) }
                GradientStop { position: 48 / 352; color: glow.stop(0.877) }
                GradientStop { position: 72 / 352; color: glow.stop(0.800) }
                GradientStop { position: 96 / 352; color: glow.stop(0.718) }
                GradientStop { position: 256 / 352; color: glow.stop(0.153) }
                GradientStop { position: 280 / 352; color: glow.stop(0.078) }
                GradientStop { position: 304 / 352; color: glow.stop(0.027) }
                GradientStop { position: 328 / 352; color: glow.stop(0.003) }
                GradientStop { position: 1; color: glow.stop(0) }
            }
            PathAngleArc {
                centerX: glow.reach; centerY: glow.reach
                radiusX: glow.reach; radiusY: glow.reach
                startAngle: 0; sweepAngle: 360
            }
        }
    }
}
