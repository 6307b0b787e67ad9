import QtQuick
import Orvane

// A section title of the song-insight panel.
Text {
    font.pixelSize: 12
    font.bold: true
    color: Qt.rgba(NeonColors.magenta.r, NeonColors.magenta.g, NeonColors.magenta.b, 0.8)
}
