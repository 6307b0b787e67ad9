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

    MusicIconView {
        id: tile
        anchors.centerIn: parent
        imageName: icon.imageName
        color: "transparent"
        logoScale: 1
        size: 40
        artworkSize: 28
        visible: !icon.dimmed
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
