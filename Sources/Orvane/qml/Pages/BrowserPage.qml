import QtQuick
import QtQuick.Controls.Basic
import Orvane

// The search, favourites and station-history pages: header with the count,
// the page's toolbar, then the station rows or the empty-state card. On the
// favourites page rows carry the group menu and reorder by drag and drop.
Column {
    id: page
    objectName: "BrowserPage"

    property MainWindowModel windowModel
    // The scroll view the page scrolls in.
    property Flickable scrollView: null
    readonly property StationBrowsingModel browsing: windowModel.stationBrowsing
    readonly property BrowserPageModel pageModel: browsing ? browsing.browser : null

    spacing: 16

    PageHeader {
        width: parent.width
        title: page.windowModel.pageTitle
        subtitle: page.windowModel.pageSubtitle
        countText: page.pageModel ? page.pageModel.countText : ""
    }

    Loader {
        width: parent.width
        active: page.pageModel !== null
        sourceComponent: pageContent
    }

    Component {
        id: pageContent

        Item {
            id: content
            width: parent.width
            implicitHeight: contentColumn.implicitHeight

            // The dragged favourite: a small proxy under the pointer carries
            // its id to the row it is dropped on. Ending the drag can rebuild
            // the rows, so these run here, not in a row.
            function beginDrag(stationID) {
                dragProxy.stationID = stationID
                dragProxy.Drag.active = true
            }
            function moveDrag(scenePosition) {
                const p = content.mapFromItem(null, scenePosition.x, scenePosition.y)
                dragProxy.x = p.x - dragProxy.width / 2
                dragProxy.y = p.y - dragProxy.height / 2
            }
            function endDrag() {
                dragProxy.Drag.drop()
                dragProxy.Drag.active = false
            }

        Column {
            id: contentColumn
            width: parent.width
            spacing: 16

            FavoriteGroupToolbar {
                width: parent.width
                visible: page.pageModel.showsGroupToolbar
                pageModel: page.pageModel
            }
            Loader {
                width: parent.width
                active: page.pageModel.showsSearch
                visible: active
                sourceComponent: SearchToolbar {
                    windowModel: page.windowModel
                    pageModel: page.pageModel
                }
            }
            SearchStatusLine {
                width: parent.width
                visible: page.pageModel.showsSearchStatus
                pageModel: page.pageModel
            }
            SearchHistorySection {
                width: parent.width
                visible: page.pageModel.showsSearchHistory
                pageModel: page.pageModel
            }

            // Only the rows near the visible part of the scrollView exist.
            PageScrolledViews {
                id: rows
                objectName: "browserRows"
                width: parent.width
                scrollView: page.scrollView
                views: [rowList]
                readonly property int stationCount: page.pageModel.stations.count
                readonly property real rowHeight: 48 + 18
                implicitHeight: stationCount > 0 ? stationCount * (rowHeight + 10) - 10 : 0

                ListView {
                    id: rowList
                    objectName: "browserRowList"
                    width: parent.width
                    height: Math.min(rows.visibleHeight, rows.height)
                    interactive: false
                    currentIndex: -1
                    keyNavigationEnabled: false
                    reuseItems: true
                    spacing: 10
                    model: page.pageModel.stations
                    delegate: StationListRow {
                        id: row
                        required property int index
                        required property var model
                        width: rowList.width
                        height: rows.rowHeight
                        stationID: model.stationID
                        title: model.title
                        faviconURL: model.faviconURL
                        isSelected: model.isSelected
                        isFavorite: model.isFavorite
                        isPlaying: model.isPlaying
                        onActivated: page.pageModel.selectRow(index)

                        TapHandler {
                            acceptedButtons: Qt.RightButton
                            enabled: page.pageModel.allowsReordering
                            onTapped: {
                                assignmentMenu.row = row.index
                                assignmentMenu.entries = page.pageModel.assignmentMenu(row.index)
                                assignmentMenu.popup()
                            }
                        }
                        DragHandler {
                            target: null
                            enabled: page.pageModel.allowsReordering
                            onActiveChanged: active ? content.beginDrag(row.stationID) : content.endDrag()
                            onCentroidChanged: content.moveDrag(centroid.scenePosition)
                        }
                        DropArea {
                            anchors.fill: parent
                            keys: ["text/plain"]
                            enabled: page.pageModel.allowsReordering
                            onDropped: drop => {
                                const moved = drop.hasText ? drop.text : dragProxy.stationID
                                drop.accepted = moved.length > 0 && page.pageModel.moveFavorite(moved, row.stationID)
                            }
                        }
                    }
                }
            }

            EmptyStateCard {
                width: parent.width
                visible: page.pageModel.showsEmptyState
                symbol: page.browsing.emptySymbol
                title: page.browsing.emptyTitle
                message: page.browsing.emptyMessage
                offersRediscover: page.browsing.emptyOffersRediscover
                onRediscover: page.browsing.rediscover()
            }

        }

            Item {
                id: dragProxy
                property string stationID
                width: 8
                height: 8
                Drag.hotSpot.x: 4
                Drag.hotSpot.y: 4
                Drag.keys: ["text/plain"]
                Drag.mimeData: ({ "text/plain": stationID })
            }

            Menu {
                id: assignmentMenu
                objectName: "favoriteAssignmentMenu"
                property int row: -1
                property var entries: []
                Repeater {
                    model: assignmentMenu.entries
                    MenuItem {
                        required property var modelData
                        text: modelData.isDivider ? "" : modelData.title
                        enabled: !modelData.isDivider
                        height: modelData.isDivider ? 9 : implicitHeight
                        icon.source: modelData.isDivider ? "" : Symbols.source(modelData.symbol, "white")
                        onTriggered: page.pageModel.assign(assignmentMenu.row, modelData.groupID)
                    }
                }
            }
        }
    }
}
