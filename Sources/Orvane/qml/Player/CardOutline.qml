import QtQuick
import Qt5Compat.GraphicalEffects

// A rounded rectangle filled and outlined with linear gradients from the top
// leading to the bottom trailing corner (or from top to bottom with
// `vertical`), drawn once into one texture that each frame shows. The fill
// has two colours; the outline two, or three with `hasStrokeVia` (the middle
// one halfway).
Item {
    id: outline
    // Only while it shows: a hidden card gives its texture back.
    layer.enabled: visible

    property real radius: 14
    property color fillFrom: "transparent"
    property color fillTo: "transparent"
    property color strokeFrom: "transparent"
    property color strokeTo: "transparent"
    property color strokeVia: "transparent"
    property bool hasStrokeVia: false
    property real strokeWidth: 1
    property bool vertical: false

    Rectangle {
        id: fillShape
        anchors.fill: parent
        radius: outline.radius
        visible: false
    }
    Rectangle {
        id: strokeShape
        anchors.fill: parent
        radius: outline.radius
        color: "transparent"
        border.width: outline.strokeWidth
        border.color: "white"
        visible: false
    }
    LinearGradient {
        anchors.fill: parent
        visible: outline.fillFrom.a > 0 || outline.fillTo.a > 0
        source: fillShape
        start: Qt.point(0, 0)
        end: outline.vertical ? Qt.point(0, height) : Qt.point(width, height)
        gradient: Gradient {
            GradientStop { position: 0; color: outline.fillFrom }
            GradientStop { position: 1; color: outline.fillTo }
        }
    }
    Gradient {
        id: strokeDirect
        GradientStop { position: 0; color: outline.strokeFrom }
        GradientStop { position: 1; color: outline.strokeTo }
    }
    Gradient {
        id: strokeThrough
        GradientStop { position: 0; color: outline.strokeFrom }
        GradientStop { position: 0.5; color: outline.strokeVia }
        GradientStop { position: 1; color: outline.strokeTo }
    }
    LinearGradient {
        objectName: "cardOutlineStroke"
        anchors.fill: parent
        source: strokeShape
        start: Qt.point(0, 0)
        end: outline.vertical ? Qt.point(0, height) : Qt.point(width, height)
        gradient: outline.hasStrokeVia ? strokeThrough : strokeDirect
    }
}
