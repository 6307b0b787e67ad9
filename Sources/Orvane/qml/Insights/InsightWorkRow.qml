import QtQuick
import Orvane

// One other work of a creator; with a link the whole row opens it.
Rectangle {
    id: row

    property var work: ({})
    property color accent
    property color outline
    property color arrowColor
    signal linkActivated(string link)

    implicitHeight: texts.implicitHeight + 22
    radius: 11
    color: Qt.rgba(0, 0, 0, 0.2)
    border.width: 1
    border.color: row.outline

    Column {
        id: texts
        anchors.left: parent.left
        anchors.leftMargin: 14
        anchors.right: arrow.visible ? arrow.left : parent.right
        anchors.rightMargin: arrow.visible ? 12 : 14
        anchors.verticalCenter: parent.verticalCenter
        spacing: 3
        InsightText {
            objectName: "insightWorkTitle"
            width: parent.width
            text: row.work.title
            font.pixelSize: 14
            font.weight: Font.DemiBold
            color: Qt.rgba(1, 1, 1, 0.86)
        }
        Text {
            width: parent.width
            text: row.work.artist
            font.pixelSize: 11
            color: Qt.rgba(1, 1, 1, 0.45)
            elide: Text.ElideRight
            maximumLineCount: 1
        }
    }
    SymbolImage {
        id: arrow
        objectName: "insightWorkArrow"
        anchors.right: parent.right
        anchors.rightMargin: 14
        anchors.verticalCenter: parent.verticalCenter
        visible: row.work.isLink
        symbol: "arrow.up.right"
        size: 10
        tint: row.arrowColor
    }
    MouseArea {
        anchors.fill: parent
        z: 1
        enabled: row.work.isLink
        cursorShape: enabled ? Qt.PointingHandCursor : Qt.ArrowCursor
        onClicked: row.linkActivated(row.work.link)
    }
}
