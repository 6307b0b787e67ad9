import QtQuick
import QtQuick.Controls.Basic
import Orvane

// The versions of the recognised song as chips in one row: as many as fit
// the width (at most four), the shown one highlighted.
Item {
    id: picker
    objectName: "recognitionCandidatePicker"

    property RecognitionCardsModel cards
    // The chips' width inside the 8-point margins.
    readonly property real chipRoom: Math.max(0, width - 16)
    readonly property int chipCount: cards.visibleCandidateCount(chipRoom)

    height: 56

    Column {
        x: 8
        width: picker.chipRoom
        height: parent.height
        spacing: 5

        Text {
            text: picker.cards.candidatePickerTitle
            color: Qt.rgba(1, 1, 1, 0.58)
            font.pixelSize: 11
            font.weight: Font.DemiBold
        }
        Row {
            spacing: 6
            Repeater {
                model: picker.cards.candidates.slice(0, picker.chipCount)
                AbstractButton {
                    id: chip
                    objectName: "candidateChip"
                    required property var modelData
                    width: (picker.chipRoom - 6 * (Math.max(picker.chipCount, 1) - 1)) / Math.max(picker.chipCount, 1)
                    height: 38
                    leftPadding: 10
                    rightPadding: 10
                    focusPolicy: Qt.NoFocus
                    hoverEnabled: true
                    ToolTip.visible: hovered
                    ToolTip.text: modelData.title
                    Accessible.name: modelData.accessibleName
                    onClicked: picker.cards.selectCandidate(modelData.id)
                    background: Rectangle {
                        radius: 11
                        color: chip.modelData.selected ? NeonColors.cyan : Qt.rgba(1, 1, 1, 0.08)
                    }
                    contentItem: Column {
                        spacing: 1
                        anchors.verticalCenter: parent ? parent.verticalCenter : undefined
                        Text {
                            width: parent.width
                            text: chip.modelData.title
                            color: chip.modelData.selected ? NeonColors.darkBg : Qt.rgba(1, 1, 1, 0.82)
                            font.pixelSize: 11
                            font.weight: Font.DemiBold
                            elide: Text.ElideRight
                            maximumLineCount: 1
                        }
                        Text {
                            width: parent.width
                            text: chip.modelData.artist
                            color: chip.modelData.selected ? NeonColors.darkBg : Qt.rgba(1, 1, 1, 0.82)
                            opacity: 0.72
                            font.pixelSize: 9
                            elide: Text.ElideRight
                            maximumLineCount: 1
                        }
                    }
                }
            }
        }
    }
}
