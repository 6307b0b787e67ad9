import QtQuick
import Orvane

// The track on which the station's latest danmaku fly from left to right.
Item {
    id: track

    property DanmakuTrackModel model

    clip: true

    Binding {
        target: track.model
        property: "trackWidth"
        value: track.width
        when: track.model !== null
    }

    Text {
        objectName: "danmakuEmptyHint"
        anchors.centerIn: parent
        visible: track.model !== null && track.model.isEmpty
        text: track.model ? track.model.emptyText : ""
        font.pointSize: 10.5 * 0.75 // 10.5 px at 96 dpi
        font.weight: Font.Medium
        color: Qt.rgba(1, 1, 1, 0.28)
    }

    // Runs only while something flies; the model keeps it to 60 moves a second.
    FrameAnimation {
        running: track.model !== null && !track.model.isEmpty && track.visible
        onTriggered: track.model.advance()
    }

    Repeater {
        model: track.model

        DanmakuFlyingMessageView {
            required property var messageID
            required property string content
            required property real flightX
            required property real flightY
            required property real flightOpacity

            text: content
            x: flightX
            y: flightY
            opacity: flightOpacity
            onMeasured: (width) => track.model.reportWidth(messageID, width)
        }
    }
}
