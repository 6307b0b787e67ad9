import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Orvane

// The card of a recognition without a song: the AI button when the card
// offers it, the headline, the account of a failed recognition by lyrics,
// and retry and dismiss.
Item {
    id: card
    objectName: "recognitionFailureCard"

    property RecognitionCardsModel cards
    property bool shown: false

    implicitHeight: content.implicitHeight + 32
    opacity: shown ? 1 : 0
    scale: shown ? 1 : 0.95
    visible: opacity > 0
    Behavior on opacity { NumberAnimation { duration: 200; easing.type: Easing.OutQuad } }
    Behavior on scale { NumberAnimation { duration: 200; easing.type: Easing.OutQuad } }

    CardOutline {
        anchors.fill: parent
        radius: 14
        fillFrom: Qt.rgba(NeonColors.magenta.r, NeonColors.magenta.g, NeonColors.magenta.b, 0.15)
        fillTo: Qt.rgba(NeonColors.darkBg.r, NeonColors.darkBg.g, NeonColors.darkBg.b, 0.85)
        strokeFrom: Qt.rgba(NeonColors.magenta.r, NeonColors.magenta.g, NeonColors.magenta.b, 0.4)
        strokeTo: Qt.rgba(NeonColors.purple.r, NeonColors.purple.g, NeonColors.purple.b, 0.2)
    }

    ColumnLayout {
        id: content
        anchors.fill: parent
        anchors.margins: 16
        spacing: 12

        AbstractButton {
            objectName: "aiRecognitionButton"
            Layout.alignment: Qt.AlignHCenter
            visible: card.cards.showsAIButton
            implicitHeight: Math.max(40, aiLabel.implicitHeight)
            leftPadding: 18
            rightPadding: 18
            focusPolicy: Qt.NoFocus
            hoverEnabled: true
            ToolTip.visible: hovered
            ToolTip.text: card.cards.aiRecognitionTitle
            onClicked: card.cards.startAIRecognition()
            background: Rectangle {
                radius: height / 2
                color: NeonColors.cyan
            }
            contentItem: Row {
                id: aiLabel
                spacing: 6
                SymbolImage {
                    anchors.verticalCenter: parent.verticalCenter
                    symbol: "sparkles"
                    tint: NeonColors.darkBg
                    size: 13
                }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: card.cards.aiRecognitionTitle
                    color: NeonColors.darkBg
                    font.pixelSize: 13
                    font.weight: Font.DemiBold
                }
            }
        }

        ColumnLayout {
            Layout.fillWidth: true
            spacing: 4

            // One line: the texts shrink to 85 % before they are cut.
            Item {
                id: headline
                Layout.fillWidth: true
                implicitHeight: headlineRow.height
                readonly property real room: Math.max(0, width - 16)
                readonly property real natural: titleMetrics.advanceWidth + messageMetrics.advanceWidth
                                                + (titleText.visible ? 8 : 0)
                readonly property real fit: natural > 0 ? Math.max(0.85, Math.min(1, room / natural)) : 1
                TextMetrics { id: titleMetrics; font.pixelSize: 14; font.weight: Font.DemiBold; text: titleText.visible ? card.cards.failureTitle : "" }
                TextMetrics { id: messageMetrics; font.pixelSize: 12; text: card.cards.failureMessage }

                Row {
                    id: headlineRow
                    objectName: "failureHeadline"
                    anchors.horizontalCenter: parent.horizontalCenter
                    spacing: 8
                    Text {
                        id: titleText
                        objectName: "failureTitle"
                        visible: card.cards.failureTitle.length > 0
                        text: card.cards.failureTitle
                        color: "white"
                        font.pixelSize: 14 * headline.fit
                        font.weight: Font.DemiBold
                        width: Math.min(titleMetrics.advanceWidth * headline.fit + 1, headline.room)
                        elide: Text.ElideRight
                        maximumLineCount: 1
                    }
                    Text {
                        objectName: "failureMessage"
                        y: titleText.visible ? titleText.baselineOffset - baselineOffset : 0
                        text: card.cards.failureMessage
                        color: Qt.rgba(1, 1, 1, 0.6)
                        font.pixelSize: 12 * headline.fit
                        width: Math.min(messageMetrics.advanceWidth * headline.fit + 1,
                                        Math.max(0, headline.room - (titleText.visible ? titleText.width + 8 : 0)))
                        elide: Text.ElideRight
                        maximumLineCount: 1
                    }
                }
            }
            Row {
                objectName: "privacyNote"
                Layout.alignment: Qt.AlignHCenter
                Layout.topMargin: 4
                visible: card.cards.showsPrivacyNote
                spacing: 4
                SymbolImage {
                    anchors.verticalCenter: parent.verticalCenter
                    symbol: "lock.shield"
                    tint: Qt.rgba(1, 1, 1, 0.48)
                    size: 10
                }
                Text {
                    text: card.cards.privacyMessage
                    color: Qt.rgba(1, 1, 1, 0.48)
                    font.pixelSize: 10
                    horizontalAlignment: Text.AlignHCenter
                }
            }
        }

        // What to do about it; selectable, so that a command can be copied.
        TextEdit {
            objectName: "failureGuidance"
            Layout.fillWidth: true
            visible: card.cards.showsGuidance
            text: card.cards.guidance
            readOnly: true
            selectByMouse: true
            wrapMode: TextEdit.Wrap
            horizontalAlignment: TextEdit.AlignHCenter
            color: Qt.rgba(1, 1, 1, 0.72)
            selectionColor: Qt.rgba(NeonColors.cyan.r, NeonColors.cyan.g, NeonColors.cyan.b, 0.4)
            font.pixelSize: 11
        }

        AIRecognitionProcessDisclosure {
            id: disclosure
            Layout.fillWidth: true
            // Only the account gives way when the card is held below its
            // natural height (the player keeps it above the chrome).
            Layout.fillHeight: true
            Layout.minimumHeight: minimumHeight
            Layout.maximumHeight: implicitHeight
            visible: card.cards.hasProcess
            cards: card.cards
        }

        Row {
            Layout.alignment: Qt.AlignHCenter
            Layout.topMargin: 4
            spacing: 16

            AbstractButton {
                objectName: "failureRetryButton"
                visible: card.cards.showsRetry
                implicitHeight: 48
                leftPadding: 16
                rightPadding: 16
                focusPolicy: Qt.NoFocus
                hoverEnabled: true
                ToolTip.visible: hovered
                ToolTip.text: card.cards.retryTitle
                onClicked: card.cards.retryRecognition()
                background: Rectangle {
                    radius: 8
                    color: "transparent"
                    border.width: 1
                    border.color: Qt.rgba(NeonColors.cyan.r, NeonColors.cyan.g, NeonColors.cyan.b, 0.6)
                }
                contentItem: Row {
                    id: retryRow
                    spacing: 6
                    SymbolImage {
                        anchors.verticalCenter: parent.verticalCenter
                        symbol: "arrow.clockwise"
                        tint: NeonColors.cyan
                        size: 13
                    }
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        text: card.cards.retryTitle
                        color: NeonColors.cyan
                        font.pixelSize: 13
                        font.weight: Font.Medium
                    }
                }
            }
            AbstractButton {
                objectName: "failureDismissButton"
                implicitHeight: 48
                leftPadding: 16
                rightPadding: 16
                focusPolicy: Qt.NoFocus
                hoverEnabled: true
                ToolTip.visible: hovered
                ToolTip.text: card.cards.dismissTitle
                onClicked: card.cards.dismissFailure()
                contentItem: Text {
                    text: card.cards.dismissTitle
                    color: Qt.rgba(1, 1, 1, 0.6)
                    font.pixelSize: 13
                    font.weight: Font.Medium
                    verticalAlignment: Text.AlignVCenter
                }
            }
        }
    }
}
