import QtQuick
import QtQuick.Controls.Basic
import QtQml.Models
import Orvane

// The sleep-timer menu beside the station name: a moon badge, or the
// running countdown in a capsule; its items start, set up or end a timer.
AbstractButton {
    id: control
    objectName: "sleepTimerMenuButton"

    property NowPlayingModel nowPlaying

    focusPolicy: Qt.NoFocus
    hoverEnabled: true
    ToolTip.visible: hovered
    ToolTip.text: nowPlaying.sleepTimerTooltip
    ToolTip.delay: 600
    onClicked: menu.popup(control, 0, control.height + 4)

    contentItem: Item {
        implicitWidth: control.nowPlaying.hasSleepTimer ? capsule.width : 26
        implicitHeight: control.nowPlaying.hasSleepTimer ? capsule.height : 26

        Rectangle {
            objectName: "sleepTimerBadge"
            visible: !control.nowPlaying.hasSleepTimer
            width: 26
            height: 26
            radius: 13
            color: Qt.rgba(1, 1, 1, 0.1)
            SymbolImage {
                anchors.centerIn: parent
                symbol: "moon.fill"
                tint: Qt.rgba(1, 1, 1, 0.6)
                size: 12
            }
        }
        Rectangle {
            id: capsule
            objectName: "sleepTimerCapsule"
            visible: control.nowPlaying.hasSleepTimer
            width: countdownRow.implicitWidth + 12
            height: countdownRow.implicitHeight + 8
            radius: height / 2
            color: Qt.rgba(NeonColors.cyan.r, NeonColors.cyan.g, NeonColors.cyan.b, 0.1)
            border.width: 1
            border.color: Qt.rgba(NeonColors.cyan.r, NeonColors.cyan.g, NeonColors.cyan.b, 0.3)
            Row {
                id: countdownRow
                anchors.centerIn: parent
                spacing: 2
                SymbolImage {
                    anchors.verticalCenter: parent.verticalCenter
                    symbol: "moon.fill"
                    tint: NeonColors.cyan
                    size: 10
                }
                Text {
                    objectName: "sleepTimerCountdown"
                    anchors.verticalCenter: parent.verticalCenter
                    text: control.nowPlaying.sleepTimerCountdown
                    color: NeonColors.cyan
                    font.pixelSize: 10
                    font.weight: Font.Medium
                }
            }
        }
    }

    Menu {
        id: menu
        objectName: "sleepTimerMenu"
    }
    Instantiator {
        model: control.nowPlaying.sleepTimerMenu
        delegate: MenuItem {
            id: entry
            required property var modelData
            required property int index
            objectName: "sleepTimerMenuItem"
            text: modelData.title
            contentItem: Text {
                text: entry.text
                font.pixelSize: 13
                color: entry.modelData.destructive ? NeonColors.red : "black"
                verticalAlignment: Text.AlignVCenter
                leftPadding: 4
            }
            onTriggered: control.nowPlaying.chooseSleepTimerItem(index)
        }
        onObjectAdded: (index, object) => menu.insertItem(index, object)
        onObjectRemoved: (index, object) => menu.removeItem(object)
    }
}
