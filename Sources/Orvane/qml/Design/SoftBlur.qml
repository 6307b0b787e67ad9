import QtQuick
import QtQuick.Window

// A Gaussian blur of `source` in two passes of a shader compiled with the
// application (GaussianBlur.frag): across into a texture, then down. The
// properties read as Qt's GaussianBlur: `samples` sets the kernel (taps reach
// samples / 2 texels each way), `radius` how far they spread, `deviation` the
// bell's width; `transparentBorder` takes the source as clear outside its
// rectangle and lets the blur reach `radius` beyond it; `cached` keeps the
// result in a texture while nothing changes. SoftShadow draws through it with
// the alpha-only, tinted pass.
Item {
    id: root

    property var source
    property real radius: Math.floor(samples / 2)
    property int samples: 9
    property real deviation: (radius + 1) / 3.3333
    property bool transparentBorder: false
    property bool cached: false

    // Used by SoftShadow: the pass keeps the alpha only and tints it.
    property bool alphaOnly: false
    property color tint: "white"
    property real thickness: 0

    readonly property real dpr: Screen.devicePixelRatio
    readonly property int kernelRadius: Math.max(0, Math.floor(samples / 2))
    readonly property int paddedWidth: transparentBorder ? width + 2 * radius : width
    readonly property int paddedHeight: transparentBorder ? height + 2 * radius : height
    // The source as a texture, and where it lies in this item.
    readonly property Item input: sourceInput.output
    readonly property rect inputRect: transparentBorder ? Qt.rect(-radius, 0, paddedWidth, height)
                                                        : Qt.rect(0, 0, 0, 0)

    SourceTexture {
        id: sourceInput
        source: root.source
        sourceRect: root.inputRect
    }

    ShaderEffect {
        id: across
        width: root.paddedWidth
        height: root.height
        visible: false
        blending: false
        layer.enabled: true
        layer.smooth: true
        layer.sourceRect: root.transparentBorder ? Qt.rect(0, -root.radius, width, root.paddedHeight)
                                                 : Qt.rect(0, 0, 0, 0)

        readonly property Item source: root.input
        readonly property point dirstep: Qt.point(1 / (root.paddedWidth * root.dpr), 0)
        readonly property real spread: root.kernelRadius > 0 ? root.radius / root.kernelRadius : 0
        readonly property real kernelRadius: root.kernelRadius
        readonly property real deviation: Math.max(0.00001, root.deviation)
        // Neighbouring texels share a fetch only where taps are one texel apart.
        readonly property real paired: root.radius === root.kernelRadius ? 1 : 0
        readonly property real alphaOnly: root.alphaOnly ? 1 : 0
        readonly property color color: "white"
        readonly property real thickness: Math.max(0, Math.min(0.98, 1 - root.thickness * 0.98))
        fragmentShader: "qrc:/Orvane/shaders/GaussianBlur.frag.qsb"
    }

    ShaderEffect {
        id: down
        x: root.transparentBorder ? -root.radius : 0
        y: x
        width: root.paddedWidth
        height: root.paddedHeight

        readonly property Item source: across
        readonly property point dirstep: Qt.point(0, 1 / (root.paddedHeight * root.dpr))
        readonly property real spread: across.spread
        readonly property real kernelRadius: across.kernelRadius
        readonly property real deviation: across.deviation
        readonly property real paired: across.paired
        readonly property real alphaOnly: across.alphaOnly
        readonly property color color: root.tint
        readonly property real thickness: across.thickness
        fragmentShader: across.fragmentShader
    }

    ShaderEffectSource {
        anchors.fill: down
        visible: root.cached
        smooth: true
        sourceItem: root.cached ? down : null
        hideSource: true
    }
}
