import QtQuick
import Orvane

// The application's icon and name at the top of the sidebar.
Item {
    id: header

    property string name
    property real topPadding: 0
    property real bottomPadding: 0

    implicitHeight: topPadding + 28 + bottomPadding

    Row {
        y: header.topPadding
        spacing: 12

        Image {
            objectName: "applicationIcon"
            width: 28
            height: 28
            source: "qrc:/Orvane/resources/icons/app/orvane.svg"
            sourceSize.width: 56
            sourceSize.height: 56
            smooth: true
            layer.enabled: true
            layer.effect: NeonGlowEffect {
                glowColor: NeonColors.magenta
                glowRadius: 7
            }
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: header.name
            font.pixelSize: 17
            font.bold: true
            color: "white"
            elide: Text.ElideRight
        }
    }
}
