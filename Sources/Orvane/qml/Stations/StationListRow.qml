import QtQuick
import Orvane

// One station on one line: cover, title (with the visualiser while
// playing), the heart of a favourite and the trailing play or check icon.
// The whole row is one button.
Item {
    id: row
    objectName: "stationRow"

    property string stationID
    property string title
    property string faviconURL
    property bool isSelected: false
    property bool isFavorite: false
    property bool isPlaying: false
    readonly property bool isHovered: hover.hovered

    signal activated()

    implicitHeight: 48 + 18

    Rectangle {
        anchors.fill: parent
        radius: 12
        color: StationRowStyle.rowFill(row.isSelected, row.isHovered)
        border.width: 1
        border.color: StationRowStyle.rowBorder(row.isSelected, row.isHovered)
    }

    StationAvatar {
        id: cover
        x: 9
        anchors.verticalCenter: parent.verticalCenter
        width: 48
        height: 48
        radius: 10
        urlString: row.faviconURL
        stationName: row.title
        stationID: row.stationID
    }

    Row {
        id: titleLine
        anchors.left: cover.right
        anchors.leftMargin: 12
        anchors.right: trailing.left
        anchors.rightMargin: 12
        anchors.verticalCenter: parent.verticalCenter
        spacing: 7

        Text {
            objectName: "stationRowTitle"
            anchors.verticalCenter: parent.verticalCenter
            width: Math.min(implicitWidth, titleLine.width - (visualizer.visible ? 58 + 7 : 0))
            text: row.title
            font.pixelSize: 13
            font.weight: Font.DemiBold
            color: "white"
            elide: Text.ElideRight
            maximumLineCount: 1
        }
        Item {
            id: visualizer
            anchors.verticalCenter: parent.verticalCenter
            visible: row.isPlaying
            width: 58
            height: 20
            Loader {
                anchors.centerIn: parent
                active: row.isPlaying
                sourceComponent: TinyVisualizer {
                    scale: 0.62
                    isPlaying: true
                    animates: true
                    heights: StationRowStyle.visualizerHeights
                }
            }
        }
    }

    Row {
        id: trailing
        anchors.right: parent.right
        anchors.rightMargin: 9
        anchors.verticalCenter: parent.verticalCenter
        spacing: 12

        SymbolImage {
            objectName: "stationRowHeart"
            anchors.verticalCenter: parent.verticalCenter
            visible: row.isFavorite
            symbol: "heart.fill"
            tint: NeonColors.magenta
            size: 15
            layer.enabled: visible
            layer.effect: NeonGlowEffect { glowColor: NeonColors.magenta; glowRadius: 3 }
        }
        SymbolImage {
            objectName: "stationRowTrailingIcon"
            anchors.verticalCenter: parent.verticalCenter
            symbol: StationRowStyle.trailingSymbol(row.isSelected)
            tint: StationRowStyle.trailingColor(row.isSelected)
            size: 19
        }
    }

    HoverHandler { id: hover }
    // Grabs the press: a tap on a sheet or an alert over this row is that
    // one's alone (a handler that only watched would see it too).
    TapHandler {
        gesturePolicy: TapHandler.ReleaseWithinBounds
        onTapped: row.activated()
    }
}
