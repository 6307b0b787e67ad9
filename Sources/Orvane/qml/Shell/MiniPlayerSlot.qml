import QtQuick
import Orvane

// The place of the mini player at the foot of the pages while a station is
// current.
Item {
    id: slot
    objectName: "miniPlayerSlot"

    property MainWindowModel windowModel

    // Compiled the first time a station is current.
    Loader {
        id: bar
        anchors.fill: parent
        readonly property NowPlayingModel nowPlaying: slot.windowModel !== null ? slot.windowModel.nowPlaying : null
        function update() {
            if (nowPlaying === null)
                source = ""
            else if (item === null)
                setSource("MiniPlayerBar.qml", { nowPlaying: nowPlaying })
            else
                item.nowPlaying = nowPlaying
        }
        onNowPlayingChanged: update()
        Component.onCompleted: update()
    }
}
