import QtQuick
import Qt5Compat.GraphicalEffects

// The glow of the design system, used as an item's layer effect: two centred
// shadows of the item's shape, an inner one and a wider, fainter outer one.
Item {
    id: effect

    property var source
    property color glowColor: "white"
    property real glowRadius: 0

    ColorOverlay {
        id: silhouette
        anchors.fill: parent
        source: effect.source
        color: effect.glowColor
        visible: false
    }
    GaussianBlur {
        anchors.fill: parent
        source: silhouette
        radius: Math.ceil(effect.glowRadius)
        deviation: effect.glowRadius / 2
        samples: 2 * Math.ceil(effect.glowRadius) + 1
        transparentBorder: true
        opacity: 0.14
    }
    GaussianBlur {
        anchors.fill: parent
        source: silhouette
        radius: Math.ceil(0.45 * effect.glowRadius)
        deviation: 0.45 * effect.glowRadius / 2
        samples: 2 * Math.ceil(0.45 * effect.glowRadius) + 1
        transparentBorder: true
        opacity: 0.38
    }
    ShaderEffect {
        anchors.fill: parent
        property var source: effect.source
    }
}
