import QtQuick
import QtQuick.Controls
import Qt5Compat.GraphicalEffects
import Orvane

// The NetEase Cloud Music or QQ Music button of the action row and the menu
// that opens below it.
AbstractButton {
    id: button

    property RecognitionPlatformActions actions
    property string platform          // "netease" or "qq"
    property string imageName
    property var buttonState: ({})
    property var panel: ({})          // accent, shadowOpacity, rowsEnabled, rows
    property bool menuPresented: false

    signal menuDismissed()

    implicitWidth: 40
    implicitHeight: 40
    enabled: buttonState.isEnabled === true
    hoverEnabled: true
    ToolTip.visible: hovered && !popover.opened && (buttonState.helpText || "").length > 0
    ToolTip.text: buttonState.helpText || ""
    ToolTip.delay: 600
    background: null
    contentItem: RecognitionPlatformIcon {
        imageName: button.imageName
        buttonState: button.buttonState
    }
    onClicked: actions.toggleMenu(platform)
    onMenuPresentedChanged: menuPresented ? popover.open() : popover.close()
    Component.onCompleted: if (menuPresented) popover.open()

    Popup {
        id: popover
        objectName: button.platform === "netease" ? "netEaseActionPopover" : "qqMusicActionPopover"
        readonly property color accent: button.panel.accent || "white"

        x: (button.width - width) / 2
        y: button.height + 8
        width: 206
        padding: 0
        closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutsideParent
        onClosed: if (button.menuPresented) button.menuDismissed()

        background: Item {
            SoftShadow {
                anchors.fill: panelShape
                source: panelShape
                radius: 18
                samples: 37
                horizontalOffset: 0
                verticalOffset: 10
                color: Qt.rgba(popover.accent.r, popover.accent.g, popover.accent.b, button.panel.shadowOpacity || 0)
            }
            Rectangle {
                id: panelShape
                anchors.fill: parent
                radius: 15
                color: Qt.rgba(NeonColors.darkBg.r, NeonColors.darkBg.g, NeonColors.darkBg.b, 0.96)
            }
            LinearGradient {
                anchors.fill: parent
                start: Qt.point(0, 0)
                end: Qt.point(width, height)
                source: Rectangle { width: panelShape.width; height: panelShape.height; radius: 15 }
                gradient: Gradient {
                    GradientStop { position: 0; color: Qt.rgba(1, 1, 1, 0.10) }
                    GradientStop { position: 0.5; color: Qt.rgba(popover.accent.r, popover.accent.g, popover.accent.b, 0.08) }
                    GradientStop { position: 1; color: "transparent" }
                }
            }
            LinearGradient {
                anchors.fill: parent
                start: Qt.point(0, 0)
                end: Qt.point(width, height)
                source: Rectangle {
                    width: panelShape.width
                    height: panelShape.height
                    radius: 15
                    color: "transparent"
                    border.width: 1
                    border.color: "white"
                }
                gradient: Gradient {
                    GradientStop { position: 0; color: Qt.rgba(popover.accent.r, popover.accent.g, popover.accent.b, 0.42) }
                    GradientStop { position: 0.5; color: Qt.rgba(NeonColors.cyan.r, NeonColors.cyan.g, NeonColors.cyan.b, 0.2) }
                    GradientStop { position: 1; color: Qt.rgba(1, 1, 1, 0.08) }
                }
            }
        }

        contentItem: Column {
            padding: 8
            spacing: 6
            Repeater {
                model: button.panel.rows || []
                RecognitionActionPopoverRow {
                    objectName: "menuRow_" + modelData.action
                    width: 206 - 16
                    title: modelData.title
                    symbol: modelData.systemImage
                    tint: modelData.tint
                    enabled: button.panel.rowsEnabled === true
                    onClicked: button.actions.chooseMenuRow(button.platform, modelData.action)
                }
            }
        }
    }
}
