import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Orvane

// The transport bar at the foot of the full player: favourite, previous,
// play / pause, next and the play queue, and the volume row under them.
Item {
    id: chrome
    objectName: "bottomPlayerChrome"

    property NowPlayingModel nowPlaying

    height: 98

    component ChromeButton: AbstractButton {
        id: button
        property string symbol
        property color tint: "white"
        property real symbolSize: 18
        focusPolicy: Qt.NoFocus
        width: 38
        height: 38
        contentItem: Item {
            SymbolImage {
                anchors.centerIn: parent
                symbol: button.symbol
                tint: button.tint
                size: button.symbolSize
            }
        }
    }

    Column {
        anchors.fill: parent
        spacing: 10

        Row {
            objectName: "transportRow"
            anchors.horizontalCenter: parent.horizontalCenter
            height: 64
            spacing: 10

            ChromeButton {
                objectName: "favoriteButton"
                anchors.verticalCenter: parent.verticalCenter
                symbol: chrome.nowPlaying.favoriteSymbol
                tint: chrome.nowPlaying.isFavorite ? NeonColors.magenta : Qt.rgba(1, 1, 1, 0.62)
                layer.enabled: chrome.nowPlaying.isFavorite
                layer.effect: NeonGlowEffect {
                    glowColor: NeonColors.magenta
                    glowRadius: 5
                }
                onClicked: chrome.nowPlaying.toggleFavorite()
            }
            ChromeButton {
                objectName: "previousButton"
                anchors.verticalCenter: parent.verticalCenter
                symbol: "backward.fill"
                onClicked: chrome.nowPlaying.playPrevious()
            }
            PrimaryPlayButton {
                objectName: "playPauseButton"
                anchors.verticalCenter: parent.verticalCenter
                isPlaying: chrome.nowPlaying.isPlaybackActive
                symbol: chrome.nowPlaying.playPauseSymbol
                label: chrome.nowPlaying.playPauseLabel
                focusPolicy: Qt.NoFocus
                onClicked: chrome.nowPlaying.togglePlayback()
            }
            ChromeButton {
                objectName: "nextButton"
                anchors.verticalCenter: parent.verticalCenter
                symbol: "forward.fill"
                onClicked: chrome.nowPlaying.playNext()
            }
            ChromeButton {
                objectName: "playQueueButton"
                anchors.verticalCenter: parent.verticalCenter
                symbol: "list.bullet"
                symbolSize: 17
                tint: Qt.rgba(1, 1, 1, 0.58)
                onClicked: chrome.nowPlaying.showPlaylist()
            }
        }

        RowLayout {
            objectName: "volumeRow"
            width: parent.width
            height: 24
            spacing: 16

            SymbolImage {
                symbol: "speaker.fill"
                tint: Qt.rgba(1, 1, 1, 0.5)
                size: 13
            }
            Slider {
                id: volumeSlider
                objectName: "volumeSlider"
                Layout.fillWidth: true
                from: 0
                to: 1
                value: chrome.nowPlaying.volume
                focusPolicy: Qt.NoFocus
                onMoved: chrome.nowPlaying.setVolume(value)
                background: Rectangle {
                    x: volumeSlider.leftPadding
                    y: volumeSlider.topPadding + volumeSlider.availableHeight / 2 - height / 2
                    width: volumeSlider.availableWidth
                    height: 4
                    radius: 2
                    color: Qt.rgba(1, 1, 1, 0.16)
                    Rectangle {
                        width: volumeSlider.visualPosition * parent.width
                        height: parent.height
                        radius: 2
                        color: NeonColors.cyan
                    }
                }
                handle: Rectangle {
                    x: volumeSlider.leftPadding + volumeSlider.visualPosition * (volumeSlider.availableWidth - width)
                    y: volumeSlider.topPadding + volumeSlider.availableHeight / 2 - height / 2
                    width: 16
                    height: 16
                    radius: 8
                    color: "white"
                }
            }
            SymbolImage {
                symbol: "speaker.wave.3.fill"
                tint: Qt.rgba(1, 1, 1, 0.5)
                size: 13
            }
        }
    }
}
