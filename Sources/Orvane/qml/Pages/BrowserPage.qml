import QtQuick
import Orvane

// The search, favourites and station-history pages.
Column {
    id: page
    objectName: "BrowserPage"

    property MainWindowModel windowModel

    spacing: 22

    PageHeader {
        width: parent.width
        title: page.windowModel.pageTitle
        subtitle: page.windowModel.pageSubtitle
    }
}
