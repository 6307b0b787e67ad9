import QtQuick
import QtQuick.Controls
import Qt5Compat.GraphicalEffects
import Orvane

// The composer panel that opens from the rail's plus button: a text field
// with its send button, the quick reactions and the error line.
Popup {
    id: composer
    objectName: "danmakuComposer"

    required property DanmakuRailViewModel railModel

    width: 310
    padding: 14
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutsideParent
    focus: true

    // The view model decides; the popup follows it and reports dismissals.
    Connections {
        target: composer.railModel
        function onIsComposerPresentedChanged() {
            if (composer.railModel.isComposerPresented)
                composer.open()
            else
                composer.close()
        }
    }
    onClosed: railModel.isComposerPresented = false
    onOpened: draftField.forceActiveFocus()

    background: Item {
        RectangularGlow {
            anchors.fill: panelShape
            anchors.topMargin: 10
            anchors.bottomMargin: -10
            glowRadius: 20
            spread: 0
            cornerRadius: 16 + glowRadius
            color: Qt.rgba(NeonColors.ink.r, NeonColors.ink.g, NeonColors.ink.b, 0.52)
        }
        Rectangle {
            id: panelShape
            anchors.fill: parent
            radius: 16
            color: Qt.rgba(NeonColors.darkBg.r, NeonColors.darkBg.g, NeonColors.darkBg.b, 0.98)
            border.width: 1
            border.color: Qt.rgba(1, 1, 1, 0.12)
        }
    }

    contentItem: Column {
        spacing: 12

        Text {
            text: composer.railModel.composerTitle
            font.pixelSize: 13
            font.bold: true
            color: Qt.rgba(1, 1, 1, 0.94)
        }

        Row {
            spacing: 8

            TextField {
                id: draftField
                objectName: "danmakuDraftField"
                width: composer.availableWidth - 8 - 44
                height: 36
                leftPadding: 11
                rightPadding: 11
                placeholderText: composer.railModel.placeholder
                placeholderTextColor: Qt.rgba(1, 1, 1, 0.36)
                text: composer.railModel.draft
                onTextChanged: if (text !== composer.railModel.draft) composer.railModel.draft = text
                onAccepted: composer.railModel.submitFromReturn()
                font.pointSize: 12.5 * 0.75 // 12.5 px at 96 dpi
                font.weight: Font.Medium
                color: Qt.rgba(1, 1, 1, 0.92)
                selectionColor: NeonColors.cyan
                selectedTextColor: NeonColors.ink
                background: Rectangle {
                    radius: 10
                    color: Qt.rgba(1, 1, 1, 0.07)
                    border.width: 1
                    border.color: draftField.activeFocus ? Qt.rgba(NeonColors.cyan.r, NeonColors.cyan.g, NeonColors.cyan.b, 0.72)
                                                         : Qt.rgba(1, 1, 1, 0.12)
                }
            }

            AbstractButton {
                id: sendButton
                objectName: "danmakuSendButton"
                // Clicks leave the keyboard focus where it is (in the text field).
                focusPolicy: Qt.NoFocus
                width: 44
                height: 36
                enabled: !composer.railModel.isTextSubmissionDisabled
                onClicked: composer.railModel.submitText()
                background: Rectangle {
                    radius: 10
                    color: composer.railModel.sendFillColor
                    border.width: 1
                    border.color: Qt.rgba(1, 1, 1, 0.12)
                }
                contentItem: Item {
                    SymbolImage {
                        anchors.centerIn: parent
                        symbol: composer.railModel.sendSymbol
                        size: 16
                        tint: composer.railModel.sendIconColor
                    }
                }
            }
        }

        Row {
            spacing: 7

            Repeater {
                model: composer.railModel.reactions

                AbstractButton {
                    required property var modelData
                    objectName: "danmakuReaction_" + modelData.id
                    // Clicks leave the keyboard focus where it is (in the text field).
                    focusPolicy: Qt.NoFocus
                    height: 31
                    leftPadding: 10
                    rightPadding: 10
                    enabled: composer.railModel.areReactionsEnabled
                    onClicked: composer.railModel.sendReaction(modelData.id)
                    background: Rectangle {
                        radius: 10
                        color: Qt.rgba(1, 1, 1, 0.065)
                        border.width: 1
                        border.color: Qt.rgba(1, 1, 1, 0.1)
                    }
                    contentItem: Text {
                        text: modelData.text
                        font.pointSize: 11.5 * 0.75 // 11.5 px at 96 dpi
                        font.weight: Font.DemiBold
                        color: Qt.rgba(1, 1, 1, 0.78)
                        maximumLineCount: 1
                        verticalAlignment: Text.AlignVCenter
                    }
                }
            }
        }

        Text {
            objectName: "danmakuErrorLine"
            visible: composer.railModel.hasError
            width: composer.availableWidth
            text: composer.railModel.errorText
            textFormat: Text.PlainText
            font.pointSize: 10.5 * 0.75 // 10.5 px at 96 dpi
            font.weight: Font.Medium
            color: composer.railModel.errorColor
            wrapMode: Text.Wrap
        }
    }
}
