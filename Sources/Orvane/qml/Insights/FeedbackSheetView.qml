import QtQuick
import QtQuick.Controls.Basic
import Orvane

// The sheet in which the listener reports wrong song-insight data. Empty
// when there is nothing to report on (no model).
Rectangle {
    id: sheet
    objectName: "FeedbackSheetView"

    property FeedbackSheetModel model

    implicitWidth: 320
    implicitHeight: sheet.model ? body.implicitHeight + 40 : 120
    color: Qt.rgba(0.1, 0.1, 0.12, 1)
    radius: 10

    Column {
        id: body
        x: 20
        y: 20
        width: sheet.width - 40
        visible: sheet.model !== null
        spacing: 16

        Item {
            width: parent.width
            height: Math.max(titleText.implicitHeight, closeButton.height)
            Text {
                id: titleText
                anchors.verticalCenter: parent.verticalCenter
                text: sheet.model ? sheet.model.title : ""
                font.pixelSize: 14
                font.bold: true
                color: "white"
            }
            AbstractButton {
                id: closeButton
                objectName: "feedbackCloseButton"
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                implicitWidth: 18
                implicitHeight: 18
                contentItem: SymbolImage {
                    symbol: "xmark"
                    size: 14
                    tint: Qt.rgba(1, 1, 1, 0.5)
                }
                onClicked: sheet.model.dismiss()
            }
        }

        Row {
            objectName: "feedbackTypePicker"
            width: parent.width
            spacing: 10
            Text {
                id: typeCaption
                topPadding: 1
                text: sheet.model ? sheet.model.typeCaption : ""
                font.pixelSize: 12
                color: Qt.rgba(1, 1, 1, 0.8)
            }
            Column {
                spacing: 6
                Repeater {
                    model: sheet.model ? sheet.model.feedbackTypes : []
                    RadioButton {
                        id: option
                        objectName: "feedbackType_" + modelData.key
                        checked: sheet.model.selectedType === modelData.key
                        text: modelData.label
                        padding: 0
                        spacing: 6
                        font.pixelSize: 12
                        onClicked: sheet.model.selectedType = modelData.key
                        indicator: Rectangle {
                            x: option.leftPadding
                            anchors.verticalCenter: parent.verticalCenter
                            width: 14
                            height: 14
                            radius: 7
                            color: option.checked ? NeonColors.cyan : Qt.rgba(1, 1, 1, 0.08)
                            border.width: 1
                            border.color: option.checked ? NeonColors.cyan : Qt.rgba(1, 1, 1, 0.3)
                            Rectangle {
                                anchors.centerIn: parent
                                width: 6
                                height: 6
                                radius: 3
                                color: "#0A0A0F"
                                visible: option.checked
                            }
                        }
                        contentItem: Text {
                            leftPadding: option.indicator.width + option.spacing
                            text: option.text
                            font: option.font
                            color: Qt.rgba(1, 1, 1, 0.8)
                            verticalAlignment: Text.AlignVCenter
                        }
                    }
                }
            }
        }

        Column {
            width: parent.width
            spacing: 6
            Text {
                text: sheet.model ? sheet.model.descriptionCaption : ""
                font.pixelSize: 11
                font.weight: Font.Medium
                color: Qt.rgba(1, 1, 1, 0.5)
            }
            Rectangle {
                objectName: "feedbackDescriptionFrame"
                width: parent.width
                height: 70
                radius: 6
                color: Qt.rgba(1, 1, 1, 0.04)
                border.width: 1
                border.color: Qt.rgba(1, 1, 1, 0.12)
                clip: true
                Flickable {
                    id: descriptionScroller
                    anchors.fill: parent
                    anchors.margins: 1
                    contentHeight: descriptionEditor.implicitHeight
                    clip: true
                    boundsBehavior: Flickable.StopAtBounds
                    TextArea.flickable: TextArea {
                        id: descriptionEditor
                        objectName: "feedbackDescription"
                        padding: 6
                        wrapMode: TextEdit.Wrap
                        font.pixelSize: 12
                        color: "white"
                        selectionColor: Qt.rgba(0, 0.85, 1, 0.35)
                        selectedTextColor: "white"
                        background: null
                        text: sheet.model ? sheet.model.description : ""
                        onTextChanged: if (sheet.model) sheet.model.description = text
                    }
                }
            }
        }

        Column {
            width: parent.width
            spacing: 6
            Text {
                text: sheet.model ? sheet.model.contactCaption : ""
                font.pixelSize: 11
                font.weight: Font.Medium
                color: Qt.rgba(1, 1, 1, 0.5)
            }
            TextField {
                objectName: "feedbackContact"
                width: parent.width
                padding: 8
                font.pixelSize: 12
                color: "white"
                placeholderText: sheet.model ? sheet.model.contactPlaceholder : ""
                placeholderTextColor: Qt.rgba(1, 1, 1, 0.3)
                selectionColor: Qt.rgba(0, 0.85, 1, 0.35)
                selectedTextColor: "white"
                text: sheet.model ? sheet.model.contact : ""
                onTextChanged: if (sheet.model) sheet.model.contact = text
                background: Rectangle {
                    radius: 6
                    color: Qt.rgba(1, 1, 1, 0.04)
                    border.width: 1
                    border.color: Qt.rgba(1, 1, 1, 0.12)
                }
            }
        }

        Text {
            objectName: "feedbackError"
            width: parent.width
            visible: sheet.model !== null && sheet.model.showsError
            text: sheet.model ? sheet.model.errorMessage : ""
            font.pixelSize: 11
            color: Qt.rgba(1, 0.23, 0.19, 0.8)
            wrapMode: Text.Wrap
        }

        Text {
            objectName: "feedbackSuccess"
            width: parent.width
            visible: sheet.model !== null && sheet.model.success
            text: sheet.model ? sheet.model.successMessage : ""
            font.pixelSize: 11
            color: Qt.rgba(0.2, 0.78, 0.35, 0.8)
            wrapMode: Text.Wrap
        }

        Item {
            width: parent.width
            height: submitButton.height
            InsightButton {
                id: submitButton
                objectName: "feedbackSubmitButton"
                anchors.right: parent.right
                prominent: true
                text: sheet.model ? sheet.model.buttonText : ""
                busy: sheet.model !== null && sheet.model.buttonShowsProgress
                enabled: sheet.model !== null && sheet.model.buttonEnabled
                implicitWidth: Math.max(64, implicitContentWidth + leftPadding + rightPadding)
                onClicked: sheet.model.pressButton()
            }
        }
    }
}
