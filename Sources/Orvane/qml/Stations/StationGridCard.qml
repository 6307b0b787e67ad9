import QtQuick
import Orvane

// One station as a square cover card with its title below; the playing
// card has a cyan ring and the visualiser badge. Grows slightly on hover.
Item {
    id: card
    objectName: "stationCard"

    property string stationID
    property string title
    property string faviconURL
    property bool isPlaying: false
    readonly property bool isHovered: hover.hovered

    signal activated()

    implicitWidth: 100
    implicitHeight: 100 + 9 + titleText.implicitHeight

    scale: StationRowStyle.cardScale(card.isHovered)
    Behavior on scale { SpringAnimation { spring: 4.5; damping: 0.72; epsilon: 0.0005 } }

    Item {
        id: coverBlock
        width: 100
        height: 100

        // The drop shadow, 4 points down: a soft-edged rounded tile (no
        // blur effect, so hundreds of cards stay cheap to draw).
        Rectangle {
            x: -shadowSpread / 2
            y: 4 - shadowSpread / 2
            width: parent.width + shadowSpread
            height: parent.height + shadowSpread
            readonly property real shadowSpread: StationRowStyle.cardShadowRadius(card.isPlaying) / 2
            radius: 12 + shadowSpread / 2
            color: StationRowStyle.cardShadow(card.isPlaying)
            opacity: 0.8
        }
        StationAvatar {
            anchors.fill: parent
            radius: 12
            urlString: card.faviconURL
            stationName: card.title
            stationID: card.stationID
        }
        Rectangle {
            anchors.fill: parent
            radius: 12
            color: "transparent"
            border.width: StationRowStyle.cardBorderWidth(card.isPlaying)
            border.color: StationRowStyle.cardBorder(card.isPlaying)
        }
        // The badge exists only on the playing card.
        Loader {
            x: parent.width - width - 7
            y: 7
            width: 28
            height: 28
            active: card.isPlaying
            sourceComponent: Rectangle {
                objectName: "stationCardBadge"
                radius: 14
                color: Qt.rgba(NeonColors.darkBg.r, NeonColors.darkBg.g, NeonColors.darkBg.b, 0.82)
                Item {
                    anchors.centerIn: parent
                    width: 20
                    height: 16
                    TinyVisualizer {
                        anchors.centerIn: parent
                        scale: 0.4
                        isPlaying: true
                        animates: true
                        heights: StationRowStyle.visualizerHeights
                    }
                }
            }
        }
    }

    Text {
        id: titleText
        objectName: "stationCardTitle"
        anchors.top: coverBlock.bottom
        anchors.topMargin: 9
        width: 100
        text: card.title
        font.pixelSize: 13
        font.weight: Font.DemiBold
        color: "white"
        elide: Text.ElideRight
        maximumLineCount: 1
    }

    HoverHandler { id: hover }
    // Grabs the press: a tap on a sheet or an alert over this card is that
    // one's alone (a handler that only watched would see it too).
    TapHandler {
        gesturePolicy: TapHandler.ReleaseWithinBounds
        onTapped: card.activated()
    }
}
