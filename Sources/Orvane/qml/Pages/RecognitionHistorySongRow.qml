import QtQuick
import Qt5Compat.GraphicalEffects
import Orvane

// One recognised song: artwork, title, artist and metadata line, the source
// badge and the time; a chevron and a click only when the entry opens a
// detail page. Follows the pointer for its background.
Item {
    id: row
    objectName: "recognitionHistoryRow"

    property string title
    property string artist
    property string metadataLine
    property string source
    property string timeText
    property url artworkURL
    property bool isSelectable: false
    property string accessibilityLabel
    readonly property bool isHovered: hover.hovered

    signal selected()
    signal contextMenuRequested()

    implicitHeight: 48 + 18

    Accessible.role: isSelectable ? Accessible.Button : Accessible.NoRole
    Accessible.name: isSelectable ? accessibilityLabel : ""
    Accessible.onPressAction: if (isSelectable) row.selected()

    HoverHandler { id: hover }
    TapHandler {
        enabled: row.isSelectable
        onTapped: row.selected()
    }
    TapHandler {
        acceptedButtons: Qt.RightButton
        onTapped: row.contextMenuRequested()
    }

    Rectangle {
        objectName: "recognitionHistoryRowBackground"
        anchors.fill: parent
        radius: 12
        color: Qt.rgba(1, 1, 1, row.isHovered ? 0.07 : 0.04)
        border.width: 1
        border.color: Qt.rgba(1, 1, 1, row.isHovered ? 0.14 : 0.075)
    }

    Item {
        id: artwork
        x: 9
        anchors.verticalCenter: parent.verticalCenter
        width: 48
        height: 48
        layer.enabled: true
        layer.effect: OpacityMask {
            maskSource: Rectangle {
                width: artwork.width
                height: artwork.height
                radius: 10
            }
        }

        LinearGradient {
            objectName: "recognitionHistoryRowFallbackArtwork"
            anchors.fill: parent
            start: Qt.point(0, 0)
            end: Qt.point(width, height)
            gradient: Gradient {
                GradientStop { position: 0; color: Qt.rgba(NeonColors.magenta.r, NeonColors.magenta.g, NeonColors.magenta.b, 0.82) }
                GradientStop { position: 1; color: Qt.rgba(NeonColors.cyan.r, NeonColors.cyan.g, NeonColors.cyan.b, 0.72) }
            }
        }
        SymbolImage {
            anchors.centerIn: parent
            symbol: "music.note"
            size: 18
            tint: Qt.rgba(1, 1, 1, 0.9)
        }
        RemoteImage {
            objectName: "recognitionHistoryRowArtworkImage"
            anchors.fill: parent
            url: row.artworkURL
        }
    }
    Rectangle {
        x: artwork.x
        y: artwork.y
        width: 48
        height: 48
        radius: 10
        color: "transparent"
        border.width: 1
        border.color: Qt.rgba(1, 1, 1, 0.1)
    }

    Column {
        id: texts
        anchors.left: artwork.right
        anchors.leftMargin: 12
        anchors.right: trailing.left
        anchors.rightMargin: 12
        anchors.verticalCenter: parent.verticalCenter
        spacing: 4

        Text {
            objectName: "recognitionHistoryRowTitle"
            width: parent.width
            text: row.title
            font.pixelSize: 13
            font.weight: Font.DemiBold
            color: "white"
            elide: Text.ElideRight
            maximumLineCount: 1
        }
        Text {
            width: parent.width
            text: row.artist
            font.pixelSize: 11
            font.weight: Font.Medium
            color: Qt.rgba(NeonColors.cyan.r, NeonColors.cyan.g, NeonColors.cyan.b, 0.72)
            elide: Text.ElideRight
            maximumLineCount: 1
        }
        Text {
            objectName: "recognitionHistoryRowMetadata"
            width: parent.width
            text: row.metadataLine
            font.pixelSize: 10
            font.weight: Font.Medium
            color: Qt.rgba(1, 1, 1, 0.44)
            elide: Text.ElideRight
            maximumLineCount: 1
        }
    }

    Column {
        id: trailing
        anchors.right: chevron.visible ? chevron.left : parent.right
        anchors.rightMargin: chevron.visible ? 12 : 9
        anchors.verticalCenter: parent.verticalCenter
        spacing: 5

        Rectangle {
            anchors.right: parent.right
            width: badgeText.implicitWidth + 14
            height: badgeText.implicitHeight + 6
            radius: height / 2
            color: Qt.rgba(NeonColors.magenta.r, NeonColors.magenta.g, NeonColors.magenta.b, 0.12)
            Text {
                id: badgeText
                anchors.centerIn: parent
                text: row.source
                font.pixelSize: 10
                font.bold: true
                color: Qt.rgba(NeonColors.magenta.r, NeonColors.magenta.g, NeonColors.magenta.b, 0.82)
            }
        }
        Text {
            objectName: "recognitionHistoryRowTime"
            anchors.right: parent.right
            text: row.timeText
            font.pixelSize: 10
            font.weight: Font.Medium
            color: Qt.rgba(1, 1, 1, 0.44)
        }
    }

    SymbolImage {
        id: chevron
        objectName: "recognitionHistoryRowChevron"
        visible: row.isSelectable
        anchors.right: parent.right
        anchors.rightMargin: 9
        anchors.verticalCenter: parent.verticalCenter
        symbol: "chevron.right"
        size: 11
        tint: Qt.rgba(NeonColors.cyan.r, NeonColors.cyan.g, NeonColors.cyan.b, row.isHovered ? 0.86 : 0.5)
    }
}
