import QtQuick
import QtQuick.Controls.Basic
import Qt5Compat.GraphicalEffects
import Orvane

// The login sheet: a dark card with the WeChat QR panel or the phone-code
// form, the consent links, the mode switch, help and close.
Item {
    id: sheet
    objectName: "LoginView"

    property LoginViewModel model

    width: 460
    height: card.height

    SoftShadow {
        anchors.fill: card
        source: card
        color: Qt.rgba(0, 0, 0, 0.35)
        radius: 24
        samples: 49
        verticalOffset: 10
        transparentBorder: true
    }

    Rectangle {
        id: card
        objectName: "loginCard"
        width: 460
        height: column.implicitHeight + 64
        radius: 18
        color: NeonColors.cardBg
        border.width: 1
        border.color: Qt.rgba(1, 1, 1, 0.12)

        Column {
            id: column
            y: 32
            width: parent.width
            spacing: 24

            Text {
                objectName: "loginTitle"
                anchors.horizontalCenter: parent.horizontalCenter
                topPadding: 20
                text: sheet.model.labels.title
                font.pixelSize: 28
                font.weight: Font.DemiBold
                color: "white"
            }

            // The login area: 300 wide, at least 300 high.
            Item {
                id: area
                objectName: "loginArea"
                anchors.horizontalCenter: parent.horizontalCenter
                width: 300
                height: Math.max(300, sheet.model.usePhone ? phoneLoader.implicitHeight : 300)

                Rectangle {
                    id: weChatFrame
                    objectName: "weChatPanel"
                    visible: !sheet.model.usePhone
                    width: 300
                    height: 300
                    radius: 12
                    color: NeonColors.darkBg
                    clip: true
                    layer.enabled: true
                    layer.effect: OpacityMask {
                        maskSource: Rectangle { width: weChatFrame.width; height: weChatFrame.height; radius: 12 }
                    }

                    Loader {
                        id: webLoader
                        objectName: "weChatWebViewLoader"
                        anchors.fill: parent
                        active: weChatFrame.visible && sheet.model.weChatPanel === "web"
                                && sheet.model.webViewSource.length > 0
                        source: active ? sheet.model.webViewSource : ""
                    }
                    Binding {
                        target: webLoader.item
                        property: "url"
                        value: sheet.model.challengePageURL
                        when: webLoader.status === Loader.Ready
                    }

                    Column {
                        objectName: "weChatConnecting"
                        anchors.centerIn: parent
                        spacing: 12
                        visible: sheet.model.weChatPanel === "connecting"
                        BusyIndicator {
                            objectName: "weChatConnectingSpinner"
                            palette.dark: "white"
                            anchors.horizontalCenter: parent.horizontalCenter
                            running: parent.visible
                        }
                        Text {
                            objectName: "weChatConnectingText"
                            anchors.horizontalCenter: parent.horizontalCenter
                            text: sheet.model.labels.connecting
                            font.pixelSize: 13
                            color: Qt.rgba(1, 1, 1, 0.6)
                        }
                    }

                    Column {
                        objectName: "weChatRetry"
                        anchors.centerIn: parent
                        width: parent.width - 32
                        spacing: 12
                        visible: sheet.model.weChatPanel === "retry"
                        Text {
                            objectName: "weChatErrorText"
                            width: parent.width
                            visible: text.length > 0
                            text: sheet.model.errorText
                            horizontalAlignment: Text.AlignHCenter
                            wrapMode: Text.Wrap
                            font.pixelSize: 12
                            color: Qt.rgba(1, 1, 1, 0.6)
                        }
                        Button {
                            id: retryButton
                            objectName: "weChatRetryButton"
                            anchors.horizontalCenter: parent.horizontalCenter
                            onClicked: sheet.model.retry()
                            background: Rectangle {
                                radius: 7
                                color: NeonColors.cyan
                                opacity: retryButton.down ? 0.8 : 1
                            }
                            contentItem: Text {
                                text: sheet.model.labels.retry
                                font.pixelSize: 13
                                font.weight: Font.DemiBold
                                color: NeonColors.darkBg
                                horizontalAlignment: Text.AlignHCenter
                                verticalAlignment: Text.AlignVCenter
                            }
                            leftPadding: 14
                            rightPadding: 14
                            topPadding: 7
                            bottomPadding: 7
                        }
                    }
                }

                Loader {
                    id: phoneLoader
                    width: 300
                    readonly property PhoneCodeFormModel form: sheet.model.usePhone ? sheet.model.phoneForm : null
                    function show() {
                        if (form)
                            setSource("PhoneCodeForm.qml", { model: form, width: 300 })
                        else
                            source = ""
                    }
                    onFormChanged: show()
                    Component.onCompleted: show()
                }
            }

            Row {
                objectName: "consentLine"
                anchors.horizontalCenter: parent.horizontalCenter
                spacing: 4
                Text {
                    objectName: "consentLead"
                    text: sheet.model.labels.consentLead
                    font.pixelSize: 12
                    color: Qt.rgba(1, 1, 1, 0.55)
                }
                AbstractButton {
                    objectName: "termsLink"
                    implicitWidth: termsText.implicitWidth
                    implicitHeight: termsText.implicitHeight
                    contentItem: Text {
                        id: termsText
                        text: sheet.model.labels.terms
                        font.pixelSize: 12
                        color: NeonColors.cyan
                    }
                    HoverHandler { cursorShape: Qt.PointingHandCursor }
                    onClicked: sheet.model.openTerms()
                }
                Text {
                    text: sheet.model.labels.and
                    font.pixelSize: 12
                    color: Qt.rgba(1, 1, 1, 0.55)
                }
                AbstractButton {
                    objectName: "privacyLink"
                    implicitWidth: privacyText.implicitWidth
                    implicitHeight: privacyText.implicitHeight
                    contentItem: Text {
                        id: privacyText
                        text: sheet.model.labels.privacy
                        font.pixelSize: 12
                        color: NeonColors.cyan
                    }
                    HoverHandler { cursorShape: Qt.PointingHandCursor }
                    onClicked: sheet.model.openPrivacy()
                }
            }

            // Help without a mail program: the address, selectable to copy.
            TextEdit {
                objectName: "loginHelpAddress"
                anchors.horizontalCenter: parent.horizontalCenter
                visible: sheet.model.showsHelpAddress
                width: 380
                text: sheet.model.helpAddressText
                readOnly: true
                selectByMouse: true
                wrapMode: TextEdit.Wrap
                horizontalAlignment: TextEdit.AlignHCenter
                font.pixelSize: 12
                color: Qt.rgba(1, 1, 1, 0.8)
                selectionColor: Qt.rgba(NeonColors.cyan.r, NeonColors.cyan.g, NeonColors.cyan.b, 0.4)
            }

            AbstractButton {
                objectName: "loginSwitchButton"
                anchors.horizontalCenter: parent.horizontalCenter
                implicitWidth: switchText.implicitWidth
                implicitHeight: switchText.implicitHeight
                contentItem: Text {
                    id: switchText
                    objectName: "loginSwitchText"
                    text: sheet.model.switchTitle
                    font.pixelSize: 13
                    color: Qt.rgba(1, 1, 1, 0.8)
                }
                onClicked: sheet.model.switchMode()
            }
        }

        Row {
            anchors.top: parent.top
            anchors.right: parent.right
            anchors.margins: 10
            spacing: 4

            AbstractButton {
                objectName: "loginHelpButton"
                width: 28
                height: 28
                Accessible.name: sheet.model.labels.helpName
                ToolTip.visible: hovered
                ToolTip.delay: 600
                ToolTip.text: sheet.model.labels.helpName
                contentItem: SymbolImage {
                    symbol: "questionmark.circle"
                    size: 18
                    tint: Qt.rgba(1, 1, 1, 0.55)
                    fillMode: Image.Pad
                }
                onClicked: sheet.model.openHelp()
            }
            AbstractButton {
                objectName: "loginCloseButton"
                width: 28
                height: 28
                Accessible.name: sheet.model.labels.closeName
                ToolTip.visible: hovered
                ToolTip.delay: 600
                ToolTip.text: sheet.model.labels.closeTooltip
                contentItem: SymbolImage {
                    symbol: "xmark"
                    size: 18
                    tint: Qt.rgba(1, 1, 1, 0.55)
                    fillMode: Image.Pad
                }
                onClicked: sheet.model.close()
            }
        }
    }
}
