import QtQuick
import QtQuick.Controls.Basic
import Orvane

// The content column: the selected page in a scroll view, its column at most
// 720 points wide and centred, with the mini player pinned at its foot while a
// station is current; or, while presented, the full player in its place.
Item {
    id: shell
    objectName: "contentShell"

    property MainWindowModel windowModel
    property DanmakuController danmakuController: null
    // The full player stands in its place, fully opaque: nothing under it shows.
    readonly property bool coveredByPlayer: windowModel.isPlayerPresented && fullPlayer.opacity >= 1 && fullPlayer.y <= 0

    Rectangle {
        anchors.fill: parent
        visible: !shell.coveredByPlayer
        gradient: Gradient {
            GradientStop { position: 0; color: Qt.rgba(NeonColors.purple.r, NeonColors.purple.g, NeonColors.purple.b, 0.18) }
            GradientStop { position: 0.5; color: Qt.rgba(NeonColors.darkBg.r, NeonColors.darkBg.g, NeonColors.darkBg.b, 0.68) }
            GradientStop { position: 1; color: NeonColors.darkBg }
        }
    }

    Flickable {
        id: scroller
        objectName: "pageScroller"
        anchors.fill: parent
        visible: !shell.windowModel.isPlayerPresented
        contentWidth: width
        contentHeight: pageColumn.height + 38 + shell.windowModel.pageBottomPadding
        boundsBehavior: Flickable.StopAtBounds
        clip: true

        Column {
            id: pageColumn
            y: 38
            width: Math.min(720, scroller.width - 60)
            x: (scroller.width - width) / 2
            spacing: 22

            // Each page is compiled the first time it is shown, so the
            // window opens without building the pages it does not show.
            Loader {
                id: pageLoader
                objectName: "pageLoader"
                width: parent.width
                readonly property string pageName: shell.windowModel.pageName
                function show() {
                    const file = ({
                        "DiscoverPage": "DiscoverPage.qml",
                        "BrowserPage": "BrowserPage.qml",
                        "RecognitionHistoryPage": "RecognitionHistoryPage.qml",
                        "SettingsPage": "SettingsPage.qml"
                    })[pageName]
                    if (file === undefined)
                        source = ""
                    else if (pageName === "DiscoverPage" || pageName === "BrowserPage")
                        setSource(file, { windowModel: shell.windowModel, scrollView: scroller })
                    else
                        setSource(file, { windowModel: shell.windowModel })
                }
                onPageNameChanged: show()
                Component.onCompleted: show()
            }
        }
    }

    // The scrim under the mini player takes no clicks; the player sits on it.
    Item {
        id: miniPlayerLayer
        objectName: "miniPlayerLayer"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: shell.windowModel.miniPlayerScrimHeight
        visible: opacity > 0
        opacity: shell.windowModel.showsMiniPlayer ? 1 : 0
        Behavior on opacity {
            NumberAnimation { duration: shell.windowModel.playerTransitionDuration; easing.type: Easing.InOutQuad }
        }

        Rectangle {
            anchors.fill: parent
            gradient: Gradient {
                GradientStop { position: 0; color: "transparent" }
                GradientStop { position: 0.5; color: Qt.rgba(NeonColors.darkBg.r, NeonColors.darkBg.g, NeonColors.darkBg.b, 0.78) }
                GradientStop { position: 1; color: NeonColors.darkBg }
            }
        }
        MiniPlayerSlot {
            anchors.fill: parent
            windowModel: shell.windowModel
        }
    }

    // The full player moves in from the bottom edge while it fades in.
    FullPlayerSlot {
        id: fullPlayer
        z: 20
        width: parent.width
        height: parent.height
        y: shell.windowModel.isPlayerPresented ? 0 : parent.height
        opacity: shell.windowModel.isPlayerPresented ? 1 : 0
        visible: opacity > 0
        windowModel: shell.windowModel
        danmakuController: shell.danmakuController
        Behavior on y {
            NumberAnimation { duration: shell.windowModel.playerTransitionDuration; easing.type: Easing.InOutQuad }
        }
        Behavior on opacity {
            NumberAnimation { duration: shell.windowModel.playerTransitionDuration; easing.type: Easing.InOutQuad }
        }
    }
}
