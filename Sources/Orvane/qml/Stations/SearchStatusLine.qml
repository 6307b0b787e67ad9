import QtQuick
import Orvane

// The line of the running or finished search: icon and message by state,
// and "重新搜索" after an empty result or a failure.
Item {
    id: line
    objectName: "searchStatusLine"

    property BrowserPageModel pageModel

    implicitHeight: 30

    SymbolImage {
        id: icon
        x: 2
        anchors.verticalCenter: parent.verticalCenter
        symbol: line.pageModel.searchStatusSymbol
        tint: line.pageModel.searchStatusColor
        size: 16
    }
    Text {
        objectName: "searchStatusMessage"
        anchors.left: icon.right
        anchors.leftMargin: 12
        anchors.right: retry.visible ? retry.left : parent.right
        anchors.rightMargin: 10
        anchors.verticalCenter: parent.verticalCenter
        text: line.pageModel.searchStatusMessage
        font.pixelSize: 13
        font.weight: Font.Medium
        color: Qt.rgba(1, 1, 1, 0.68)
        elide: Text.ElideRight
    }
    NeonIconButton {
        id: retry
        objectName: "searchRetryButton"
        anchors.right: parent.right
        anchors.rightMargin: 2
        anchors.verticalCenter: parent.verticalCenter
        visible: line.pageModel.searchStatusOffersRetry
        text: "重新搜索"
        symbol: "arrow.clockwise"
        onClicked: line.pageModel.search()
    }
}
