import QtQuick
import Orvane

// The place of the full player in the content column, shown instead of the
// pages while the window model presents the player. The now-playing views
// fill it; until then it stays empty.
Item {
    id: slot
    objectName: "fullPlayerSlot"

    property MainWindowModel windowModel
    // The danmaku of the playing station, for the rail on the station stage.
    property DanmakuController danmakuController: null
}
