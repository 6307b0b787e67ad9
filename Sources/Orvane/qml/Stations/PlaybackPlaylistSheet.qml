import QtQuick
import QtQuick.Controls.Basic
import Orvane

// The play-queue sheet: the playlist's title and count, its stations as
// rows with the queue's station marked, or "暂无播放列表".
Item {
    id: sheet
    objectName: "playbackPlaylistSheet"

    property PlaylistSheetModel sheetModel

    Rectangle {
        anchors.fill: parent
        color: NeonColors.darkBg
    }
    Rectangle {
        anchors.fill: parent
        gradient: Gradient {
            GradientStop { position: 0; color: Qt.rgba(NeonColors.purple.r, NeonColors.purple.g, NeonColors.purple.b, 0.16) }
            GradientStop { position: 1; color: "transparent" }
        }
    }

    Item {
        id: header
        x: 22
        y: 22
        width: parent.width - 44
        height: titleColumn.implicitHeight

        Column {
            id: titleColumn
            anchors.left: parent.left
            anchors.right: closeButton.left
            anchors.rightMargin: 12
            spacing: 4
            Text {
                objectName: "playlistSheetTitle"
                width: parent.width
                text: sheet.sheetModel.title
                font.pixelSize: 20
                font.bold: true
                color: "white"
                elide: Text.ElideRight
                maximumLineCount: 1
            }
            Text {
                objectName: "playlistSheetCount"
                text: sheet.sheetModel.countText
                font.pixelSize: 12
                font.weight: Font.DemiBold
                color: Qt.rgba(NeonColors.cyan.r, NeonColors.cyan.g, NeonColors.cyan.b, 0.72)
            }
        }
        AbstractButton {
            id: closeButton
            objectName: "playlistSheetClose"
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            width: 30
            height: 30
            onClicked: sheet.sheetModel.close()
            background: Rectangle { radius: 15; color: Qt.rgba(1, 1, 1, 0.08) }
            contentItem: Item {
                SymbolImage {
                    anchors.centerIn: parent
                    symbol: "xmark"
                    tint: Qt.rgba(1, 1, 1, 0.76)
                    size: 14
                }
            }
        }
    }

    ListView {
        id: list
        objectName: "playlistSheetList"
        visible: !sheet.sheetModel.isEmpty
        anchors.top: header.bottom
        anchors.topMargin: 18
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.leftMargin: 22
        anchors.rightMargin: 22
        anchors.bottomMargin: 22
        clip: true
        spacing: 10
        topMargin: 2
        bottomMargin: 2
        model: sheet.sheetModel.stations
        ScrollBar.vertical: ScrollBar { policy: ScrollBar.AlwaysOn }
        delegate: StationListRow {
            width: list.width - 12
            stationID: model.stationID
            title: model.title
            faviconURL: model.faviconURL
            isSelected: model.isSelected
            isFavorite: model.isFavorite
            isPlaying: model.isPlaying
            onActivated: sheet.sheetModel.select(index)
        }
    }

    Column {
        objectName: "playlistSheetEmpty"
        visible: sheet.sheetModel.isEmpty
        anchors.centerIn: list
        spacing: 14
        SymbolImage {
            anchors.horizontalCenter: parent.horizontalCenter
            symbol: "music.note.list"
            tint: Qt.rgba(NeonColors.cyan.r, NeonColors.cyan.g, NeonColors.cyan.b, 0.55)
            size: 52
        }
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: "暂无播放列表"
            font.pixelSize: 16
            font.weight: Font.DemiBold
            color: Qt.rgba(1, 1, 1, 0.78)
        }
    }
}
