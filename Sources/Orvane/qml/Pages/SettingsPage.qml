import QtQuick
import Orvane

// The settings page.
Column {
    id: page
    objectName: "SettingsPage"

    property MainWindowModel windowModel

    spacing: 22

    PageHeader {
        width: parent.width
        title: page.windowModel.pageTitle
        subtitle: page.windowModel.pageSubtitle
    }
}
