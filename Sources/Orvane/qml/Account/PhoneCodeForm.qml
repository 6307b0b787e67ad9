import QtQuick
import QtQuick.Controls.Basic
import Orvane

// The phone-code form: number, SMS code, the resend and verify buttons, the
// status line and the footnote. Everything it decides is its model's.
Column {
    id: form
    objectName: "PhoneCodeForm"

    property PhoneCodeFormModel model

    spacing: 16
    enabled: !model.isBusy

    Connections {
        target: form.model
        function onFocusedFieldChanged() {
            if (form.model.focusedField === "code")
                codeField.forceActiveFocus()
        }
    }

    Column {
        width: parent.width
        spacing: 8

        Item {
            width: parent.width
            height: 42
            Row {
                anchors.fill: parent
                spacing: 12
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: form.model.labels.countryPrefix
                    font.pixelSize: 13
                    font.weight: Font.Medium
                    color: "white"
                    Accessible.ignored: true
                }
                Rectangle {
                    anchors.verticalCenter: parent.verticalCenter
                    width: 1
                    height: 16
                    color: Qt.rgba(1, 1, 1, 0.25)
                }
                TextField {
                    id: phoneField
                    objectName: "phoneField"
                    anchors.verticalCenter: parent.verticalCenter
                    width: parent.width - x
                    placeholderText: form.model.labels.phonePlaceholder
                    placeholderTextColor: Qt.rgba(1, 1, 1, 0.4)
                    text: form.model.phone
                    onTextEdited: form.model.phone = text
                    inputMethodHints: Qt.ImhDialableCharactersOnly | Qt.ImhNoPredictiveText
                    Accessible.name: form.model.labels.phoneAccessibleName
                    font.pixelSize: 13
                    color: "white"
                    background: null
                    leftPadding: 0
                    onActiveFocusChanged: if (activeFocus) form.model.focusedField = "phone"
                    onAccepted: form.model.submitPhone()
                }
            }
            Rectangle {
                objectName: "phoneUnderline"
                anchors.bottom: parent.bottom
                width: parent.width
                height: phoneField.activeFocus ? 2 : 1
                color: phoneField.activeFocus ? NeonColors.cyan : Qt.rgba(1, 1, 1, 0.45 * 0.6)
                Accessible.ignored: true
            }
        }

        Item {
            width: parent.width
            height: 42
            Row {
                anchors.fill: parent
                spacing: 8
                TextField {
                    id: codeField
                    objectName: "codeField"
                    anchors.verticalCenter: parent.verticalCenter
                    width: parent.width - resendButton.width - parent.spacing
                    placeholderText: form.model.labels.codePlaceholder
                    placeholderTextColor: Qt.rgba(1, 1, 1, 0.4)
                    text: form.model.code
                    onTextEdited: form.model.code = text
                    inputMethodHints: Qt.ImhDigitsOnly | Qt.ImhSensitiveData | Qt.ImhNoPredictiveText
                    Accessible.name: form.model.labels.codeAccessibleName
                    font.pixelSize: 13
                    color: "white"
                    background: null
                    leftPadding: 0
                    onActiveFocusChanged: if (activeFocus) form.model.focusedField = "code"
                    onAccepted: form.model.submitCode()
                }
                AbstractButton {
                    id: resendButton
                    objectName: "resendButton"
                    anchors.verticalCenter: parent.verticalCenter
                    enabled: form.model.canResend
                    implicitWidth: resendText.implicitWidth
                    implicitHeight: resendText.implicitHeight + 6
                    contentItem: Text {
                        id: resendText
                        objectName: "resendTitle"
                        text: form.model.resendTitle
                        font.pixelSize: 13
                        font.weight: Font.Medium
                        color: form.model.canResend ? NeonColors.cyan : Qt.rgba(1, 1, 1, 0.45)
                        verticalAlignment: Text.AlignVCenter
                    }
                    background: null
                    onClicked: form.model.sendCode()
                }
            }
            Rectangle {
                objectName: "codeUnderline"
                anchors.bottom: parent.bottom
                width: parent.width
                height: codeField.activeFocus ? 2 : 1
                color: codeField.activeFocus ? NeonColors.cyan : Qt.rgba(1, 1, 1, 0.45 * 0.6)
                Accessible.ignored: true
            }
        }
    }

    Button {
        id: verifyButton
        objectName: "verifyButton"
        width: parent.width
        height: 36
        enabled: form.model.canVerify
        onClicked: form.model.verifyCode()
        background: Rectangle {
            radius: 8
            color: form.model.canVerify ? NeonColors.cyan : Qt.rgba(1, 1, 1, 0.16)
            opacity: verifyButton.down ? 0.8 : 1
        }
        contentItem: Row {
            spacing: 8
            Item {
                width: Math.max(0, (verifyButton.availableWidth - (spinner.visible ? spinner.width + 8 : 0) - verifyText.implicitWidth) / 2)
                height: 1
            }
            InsightSpinner {
                id: spinner
                objectName: "verifySpinner"
                visible: form.model.isBusy
                size: 16
                tint: verifyText.color
                anchors.verticalCenter: parent.verticalCenter
            }
            Text {
                id: verifyText
                objectName: "verifyTitle"
                anchors.verticalCenter: parent.verticalCenter
                text: form.model.verifyTitle
                font.pixelSize: 14
                font.weight: Font.DemiBold
                color: form.model.canVerify ? NeonColors.darkBg : Qt.rgba(1, 1, 1, 0.55)
            }
        }
    }

    Text {
        objectName: "phoneFormMessage"
        width: parent.width
        visible: form.model.message.length > 0
        text: form.model.message
        wrapMode: Text.Wrap
        font.pixelSize: 12
        color: "white"
    }

    Text {
        objectName: "phoneFormFootnote"
        width: parent.width
        text: form.model.footnote
        wrapMode: Text.Wrap
        font.pixelSize: 10
        color: Qt.rgba(1, 1, 1, 0.55)
    }
}
