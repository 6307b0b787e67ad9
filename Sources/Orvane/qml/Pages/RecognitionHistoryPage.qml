import QtQuick
import QtQuick.Controls.Basic
import Orvane

// The recognition-history page: the header with the count, then the empty
// card, or the search bar over the rows or the no-match view; the selected
// entry's detail page in place of all of it. The rows are built lazily: the
// list only makes the rows inside the window's scroll view.
Item {
    id: page
    objectName: "RecognitionHistoryPage"

    property MainWindowModel windowModel
    readonly property RecognitionHistoryPageModel pageModel: windowModel ? windowModel.recognitionHistory : null
    readonly property bool showsDetail: pageModel !== null && pageModel.detail !== null

    // The window's scroll view around the pages.
    readonly property Flickable scroller: {
        for (let item = page.parent; item; item = item.parent) {
            if (item instanceof Flickable)
                return item
        }
        return null
    }

    implicitHeight: showsDetail ? detailLoader.height : listPage.implicitHeight
    height: implicitHeight

    Loader {
        id: detailLoader
        width: parent.width
        height: Math.max(640, page.scroller ? page.scroller.height - 80 : 640)
        active: page.showsDetail
        visible: active
        sourceComponent: RecognitionHistorySongInsightDetailView {
            model: page.pageModel.detail
        }
    }

    Column {
        id: listPage
        width: parent.width
        visible: !page.showsDetail
        spacing: 16

        PageHeader {
            width: parent.width
            title: page.windowModel.pageTitle
            subtitle: page.windowModel.pageSubtitle
            countText: page.pageModel ? page.pageModel.countText : ""
        }

        EmptyStateCard {
            width: parent.width
            visible: page.pageModel !== null && page.pageModel.showsEmptyState
            symbol: page.pageModel ? page.pageModel.emptySymbol : ""
            title: page.pageModel ? page.pageModel.emptyTitle : ""
            message: page.pageModel ? page.pageModel.emptyMessage : ""
        }

        GlassPanel {
            id: searchBar
            objectName: "recognitionSearchBar"
            width: parent.width
            height: 24 + 20
            visible: page.pageModel !== null && !page.pageModel.showsEmptyState
            cornerRadius: 12
            glowColor: NeonColors.cyan
            borderOpacity: 0.26

            Row {
                x: 14
                y: 10
                width: searchBar.width - 28
                height: 24
                spacing: 10

                SymbolImage {
                    anchors.verticalCenter: parent.verticalCenter
                    symbol: "magnifyingglass"
                    tint: NeonColors.cyan
                    size: 15
                }
                TextField {
                    id: field
                    objectName: "recognitionSearchField"
                    anchors.verticalCenter: parent.verticalCenter
                    width: parent.width - 15 - 10 - clearAllButton.width - 10
                           - (clearButton.visible ? clearButton.width + 10 : 0)
                    height: 24
                    padding: 0
                    text: page.windowModel.recognitionSearchQuery
                    placeholderText: page.pageModel ? page.pageModel.searchPlaceholder : ""
                    placeholderTextColor: Qt.rgba(1, 1, 1, 0.58)
                    color: "white"
                    font.pixelSize: 13
                    font.weight: Font.Medium
                    verticalAlignment: TextInput.AlignVCenter
                    background: Item {}
                    onTextEdited: page.windowModel.recognitionSearchQuery = text
                }
                NeonIconButton {
                    id: clearButton
                    objectName: "recognitionSearchClearButton"
                    anchors.verticalCenter: parent.verticalCenter
                    visible: page.pageModel !== null && page.pageModel.showsClearButton
                    symbol: "xmark.circle.fill"
                    accentColor: Qt.rgba(1, 1, 1, 0.58)
                    onClicked: page.pageModel.clearQuery()
                }
                NeonIconButton {
                    id: clearAllButton
                    objectName: "recognitionHistoryClearAllButton"
                    anchors.verticalCenter: parent.verticalCenter
                    text: page.pageModel ? page.pageModel.clearAllTitle : ""
                    symbol: "trash"
                    font.pixelSize: 12
                    accentColor: Qt.rgba(NeonColors.red.r, NeonColors.red.g, NeonColors.red.b, 0.78)
                    isProminent: true
                    onClicked: page.pageModel.requestClearAll()
                }
            }
        }

        // The rows: only those near the scroll view's visible part exist.
        PageScrolledViews {
            id: listArea
            objectName: "recognitionHistoryRows"
            width: parent.width
            visible: page.pageModel !== null && !page.pageModel.showsEmptyState && !page.pageModel.showsNoMatch
            scrollView: page.scroller
            views: [rowsView]
            readonly property int rowCount: page.pageModel ? page.pageModel.rows.count : 0
            readonly property real rowHeight: 66
            readonly property real rowSpacing: 10
            height: rowCount > 0 ? rowCount * (rowHeight + rowSpacing) - rowSpacing : 0

            ListView {
                id: rowsView
                objectName: "recognitionHistoryList"
                width: parent.width
                height: Math.min(listArea.visibleHeight, listArea.height)
                interactive: false
                spacing: listArea.rowSpacing
                cacheBuffer: 0
                model: page.pageModel ? page.pageModel.rows : null
                delegate: RecognitionHistorySongRow {
                    required property int index
                    required title
                    required artist
                    required metadataLine
                    required source
                    required timeText
                    required artworkURL
                    required isSelectable
                    required accessibilityLabel
                    width: rowsView.width
                    height: listArea.rowHeight
                    onSelected: page.pageModel.selectRow(index)
                    onContextMenuRequested: {
                        rowMenu.row = index
                        rowMenu.popup()
                    }
                }
            }
        }

        Column {
            objectName: "recognitionHistoryNoMatch"
            width: parent.width
            visible: page.pageModel !== null && page.pageModel.showsNoMatch
            spacing: 12

            Item { width: 1; height: 40 }
            SymbolImage {
                anchors.horizontalCenter: parent.horizontalCenter
                symbol: "music.note.list"
                size: 36
                tint: Qt.rgba(1, 1, 1, 0.24)
            }
            Text {
                objectName: "recognitionHistoryNoMatchText"
                anchors.horizontalCenter: parent.horizontalCenter
                width: Math.min(implicitWidth, parent.width)
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                text: page.pageModel ? page.pageModel.noMatchText : ""
                font.pixelSize: 13
                font.weight: Font.Medium
                color: Qt.rgba(1, 1, 1, 0.48)
            }
        }
    }

    Menu {
        id: rowMenu
        objectName: "recognitionHistoryRowMenu"
        property int row: -1
        MenuItem {
            objectName: "recognitionHistoryDeleteEntry"
            text: page.pageModel ? page.pageModel.deleteEntryTitle : ""
            icon.source: Symbols.source("trash", NeonColors.red)
            onTriggered: page.pageModel.deleteRow(rowMenu.row)
        }
    }
}
