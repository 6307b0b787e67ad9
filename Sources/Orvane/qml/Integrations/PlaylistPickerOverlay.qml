import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Qt5Compat.GraphicalEffects
import Orvane

// The playlist picker of one platform over the whole window: a dimmed
// backdrop that takes every click, and the glass panel with the header and
// the loading row, the error box or the list of playlists.
Item {
    id: overlay
    objectName: "playlistPickerOverlay_" + (picker ? picker.logoName : "")

    property PlaylistPickerModel picker
    readonly property bool shown: picker !== null && picker.active

    z: picker ? picker.z : 0
    visible: panel.opacity > 0

    Rectangle {
        anchors.fill: parent
        color: NeonColors.ultraThinMaterial
        opacity: overlay.shown ? 0.78 : 0
        Behavior on opacity { NumberAnimation { duration: 200; easing.type: Easing.InOutQuad } }
        Rectangle {
            anchors.fill: parent
            color: Qt.rgba(0, 0, 0, 0.38)
        }
    }
    // Clicks outside the panel do nothing.
    MouseArea {
        anchors.fill: parent
        enabled: overlay.shown
        acceptedButtons: Qt.AllButtons
        onWheel: wheel => wheel.accepted = true
    }

    GlassPanel {
        id: panel
        objectName: "playlistPickerPanel"
        anchors.centerIn: parent
        width: 420
        height: body.implicitHeight + 40
        cornerRadius: 22
        glowColor: overlay.picker ? overlay.picker.glowColor : NeonColors.red
        borderOpacity: 0.28
        scale: overlay.shown ? 1 : 0
        opacity: overlay.shown ? 1 : 0
        Behavior on scale { NumberAnimation { duration: 200; easing.type: Easing.InOutQuad } }
        Behavior on opacity { NumberAnimation { duration: 200; easing.type: Easing.InOutQuad } }

        Column {
            id: body
            x: 20
            y: 20
            width: 380
            spacing: 16

            RowLayout {
                width: parent.width
                spacing: 12

                MusicIconView {
                    imageName: overlay.picker ? overlay.picker.logoName : ""
                    color: overlay.picker ? overlay.picker.logoColor : "white"
                    size: 24
                    Layout.alignment: Qt.AlignVCenter
                }
                Column {
                    spacing: 3
                    Layout.fillWidth: true
                    Layout.rightMargin: 8
                    Text {
                        objectName: "pickerTitle"
                        text: overlay.picker ? overlay.picker.title : ""
                        font.pixelSize: 18
                        font.bold: true
                        color: "white"
                    }
                    Text {
                        objectName: "pickerSongLine"
                        width: parent.width
                        text: overlay.picker ? overlay.picker.songLine : ""
                        font.pixelSize: 12
                        font.weight: Font.DemiBold
                        color: Qt.rgba(1, 1, 1, 0.56)
                        elide: Text.ElideRight
                        maximumLineCount: 1
                    }
                }
                AbstractButton {
                    objectName: "pickerRefreshButton"
                    Layout.preferredWidth: 28
                    Layout.preferredHeight: 28
                    enabled: overlay.picker !== null && overlay.picker.refreshEnabled
                    opacity: enabled ? 1 : 0.4
                    ToolTip.visible: hovered
                    ToolTip.delay: 600
                    ToolTip.text: overlay.picker ? overlay.picker.refreshHelp : ""
                    contentItem: SymbolImage {
                        symbol: "arrow.clockwise"
                        size: 16
                        tint: NeonColors.cyan
                        fillMode: Image.Pad
                    }
                    onClicked: overlay.picker.refresh()
                }
                AbstractButton {
                    objectName: "pickerCloseButton"
                    Layout.preferredWidth: 28
                    Layout.preferredHeight: 28
                    ToolTip.visible: hovered
                    ToolTip.delay: 600
                    ToolTip.text: overlay.picker ? overlay.picker.closeHelp : ""
                    contentItem: SymbolImage {
                        symbol: "xmark.circle.fill"
                        size: 18
                        tint: Qt.rgba(1, 1, 1, 0.48)
                        fillMode: Image.Pad
                    }
                    onClicked: overlay.picker.close()
                }
            }

            // Loading.
            Item {
                objectName: "pickerLoading"
                visible: overlay.picker !== null && overlay.picker.contentKind === "loading"
                width: parent.width
                height: visible ? 84 : 0
                Row {
                    anchors.centerIn: parent
                    spacing: 12
                    InsightSpinner {
                        objectName: "pickerLoadingSpinner"
                        size: 16
                        tint: NeonColors.cyan
                        anchors.verticalCenter: parent.verticalCenter
                    }
                    Text {
                        objectName: "pickerLoadingText"
                        anchors.verticalCenter: parent.verticalCenter
                        text: overlay.picker ? overlay.picker.loadingText : ""
                        font.pixelSize: 13
                        font.weight: Font.DemiBold
                        color: Qt.rgba(1, 1, 1, 0.72)
                    }
                }
            }

            // The error box.
            Rectangle {
                objectName: "pickerError"
                visible: overlay.picker !== null && overlay.picker.contentKind === "error"
                width: parent.width
                height: visible ? Math.max(84, errorRow.implicitHeight + 28) : 0
                radius: 10
                color: Qt.rgba(NeonColors.gold.r, NeonColors.gold.g, NeonColors.gold.b, 0.10)
                border.width: 1
                border.color: Qt.rgba(NeonColors.gold.r, NeonColors.gold.g, NeonColors.gold.b, 0.22)
                Row {
                    id: errorRow
                    x: 14
                    y: 14
                    width: parent.width - 28
                    spacing: 8
                    SymbolImage {
                        symbol: "exclamationmark.triangle.fill"
                        size: 15
                        tint: NeonColors.gold
                    }
                    Text {
                        objectName: "pickerErrorText"
                        width: parent.width - 23
                        text: overlay.picker ? overlay.picker.errorMessage : ""
                        wrapMode: Text.Wrap
                        font.pixelSize: 13
                        font.weight: Font.DemiBold
                        color: NeonColors.gold
                    }
                }
            }

            // The playlists.
            ListView {
                id: list
                objectName: "pickerList"
                visible: overlay.picker !== null && overlay.picker.contentKind === "list"
                width: parent.width
                height: visible ? Math.min(280, contentHeight + 4) : 0
                topMargin: 2
                bottomMargin: 2
                spacing: 8
                clip: true
                boundsBehavior: Flickable.StopAtBounds
                model: overlay.picker ? overlay.picker.rows : []
                // The bar shows only when the rows overflow, and beside them.
                readonly property bool overflows: contentHeight + topMargin + bottomMargin > height + 0.5
                ScrollBar.vertical: ScrollBar {
                    id: listBar
                    objectName: "pickerScrollBar"
                    policy: list.overflows ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff
                }

                delegate: AbstractButton {
                    id: rowButton
                    objectName: "pickerRow_" + modelData.id
                    required property var modelData
                    width: list.width - (list.overflows ? listBar.width + 4 : 0)
                    height: 62
                    enabled: modelData.enabled
                    ToolTip.visible: hovered
                    ToolTip.delay: 600
                    ToolTip.text: modelData.help
                    onClicked: overlay.picker.choose(modelData.id)

                    background: Rectangle {
                        radius: 12
                        color: Qt.rgba(1, 1, 1, rowButton.modelData.canAdd ? 0.075 : 0.035)
                        border.width: 1
                        border.color: rowButton.modelData.canAdd
                                      ? Qt.rgba(NeonColors.cyan.r, NeonColors.cyan.g, NeonColors.cyan.b, 0.22)
                                      : Qt.rgba(1, 1, 1, 0.06)
                    }
                    contentItem: RowLayout {
                        spacing: 12
                        anchors.fill: parent
                        anchors.margins: 10
                        // The tile: a gradient from the top-left to the bottom-right corner.
                        LinearGradient {
                            objectName: "pickerRowTile"
                            Layout.preferredWidth: 42
                            Layout.preferredHeight: 42
                            start: Qt.point(0, 0)
                            end: Qt.point(width, height)
                            source: Rectangle { width: 42; height: 42; radius: 9 }
                            gradient: Gradient {
                                GradientStop { position: 0; color: rowButton.modelData.canAdd ? overlay.picker.tileFrom : Qt.rgba(1, 1, 1, 0.12) }
                                GradientStop { position: 1; color: rowButton.modelData.canAdd ? overlay.picker.tileTo : Qt.rgba(1, 1, 1, 0.06) }
                            }
                            SymbolImage {
                                anchors.centerIn: parent
                                symbol: "music.note.list"
                                size: 18
                                tint: rowButton.modelData.canAdd ? "white" : Qt.rgba(1, 1, 1, 0.42)
                            }
                        }
                        Column {
                            spacing: 4
                            Layout.fillWidth: true
                            Layout.rightMargin: 8
                            Text {
                                objectName: "pickerRowName"
                                width: parent.width
                                text: rowButton.modelData.name
                                font.pixelSize: 14
                                font.bold: true
                                color: rowButton.modelData.canAdd ? "white" : Qt.rgba(1, 1, 1, 0.48)
                                elide: Text.ElideRight
                                maximumLineCount: 1
                            }
                            Row {
                                spacing: 8
                                width: parent.width
                                clip: true
                                Text {
                                    objectName: "pickerRowCount"
                                    text: rowButton.modelData.trackCountText
                                    font.pixelSize: 11
                                    font.weight: Font.DemiBold
                                    color: Qt.rgba(1, 1, 1, 0.5)
                                }
                                Text {
                                    objectName: "pickerRowOwner"
                                    visible: rowButton.modelData.ownerName.length > 0
                                    text: rowButton.modelData.ownerName
                                    font.pixelSize: 11
                                    font.weight: Font.DemiBold
                                    color: Qt.rgba(1, 1, 1, 0.38)
                                    elide: Text.ElideRight
                                }
                                Text {
                                    objectName: "pickerRowLocked"
                                    visible: rowButton.modelData.lockedMark.length > 0
                                    text: rowButton.modelData.lockedMark
                                    font.pixelSize: 11
                                    font.bold: true
                                    color: NeonColors.gold
                                }
                            }
                        }
                        Item {
                            Layout.preferredWidth: 18
                            Layout.preferredHeight: 18
                            InsightSpinner {
                                objectName: "pickerRowAdding"
                                anchors.centerIn: parent
                                size: 15
                                tint: NeonColors.cyan
                                visible: rowButton.modelData.isAdding
                            }
                            SymbolImage {
                                objectName: rowButton.modelData.canAdd ? "pickerRowPlus" : "pickerRowLock"
                                anchors.centerIn: parent
                                visible: !rowButton.modelData.isAdding
                                symbol: rowButton.modelData.canAdd ? "plus.circle.fill" : "lock.fill"
                                size: 17
                                tint: rowButton.modelData.canAdd ? NeonColors.cyan : Qt.rgba(1, 1, 1, 0.32)
                            }
                        }
                    }
                }
            }
        }
    }
}
