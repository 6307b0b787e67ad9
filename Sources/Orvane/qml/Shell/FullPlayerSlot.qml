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

    // Compiled the first time the player is presented.
    Loader {
        id: player
        anchors.fill: parent
        readonly property bool needed: slot.windowModel !== null && slot.windowModel.nowPlaying !== null
            && (slot.windowModel.isPlayerPresented || slot.opacity > 0)
        function update() {
            if (!needed)
                source = ""
            else if (item === null)
                setSource("FullPlayerView.qml", { windowModel: slot.windowModel, danmakuController: slot.danmakuController })
        }
        onNeededChanged: update()
        Component.onCompleted: update()
    }
}
