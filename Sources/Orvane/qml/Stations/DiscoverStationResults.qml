import QtQuick
import Orvane

// A station list of the discover page: a grid of cards (adaptive columns of
// at least 104 points, 14 apart, rows 18 apart) or a list of rows.
Item {
    id: results
    objectName: "discoverStationResults"

    property DiscoverPageModel pageModel
    readonly property int columns: pageModel.columnCount(width)
    readonly property real columnWidth: pageModel.columnWidth(width)

    implicitHeight: pageModel.showsGrid ? grid.height : list.height

    Grid {
        id: grid
        objectName: "discoverGrid"
        visible: results.pageModel.showsGrid
        width: parent.width
        columns: results.columns
        columnSpacing: 14
        rowSpacing: 18

        Repeater {
            model: results.pageModel.showsGrid ? results.pageModel.stations : null
            Item {
                width: results.columnWidth
                height: card.implicitHeight
                StationGridCard {
                    id: card
                    anchors.horizontalCenter: parent.horizontalCenter
                    width: 100
                    stationID: model.stationID
                    title: model.title
                    faviconURL: model.faviconURL
                    isPlaying: model.isPlaying
                    onActivated: results.pageModel.selectStation(index)
                }
            }
        }
    }

    Column {
        id: list
        objectName: "discoverList"
        visible: !results.pageModel.showsGrid
        width: parent.width
        spacing: 8

        Repeater {
            model: results.pageModel.showsGrid ? null : results.pageModel.stations
            StationListRow {
                width: list.width
                stationID: model.stationID
                title: model.title
                faviconURL: model.faviconURL
                isSelected: model.isSelected
                isFavorite: model.isFavorite
                isPlaying: model.isPlaying
                onActivated: results.pageModel.selectStation(index)
            }
        }
    }
}
