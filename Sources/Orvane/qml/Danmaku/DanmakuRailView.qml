import QtQuick
import QtQuick.Controls
import Qt5Compat.GraphicalEffects
import Orvane

// The danmaku strip: the listener capsule and the composer button above the
// flying-message track, and the composer that opens from the button.
Item {
    id: rail

    property DanmakuController controller
    property int laneCount: 1
    property bool compact: false
    // Where the track is drawn when the view around the rail caches its still
    // parts (the messages move in every frame); without it the track stays
    // in the rail.
    property Item liveSurface: null
    readonly property DanmakuRailViewModel model: railModel

    implicitWidth: 320
    implicitHeight: railModel.railHeight
    height: railModel.railHeight

    DanmakuRailViewModel {
        id: railModel
        objectName: "danmakuRailModel"
        controller: rail.controller
        laneCount: rail.laneCount
        compact: rail.compact
    }

    Column {
        anchors.fill: parent
        spacing: railModel.spacing

        Item {
            id: controlCluster
            width: parent.width
            height: 26

            Row {
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                spacing: 7

                Rectangle {
                    id: listenerCapsule
                    objectName: "danmakuListenerCapsule"
                    width: capsuleRow.implicitWidth + 16
                    height: 26
                    radius: height / 2
                    color: Qt.rgba(0, 0, 0, 0.22)

                    Row {
                        id: capsuleRow
                        anchors.centerIn: parent
                        spacing: 5

                        SymbolImage {
                            anchors.verticalCenter: parent.verticalCenter
                            symbol: railModel.listenerSymbol
                            size: 11
                            tint: Qt.rgba(1, 1, 1, 0.52)
                        }
                        Text {
                            objectName: "danmakuListenerText"
                            anchors.verticalCenter: parent.verticalCenter
                            text: railModel.capsuleText
                            font.pointSize: 10.5 * 0.75 // 10.5 px at 96 dpi
                            font.weight: Font.Medium
                            color: Qt.rgba(1, 1, 1, 0.52)
                            maximumLineCount: 1
                            textFormat: Text.PlainText
                        }
                    }
                }

                AbstractButton {
                    id: composerButton
                    objectName: "danmakuComposerButton"
                    // Clicks leave the keyboard focus where it is (in the text field).
                    focusPolicy: Qt.NoFocus
                    width: 26
                    height: 26
                    enabled: railModel.isComposerButtonEnabled
                    hoverEnabled: true
                    ToolTip.visible: hovered
                    ToolTip.text: railModel.composerButtonTooltip
                    onClicked: railModel.toggleComposer()

                    background: Rectangle {
                        radius: width / 2
                        color: Qt.rgba(1, 1, 1, 0.1)
                    }
                    contentItem: Item {
                        SymbolImage {
                            anchors.centerIn: parent
                            symbol: railModel.composerSymbol
                            size: 14
                            tint: Qt.rgba(1, 1, 1, railModel.plusOpacity)
                        }
                    }

                    DanmakuComposer {
                        id: composer
                        railModel: railModel
                        x: composerButton.width - width
                        y: composerButton.height + 8
                    }
                }
            }
        }

        Item {
            id: trackPlace
            objectName: "danmakuTrackPlace"
            width: parent.width
            height: railModel.trackHeight
        }
    }

    LiftedPlacement {
        place: trackPlace
        surface: rail.liveSurface
        part: track
    }
    DanmakuTrackView {
        id: track
        objectName: "danmakuTrack"
        model: railModel.track
    }
}
