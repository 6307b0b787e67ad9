import QtQuick
import Orvane

// One titled group of navigation rows.
Column {
    id: group

    property string title
    property var rows: []
    signal rowClicked(string section)

    spacing: 8

    Text {
        text: group.title
        font.pixelSize: 11
        font.weight: Font.DemiBold
        color: Qt.rgba(1, 1, 1, 0.46)
    }

    Column {
        spacing: 6
        Repeater {
            model: group.rows
            SidebarRow {
                required property var modelData
                objectName: "sidebarRow_" + modelData.section
                item: modelData
                onClicked: group.rowClicked(modelData.section)
            }
        }
    }
}
