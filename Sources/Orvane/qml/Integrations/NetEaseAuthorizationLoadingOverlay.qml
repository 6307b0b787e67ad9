import QtQuick
import QtQuick.Controls.Basic
import Orvane

// While a NetEase Cloud Music authorisation is being started and no QR code
// has come yet: the dimmed backdrop and a small glass panel.
Item {
    id: overlay
    objectName: "netEaseAuthorizationLoadingOverlay"

    property MusicAuthorizationPanelModel panelModel
    readonly property bool shown: panelModel !== null && panelModel.showsLoading

    z: panelModel ? panelModel.loadingZ : 0
    visible: shown

    Rectangle {
        anchors.fill: parent
        color: NeonColors.ultraThinMaterial
        opacity: 0.8
        Rectangle {
            anchors.fill: parent
            color: Qt.rgba(0, 0, 0, 0.40)
        }
    }
    MouseArea {
        anchors.fill: parent
        acceptedButtons: Qt.AllButtons
        onWheel: wheel => wheel.accepted = true
    }

    GlassPanel {
        anchors.centerIn: parent
        width: 320
        height: column.implicitHeight + 56
        cornerRadius: 24
        borderOpacity: 0.3
        glowColor: overlay.panelModel ? overlay.panelModel.glowColor : NeonColors.red

        Column {
            id: column
            x: 28
            y: 28
            width: 264
            spacing: 16
            MusicIconView {
                anchors.horizontalCenter: parent.horizontalCenter
                imageName: overlay.panelModel ? overlay.panelModel.logoName : ""
                color: overlay.panelModel ? overlay.panelModel.logoColor : "white"
                size: 38
            }
            BusyIndicator {
                palette.dark: "white"
                anchors.horizontalCenter: parent.horizontalCenter
                running: overlay.shown
            }
            Text {
                objectName: "authorizationLoadingText"
                anchors.horizontalCenter: parent.horizontalCenter
                text: overlay.panelModel ? overlay.panelModel.loadingText : ""
                font.pixelSize: 13
                font.weight: Font.DemiBold
                color: Qt.rgba(1, 1, 1, 0.86)
            }
        }
    }
}
