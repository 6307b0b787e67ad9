import QtQuick
import Qt5Compat.GraphicalEffects
import Orvane

// A platform's logo tile in the action row, faded while the song cannot be
// played there and covered by a spinner while its state is being worked out.
Item {
    id: icon

    property string imageName
    // The button state: isEnabled, isDimmed, showsProgress, helpText.
    property var buttonState: ({})
    readonly property bool dimmed: buttonState.isDimmed === true
    readonly property bool showsProgress: buttonState.showsProgress === true

    implicitWidth: 40
    implicitHeight: 40

    // The platform tile: the logo at 28 points on a clear 40-point tile
    // with a faint light border.
    Item {
        id: tile
        anchors.centerIn: parent
        width: 40
        height: 40
        visible: !icon.dimmed

        Image {
            anchors.centerIn: parent
            width: 28
            height: 28
            sourceSize.width: Math.ceil(28 * Screen.devicePixelRatio)
            sourceSize.height: Math.ceil(28 * Screen.devicePixelRatio)
            source: icon.imageName.length > 0 ? "qrc:/Orvane/resources/logos/" + icon.imageName + ".svg" : ""
            smooth: true
        }
        Rectangle {
            anchors.fill: parent
            radius: 10
            color: "transparent"
            border.width: 1
            border.color: Qt.rgba(1, 1, 1, 0.1)
        }
    }

    Desaturate {
        objectName: "dimmedLogo"
        anchors.fill: tile
        source: tile
        desaturation: 0.8
        opacity: 0.34
        visible: icon.dimmed
    }

    Rectangle {
        objectName: "platformSpinnerLayer"
        anchors.centerIn: parent
        width: 40
        height: 40
        radius: 10
        color: Qt.rgba(0, 0, 0, 0.4)
        visible: icon.showsProgress

        InsightSpinner {
            anchors.centerIn: parent
            size: 16
        }
    }
}
