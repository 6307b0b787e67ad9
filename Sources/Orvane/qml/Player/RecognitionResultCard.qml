import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Orvane

// The card of the recognised song: its artwork, title, artist line and
// status, the version picker when there are several versions, and the
// actions row at its foot.
Item {
    id: card
    objectName: "recognitionResultCard"

    property NowPlayingModel nowPlaying
    property MainWindowModel windowModel: null
    property bool shown: false
    readonly property RecognitionCardsModel cards: nowPlaying.cards

    implicitHeight: content.implicitHeight + 40
    opacity: shown ? 1 : 0
    visible: opacity > 0

    Rectangle {
        anchors.fill: parent
        radius: 20
        color: Qt.rgba(NeonColors.darkBg.r, NeonColors.darkBg.g, NeonColors.darkBg.b, 0.94)
        border.width: 1
        border.color: Qt.rgba(NeonColors.purple.r, NeonColors.purple.g, NeonColors.purple.b, 0.28)
    }

    ColumnLayout {
        id: content
        anchors.fill: parent
        anchors.leftMargin: 16
        anchors.rightMargin: 16
        anchors.topMargin: 20
        anchors.bottomMargin: 20
        spacing: 12

        Item {
            id: songRow
            objectName: "resultSongRow"
            Layout.fillWidth: true
            Layout.leftMargin: 8
            Layout.rightMargin: 8
            implicitHeight: Math.max(identity.height, picker.visible ? picker.height : 0)
            // The identity block keeps at least 300 points; the picker gives way first.
            readonly property real identityNatural: 74 + Math.max(titleMetrics.advanceWidth, artistMetrics.advanceWidth,
                                                                  statusMetrics.advanceWidth + 14)
            readonly property real pickerWidth: picker.visible
                ? Math.max(96, Math.min(300, width - 18 - Math.max(300, identityNatural))) : 0

            TextMetrics { id: titleMetrics; font.pixelSize: 18; font.bold: true; text: card.cards.resultTitle }
            TextMetrics { id: artistMetrics; font.pixelSize: 13; text: card.cards.resultArtistLine }
            TextMetrics { id: statusMetrics; font.pixelSize: 11; text: card.cards.resultStatusLine }

            Row {
                id: identity
                objectName: "resultIdentity"
                anchors.left: parent.left
                anchors.verticalCenter: parent.verticalCenter
                width: songRow.width - (picker.visible ? songRow.pickerWidth + 18 : 0)
                height: Math.max(60, textColumn.implicitHeight)
                spacing: 14

                Item {
                    width: 60
                    height: 60
                    anchors.verticalCenter: parent.verticalCenter
                    SoftShadow {
                        anchors.fill: artwork
                        source: artwork
                        cached: true
                        transparentBorder: true
                        radius: 12
                        samples: 25
                        color: Qt.rgba(NeonColors.purple.r, NeonColors.purple.g, NeonColors.purple.b, 0.46)
                    }
                    RoundedArtwork {
                        id: artwork
                        objectName: "resultArtwork"
                        anchors.fill: parent
                        radius: 12
                        stationArtwork: card.nowPlaying.stationArtwork
                        stationName: card.nowPlaying.artworkName
                        stationID: card.nowPlaying.artworkID
                        songArtwork: card.cards.songArtworkURL
                    }
                }
                Column {
                    id: textColumn
                    anchors.verticalCenter: parent.verticalCenter
                    width: identity.width - 74
                    spacing: 5
                    SelectableLine {
                        objectName: "resultTitle"
                        width: parent.width
                        fullText: card.cards.resultTitle
                        color: "white"
                        font.pixelSize: 18
                        font.bold: true
                    }
                    SelectableLine {
                        objectName: "resultArtistLine"
                        width: parent.width
                        fullText: card.cards.resultArtistLine
                        color: Qt.rgba(1, 1, 1, 0.68)
                        font.pixelSize: 13
                    }
                    Row {
                        topPadding: 2
                        spacing: 4
                        SymbolImage {
                            anchors.verticalCenter: parent.verticalCenter
                            symbol: "clock.arrow.circlepath"
                            tint: Qt.rgba(NeonColors.cyan.r, NeonColors.cyan.g, NeonColors.cyan.b, 0.8)
                            size: 10
                        }
                        TextEdit {
                            objectName: "resultStatusLine"
                            anchors.verticalCenter: parent.verticalCenter
                            readOnly: true; selectByMouse: true
                            text: card.cards.resultStatusLine
                            color: Qt.rgba(NeonColors.cyan.r, NeonColors.cyan.g, NeonColors.cyan.b, 0.8)
                            font.pixelSize: 11
                        }
                    }
                }
            }

            RecognitionCandidatePicker {
                id: picker
                anchors.right: parent.right
                anchors.top: parent.top
                width: songRow.pickerWidth
                visible: card.cards.showsCandidatePicker
                cards: card.cards
            }
        }

        // The recognised song's actions take this place.
        Item {
            objectName: "recognitionActionRowSlot"
            Layout.fillWidth: true
            implicitHeight: childrenRect.height

            Loader {
                anchors.horizontalCenter: parent.horizontalCenter
                active: card.shown && card.windowModel !== null && card.windowModel.recognitionActions !== null
                sourceComponent: RecognitionActionRow {
                    actions: card.windowModel.recognitionActions
                    isGeneratingShareCard: card.windowModel.isGeneratingShareCard
                }
            }
        }
    }
}
