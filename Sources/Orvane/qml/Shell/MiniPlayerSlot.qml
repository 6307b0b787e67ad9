import QtQuick
import Orvane

// The place of the mini player at the foot of the pages while a station is
// current. The now-playing views fill it; until then it stays empty.
Item {
    id: slot
    objectName: "miniPlayerSlot"

    property MainWindowModel windowModel
}
