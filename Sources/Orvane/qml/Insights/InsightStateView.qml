import QtQuick
import Orvane

// A message in the middle of the panel: an icon, the text and maybe "重试".
Item {
    id: state

    property string icon
    property string message
    property bool showsRetry: false
    property string retryText
    signal retryClicked()

    Column {
        anchors.centerIn: parent
        width: Math.min(parent.width - 40, 420)
        spacing: 12

        SymbolImage {
            anchors.horizontalCenter: parent.horizontalCenter
            symbol: state.icon
            size: 24
            tint: Qt.rgba(1, 1, 1, 0.38)
        }
        Text {
            objectName: "insightStateMessage"
            width: parent.width
            text: state.message
            font.pixelSize: 13
            color: Qt.rgba(1, 1, 1, 0.55)
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
        }
        InsightButton {
            objectName: "insightStateRetry"
            anchors.horizontalCenter: parent.horizontalCenter
            visible: state.showsRetry
            text: state.retryText
            onClicked: state.retryClicked()
        }
    }
}
