import QtQuick
import QtQuick.Shapes
import Orvane

// The soft coloured light behind the whole window: a purple glow up left and
// a cyan one down right of the centre.
Item {
    id: layer

    component GlowCircle: Shape {
        id: circle
        property color tint
        property real endRadius
        property real diameter
        property real offsetX
        property real offsetY

        width: diameter
        height: diameter
        x: (layer.width - diameter) / 2 + offsetX
        y: (layer.height - diameter) / 2 + offsetY
        ShapePath {
            strokeWidth: -1
            fillGradient: RadialGradient {
                centerX: circle.diameter / 2
                centerY: circle.diameter / 2
                centerRadius: circle.endRadius
                focalX: centerX
                focalY: centerY
                GradientStop { position: 0; color: circle.tint }
                GradientStop { position: 1; color: "transparent" }
            }
            PathAngleArc {
                centerX: circle.diameter / 2
                centerY: circle.diameter / 2
                radiusX: circle.diameter / 2
                radiusY: circle.diameter / 2
                startAngle: 0
                sweepAngle: 360
            }
        }
    }

    GlowCircle {
        tint: Qt.rgba(NeonColors.purple.r, NeonColors.purple.g, NeonColors.purple.b, 0.1)
        endRadius: 320
        diameter: 640
        offsetX: -360
        offsetY: -260
    }
    GlowCircle {
        tint: Qt.rgba(NeonColors.cyan.r, NeonColors.cyan.g, NeonColors.cyan.b, 0.08)
        endRadius: 300
        diameter: 600
        offsetX: 300
        offsetY: 260
    }
}
