import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Orvane

// The detail panel under the card of a recognised song: the "歌词" and
// "关于这首歌" tabs, the compact danmaku rail while danmaku is on, and the
// synced lyrics, the song insight or "暂无歌词". Its ground is drawn by the
// full player's backdrop (LyricsPanelGround).
Item {
    id: panelView
    objectName: "lyricsPanel"

    property LyricsPanelModel panel
    // Passed to the lyric list (see LyricsView).
    property Item liveSurface: null
    property DanmakuController danmakuController: null

    component DetailTab: AbstractButton {
        id: tab
        property string section
        readonly property bool selected: panelView.panel.detailSection === section
        focusPolicy: Qt.NoFocus
        contentItem: Column {
            spacing: 6
            Text {
                id: tabTitle
                text: tab.text
                color: tab.selected ? "white" : Qt.rgba(1, 1, 1, 0.46)
                font.pixelSize: 13
                font.weight: tab.selected ? Font.Bold : Font.Medium
            }
            Rectangle {
                width: tabTitle.width
                height: 2
                radius: 1
                color: tab.selected ? NeonColors.magenta : "transparent"
            }
        }
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        Row {
            Layout.alignment: Qt.AlignHCenter
            Layout.topMargin: 14
            Layout.bottomMargin: 8
            spacing: 28
            DetailTab {
                objectName: "lyricsTab"
                text: panelView.panel.lyricsTabTitle
                section: "lyrics"
                onClicked: panelView.panel.selectLyricsTab()
            }
            DetailTab {
                objectName: "insightTab"
                text: panelView.panel.insightTabTitle
                section: "songInsight"
                onClicked: panelView.panel.selectInsightTab()
            }
        }

        DanmakuRailView {
            objectName: "panelDanmakuRail"
            Layout.fillWidth: true
            Layout.leftMargin: 14
            Layout.rightMargin: 14
            Layout.bottomMargin: 5
            visible: panelView.danmakuController !== null && panelView.danmakuController.isEnabled
            controller: panelView.danmakuController
            liveSurface: panelView.liveSurface
            laneCount: 1
            compact: true
        }

        Loader {
            objectName: "lyricsPanelContent"
            Layout.fillWidth: true
            Layout.fillHeight: true
            sourceComponent: ({
                "songInsight": insightContent,
                "lyrics": lyricsContent,
                "placeholder": placeholderContent
            })[panelView.panel.content]
        }
    }

    Component {
        id: insightContent
        SongInsightsView {
            model: panelView.panel.insights
        }
    }
    Component {
        id: lyricsContent
        LyricsView {
            panel: panelView.panel
            liveSurface: panelView.liveSurface
        }
    }
    Component {
        id: placeholderContent
        Item {
            Text {
                objectName: "lyricsPlaceholder"
                anchors.centerIn: parent
                text: panelView.panel.placeholderText
                color: Qt.rgba(1, 1, 1, 0.5)
                font.pixelSize: 14
            }
        }
    }
}
