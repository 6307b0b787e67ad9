import QtQuick
import QtQuick.Controls.Basic
import Orvane

// The search toolbar: icon, the search field (Return searches), the clear
// button while there is text, and "搜索". The field takes the keyboard focus
// when the window asks for it, not again on every update.
GlassPanel {
    id: toolbar
    objectName: "searchToolbar"

    property MainWindowModel windowModel
    property BrowserPageModel pageModel
    property bool updatingTerm: false

    cornerRadius: 12
    glowColor: NeonColors.cyan
    borderOpacity: 0.26
    implicitHeight: 24 + 20

    function takeFocusWhenAsked() {
        if (windowModel.isSearchFieldFocused)
            field.forceActiveFocus()
    }

    Component.onCompleted: {
        windowModel.activateSearchField()
        takeFocusWhenAsked()
    }

    Connections {
        target: toolbar.windowModel
        function onIsSearchFieldFocusedChanged() { toolbar.takeFocusWhenAsked() }
        function onStationSearchTermChanged() {
            if (!toolbar.updatingTerm && field.text !== toolbar.windowModel.stationSearchTerm)
                field.text = toolbar.windowModel.stationSearchTerm
        }
    }

    Row {
        x: 14
        y: 10
        width: toolbar.width - 28
        height: 24
        spacing: 10

        SymbolImage {
            anchors.verticalCenter: parent.verticalCenter
            symbol: "magnifyingglass"
            tint: NeonColors.cyan
            size: 17
        }
        TextField {
            id: field
            objectName: "searchField"
            anchors.verticalCenter: parent.verticalCenter
            width: parent.width - 17 - 10 - searchButton.width - 10 - (clearButton.visible ? clearButton.width + 10 : 0)
            height: 24
            padding: 0
            text: toolbar.windowModel.stationSearchTerm
            placeholderText: "输入电台名称..."
            placeholderTextColor: Qt.rgba(1, 1, 1, 0.58)
            color: "white"
            font.pixelSize: 13
            font.weight: Font.Medium
            background: Item {}
            onTextEdited: {
                toolbar.updatingTerm = true
                toolbar.windowModel.stationSearchTerm = text
                toolbar.updatingTerm = false
            }
            onAccepted: toolbar.pageModel.search()
            onPressed: toolbar.windowModel.activateSearchField()
        }
        NeonIconButton {
            id: clearButton
            objectName: "searchClearButton"
            anchors.verticalCenter: parent.verticalCenter
            visible: toolbar.pageModel.showsClearButton
            symbol: "xmark.circle.fill"
            accentColor: Qt.rgba(1, 1, 1, 0.58)
            onClicked: toolbar.pageModel.clearSearch()
        }
        NeonIconButton {
            id: searchButton
            objectName: "searchButton"
            anchors.verticalCenter: parent.verticalCenter
            text: "搜索"
            accentColor: NeonColors.magenta
            isProminent: true
            enabled: toolbar.pageModel.isSearchButtonEnabled
            onClicked: toolbar.pageModel.search()
        }
    }
}
