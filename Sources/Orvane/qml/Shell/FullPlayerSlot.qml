import QtQuick
import Orvane

// The place of the full player in the content column, shown instead of the
// pages while the window model presents the player. The player is made when
// it is presented and removed once it has left.
Item {
    id: slot
    objectName: "fullPlayerSlot"

    property MainWindowModel windowModel
    // The danmaku of the playing station, for the rails of the player.
    property DanmakuController danmakuController: null

    Loader {
        anchors.fill: parent
        active: slot.windowModel !== null && slot.windowModel.nowPlaying !== null
            && (slot.windowModel.isPlayerPresented || slot.opacity > 0)
        sourceComponent: FullPlayerView {
            windowModel: slot.windowModel
            danmakuController: slot.danmakuController
        }
    }
}
