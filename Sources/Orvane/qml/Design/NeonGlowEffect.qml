import QtQuick

// The glow of the design system, used as an item's layer effect: two centred
// shadows of the item's shape in the glow colour, an inner one and a wider,
// fainter outer one, under the item. One pass of a shader compiled with the
// application, drawn over the item and the glow's reach around it.
Item {
    id: effect

    property var source
    property color glowColor: "white"
    property real glowRadius: 0

    ShaderEffect {
        readonly property var source: effect.source
        readonly property color glowColor: effect.glowColor
        readonly property size itemSize: Qt.size(Math.max(1, effect.width), Math.max(1, effect.height))
        readonly property real glowRadius: Math.max(0, effect.glowRadius)
        // The wide shadow reaches one radius out; one more point for filtering.
        readonly property real pad: glowRadius > 0 ? Math.ceil(glowRadius) + 1 : 0

        x: -pad
        y: -pad
        width: effect.width + 2 * pad
        height: effect.height + 2 * pad
        fragmentShader: "qrc:/Orvane/shaders/NeonGlow.frag.qsb"
    }
}
