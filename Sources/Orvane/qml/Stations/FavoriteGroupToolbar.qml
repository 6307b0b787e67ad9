import QtQuick
import QtQuick.Controls.Basic
import Orvane

// The favourites filter bar: chips for all, ungrouped and every group (a
// group chip's context menu renames or deletes it), the create button and
// the manage menu.
GlassPanel {
    id: toolbar
    objectName: "favoriteGroupToolbar"

    property BrowserPageModel pageModel
    property string menuGroupID

    cornerRadius: 12
    glowColor: NeonColors.cyan
    borderOpacity: 0.18
    implicitHeight: 28 + 4 + 20 + 6

    Item {
        x: 12
        y: 10
        width: toolbar.width - 24
        height: toolbar.height - 20

        Flickable {
            id: strip
            anchors.left: parent.left
            anchors.right: createButton.left
            anchors.rightMargin: 10
            anchors.verticalCenter: parent.verticalCenter
            height: chips.height
            contentWidth: chips.width
            flickableDirection: Flickable.HorizontalFlick
            boundsBehavior: Flickable.StopAtBounds
            clip: true

            Row {
                id: chips
                topPadding: 2
                bottomPadding: 2
                spacing: 8
                Repeater {
                    model: toolbar.pageModel.groupChips
                    AbstractButton {
                        id: chip
                        required property var modelData
                        objectName: "favoriteGroupChip_" + modelData.title
                        readonly property bool selected: modelData.isSelected
                        height: chipContent.implicitHeight + 14
                        width: chipContent.implicitWidth + 20
                        onClicked: toolbar.pageModel.selectGroupFilter(modelData.filterID)
                        background: Rectangle {
                            radius: height / 2
                            color: chip.selected ? Qt.rgba(NeonColors.cyan.r, NeonColors.cyan.g, NeonColors.cyan.b, 0.95) : Qt.rgba(1, 1, 1, 0.07)
                            border.width: 1
                            border.color: chip.selected ? Qt.rgba(NeonColors.cyan.r, NeonColors.cyan.g, NeonColors.cyan.b, 0.92) : Qt.rgba(1, 1, 1, 0.1)
                        }
                        contentItem: Row {
                            id: chipContent
                            spacing: 6
                            readonly property color tint: chip.selected ? NeonColors.darkBg : Qt.rgba(1, 1, 1, 0.78)
                            SymbolImage {
                                anchors.verticalCenter: parent.verticalCenter
                                symbol: chip.modelData.symbol
                                tint: chipContent.tint
                                size: 13
                            }
                            Text {
                                anchors.verticalCenter: parent.verticalCenter
                                text: chip.modelData.title
                                font.pixelSize: 12
                                font.weight: Font.DemiBold
                                color: chipContent.tint
                            }
                            Rectangle {
                                anchors.verticalCenter: parent.verticalCenter
                                width: countText.implicitWidth + 12
                                height: countText.implicitHeight + 4
                                radius: height / 2
                                color: chip.selected ? Qt.rgba(0, 0, 0, 0.16) : Qt.rgba(NeonColors.cyan.r, NeonColors.cyan.g, NeonColors.cyan.b, 0.12)
                                Text {
                                    id: countText
                                    objectName: "favoriteGroupChipCount"
                                    anchors.centerIn: parent
                                    text: chip.modelData.count
                                    font.pixelSize: 10
                                    font.bold: true
                                    color: chipContent.tint
                                }
                            }
                        }
                        TapHandler {
                            acceptedButtons: Qt.RightButton
                            enabled: chip.modelData.groupID !== ""
                            onTapped: {
                                toolbar.menuGroupID = chip.modelData.groupID
                                groupMenu.popup()
                            }
                        }
                    }
                }
            }
        }

        NeonIconButton {
            id: createButton
            objectName: "favoriteGroupCreateButton"
            anchors.right: manageButton.left
            anchors.rightMargin: 10
            anchors.verticalCenter: parent.verticalCenter
            width: 28
            height: 28
            symbol: "plus"
            ToolTip.visible: hovered
            ToolTip.text: "新增收藏分组"
            onClicked: toolbar.pageModel.beginCreatingGroup()
        }
        NeonIconButton {
            id: manageButton
            objectName: "favoriteGroupManageButton"
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            width: 28
            height: 28
            symbol: "ellipsis.circle"
            accentColor: Qt.rgba(1, 1, 1, 0.6)
            ToolTip.visible: hovered
            ToolTip.text: "管理收藏分组"
            onClicked: manageMenu.popup(manageButton, 0, manageButton.height)
        }
    }

    Menu {
        id: groupMenu
        objectName: "favoriteGroupChipMenu"
        MenuItem {
            text: "重命名"
            icon.source: Symbols.source("pencil", "white")
            onTriggered: toolbar.pageModel.beginRenamingGroup(toolbar.menuGroupID)
        }
        MenuItem {
            text: "删除分组"
            icon.source: Symbols.source("trash", NeonColors.red)
            onTriggered: toolbar.pageModel.requestGroupDeletion(toolbar.menuGroupID)
        }
    }

    Menu {
        id: manageMenu
        objectName: "favoriteGroupManageMenu"
        MenuItem {
            objectName: "manageCreateGroup"
            text: "新增分组"
            icon.source: Symbols.source("folder.badge.plus", "white")
            onTriggered: toolbar.pageModel.beginCreatingGroup()
        }
        MenuItem {
            objectName: "manageRenameGroup"
            text: "重命名当前分组"
            visible: toolbar.pageModel.hasCurrentCustomGroup
            height: visible ? implicitHeight : 0
            icon.source: Symbols.source("pencil", "white")
            onTriggered: toolbar.pageModel.beginRenamingCurrentGroup()
        }
        MenuItem {
            objectName: "manageDeleteGroup"
            text: "删除当前分组"
            visible: toolbar.pageModel.hasCurrentCustomGroup
            height: visible ? implicitHeight : 0
            icon.source: Symbols.source("trash", NeonColors.red)
            onTriggered: toolbar.pageModel.requestCurrentGroupDeletion()
        }
    }
}
