import QtQuick
import QtQuick.Controls.Basic
import Orvane

// The content column: the selected page in a scroll view, its column at most
// 720 points wide and centred.
Item {
    id: shell
    objectName: "contentShell"

    property MainWindowModel windowModel

    Rectangle {
        anchors.fill: parent
        gradient: Gradient {
            GradientStop { position: 0; color: Qt.rgba(NeonColors.purple.r, NeonColors.purple.g, NeonColors.purple.b, 0.18) }
            GradientStop { position: 0.5; color: Qt.rgba(NeonColors.darkBg.r, NeonColors.darkBg.g, NeonColors.darkBg.b, 0.68) }
            GradientStop { position: 1; color: NeonColors.darkBg }
        }
    }

    Flickable {
        id: scroller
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

            Loader {
                objectName: "pageLoader"
                width: parent.width
                sourceComponent: ({
                    "DiscoverPage": discoverPage,
                    "BrowserPage": browserPage,
                    "RecognitionHistoryPage": recognitionHistoryPage,
                    "SettingsPage": settingsPage
                })[shell.windowModel.pageName]
            }
        }
    }

    Component {
        id: discoverPage
        DiscoverPage { windowModel: shell.windowModel }
    }
    Component {
        id: browserPage
        BrowserPage { windowModel: shell.windowModel }
    }
    Component {
        id: recognitionHistoryPage
        RecognitionHistoryPage { windowModel: shell.windowModel }
    }
    Component {
        id: settingsPage
        SettingsPage { windowModel: shell.windowModel }
    }
}
