import QtQuick

// A station list inside a page that scrolls as a whole in `scrollView`.
//
// The list can hold hundreds of stations, and only the cards and rows near
// the scrollView's visible part should exist. So this item is as tall as the
// whole list (its user sets the height), and its `views` (GridViews,
// ListViews; not interactive, reusing their items) are as tall as the visible
// part at most, kept over that part and scrolled to match it. Without a
// scrollView the views show the list from its top.
Item {
    id: frame

    // The scroll view the page scrolls in (none: the views stay at the top).
    property Flickable scrollView: null
    // The views kept over the visible part.
    property list<Flickable> views
    // How tall a view need be: the scrollView's visible height.
    readonly property real visibleHeight: scrollView ? scrollView.height : height

    function follow() {
        const top = scrollView ? scrollView.contentY - frame.mapToItem(scrollView.contentItem, 0, 0).y : 0
        for (let i = 0; i < views.length; ++i) {
            const view = views[i]
            const viewTop = Math.max(0, Math.min(top, frame.height - view.height))
            view.y = viewTop
            view.contentY = view.originY + viewTop
        }
    }

    onHeightChanged: follow()
    onYChanged: follow()
    onVisibleHeightChanged: follow()
    Component.onCompleted: {
        for (let i = 0; i < views.length; ++i) {
            const view = views[i]
            view.heightChanged.connect(follow)
            view.countChanged.connect(follow)
        }
        follow()
    }
    Connections {
        target: frame.scrollView
        function onContentYChanged() { frame.follow() }
        // Whatever moves the list within the page changes the page's height.
        function onContentHeightChanged() { frame.follow() }
    }
}
