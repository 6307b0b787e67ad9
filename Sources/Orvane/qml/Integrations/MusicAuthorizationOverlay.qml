import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Qt5Compat.GraphicalEffects
import Orvane

// The authorisation overlay of one platform over the whole window: the
// dimmed backdrop that takes every click and the glass panel. NetEase Cloud
// Music shows the QR code; QQ Music the mode switch and the QR code or the
// official web login.
Item {
    id: overlay
    objectName: qq() ? "qqMusicAuthorizationOverlay" : "netEaseAuthorizationOverlay"

    property MusicAuthorizationPanelModel panelModel
    readonly property bool shown: panelModel !== null && panelModel.active

    // Read afresh in each binding, so a binding never meets a stale answer.
    function qq() { return panelModel !== null && panelModel.hasModeSwitch }

    z: panelModel ? panelModel.z : 0
    visible: glass.opacity > 0

    Rectangle {
        anchors.fill: parent
        color: NeonColors.ultraThinMaterial
        opacity: overlay.shown ? 0.8 : 0
        Behavior on opacity { NumberAnimation { duration: 200; easing.type: Easing.InOutQuad } }
        Rectangle {
            anchors.fill: parent
            color: Qt.rgba(0, 0, 0, 0.40)
        }
    }
    MouseArea {
        anchors.fill: parent
        enabled: overlay.shown
        acceptedButtons: Qt.AllButtons
        onWheel: wheel => wheel.accepted = true
    }

    GlassPanel {
        id: glass
        objectName: "authorizationPanel"
        anchors.centerIn: parent
        width: overlay.qq() ? 620 : 360
        height: overlay.qq() ? 640 : panel.implicitHeight + 56
        cornerRadius: 24
        borderOpacity: 0.3
        glowColor: overlay.panelModel ? overlay.panelModel.glowColor : NeonColors.mint
        scale: overlay.shown ? 1 : 0
        opacity: overlay.shown ? 1 : 0
        Behavior on scale { NumberAnimation { duration: 200; easing.type: Easing.InOutQuad } }
        Behavior on opacity { NumberAnimation { duration: 200; easing.type: Easing.InOutQuad } }

        Column {
            id: panel
            x: overlay.qq() ? 24 : 28
            y: overlay.qq() ? 24 : 28
            width: glass.width - 2 * x
            spacing: overlay.qq() ? 14 : 20

            // Header: the title group (centred for NetEase) and the close button.
            Item {
                width: parent.width
                height: 28
                Row {
                    id: titleGroup
                    anchors.verticalCenter: parent.verticalCenter
                    x: overlay.panelModel && overlay.panelModel.titleCentred ? (parent.width - width) / 2 : 0
                    spacing: 8
                    layer.enabled: true
                    layer.effect: NeonGlowEffect { glowColor: overlay.panelModel ? overlay.panelModel.glowColor : "white"; glowRadius: 4 }
                    MusicIconView {
                        anchors.verticalCenter: parent.verticalCenter
                        imageName: overlay.panelModel ? overlay.panelModel.logoName : ""
                        color: overlay.panelModel ? overlay.panelModel.logoColor : "white"
                        size: 22
                    }
                    Text {
                        objectName: "authorizationTitle"
                        anchors.verticalCenter: parent.verticalCenter
                        text: overlay.panelModel ? overlay.panelModel.title : ""
                        font.pixelSize: 18
                        font.bold: true
                        color: "white"
                    }
                }
                AbstractButton {
                    objectName: "authorizationCloseButton"
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    width: 22
                    height: 22
                    contentItem: SymbolImage {
                        symbol: "xmark.circle.fill"
                        size: 18
                        tint: Qt.rgba(1, 1, 1, 0.5)
                        fillMode: Image.Pad
                    }
                    onClicked: overlay.panelModel.cancel()
                }
            }

            // QQ Music: the explanation and the mode switch.
            RowLayout {
                visible: overlay.qq()
                width: parent.width
                spacing: 12
                Text {
                    objectName: "authorizationExplanation"
                    Layout.fillWidth: true
                    text: overlay.panelModel ? overlay.panelModel.explanation : ""
                    font.pixelSize: 12
                    font.weight: Font.Medium
                    color: Qt.rgba(1, 1, 1, 0.82)
                    wrapMode: Text.Wrap
                    maximumLineCount: 2
                    elide: Text.ElideRight
                }
                Rectangle {
                    Layout.preferredWidth: 196
                    Layout.preferredHeight: modeRow.implicitHeight + 6
                    radius: 12
                    color: Qt.rgba(1, 1, 1, 0.08)
                    border.width: 1
                    border.color: Qt.rgba(1, 1, 1, 0.12)
                    Row {
                        id: modeRow
                        x: 3
                        y: 3
                        width: parent.width - 6
                        spacing: 4
                        Repeater {
                            model: overlay.panelModel ? overlay.panelModel.modes : []
                            delegate: AbstractButton {
                                id: modeButton
                                required property var modelData
                                objectName: "authorizationMode_" + modelData.mode
                                width: (modeRow.width - 4) / 2
                                height: modeText.implicitHeight + 16
                                onClicked: overlay.panelModel.selectLoginMode(modelData.mode)
                                background: Rectangle {
                                    radius: 9
                                    color: modeButton.modelData.selected ? "#0A84FF" : Qt.rgba(1, 1, 1, 0.06)
                                    border.width: 1
                                    border.color: Qt.rgba(1, 1, 1, modeButton.modelData.selected ? 0.16 : 0.08)
                                }
                                contentItem: Text {
                                    id: modeText
                                    text: modeButton.modelData.title
                                    horizontalAlignment: Text.AlignHCenter
                                    verticalAlignment: Text.AlignVCenter
                                    font.pixelSize: 13
                                    font.bold: true
                                    color: modeButton.modelData.selected ? "white" : Qt.rgba(1, 1, 1, 0.86)
                                }
                            }
                        }
                    }
                }
            }

            // NetEase Cloud Music: the QR box.
            Rectangle {
                objectName: "netEaseQRBox"
                visible: !overlay.qq()
                anchors.horizontalCenter: parent.horizontalCenter
                width: 220
                height: 220
                radius: 14
                color: "white"
                border.width: 1
                border.color: Qt.rgba(1, 1, 1, 0.12)
                ImageView {
                    objectName: "authorizationQRImage"
                    anchors.fill: parent
                    anchors.margins: 12
                    visible: overlay.panelModel !== null && overlay.panelModel.showsQRImage
                    crisp: true
                    Binding on image {
                        when: overlay.panelModel !== null
                        value: overlay.panelModel ? overlay.panelModel.qrImage : null
                    }
                }
                SymbolImage {
                    objectName: "authorizationQRPlaceholder"
                    anchors.centerIn: parent
                    visible: overlay.panelModel !== null && !overlay.panelModel.showsQRImage
                    symbol: "qrcode"
                    size: 64
                    tint: Qt.rgba(0, 0, 0, 0.72)
                }
            }

            // QQ Music: the login area.
            Rectangle {
                objectName: "qqMusicLoginArea"
                visible: overlay.qq()
                anchors.horizontalCenter: parent.horizontalCenter
                width: 340
                height: 400
                radius: 12
                color: "white"
                border.width: 1
                border.color: Qt.rgba(NeonColors.mint.r, NeonColors.mint.g, NeonColors.mint.b, 0.3)
                ImageView {
                    objectName: "authorizationQRImage"
                    anchors.fill: parent
                    anchors.margins: 26
                    visible: overlay.qq() && overlay.panelModel.showsQRImage
                    crisp: true
                    Binding on image {
                        when: overlay.panelModel !== null
                        value: overlay.panelModel ? overlay.panelModel.qrImage : null
                    }
                }
                Item {
                    id: webArea
                    objectName: "qqMusicWebLoginArea"
                    visible: overlay.qq() && overlay.panelModel.showsWebLogin
                    // 336 by 396 in either mode: the area less 2 on every side.
                    anchors.fill: parent
                    anchors.margins: 2
                    layer.enabled: true
                    layer.effect: OpacityMask {
                        maskSource: Rectangle { width: webArea.width; height: webArea.height; radius: 10 }
                    }
                    Loader {
                        id: webLoader
                        objectName: "qqMusicWebLoginLoader"
                        anchors.fill: parent
                        active: overlay.panelModel !== null && overlay.shown && webArea.visible
                                && overlay.panelModel.webViewSource.length > 0
                        source: active && overlay.panelModel ? overlay.panelModel.webViewSource : ""
                    }
                    Binding {
                        target: webLoader.item
                        property: "loginMode"
                        value: overlay.panelModel ? overlay.panelModel.loginMode : "qq"
                        when: webLoader.status === Loader.Ready
                    }
                    Connections {
                        target: webLoader.item
                        ignoreUnknownSignals: true
                        function onCookieDetected(cookie) { overlay.panelModel.submitCookie(cookie) }
                        function onAuthorizationCodeDetected(code, loginType) { overlay.panelModel.submitAuthorizationCode(code, loginType) }
                    }
                }
            }
            Text {
                objectName: "authorizationHint"
                visible: overlay.qq() && overlay.panelModel.showsQRImage
                width: parent.width
                text: overlay.panelModel ? overlay.panelModel.hint : ""
                font.pixelSize: 12
                font.weight: Font.DemiBold
                color: Qt.rgba(1, 1, 1, 0.74)
            }

            // NetEase: the status block and the wide cancel button.
            Column {
                visible: !overlay.qq()
                width: parent.width
                spacing: 8
                Text {
                    objectName: "authorizationMessage"
                    width: parent.width
                    height: Math.max(32, implicitHeight)
                    text: overlay.panelModel ? overlay.panelModel.message : ""
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    maximumLineCount: 2
                    elide: Text.ElideRight
                    font.pixelSize: 12
                    font.weight: Font.DemiBold
                    color: Qt.rgba(1, 1, 1, 0.82)
                }
                InsightSpinner {
                    objectName: "authorizationSpinner"
                    anchors.horizontalCenter: parent.horizontalCenter
                    size: 16
                    tint: "white"
                }
            }
            AbstractButton {
                objectName: "authorizationCancelButton"
                visible: !overlay.qq()
                width: parent.width
                height: cancelText.implicitHeight + 22
                background: Rectangle {
                    radius: 12
                    color: Qt.rgba(1, 1, 1, 0.08)
                    border.width: 1
                    border.color: Qt.rgba(1, 1, 1, 0.12)
                }
                contentItem: Text {
                    id: cancelText
                    text: overlay.panelModel ? overlay.panelModel.cancelText : ""
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                    font.pixelSize: 12
                    font.bold: true
                    color: Qt.rgba(1, 1, 1, 0.86)
                }
                onClicked: overlay.panelModel.cancel()
            }

            // QQ Music: the status row.
            RowLayout {
                visible: overlay.qq()
                width: parent.width
                spacing: 10
                InsightSpinner {
                    objectName: "qqAuthorizationSpinner"
                    size: 16
                    tint: NeonColors.mint
                    Layout.alignment: Qt.AlignVCenter
                }
                Text {
                    objectName: "qqAuthorizationMessage"
                    Layout.fillWidth: true
                    text: overlay.panelModel ? overlay.panelModel.message : ""
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    font.pixelSize: 12
                    font.weight: Font.DemiBold
                    color: Qt.rgba(1, 1, 1, 0.82)
                }
                AbstractButton {
                    objectName: "qqAuthorizationCancelButton"
                    implicitWidth: cancelRow.implicitWidth + 24
                    implicitHeight: cancelRow.implicitHeight + 18
                    background: Rectangle {
                        radius: 10
                        color: Qt.rgba(1, 1, 1, 0.08)
                        border.width: 1
                        border.color: Qt.rgba(1, 1, 1, 0.12)
                    }
                    contentItem: Item {
                        Row {
                            id: cancelRow
                            anchors.centerIn: parent
                            spacing: 5
                            SymbolImage {
                                anchors.verticalCenter: parent.verticalCenter
                                symbol: "xmark.circle"
                                size: 13
                                tint: Qt.rgba(1, 1, 1, 0.86)
                            }
                            Text {
                                anchors.verticalCenter: parent.verticalCenter
                                text: overlay.panelModel ? overlay.panelModel.cancelText : ""
                                font.pixelSize: 12
                                font.bold: true
                                color: Qt.rgba(1, 1, 1, 0.86)
                            }
                        }
                    }
                    onClicked: overlay.panelModel.cancel()
                }
            }
        }
    }
}
