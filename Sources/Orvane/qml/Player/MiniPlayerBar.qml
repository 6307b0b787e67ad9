import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Qt5Compat.GraphicalEffects
import Orvane

// The floating bar at the foot of the pages: the current station's cover,
// name and state, and play / pause. A click anywhere else on the bar opens
// the full player.
Item {
    id: root
    property NowPlayingModel nowPlaying

    Item {
        id: bar
        objectName: "miniPlayerBar"
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 16
        width: Math.min(448, root.width - 68)
        height: 72

        RoundedRectShadow {
            objectName: "miniPlayerShadow"
            x: -margin
            y: -margin + 8
            width: parent.width + 2 * margin
            height: parent.height + 2 * margin
            cornerRadius: 20
            blurRadius: 16
            color: root.nowPlaying.miniPlayerShadow
        }
        Rectangle {
            id: barShape
            anchors.fill: parent
            radius: 20
            color: Qt.rgba(NeonColors.darkBg.r, NeonColors.darkBg.g, NeonColors.darkBg.b,
                           root.nowPlaying.miniPlayerGroundOpacity)
            Rectangle {
                anchors.fill: parent
                radius: 20
                color: NeonColors.ultraThinMaterial
                opacity: root.nowPlaying.miniPlayerMaterialOpacity
            }
        }
        CardOutline {
            objectName: "miniPlayerOutline"
            anchors.fill: parent
            radius: 20
            strokeFrom: root.nowPlaying.miniPlayerOutline[0]
            strokeVia: root.nowPlaying.miniPlayerOutline[1]
            hasStrokeVia: true
            strokeTo: root.nowPlaying.miniPlayerOutline[2]
        }

        // The whole rounded bar opens the full player.
        MouseArea {
            objectName: "miniPlayerOpenArea"
            anchors.fill: parent
            onClicked: root.nowPlaying.presentPlayer()
        }

        RowLayout {
            anchors.fill: parent
            anchors.leftMargin: 14
            anchors.rightMargin: 14
            spacing: 12

            Item {
                objectName: "miniPlayerCover"
                Layout.preferredWidth: 46
                Layout.preferredHeight: 46
                RectangularGlow {
                    anchors.fill: parent
                    visible: root.nowPlaying.isPlaying
                    glowRadius: 6
                    spread: 0
                    cornerRadius: 10 + glowRadius
                    color: Qt.rgba(NeonColors.cyan.r, NeonColors.cyan.g, NeonColors.cyan.b, 0.28)
                }
                RoundedArtwork {
                    anchors.fill: parent
                    radius: 10
                    stationArtwork: root.nowPlaying.stationArtwork
                    stationName: root.nowPlaying.artworkName
                    stationID: root.nowPlaying.artworkID
                }
                Rectangle {
                    objectName: "miniPlayerCoverOutline"
                    anchors.fill: parent
                    radius: 10
                    color: "transparent"
                    border.width: 1.5
                    border.color: root.nowPlaying.isPlaying
                        ? Qt.rgba(NeonColors.cyan.r, NeonColors.cyan.g, NeonColors.cyan.b, 0.58)
                        : Qt.rgba(1, 1, 1, 0.1)
                }
            }

            Column {
                Layout.fillWidth: true
                spacing: 3
                Text {
                    objectName: "miniPlayerStationName"
                    width: parent.width
                    text: root.nowPlaying.stationName
                    color: "white"
                    font.pixelSize: 13
                    font.weight: Font.DemiBold
                    elide: Text.ElideRight
                    maximumLineCount: 1
                }
                Row {
                    width: parent.width
                    spacing: 6
                    Item {
                        id: levels
                        objectName: "miniPlayerLevels"
                        visible: root.nowPlaying.isPlaying
                        width: 22
                        height: 12
                        anchors.verticalCenter: parent.verticalCenter
                        TinyVisualizer {
                            anchors.centerIn: parent
                            scale: 0.46
                            isPlaying: true
                            animates: true
                            heights: [5, 8, 12, 7, 14, 10, 16, 8, 13, 9, 15, 6]
                        }
                    }
                    Text {
                        objectName: "miniPlayerStatus"
                        anchors.verticalCenter: parent.verticalCenter
                        width: parent.width - (levels.visible ? levels.width + parent.spacing : 0)
                        text: root.nowPlaying.playbackStatusText
                        color: root.nowPlaying.playbackStatusColor
                        font.pixelSize: 11
                        font.weight: Font.Medium
                        elide: Text.ElideRight
                        maximumLineCount: 1
                    }
                }
            }

            AbstractButton {
                objectName: "miniPlayerPlayButton"
                Layout.preferredWidth: 42
                Layout.preferredHeight: 42
                focusPolicy: Qt.NoFocus
                Accessible.name: root.nowPlaying.playPauseLabel
                onClicked: root.nowPlaying.togglePlayback()
                background: Item {
                    RectangularGlow {
                        anchors.fill: parent
                        glowRadius: 8
                        spread: 0
                        cornerRadius: width / 2 + glowRadius
                        color: Qt.rgba(NeonColors.magenta.r, NeonColors.magenta.g, NeonColors.magenta.b, 0.38)
                    }
                    Rectangle {
                        anchors.fill: parent
                        radius: width / 2
                        rotation: -45
                        gradient: Gradient {
                            GradientStop { position: 0; color: NeonColors.magenta }
                            GradientStop { position: 1; color: NeonColors.purple }
                        }
                    }
                }
                contentItem: Item {
                    SymbolImage {
                        objectName: "miniPlayerPlaySymbol"
                        anchors.centerIn: parent
                        anchors.horizontalCenterOffset: PlayButtonText.nudgesRight(root.nowPlaying.playPauseSymbol) ? 1 : 0
                        symbol: root.nowPlaying.playPauseSymbol
                        tint: "white"
                        size: 16
                    }
                }
            }
        }
    }
}
