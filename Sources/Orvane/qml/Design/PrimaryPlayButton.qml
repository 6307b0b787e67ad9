import QtQuick
import QtQuick.Controls.Basic
import Orvane

// The large round play / pause button of the player.
AbstractButton {
    id: control

    property bool isPlaying: false
    // The symbol and its spoken name; pause or play by `isPlaying` unless given.
    property string symbol: PlayButtonText.symbolName(isPlaying)
    property string label: PlayButtonText.accessibilityLabel(isPlaying)

    implicitWidth: 60
    implicitHeight: 60
    Accessible.name: label

    background: Rectangle {
        // A circle turned by -45°: its top-to-bottom gradient runs from the
        // top leading to the bottom trailing corner.
        radius: width / 2
        rotation: -45
        border.width: 1
        border.color: Qt.rgba(1, 1, 1, 0.35)
        gradient: Gradient {
            GradientStop { position: 0; color: NeonColors.magenta }
            GradientStop { position: 1; color: NeonColors.purple }
        }
    }

    contentItem: Item {
        SymbolImage {
            objectName: "playButtonSymbol"
            anchors.centerIn: parent
            anchors.horizontalCenterOffset: PlayButtonText.nudgesRight(control.symbol) ? 1.5 : 0
            symbol: control.symbol
            tint: "white"
            size: 26
        }
    }

    layer.enabled: true
    layer.effect: NeonGlowEffect {
        glowColor: NeonColors.magenta
        glowRadius: 10
    }
}
