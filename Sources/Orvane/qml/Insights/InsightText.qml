import QtQuick

// Read-only text the listener can select and copy (within this one item).
TextEdit {
    readOnly: true
    selectByMouse: true
    selectByKeyboard: true
    activeFocusOnPress: true
    textFormat: TextEdit.PlainText
    wrapMode: TextEdit.Wrap
    selectionColor: Qt.rgba(0, 0.85, 1, 0.35)
    selectedTextColor: "white"
}
