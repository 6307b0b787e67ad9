import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Controls
import QtQuick.Layouts
import Orvane

// The account row of the settings page: guest, restoring, expired or the
// signed-in account, and the sheet that binds a mobile number. "embedded"
// draws the row alone (the page draws the card); "standalone" draws its own.
Item {
    id: view
    objectName: "AccountSettingsView"

    property AccountSettingsViewModel model
    property string presentation: "embedded"

    readonly property bool standalone: presentation === "standalone"
    readonly property real inset: standalone ? 16 : 0

    implicitWidth: 300
    implicitHeight: row.implicitHeight + 2 * inset

    Rectangle {
        objectName: "accountCardBackground"
        anchors.fill: parent
        visible: view.standalone
        radius: 16
        color: Qt.rgba(1, 1, 1, 0.06)
        border.width: 1
        border.color: Qt.rgba(1, 1, 1, 0.12)
    }

    RowLayout {
        id: row
        objectName: "accountRow"
        x: view.inset
        y: view.inset
        width: view.width - 2 * view.inset
        spacing: 12
        visible: view.model !== null

        // The picture of a WeChat account, or the round symbol tile.
        Item {
            Layout.preferredWidth: 38
            Layout.preferredHeight: 38
            Layout.alignment: Qt.AlignVCenter
            Accessible.ignored: true

            Rectangle {
                objectName: "accountPlaceholder"
                anchors.fill: parent
                visible: view.model && !view.model.showsAvatar
                radius: 19
                color: Qt.rgba(NeonColors.cyan.r, NeonColors.cyan.g, NeonColors.cyan.b, 0.10)
                border.width: 1
                border.color: Qt.rgba(1, 1, 1, 0.08)
                SymbolImage {
                    anchors.centerIn: parent
                    symbol: view.model ? view.model.placeholderSymbol : ""
                    size: 22
                    tint: Qt.rgba(NeonColors.cyan.r, NeonColors.cyan.g, NeonColors.cyan.b, 0.78)
                }
            }
            Item {
                objectName: "accountAvatar"
                anchors.fill: parent
                visible: view.model && view.model.showsAvatar
                SymbolImage {
                    objectName: "accountAvatarFallback"
                    anchors.fill: parent
                    size: 38
                    visible: !avatarImage.ready
                    symbol: "person.crop.circle.fill"
                    tint: Qt.rgba(1, 1, 1, 0.42)
                }
                RemoteImage {
                    id: avatarImage
                    objectName: "accountAvatarImage"
                    anchors.fill: parent
                    radius: 19
                    url: view.model ? view.model.avatarURL : ""
                }
            }
        }

        // Restoring: a spinner and its line instead of the texts.
        InsightSpinner {
            objectName: "accountRestoringSpinner"
            visible: view.model && view.model.rowKind === "restoring"
            size: 16
            tint: "white"
            Layout.alignment: Qt.AlignVCenter
        }
        Text {
            objectName: "accountRestoringText"
            visible: view.model && view.model.rowKind === "restoring"
            text: view.model ? view.model.restoringText : ""
            font.pixelSize: 12
            font.weight: Font.Medium
            color: Qt.rgba(1, 1, 1, 0.64)
            Layout.fillWidth: true
        }

        Column {
            visible: view.model && view.model.rowKind !== "restoring"
            spacing: 3
            Layout.fillWidth: true
            Layout.minimumWidth: 40
            Layout.rightMargin: 4
            Text {
                objectName: "accountTitle"
                width: parent.width
                text: view.model ? view.model.title : ""
                font.pixelSize: 13
                font.weight: Font.DemiBold
                color: "white"
                elide: Text.ElideRight
            }
            Text {
                objectName: "accountDetail"
                width: parent.width
                text: view.model ? view.model.detail : ""
                font.pixelSize: 11
                color: Qt.rgba(1, 1, 1, 0.52)
                wrapMode: Text.Wrap
            }
        }

        Button {
            id: loginButton
            objectName: "accountLoginButton"
            visible: view.model && (view.model.rowKind === "guest" || view.model.rowKind === "expired")
            Layout.leftMargin: 12
            Layout.alignment: Qt.AlignVCenter
            implicitWidth: Math.max(60, loginText.implicitWidth + 24)
            implicitHeight: 30
            onClicked: view.model.login()
            background: Rectangle {
                radius: 7
                color: NeonColors.cyan
                opacity: loginButton.down ? 0.8 : 1
            }
            contentItem: Text {
                id: loginText
                text: view.model ? view.model.labels.login : ""
                font.pixelSize: 14
                font.weight: Font.DemiBold
                color: NeonColors.darkBg
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
            }
        }

        AbstractButton {
            objectName: "bindPhoneButton"
            visible: view.model && view.model.rowKind === "account" && view.model.showsBindPhone
            Layout.alignment: Qt.AlignVCenter
            implicitWidth: bindText.implicitWidth
            implicitHeight: bindText.implicitHeight
            contentItem: Text {
                id: bindText
                text: view.model ? view.model.labels.bindPhone : ""
                font.pixelSize: 13
                color: NeonColors.cyan
            }
            onClicked: view.model.openPhoneBinding()
        }
        AbstractButton {
            objectName: "logoutButton"
            visible: view.model && view.model.rowKind === "account"
            Layout.alignment: Qt.AlignVCenter
            implicitWidth: logoutText.implicitWidth
            implicitHeight: logoutText.implicitHeight
            contentItem: Text {
                id: logoutText
                text: view.model ? view.model.labels.logout : ""
                font.pixelSize: 11
                font.weight: Font.Medium
                color: Qt.rgba(1, 0.27, 0.23, 1)
            }
            onClicked: view.model.logout()
        }
    }

    // The sheet that binds a mobile number to the shown account.
    Popup {
        id: bindingSheet
        objectName: "phoneBindingSheet"
        readonly property bool shown: view.model !== null && view.model.showPhoneBinding
        onShownChanged: shown ? open() : close()
        onClosed: if (view.model) view.model.closePhoneBinding()
        parent: Overlay.overlay
        anchors.centerIn: parent
        width: 360
        modal: true
        dim: true
        padding: 24
        closePolicy: Popup.CloseOnEscape
        background: Rectangle {
            radius: 14
            color: NeonColors.cardBg
            border.width: 1
            border.color: Qt.rgba(1, 1, 1, 0.12)
        }
        contentItem: Column {
            spacing: 16
            Item {
                width: parent.width
                height: Math.max(sheetTitle.implicitHeight, sheetClose.implicitHeight)
                Text {
                    id: sheetTitle
                    anchors.verticalCenter: parent.verticalCenter
                    text: view.model ? view.model.labels.bindingTitle : ""
                    font.pixelSize: 17
                    font.bold: true
                    color: "white"
                }
                AbstractButton {
                    id: sheetClose
                    objectName: "phoneBindingCloseButton"
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    implicitWidth: closeText.implicitWidth
                    implicitHeight: closeText.implicitHeight
                    contentItem: Text {
                        id: closeText
                        text: view.model ? view.model.labels.close : ""
                        font.pixelSize: 13
                        color: NeonColors.cyan
                    }
                    onClicked: view.model.closePhoneBinding()
                }
            }
            Loader {
                id: bindingForm
                width: parent.width
                readonly property PhoneCodeFormModel form: view.model && view.model.showPhoneBinding ? view.model.phoneBindingForm : null
                function show() {
                    if (form)
                        setSource("PhoneCodeForm.qml", { model: form, width: width })
                    else
                        source = ""
                }
                onFormChanged: show()
                Component.onCompleted: show()
            }
        }
    }
}
