import QtQuick
import QtQuick.Controls
import Orvane

// The row of actions at the foot of the result card: Apple Music, the
// NetEase Cloud Music and QQ Music menus, share, copy, and after a divider
// close. Showing the row starts the playability check of its song.
Row {
    id: row
    objectName: "recognitionActionRow"

    property RecognitionPlatformActions actions
    // True while the song share renders (the share button shows a spinner).
    property bool isGeneratingShareCard: false

    readonly property var appleMusicState: actions ? actions.appleMusicButton : ({})
    property bool completed: false

    spacing: 24

    Component.onCompleted: {
        completed = true
        if (actions)
            actions.rowShown()
    }
    onActionsChanged: if (completed && actions) actions.rowShown()
    Component.onDestruction: if (actions) actions.rowHidden()

    AbstractButton {
        id: appleMusicButton
        objectName: "appleMusicButton"
        anchors.verticalCenter: parent.verticalCenter
        implicitWidth: 40
        implicitHeight: 40
        enabled: row.appleMusicState.isEnabled === true
        hoverEnabled: true
        ToolTip.visible: hovered && (row.appleMusicState.helpText || "").length > 0
        ToolTip.text: row.appleMusicState.helpText || ""
        ToolTip.delay: 600
        background: null
        contentItem: RecognitionPlatformIcon {
            imageName: "AppleMusicLogo"
            buttonState: row.appleMusicState
        }
        onClicked: row.actions.pressAppleMusic()
    }

    RecognitionPlatformMenuButton {
        objectName: "netEaseMenuButton"
        anchors.verticalCenter: parent.verticalCenter
        actions: row.actions
        platform: "netease"
        imageName: "NetEaseLogo"
        buttonState: row.actions ? row.actions.netEaseButton : ({})
        panel: row.actions ? row.actions.netEasePanel : ({})
        menuPresented: row.actions ? row.actions.isNetEaseActionPopoverPresented : false
        onMenuDismissed: row.actions.isNetEaseActionPopoverPresented = false
    }

    RecognitionPlatformMenuButton {
        objectName: "qqMusicMenuButton"
        anchors.verticalCenter: parent.verticalCenter
        actions: row.actions
        platform: "qq"
        imageName: "QQMusicLogo"
        buttonState: row.actions ? row.actions.qqMusicButton : ({})
        panel: row.actions ? row.actions.qqMusicPanel : ({})
        menuPresented: row.actions ? row.actions.isQQMusicActionPopoverPresented : false
        onMenuDismissed: row.actions.isQQMusicActionPopoverPresented = false
    }

    RecognitionActionTile {
        objectName: "shareSongButton"
        anchors.verticalCenter: parent.verticalCenter
        symbol: "square.and.arrow.up"
        helpText: row.actions ? row.actions.shareHelpText : ""
        busy: row.isGeneratingShareCard
        enabled: !row.isGeneratingShareCard
        onClicked: row.actions.shareSong()
    }

    RecognitionActionTile {
        objectName: "copyResultButton"
        anchors.verticalCenter: parent.verticalCenter
        symbol: "doc.on.doc"
        helpText: row.actions ? row.actions.copyHelpText : ""
        onClicked: row.actions.copyResult()
    }

    Rectangle {
        objectName: "actionRowDivider"
        anchors.verticalCenter: parent.verticalCenter
        width: 1
        height: 24
        color: Qt.rgba(1, 1, 1, 0.1)
    }

    AbstractButton {
        objectName: "closeResultButton"
        anchors.verticalCenter: parent.verticalCenter
        implicitWidth: 32
        implicitHeight: 32
        hoverEnabled: true
        Accessible.name: row.actions ? row.actions.closeHelpText : ""
        ToolTip.visible: hovered
        ToolTip.text: row.actions ? row.actions.closeHelpText : ""
        ToolTip.delay: 600
        background: Rectangle {
            radius: 16
            color: Qt.rgba(1, 1, 1, 0.05)
        }
        contentItem: Item {
            SymbolImage {
                anchors.centerIn: parent
                symbol: "xmark"
                size: 16
                tint: Qt.rgba(1, 1, 1, 0.6)
            }
        }
        onClicked: row.actions.closeResult()
    }
}
