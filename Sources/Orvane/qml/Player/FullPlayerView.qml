import QtQuick
import QtQuick.Layouts
import Orvane

// The full player: the backdrop, the top bar, the central column with the
// recognition card and the lyrics panel, the station stage while no song is
// shown, the bottom fade and the transport chrome. Its keys (up, space, down)
// act only while it is presented and no text field has the focus.
Item {
    id: player
    objectName: "fullPlayerView"

    property MainWindowModel windowModel
    property DanmakuController danmakuController: null
    readonly property NowPlayingModel nowPlaying: windowModel ? windowModel.nowPlaying : null
    readonly property bool cachesStillParts: nowPlaying !== null
        && nowPlaying.cachesStillParts(nowPlaying.cardSlot, nowPlaying.cards.showsLiquidOrb,
                                       nowPlaying.showsLyricsPanel ? nowPlaying.lyricsPanel.content : "")
    readonly property bool shortcutsActive: nowPlaying !== null
        && nowPlaying.shortcutsActive(windowModel.isPlayerPresented, Window.activeFocusItem)

    // The still parts, kept in one cached texture while nothing among them
    // moves in every frame (see cachesStillParts).
    Item {
        id: ground
        objectName: "fullPlayerGround"
        anchors.fill: parent
        layer.enabled: player.cachesStillParts
        layer.effect: OpaqueLayerEffect {}

        FullPlayerBackground {
            anchors.fill: parent
            nowPlaying: player.nowPlaying
            cachedAbove: player.cachesStillParts
            showsPanelGround: lyricsPanel.visible
            panelGround: Qt.rect(centralColumn.x + lyricsPanel.x, centralColumn.y + lyricsPanel.y,
                                 lyricsPanel.width, lyricsPanel.height)
        }

        ColumnLayout {
            anchors.fill: parent
            spacing: 0

            FullPlayerTopBar {
                Layout.fillWidth: true
                Layout.topMargin: 26
                Layout.leftMargin: 30
                Layout.rightMargin: 30
                nowPlaying: player.nowPlaying
            }

            ColumnLayout {
                id: centralColumn
                objectName: "fullPlayerCentralColumn"
                Layout.alignment: Qt.AlignHCenter
                Layout.preferredWidth: Math.min(680, player.width - 60)
                Layout.maximumWidth: 680
                Layout.topMargin: 6
                Layout.bottomMargin: player.nowPlaying.columnBottomPadding
                Layout.fillHeight: player.nowPlaying.showsLyricsPanel
                spacing: 18

                RecognitionFailureCard {
                    Layout.fillWidth: true
                    // Never down to the chrome: an open account scrolls in
                    // less height instead.
                    Layout.maximumHeight: Math.max(0, chrome.y - 22 - centralColumn.y)
                    cards: player.nowPlaying.cards
                    shown: player.nowPlaying.cardSlot === "failure"
                }
                RecognitionProgressCard {
                    Layout.fillWidth: true
                    liveSurface: liveSurface
                    cards: player.nowPlaying.cards
                    shown: player.nowPlaying.cardSlot === "progress"
                }
                RecognitionResultCard {
                    Layout.fillWidth: true
                    nowPlaying: player.nowPlaying
                    windowModel: player.windowModel
                    shown: player.nowPlaying.cardSlot === "result"
                }
                LyricsPanel {
                    id: lyricsPanel
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    Layout.minimumHeight: 240
                    visible: player.nowPlaying.showsLyricsPanel
                    panel: player.nowPlaying.lyricsPanel
                    liveSurface: liveSurface
                    danmakuController: player.danmakuController
                }
            }

            FullPlayerStationStage {
                id: stage
                Layout.fillWidth: true
                Layout.fillHeight: true
                visible: player.nowPlaying.showsStationStage
                chromeReach: player.height - chrome.y
                liveSurface: liveSurface
                nowPlaying: player.nowPlaying
                windowModel: player.windowModel
                danmakuController: player.danmakuController
            }
        }

        // The fade under the chrome lets every click through. Only its part over
        // the column's or the stage's content is drawn: over the backdrop alone
        // it would change nothing.
        Item {
            objectName: "fullPlayerBottomFadeReach"
            anchors.left: parent.left
            anchors.right: parent.right
            y: player.height - fade.height
            height: player.nowPlaying.bottomFadeReach(y, fade.height,
                Math.max(centralColumn.y + centralColumn.height, stage.visible ? stage.y + stage.contentBottom : 0))
            visible: height > 0
            clip: true
            enabled: false

            Rectangle {
                id: fade
                objectName: "fullPlayerBottomFade"
                width: parent.width
                height: 160
                gradient: Gradient {
                    GradientStop { position: 0; color: "transparent" }
                    GradientStop { position: 0.5; color: Qt.rgba(NeonColors.darkBg.r, NeonColors.darkBg.g, NeonColors.darkBg.b, 0.7) }
                    GradientStop { position: 1; color: NeonColors.darkBg }
                }
            }
        }

        // While the stream connects, reconnects or has failed: what the player says.
        Text {
            objectName: "fullPlayerPlaybackNotice"
            anchors.bottom: chrome.top
            anchors.bottomMargin: 2
            anchors.horizontalCenter: parent.horizontalCenter
            width: Math.min(680, player.width - 68)
            visible: text.length > 0
            text: player.nowPlaying.playbackNotice
            color: player.nowPlaying.playbackStatusColor
            font.pixelSize: 12
            font.weight: Font.Medium
            horizontalAlignment: Text.AlignHCenter
            elide: Text.ElideRight
            maximumLineCount: 1
        }

        BottomPlayerChrome {
            id: chrome
            anchors.bottom: parent.bottom
            anchors.bottomMargin: 16
            anchors.horizontalCenter: parent.horizontalCenter
            width: Math.min(720, player.width - 68)
            nowPlaying: player.nowPlaying
        }
    }

    // The moving parts (the orb, the lyric list, the stage's bars, the danmaku
    // tracks), drawn over the still ones at their place holders.
    Item {
        id: liveSurface
        objectName: "fullPlayerLiveSurface"
        anchors.fill: parent
    }

    Shortcut {
        sequence: "Up"
        enabled: player.shortcutsActive
        onActivated: player.nowPlaying.playPrevious()
    }
    Shortcut {
        sequence: "Space"
        enabled: player.shortcutsActive
        onActivated: player.nowPlaying.togglePlayback()
    }
    Shortcut {
        sequence: "Down"
        enabled: player.shortcutsActive
        onActivated: player.nowPlaying.playNext()
    }
}
