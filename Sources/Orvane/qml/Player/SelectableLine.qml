import QtQuick

// One line of text that the listener can select and copy. A text too long
// for the width is cut at the tail with "…". While the line has the focus
// (a selection is being made) it holds the whole text, clipped at the edge,
// so that a selection reaching the edge copies all of it.
TextEdit {
    id: line

    property string fullText

    readOnly: true
    selectByMouse: true
    wrapMode: TextEdit.NoWrap
    clip: true
    text: activeFocus ? fullText : metrics.elidedText

    TextMetrics {
        id: metrics
        font: line.font
        text: line.fullText
        elide: Text.ElideRight
        elideWidth: line.width
    }
}
