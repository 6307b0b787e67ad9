import QtQuick
import QtQuick.Controls.Basic
import Orvane

// The dark recorder of one hot key: shows its shortcut; a click starts a
// recording that the next combination ends (Escape cancels), × clears it.
Rectangle {
    id: recorder
    objectName: "shortcutRecorder"

    property ShortcutRecorderModel model
    property string accessibleName

    implicitWidth: 136
    implicitHeight: 28
    radius: 7
    color: Qt.rgba(0.08, 0.08, 0.1, 0.92)
    border.width: 1
    border.color: model.isRecording ? Qt.rgba(NeonColors.cyan.r, NeonColors.cyan.g, NeonColors.cyan.b, 0.7)
                : model.isHeldElsewhere ? Qt.rgba(NeonColors.red.r, NeonColors.red.g, NeonColors.red.b, 0.6)
                : Qt.rgba(1, 1, 1, 0.14)
    activeFocusOnTab: true

    Accessible.role: Accessible.Button
    Accessible.name: accessibleName
    Accessible.description: model.tooltip
    Accessible.onPressAction: start()

    ToolTip.visible: hover.hovered && !model.isRecording
    ToolTip.delay: 600
    ToolTip.text: model.tooltip

    function start() {
        recorder.forceActiveFocus()
        recorder.model.startRecording()
    }

    HoverHandler { id: hover }
    TapHandler { onTapped: recorder.start() }

    Keys.onPressed: event => {
        if (!recorder.model.isRecording)
            return
        recorder.model.recordKey(event.key, event.modifiers)
        event.accepted = true
    }
    onActiveFocusChanged: if (!activeFocus) model.cancelRecording()

    Text {
        objectName: "shortcutRecorderText"
        anchors.left: parent.left
        anchors.leftMargin: 9
        anchors.right: clearButton.visible ? clearButton.left : parent.right
        anchors.rightMargin: clearButton.visible ? 2 : 9
        anchors.verticalCenter: parent.verticalCenter
        horizontalAlignment: Text.AlignHCenter
        text: recorder.model.displayText
        elide: Text.ElideRight
        font.family: InterfaceLanguage.monospaceFontFamily
        font.pixelSize: 12
        font.weight: Font.Medium
        font.strikeout: recorder.model.isHeldElsewhere && !recorder.model.isRecording
        color: recorder.model.isRecording || !recorder.model.hasShortcut || recorder.model.isHeldElsewhere
               ? Qt.rgba(1, 1, 1, 0.5) : Qt.rgba(1, 1, 1, 0.9)
    }

    AbstractButton {
        id: clearButton
        objectName: "shortcutRecorderClear"
        anchors.right: parent.right
        anchors.rightMargin: 5
        anchors.verticalCenter: parent.verticalCenter
        width: 18
        height: 18
        visible: recorder.model.hasShortcut && !recorder.model.isRecording
        focusPolicy: Qt.NoFocus
        Accessible.name: "×"
        contentItem: SymbolImage {
            symbol: "xmark.circle.fill"
            size: 14
            tint: clearButton.hovered ? Qt.rgba(1, 1, 1, 0.8) : Qt.rgba(1, 1, 1, 0.42)
        }
        onClicked: recorder.model.clear()
    }
}
