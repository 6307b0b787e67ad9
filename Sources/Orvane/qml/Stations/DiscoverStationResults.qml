import QtQuick
import Orvane

// A station list of the discover page: a grid of cards (adaptive columns of
// at least 104 points, 14 apart, rows 18 apart) or a list of rows.
//
// Only the cards and rows near the visible part of the page's scrollView
// exist (PageScrolledViews).
PageScrolledViews {
    id: results
    objectName: "discoverStationResults"

    property DiscoverPageModel pageModel

    readonly property int columns: pageModel.columnCount(width)
    readonly property real columnWidth: pageModel.columnWidth(width)
    readonly property int stationCount: pageModel.stations ? pageModel.stations.count : 0

    // A card is its 100-point cover, 9 points, and one line of title.
    readonly property real cardHeight: 100 + 9 + titleMetrics.implicitHeight
    readonly property real gridHeight: stationCount > 0 ? Math.ceil(stationCount / columns) * (cardHeight + 18) - 18 : 0
    readonly property real rowHeight: 48 + 18
    readonly property real listHeight: stationCount > 0 ? stationCount * (rowHeight + 8) - 8 : 0

    implicitHeight: pageModel.showsGrid ? gridHeight : listHeight
    views: [grid, list]

    // The card title's line (see StationGridCard), for the row height.
    Text {
        id: titleMetrics
        visible: false
        text: "电台 Radio"
        font.pixelSize: 13
        font.weight: Font.DemiBold
    }

    GridView {
        id: grid
        objectName: "discoverGrid"
        visible: results.pageModel.showsGrid
        // One extra column gap so that exactly `columns` cells fit a row.
        width: parent.width + 14 + 0.5
        height: Math.min(results.visibleHeight, results.gridHeight)
        interactive: false
        currentIndex: -1
        keyNavigationEnabled: false
        reuseItems: true
        cellWidth: results.columnWidth + 14
        cellHeight: results.cardHeight + 18
        model: results.pageModel.showsGrid ? results.pageModel.stations : null
        delegate: Item {
            required property int index
            required property var model
            width: results.columnWidth
            height: results.cardHeight
            StationGridCard {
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

    ListView {
        id: list
        objectName: "discoverList"
        visible: !results.pageModel.showsGrid
        width: parent.width
        height: Math.min(results.visibleHeight, results.listHeight)
        interactive: false
        currentIndex: -1
        keyNavigationEnabled: false
        reuseItems: true
        spacing: 8
        model: results.pageModel.showsGrid ? null : results.pageModel.stations
        delegate: StationListRow {
            required property int index
            required property var model
            width: list.width
            height: results.rowHeight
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
