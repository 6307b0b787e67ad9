import QtQuick
import Orvane

// The left column: the application's icon and name, the three groups of
// navigation rows and the on-air card at its foot. It changes seldom: it is
// drawn into one opaque texture, which the window's frames copy.
Rectangle {
    id: sidebar
    objectName: "sidebar"

    property MainWindowModel windowModel

    color: NeonColors.darkBg
    clip: true
    layer.enabled: true
    layer.effect: OpaqueLayerEffect {}

    Rectangle {
        anchors.fill: parent
        gradient: Gradient {
            GradientStop { position: 0; color: Qt.rgba(NeonColors.purple.r, NeonColors.purple.g, NeonColors.purple.b, 0.12) }
            GradientStop { position: 1; color: "transparent" }
        }
    }

    Column {
        id: top
        anchors.left: parent.left
        anchors.right: parent.right
        spacing: 0

        SidebarHeader {
            x: 16
            width: parent.width - 32
            topPadding: 46
            bottomPadding: 24
            name: sidebar.windowModel.applicationName
        }

        Column {
            x: 16
            width: parent.width - 32
            spacing: 22
            Repeater {
                model: sidebar.windowModel.sidebarGroups
                SidebarGroup {
                    required property var modelData
                    title: modelData.title
                    rows: modelData.rows
                    onRowClicked: section => sidebar.windowModel.selectSidebarSection(section)
                }
            }
        }
    }

    SidebarStatusCard {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.leftMargin: 16
        anchors.rightMargin: 16
        anchors.bottomMargin: 22
        // The flexible space above the card is at least 18 points.
        visible: y >= top.y + top.height + 18
        windowModel: sidebar.windowModel
    }

    // The column's divider.
    Rectangle {
        anchors.right: parent.right
        width: 1
        height: parent.height
        color: Qt.rgba(1, 1, 1, 0.06)
    }
}
