import QtQuick
import QtQuick.Controls.Basic
import Orvane

// The full player's top bar: back, the recognise button in the middle with
// its two lines of progress, and settings.
Item {
    id: bar
    objectName: "fullPlayerTopBar"

    property NowPlayingModel nowPlaying

    implicitHeight: Math.max(38, recognise.implicitHeight)

    AbstractButton {
        objectName: "fullPlayerBackButton"
        anchors.left: parent.left
        anchors.verticalCenter: parent.verticalCenter
        width: 38
        height: 38
        onClicked: bar.nowPlaying.closePlayer()
        background: Rectangle {
            radius: width / 2
            color: Qt.rgba(0, 0, 0, 0.18)
        }
        contentItem: Item {
            SymbolImage {
                anchors.centerIn: parent
                symbol: "chevron.left"
                tint: Qt.rgba(1, 1, 1, 0.82)
                size: 18
            }
        }
    }

    AbstractButton {
        id: recognise
        objectName: "recognitionButton"
        anchors.centerIn: parent
        // The flexible spacers keep it centred between the two 38-point buttons.
        readonly property real labelRoom: Math.max(0, bar.width - 2 * 46 - 24 - 21)
        opacity: bar.nowPlaying.recognitionButtonOpacity
        leftPadding: 12
        rightPadding: 12
        topPadding: 7
        bottomPadding: 7
        onClicked: bar.nowPlaying.startRecognition()
        background: Rectangle {
            radius: height / 2
            color: Qt.rgba(0, 0, 0, 0.32)
            border.width: 1
            border.color: Qt.rgba(NeonColors.magenta.r, NeonColors.magenta.g, NeonColors.magenta.b, 0.45)
        }
        contentItem: Row {
            spacing: 7
            SymbolImage {
                anchors.verticalCenter: parent.verticalCenter
                symbol: "waveform.badge.magnifyingglass"
                tint: NeonColors.magenta
                size: 14
            }
            Column {
                anchors.verticalCenter: parent.verticalCenter
                spacing: 1
                Text {
                    objectName: "recognitionButtonTitle"
                    width: Math.min(titleMetrics.advanceWidth + 1, recognise.labelRoom)
                    text: bar.nowPlaying.recognitionButtonTitle
                    color: "white"
                    font.pixelSize: 12
                    font.bold: true
                    fontSizeMode: Text.HorizontalFit
                    minimumPixelSize: 12 * 0.8
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    TextMetrics {
                        id: titleMetrics
                        font.pixelSize: 12
                        font.bold: true
                        text: bar.nowPlaying.recognitionButtonTitle
                    }
                }
                Text {
                    objectName: "recognitionButtonSubtitle"
                    width: Math.min(subtitleMetrics.advanceWidth + 1, recognise.labelRoom)
                    text: bar.nowPlaying.recognitionButtonSubtitle
                    color: Qt.rgba(NeonColors.cyan.r, NeonColors.cyan.g, NeonColors.cyan.b, 0.82)
                    font.pixelSize: 9
                    font.weight: Font.DemiBold
                    fontSizeMode: Text.HorizontalFit
                    minimumPixelSize: 9 * 0.72
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    TextMetrics {
                        id: subtitleMetrics
                        font.pixelSize: 9
                        font.weight: Font.DemiBold
                        text: bar.nowPlaying.recognitionButtonSubtitle
                    }
                }
            }
        }
    }

    AbstractButton {
        objectName: "fullPlayerSettingsButton"
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        width: 38
        height: 38
        onClicked: bar.nowPlaying.openSettings()
        contentItem: Item {
            SymbolImage {
                anchors.centerIn: parent
                symbol: "ellipsis.circle"
                tint: Qt.rgba(1, 1, 1, 0.78)
                size: 20
            }
        }
    }
}
