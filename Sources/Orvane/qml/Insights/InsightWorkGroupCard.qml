import QtQuick
import Orvane

// One creator's card of other works, in the accent of the role.
Rectangle {
    id: card

    property var group: ({})
    signal linkActivated(string link)

    implicitHeight: body.implicitHeight + 28
    radius: 14
    color: card.group.fill
    border.width: 1
    border.color: card.group.outline

    Column {
        id: body
        x: 14
        y: 14
        width: card.width - 28
        spacing: 10

        Row {
            width: parent.width
            spacing: 8
            Text {
                id: groupTitle
                text: card.group.title
                font.pixelSize: 13
                font.bold: true
                color: card.group.accent
            }
            Text {
                anchors.baseline: groupTitle.baseline
                width: Math.min(implicitWidth, parent.width - groupTitle.width - 8)
                visible: card.group.creatorSummary.length > 0
                text: card.group.creatorSummary
                font.pixelSize: 10
                font.weight: Font.Medium
                color: Qt.rgba(1, 1, 1, 0.4)
                elide: Text.ElideRight
                maximumLineCount: 1
            }
        }
        Column {
            width: parent.width
            spacing: 8
            Text {
                objectName: "insightGroupStatusLine"
                width: parent.width
                visible: card.group.statusLine.length > 0
                text: card.group.statusLine
                font.pixelSize: 11
                color: Qt.rgba(1, 1, 1, 0.45)
                wrapMode: Text.Wrap
            }
            Repeater {
                model: card.group.works
                InsightWorkRow {
                    width: parent.width
                    work: modelData
                    accent: card.group.accent
                    outline: card.group.rowOutline
                    arrowColor: card.group.arrowColor
                    onLinkActivated: (link) => card.linkActivated(link)
                }
            }
        }
    }
}
