import QtQuick
import QtQuick.Controls.Basic
import Qt5Compat.GraphicalEffects
import Orvane

// The page of one recognition-history entry with its saved song insight:
// the back button, the song's header and the insight panel. Fills its parent.
Item {
    id: page
    objectName: "RecognitionHistorySongInsightDetailView"

    property RecognitionHistorySongInsightDetailViewModel model

    Column {
        anchors.fill: parent
        spacing: 18

        AbstractButton {
            id: backButton
            objectName: "insightDetailBackButton"
            implicitWidth: backRow.implicitWidth
            implicitHeight: backRow.implicitHeight
            opacity: down ? 0.7 : 1
            contentItem: Row {
                id: backRow
                spacing: 4
                SymbolImage {
                    anchors.verticalCenter: parent.verticalCenter
                    symbol: "chevron.left"
                    size: 13
                    tint: NeonColors.cyan
                }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: page.model.backText
                    font.pixelSize: 12
                    font.weight: Font.DemiBold
                    color: NeonColors.cyan
                }
            }
            onClicked: page.model.back()
        }

        GlassPanel {
            id: header
            objectName: "insightDetailHeader"
            width: parent.width
            height: headerRow.implicitHeight + 36
            cornerRadius: 18
            glowColor: NeonColors.magenta
            borderOpacity: 0.22

            Row {
                id: headerRow
                x: 18
                y: 18
                width: header.width - 36
                spacing: 18

                Item {
                    id: artwork
                    objectName: "insightDetailArtwork"
                    anchors.verticalCenter: parent.verticalCenter
                    width: 88
                    height: 88
                    layer.enabled: true
                    layer.effect: OpacityMask {
                        maskSource: Rectangle {
                            width: artwork.width
                            height: artwork.height
                            radius: 16
                        }
                    }

                    // The fallback, shown at once and whenever no picture is there.
                    LinearGradient {
                        objectName: "insightDetailFallbackArtwork"
                        anchors.fill: parent
                        start: Qt.point(0, 0)
                        end: Qt.point(width, height)
                        gradient: Gradient {
                            GradientStop { position: 0; color: Qt.rgba(NeonColors.magenta.r, NeonColors.magenta.g, NeonColors.magenta.b, 0.82) }
                            GradientStop { position: 1; color: Qt.rgba(NeonColors.cyan.r, NeonColors.cyan.g, NeonColors.cyan.b, 0.72) }
                        }
                    }
                    SymbolImage {
                        anchors.centerIn: parent
                        symbol: "music.note"
                        size: 28
                        tint: Qt.rgba(1, 1, 1, 0.9)
                    }
                    // The picture covers the fallback once it is there.
                    RemoteImage {
                        objectName: "insightDetailArtworkImage"
                        anchors.fill: parent
                        url: page.model.artworkURL
                    }
                }

                Column {
                    anchors.verticalCenter: parent.verticalCenter
                    width: headerRow.width - artwork.width - headerRow.spacing
                    spacing: 7
                    Text {
                        objectName: "insightDetailTitle"
                        width: parent.width
                        text: page.model.title
                        font.pixelSize: 24
                        font.bold: true
                        color: "white"
                        wrapMode: Text.Wrap
                        maximumLineCount: 2
                        elide: Text.ElideRight
                    }
                    Text {
                        width: parent.width
                        text: page.model.artist
                        font.pixelSize: 14
                        font.weight: Font.DemiBold
                        color: Qt.rgba(NeonColors.cyan.r, NeonColors.cyan.g, NeonColors.cyan.b, 0.82)
                        wrapMode: Text.Wrap
                    }
                    Text {
                        objectName: "insightDetailMetadata"
                        width: parent.width
                        text: page.model.metadataLine
                        font.pixelSize: 11
                        font.weight: Font.Medium
                        color: Qt.rgba(1, 1, 1, 0.48)
                        wrapMode: Text.Wrap
                        maximumLineCount: 2
                        elide: Text.ElideRight
                    }
                }
            }
            // The artwork's outline, over the picture.
            Rectangle {
                x: artwork.x + headerRow.x
                y: headerRow.y + artwork.y
                width: 88
                height: 88
                radius: 16
                color: "transparent"
                border.width: 1
                border.color: Qt.rgba(1, 1, 1, 0.12)
            }
        }

        Rectangle {
            objectName: "insightDetailPanel"
            width: parent.width
            height: Math.max(520, page.height - backButton.height - header.height - 36)
            radius: 18
            color: Qt.rgba(0, 0, 0, 0.34)
            border.width: 1
            border.color: Qt.rgba(1, 1, 1, 0.08)
            SongInsightsView {
                anchors.fill: parent
                model: page.model.insights
            }
        }
    }
}
