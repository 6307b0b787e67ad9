import QtQuick
import Orvane

// The discover page: recommended and province stations.
Column {
    id: page
    objectName: "DiscoverPage"

    property MainWindowModel windowModel

    spacing: 22

    PageHeader {
        width: parent.width
        title: page.windowModel.pageTitle
        subtitle: page.windowModel.pageSubtitle
    }
}
