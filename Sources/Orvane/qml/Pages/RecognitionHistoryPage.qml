import QtQuick
import Orvane

// The recognition-history page.
Column {
    id: page
    objectName: "RecognitionHistoryPage"

    property MainWindowModel windowModel

    spacing: 22

    PageHeader {
        width: parent.width
        title: page.windowModel.pageTitle
        subtitle: page.windowModel.pageSubtitle
    }
}
