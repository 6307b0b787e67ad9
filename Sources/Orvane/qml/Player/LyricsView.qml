import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Orvane

// The lyric list of the lyrics tab: timed lines with the one due
// highlighted and centred when asked, or plain lines; the timing controls
// and the source note beneath. It reports every move of its content and the
// listener's drags to its model.
Item {
    id: view
    objectName: "lyricsView"

    property LyricsPanelModel panel
    // Where the timed list is drawn when the player caches its still parts
    // (the list moves with the song); without it the list stays in place.
    property Item liveSurface: null

    LyricsViewModel {
        id: lyrics
        objectName: "lyricsViewModel"
        panel: view.panel
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        Item {
            id: timedPlace
            objectName: "timedLyricsPlace"
            Layout.fillWidth: true
            Layout.fillHeight: true
            visible: lyrics.isTimed

            LiftedPlacement {
                place: timedPlace
                surface: view.liveSurface
                part: timedList
            }
        }

        Flickable {
            id: timedList
            objectName: "timedLyricsList"
            clip: true
            contentWidth: width
            contentHeight: timedColumn.height
            boundsBehavior: Flickable.StopAtBounds
            flickableDirection: Flickable.VerticalFlick
            onContentYChanged: lyrics.reportOffset(-contentY)
            onDraggingChanged: dragging ? lyrics.reportDrag() : lyrics.reportDragEnded()

            Column {
                id: timedColumn
                width: timedList.width
                spacing: 16

                Item { width: 1; height: 0 }
                Item { width: 1; height: Math.max(0, timedList.height * 0.5 - 20) }
                Repeater {
                    id: rows
                    model: lyrics.lines
                    Text {
                        objectName: "lyricRow"
                        required property string modelData
                        required property int index
                        readonly property bool active: index === lyrics.activeIndex
                        width: timedColumn.width
                        leftPadding: 24
                        rightPadding: 24
                        text: modelData
                        color: active ? "white" : Qt.rgba(1, 1, 1, 0.6)
                        font.pixelSize: active ? 16 : 14
                        font.bold: active
                        scale: active ? 1.06 : 1
                        horizontalAlignment: Text.AlignHCenter
                        wrapMode: Text.Wrap
                        Behavior on scale { NumberAnimation { duration: 350; easing.type: Easing.InOutQuad } }
                        Behavior on color { ColorAnimation { duration: 350; easing.type: Easing.InOutQuad } }
                    }
                }
                Item { width: 1; height: timedList.height * 0.5 }
            }

            NumberAnimation {
                id: centring
                objectName: "lyricsCentring"
                target: timedList
                property: "contentY"
                duration: 300
                easing.type: Easing.InOutQuad
            }
            Connections {
                target: lyrics
                function onScrollRequested(index) {
                    // The lit row has just grown: place the rows anew first.
                    timedColumn.forceLayout();
                    const row = rows.itemAt(index);
                    if (!row)
                        return;
                    const limit = Math.max(0, timedList.contentHeight - timedList.height);
                    const target = Math.max(0, Math.min(limit, row.y + row.height / 2 - timedList.height / 2));
                    centring.stop();
                    centring.from = timedList.contentY;
                    centring.to = target;
                    centring.start();
                }
            }
        }

        Flickable {
            id: plainList
            objectName: "plainLyricsList"
            Layout.fillWidth: true
            Layout.fillHeight: true
            visible: !lyrics.isTimed
            clip: true
            contentWidth: width
            contentHeight: plainColumn.height + 56
            boundsBehavior: Flickable.StopAtBounds

            Column {
                id: plainColumn
                x: 32
                y: 28
                width: plainList.width - 64
                spacing: 12
                Repeater {
                    model: lyrics.plainLines
                    Text {
                        objectName: "plainLyricRow"
                        required property string modelData
                        width: plainColumn.width
                        text: modelData
                        color: Qt.rgba(1, 1, 1, 0.76)
                        font.pixelSize: 14
                        lineHeightMode: Text.FixedHeight
                        lineHeight: font.pixelSize * 1.2 + 4
                        horizontalAlignment: Text.AlignHCenter
                        wrapMode: Text.Wrap
                    }
                }
            }
        }

        Rectangle {
            objectName: "lyricsFooter"
            Layout.fillWidth: true
            implicitHeight: footer.implicitHeight + 16
            color: Qt.rgba(0, 0, 0, 0.2)

            Column {
                id: footer
                anchors.horizontalCenter: parent.horizontalCenter
                y: 8
                spacing: 10

                Row {
                    objectName: "lyricsTimingControls"
                    anchors.horizontalCenter: parent.horizontalCenter
                    topPadding: 2
                    spacing: 18
                    visible: lyrics.isTimed
                    Repeater {
                        model: lyrics.timingControls
                        AbstractButton {
                            id: control
                            objectName: "lyricsControl_" + modelData.action
                            required property var modelData
                            focusPolicy: Qt.NoFocus
                            onClicked: lyrics.trigger(modelData.action)
                            contentItem: Column {
                                spacing: 4
                                Rectangle {
                                    anchors.horizontalCenter: parent.horizontalCenter
                                    width: 34
                                    height: 34
                                    radius: 17
                                    color: Qt.rgba(1, 1, 1, 0.1)
                                    SymbolImage {
                                        anchors.centerIn: parent
                                        symbol: control.modelData.symbol
                                        tint: "white"
                                        size: control.modelData.symbolSize
                                    }
                                }
                                Text {
                                    anchors.horizontalCenter: parent.horizontalCenter
                                    text: control.modelData.title
                                    color: Qt.rgba(1, 1, 1, 0.7)
                                    font.pixelSize: 9
                                    font.weight: Font.DemiBold
                                }
                            }
                        }
                    }
                }
                Text {
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: lyrics.sourceNote
                    color: Qt.rgba(1, 1, 1, 0.4)
                    font.pixelSize: 9
                    font.weight: Font.Medium
                }
            }
        }
    }
}
