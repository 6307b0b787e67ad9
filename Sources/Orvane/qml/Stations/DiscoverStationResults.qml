import QtQuick
import Orvane

// A station list of the discover page: a grid of cards (adaptive columns of
// at least 104 points, 14 apart, rows 18 apart) or a list of rows.
//
// The list can hold hundreds of stations while the page scrolls as a whole
// in `scrollView`. Only the cards and rows near the scrollView's visible part
// exist: the grid and the list are views as tall as that part, kept over it
// and scrolled to match it, inside an item as tall as the whole list.
Item {
    id: results
    objectName: "discoverStationResults"

    property DiscoverPageModel pageModel
    // The scroll view the page scrolls in (none: the results show from their top).
    property Flickable scrollView: null

    readonly property int columns: pageModel.columnCount(width)
    readonly property real columnWidth: pageModel.columnWidth(width)
    readonly property int stationCount: pageModel.stations ? pageModel.stations.count : 0

    // A card is its 100-point cover, 9 points, and one line of title.
    readonly property real cardHeight: 100 + 9 + titleMetrics.implicitHeight
    readonly property real gridHeight: stationCount > 0 ? Math.ceil(stationCount / columns) * (cardHeight + 18) - 18 : 0
    readonly property real rowHeight: 48 + 18
    readonly property real listHeight: stationCount > 0 ? stationCount * (rowHeight + 8) - 8 : 0

    // The part of the results inside the scrollView, in the results' own coordinates.
    property real visibleTop: 0
    readonly property real visibleHeight: scrollView ? scrollView.height : height

    implicitHeight: pageModel.showsGrid ? gridHeight : listHeight

    function follow() {
        const top = scrollView ? scrollView.contentY - results.mapToItem(scrollView.contentItem, 0, 0).y : 0
        visibleTop = top
        for (const view of [grid, list]) {
            const viewTop = Math.max(0, Math.min(top, results.height - view.height))
            view.y = viewTop
            view.contentY = view.originY + viewTop
        }
    }

    onHeightChanged: follow()
    onYChanged: follow()
    onVisibleHeightChanged: follow()
    Component.onCompleted: follow()
    Connections {
        target: results.scrollView
        function onContentYChanged() { results.follow() }
    }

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
        onHeightChanged: results.follow()
        onCountChanged: results.follow()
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
        onHeightChanged: results.follow()
        onCountChanged: results.follow()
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
