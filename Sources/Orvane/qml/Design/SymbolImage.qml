import QtQuick
import Orvane

// One symbol of the icon table, drawn in one colour at `size` points.
Image {
    property string symbol
    property color tint: "white"
    property real size: 16

    width: size
    height: size
    sourceSize.width: Math.ceil(size * Screen.devicePixelRatio)
    sourceSize.height: Math.ceil(size * Screen.devicePixelRatio)
    source: symbol.length > 0 ? Symbols.source(symbol, tint) : ""
    fillMode: Image.PreserveAspectFit
    smooth: true
}
