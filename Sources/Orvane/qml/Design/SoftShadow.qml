import QtQuick
import QtQuick.Window

// A soft shadow behind `source`: its alpha blurred (SoftBlur's tinted pass),
// in `color`, moved by the offsets, with the source drawn over it. The
// properties read as Qt's DropShadow (`spread` thickens the shadow before it
// fades; the border is transparent unless `transparentBorder` is turned off;
// `cached` keeps the shadow and the source in a texture while nothing changes).
Item {
    id: root

    property var source
    property real radius: Math.floor(samples / 2)
    property int samples: 9
    property color color: "black"
    property real horizontalOffset: 0
    property real verticalOffset: 0
    property real spread: 0
    property bool cached: false
    property bool transparentBorder: true

    SoftBlur {
        id: blur
        width: parent.width
        height: parent.height
        x: Math.round(root.horizontalOffset)
        y: Math.round(root.verticalOffset)
        source: root.source
        radius: root.radius * Screen.devicePixelRatio
        samples: root.samples * Screen.devicePixelRatio
        transparentBorder: root.transparentBorder
        alphaOnly: true
        tint: root.color
        thickness: root.spread

        // The source itself, over its shadow and where it lies.
        ShaderEffect {
            x: blur.inputRect.x - parent.x
            y: blur.inputRect.y - parent.y
            width: root.transparentBorder ? blur.inputRect.width : blur.width
            height: root.transparentBorder ? blur.inputRect.height : blur.height
            readonly property var source: blur.input
        }
    }

    // Cached: the shadow and the source drawn once into one texture.
    ShaderEffectSource {
        x: -blur.kernelRadius + root.horizontalOffset
        y: -blur.kernelRadius + root.verticalOffset
        width: blur.width + 2 * blur.kernelRadius
        height: blur.height + 2 * blur.kernelRadius
        visible: root.cached
        smooth: true
        sourceRect: Qt.rect(-blur.kernelRadius, -blur.kernelRadius, width, height)
        sourceItem: root.cached ? blur : null
        hideSource: root.cached
    }
}
