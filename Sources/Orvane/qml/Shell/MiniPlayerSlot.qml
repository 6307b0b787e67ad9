import QtQuick
import Orvane

// The place of the mini player at the foot of the pages while a station is
// current.
Item {
    id: slot
    objectName: "miniPlayerSlot"

    property MainWindowModel windowModel

    Loader {
        anchors.fill: parent
        active: slot.windowModel !== null && slot.windowModel.nowPlaying !== null
        sourceComponent: MiniPlayerBar {
            nowPlaying: slot.windowModel.nowPlaying
        }
    }
}
