import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import QtQuick.Shapes as Shapes
import Qt5Compat.GraphicalEffects
import Orvane

// The station stage under the card slot while no song is shown: the danmaku
// rail (while danmaku is on), then the station block centred in the free
// height above a clear block that keeps it off the chrome. The block is
// compact while a recognition card is on screen.
Item {
    id: stage
    objectName: "fullPlayerStationStage"

    property NowPlayingModel nowPlaying
    property MainWindowModel windowModel
    property DanmakuController danmakuController: null
    // How far up from the stage's foot the transport chrome reaches: the
    // station block stays above it even where the clear block is lower.
    property real chromeReach: 0
    // Where the bars are drawn when the player caches its still parts;
    // without it they stay on the stage.
    property Item liveSurface: null
    readonly property var metrics: nowPlaying.stage
    // A tall card above leaves the block less room than it needs: it is
    // scaled down, or left out, but never drawn into the clear block over
    // the chrome.
    readonly property real heroScale: nowPlaying.stageHeroScale(heroArea.height, hero.height)
    // Where the drawn block ends.
    readonly property real contentBottom: hero.visible
        ? Math.min(height, heroRoom.y + (heroArea.height + hero.height * heroScale) / 2) : heroRoom.y
    clip: true

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        DanmakuRailView {
            objectName: "stageDanmakuRail"
            Layout.alignment: Qt.AlignHCenter
            Layout.preferredWidth: Math.min(680, stage.width - 60)
            Layout.topMargin: 8
            visible: stage.danmakuController !== null && stage.danmakuController.isEnabled
            controller: stage.danmakuController
            liveSurface: stage.liveSurface
            laneCount: 1
            compact: false
        }
        Item {
            id: heroRoom
            objectName: "stationHeroRoom"
            Layout.fillWidth: true
            Layout.fillHeight: true

            // The part of the room above the chrome, where the block is centred.
            Item {
                id: heroArea
                objectName: "stationHeroArea"
                width: parent.width
                height: Math.max(0, Math.min(parent.height, stage.height - stage.chromeReach - heroRoom.y))

                Column {
                    id: hero
                    objectName: "stationHero"
                    anchors.centerIn: parent
                    width: Math.min(680, stage.width - 60)
                    spacing: 0
                    scale: stage.heroScale
                    visible: scale > 0

                    // The disc: a violet halo behind the round artwork.
                    Item {
                        objectName: "stationDisc"
                        anchors.horizontalCenter: parent.horizontalCenter
                        width: stage.metrics.haloDiameter
                        height: stage.metrics.haloDiameter

                        Shapes.Shape {
                            anchors.fill: parent
                            Shapes.ShapePath {
                                strokeWidth: -1
                                fillGradient: Shapes.RadialGradient {
                                    id: haloGradient
                                    centerX: stage.metrics.haloDiameter / 2
                                    centerY: stage.metrics.haloDiameter / 2
                                    centerRadius: stage.metrics.haloEndRadius
                                    focalX: centerX
                                    focalY: centerY
                                    // Solid inside the start radius, fading out to the end radius.
                                    readonly property real start: stage.metrics.haloStartRadius / stage.metrics.haloEndRadius
                                    GradientStop { position: 0; color: Qt.rgba(NeonColors.purple.r, NeonColors.purple.g, NeonColors.purple.b, 0.36) }
                                    GradientStop { position: haloGradient.start; color: Qt.rgba(NeonColors.purple.r, NeonColors.purple.g, NeonColors.purple.b, 0.36) }
                                    GradientStop { position: (1 + haloGradient.start) / 2; color: Qt.rgba(NeonColors.purple.r, NeonColors.purple.g, NeonColors.purple.b, 0.2) }
                                    GradientStop { position: 1; color: "transparent" }
                                }
                                PathAngleArc {
                                    centerX: stage.metrics.haloDiameter / 2
                                    centerY: stage.metrics.haloDiameter / 2
                                    radiusX: stage.metrics.haloDiameter / 2
                                    radiusY: stage.metrics.haloDiameter / 2
                                    startAngle: 0
                                    sweepAngle: 360
                                }
                            }
                        }
                        SoftShadow {
                            anchors.fill: disc
                            source: disc
                            cached: true
                            transparentBorder: true
                            radius: stage.metrics.shadowRadius
                            samples: 2 * stage.metrics.shadowRadius + 1
                            verticalOffset: stage.metrics.shadowOffset
                            color: Qt.rgba(NeonColors.purple.r, NeonColors.purple.g, NeonColors.purple.b, 0.52)
                        }
                        RoundedArtwork {
                            id: disc
                            objectName: "stationArtworkDisc"
                            anchors.centerIn: parent
                            width: stage.metrics.discDiameter
                            height: stage.metrics.discDiameter
                            radius: width / 2
                            stationArtwork: stage.nowPlaying.stationArtwork
                            stationName: stage.nowPlaying.artworkName
                            stationID: stage.nowPlaying.artworkID
                        }
                        Rectangle {
                            id: ring
                            anchors.fill: disc
                            radius: width / 2
                            color: "transparent"
                            border.width: 1
                            border.color: "white"
                            visible: false
                        }
                        LinearGradient {
                            anchors.fill: disc
                            source: ring
                            cached: true
                            start: Qt.point(0, 0)
                            end: Qt.point(width, height)
                            gradient: Gradient {
                                GradientStop { position: 0; color: Qt.rgba(1, 1, 1, 0.3) }
                                GradientStop { position: 1; color: "transparent" }
                            }
                        }
                    }

                    // The bars while playing, an empty block of the same role otherwise.
                    Item {
                        objectName: "stationVisualizerArea"
                        width: parent.width
                        height: stage.nowPlaying.isPlaying ? stage.metrics.visualizerHeight + 2 * stage.metrics.visualizerPadding
                                                           : stage.metrics.idleVisualizerSpace
                        // The bars move in every frame: they are drawn on the
                        // live surface, over the player's cached still parts,
                        // at this place holder.
                        Item {
                            id: visualizerPlace
                            objectName: "stationVisualizerPlace"
                            anchors.centerIn: parent
                            width: visualizer.implicitWidth
                            height: stage.metrics.visualizerHeight
                            opacity: stage.nowPlaying.isPlaying ? 1 : 0
                            visible: opacity > 0
                            Behavior on opacity {
                                NumberAnimation { duration: 180; easing.type: Easing.InOutQuad }
                            }

                            LiftedPlacement {
                                place: visualizerPlace
                                surface: stage.liveSurface
                                part: visualizer
                            }
                            EnhancedVisualizer {
                                id: visualizer
                                objectName: "stationVisualizer"
                                isPlaying: stage.nowPlaying.isPlaying
                                Accessible.ignored: true
                            }
                        }
                    }

                    Column {
                        objectName: "stationInfo"
                        width: parent.width
                        spacing: stage.metrics.infoSpacing

                        Row {
                            anchors.horizontalCenter: parent.horizontalCenter
                            spacing: 6

                            Text {
                                objectName: "stationName"
                                anchors.verticalCenter: parent.verticalCenter
                                width: Math.min(nameMetrics.advanceWidth + 1, hero.width - sleepMenu.width - 6)
                                text: stage.nowPlaying.stationName
                                color: "white"
                                font.pixelSize: stage.metrics.nameFontSize
                                font.bold: true
                                horizontalAlignment: Text.AlignHCenter
                                wrapMode: Text.Wrap
                                maximumLineCount: 2
                                fontSizeMode: Text.Fit
                                minimumPixelSize: Math.floor(stage.metrics.nameFontSize * 0.72)
                                height: Math.min(implicitHeight, 2 * stage.metrics.nameFontSize * 1.4)
                                elide: Text.ElideRight
                                TextMetrics {
                                    id: nameMetrics
                                    font.pixelSize: stage.metrics.nameFontSize
                                    font.bold: true
                                    text: stage.nowPlaying.stationName
                                }
                            }
                            SleepTimerMenu {
                                id: sleepMenu
                                anchors.verticalCenter: parent.verticalCenter
                                nowPlaying: stage.nowPlaying
                            }
                        }
                        Text {
                            objectName: "stationTagLine"
                            anchors.horizontalCenter: parent.horizontalCenter
                            width: Math.min(tagMetrics.advanceWidth + 1, hero.width)
                            text: stage.nowPlaying.stationTagLine
                            color: Qt.rgba(NeonColors.cyan.r, NeonColors.cyan.g, NeonColors.cyan.b, 0.68)
                            font.pixelSize: stage.metrics.tagFontSize
                            font.weight: Font.Medium
                            horizontalAlignment: Text.AlignHCenter
                            fontSizeMode: Text.HorizontalFit
                            minimumPixelSize: Math.floor(stage.metrics.tagFontSize * 0.75)
                            elide: Text.ElideRight
                            maximumLineCount: 1
                            TextMetrics {
                                id: tagMetrics
                                font.pixelSize: stage.metrics.tagFontSize
                                font.weight: Font.Medium
                                text: stage.nowPlaying.stationTagLine
                            }
                        }
                    }
                }
            }
        }
        Item {
            objectName: "stageClearSpace"
            Layout.fillWidth: true
            Layout.preferredHeight: stage.metrics.clearSpace
            Layout.minimumHeight: stage.metrics.clearSpace
        }
    }
}
