import QtQuick
import Orvane

// The header of every page: the large title with its optional subtitle and,
// when given, the count badge at the trailing edge.
Item {
    id: header
    objectName: "pageHeader"

    property string title
    property string subtitle
    property string countText

    implicitHeight: Math.max(titleBlock.implicitHeight, badge.visible ? badge.height : 0)

    Column {
        id: titleBlock
        anchors.left: parent.left
        anchors.right: badge.visible ? badge.left : parent.right
        anchors.rightMargin: badge.visible ? 8 : 0
        anchors.bottom: parent.bottom
        spacing: 4

        Text {
            objectName: "pageHeaderTitle"
            text: header.title
            font.pixelSize: 32
            font.bold: true
            color: "white"
        }
        Text {
            objectName: "pageHeaderSubtitle"
            visible: header.subtitle.length > 0
            width: parent.width
            text: header.subtitle
            font.pixelSize: 13
            font.weight: Font.Medium
            color: Qt.rgba(NeonColors.cyan.r, NeonColors.cyan.g, NeonColors.cyan.b, 0.78)
            wrapMode: Text.Wrap
            maximumLineCount: 2
            elide: Text.ElideRight
        }
    }

    Rectangle {
        id: badge
        objectName: "pageHeaderBadge"
        visible: header.countText.length > 0
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        width: badgeText.implicitWidth + 20
        height: badgeText.implicitHeight + 10
        radius: height / 2
        color: Qt.rgba(NeonColors.cyan.r, NeonColors.cyan.g, NeonColors.cyan.b, 0.14)
        border.width: 1
        border.color: Qt.rgba(NeonColors.cyan.r, NeonColors.cyan.g, NeonColors.cyan.b, 0.28)
        Text {
            id: badgeText
            anchors.centerIn: parent
            text: header.countText
            font.pixelSize: 12
            font.bold: true
            color: Qt.rgba(NeonColors.cyan.r, NeonColors.cyan.g, NeonColors.cyan.b, 0.86)
        }
    }
}
