import QtQuick
import Orvane

// The place of the mini player at the foot of the pages while a station is
// current.
Item {
    id: slot
    objectName: "miniPlayerSlot"

    property MainWindowModel windowModel

    // Compiled the first time a station is current (the slot shown), then kept.
    Loader {
        id: bar
        anchors.fill: parent
        readonly property NowPlayingModel nowPlaying: slot.windowModel !== null ? slot.windowModel.nowPlaying : null
        readonly property bool wanted: slot.windowModel !== null && slot.windowModel.showsMiniPlayer
        function update() {
            if (nowPlaying === null)
                source = ""
            else if (item !== null)
                item.nowPlaying = nowPlaying
            else if (wanted)
                setSource("MiniPlayerBar.qml", { nowPlaying: nowPlaying })
        }
        onNowPlayingChanged: update()
        onWantedChanged: update()
        Component.onCompleted: update()
    }
}
