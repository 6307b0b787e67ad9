import QtQuick
import QtQuick.Controls.Basic
import Orvane

// One credit: the role, the name and, when a source verifies it, the badge.
Row {
    id: row

    property var credit: ({})
    property string verifiedText
    signal linkActivated(string link)

    spacing: 16

    Text {
        anchors.verticalCenter: parent.verticalCenter
        width: 46
        horizontalAlignment: Text.AlignRight
        text: row.credit.role
        font.pixelSize: 11
        font.weight: Font.DemiBold
        color: Qt.rgba(NeonColors.cyan.r, NeonColors.cyan.g, NeonColors.cyan.b, 0.72)
        elide: Text.ElideLeft
    }
    InsightText {
        objectName: "insightCreditName"
        anchors.verticalCenter: parent.verticalCenter
        width: Math.min(implicitWidth, row.width - 46 - 16 - (badge.visible ? badge.width + 16 : 0))
        wrapMode: TextEdit.NoWrap
        text: row.credit.name
        font.pixelSize: 14
        font.weight: Font.Medium
        color: Qt.rgba(1, 1, 1, row.credit.nameOpacity)
    }
    Item {
        id: badge
        objectName: "insightVerifiedBadge"
        anchors.verticalCenter: parent.verticalCenter
        visible: row.credit.hasBadge
        width: badgeRow.implicitWidth
        height: badgeRow.implicitHeight

        Row {
            id: badgeRow
            spacing: 2
            SymbolImage {
                anchors.verticalCenter: parent.verticalCenter
                symbol: "checkmark.shield.fill"
                size: 9
                tint: Qt.rgba(0, 0.85, 1, 1)
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: row.verifiedText
                font.pixelSize: 10
                font.bold: true
                color: Qt.rgba(0, 0.85, 1, 1)
            }
        }
        MouseArea {
            id: badgeArea
            anchors.fill: parent
            hoverEnabled: true
            enabled: row.credit.badgeLink.length > 0
            cursorShape: enabled ? Qt.PointingHandCursor : Qt.ArrowCursor
            onClicked: row.linkActivated(row.credit.badgeLink)
        }
        ToolTip.visible: badgeArea.containsMouse && row.credit.badgeTooltip.length > 0
        ToolTip.text: row.credit.badgeTooltip
    }
}
