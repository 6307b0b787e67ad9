import QtQuick
import QtQuick.Controls.Basic
import Orvane

// The discover page's list of provinces to pick from; made the first time it
// opens.
Menu {
    id: menu
    objectName: "provinceMenu"

    property DiscoverPageModel pageModel

    Repeater {
        model: menu.pageModel ? menu.pageModel.regionNames : []
        MenuItem {
            required property string modelData
            text: modelData
            checkable: true
            checked: menu.pageModel.provinceName === modelData
            onTriggered: menu.pageModel.chooseProvince(modelData)
        }
    }
}
