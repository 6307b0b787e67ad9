import QtQuick
import Qt5Compat.GraphicalEffects
import Orvane

// The small rounded platform tile: the bundled logo of `imageName` over a
// fill of `color`, or a note symbol when there is no such logo.
Item {
    id: tile

    property string imageName
    property color color: NeonColors.mint
    property real logoScale: 1
    property real size: 32
    // Side of the logo before scaling; the tile's side when 0.
    property real artworkSize: 0

    readonly property url logoSource: MusicIconStyle.logo(imageName)
    readonly property real art: artworkSize > 0 ? artworkSize : size
    readonly property real radius: MusicIconStyle.cornerRadius(size)

    implicitWidth: size
    implicitHeight: size
    width: size
    height: size

    SoftShadow {
        anchors.fill: body
        source: body
        color: Qt.rgba(0, 0, 0, 0.3)
        radius: 4
        samples: 9
        verticalOffset: 2
        horizontalOffset: 0
        transparentBorder: true
    }

    Item {
        id: body
        anchors.fill: parent
        layer.enabled: true
        layer.effect: OpacityMask {
            maskSource: Rectangle {
                width: body.width
                height: body.height
                radius: tile.radius
            }
        }

        Rectangle {
            anchors.fill: parent
            color: MusicIconStyle.fillColor(tile.color)
        }
        Image {
            id: logo
            objectName: "musicIconLogo"
            anchors.centerIn: parent
            width: tile.art
            height: tile.art
            scale: tile.logoScale
            source: tile.logoSource
            sourceSize: Qt.size(Math.ceil(tile.art * 2), Math.ceil(tile.art * 2))
            fillMode: Image.Stretch
            visible: status === Image.Ready
        }
        SymbolImage {
            objectName: "musicIconNote"
            anchors.centerIn: parent
            visible: logo.status !== Image.Ready
            symbol: "music.note"
            size: MusicIconStyle.noteSize(tile.size)
            tint: MusicIconStyle.noteColor(tile.color)
        }
    }

    Rectangle {
        anchors.fill: parent
        radius: tile.radius
        color: "transparent"
        border.width: 1
        border.color: MusicIconStyle.borderColor(tile.color)
    }
}
