import QtQuick
import QtQuick.Controls.Basic
import Orvane

// The recent search terms as chips: a chip searches its term again, its
// "xmark" removes it, the trash button empties the history.
Column {
    id: section
    objectName: "searchHistorySection"

    property BrowserPageModel pageModel

    topPadding: 2
    spacing: 10

    Item {
        width: section.width
        height: 26
        Row {
            anchors.verticalCenter: parent.verticalCenter
            spacing: 5
            SymbolImage {
                anchors.verticalCenter: parent.verticalCenter
                symbol: "clock.arrow.circlepath"
                tint: Qt.rgba(1, 1, 1, 0.64)
                size: 14
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: "搜索历史"
                font.pixelSize: 12
                font.weight: Font.DemiBold
                color: Qt.rgba(1, 1, 1, 0.64)
            }
        }
        NeonIconButton {
            objectName: "searchHistoryClear"
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            symbol: "trash"
            accentColor: Qt.rgba(1, 1, 1, 0.5)
            onClicked: section.pageModel.clearSearchHistory()
        }
    }

    Flickable {
        width: section.width
        height: chips.height
        contentWidth: chips.width
        flickableDirection: Flickable.HorizontalFlick
        boundsBehavior: Flickable.StopAtBounds
        clip: true

        Row {
            id: chips
            topPadding: 2
            bottomPadding: 2
            spacing: 8
            Repeater {
                model: section.pageModel.searchHistoryTerms
                Rectangle {
                    id: chip
                    required property string modelData
                    objectName: "searchHistoryChip"
                    width: chipRow.implicitWidth + 15
                    height: chipRow.implicitHeight + 12
                    radius: height / 2
                    color: Qt.rgba(1, 1, 1, 0.075)
                    border.width: 1
                    border.color: Qt.rgba(1, 1, 1, 0.1)
                    Row {
                        id: chipRow
                        x: 10
                        anchors.verticalCenter: parent.verticalCenter
                        spacing: 4
                        AbstractButton {
                            objectName: "searchHistoryChipTerm"
                            anchors.verticalCenter: parent.verticalCenter
                            contentItem: Text {
                                text: chip.modelData
                                font.pixelSize: 12
                                font.weight: Font.DemiBold
                                color: Qt.rgba(1, 1, 1, 0.86)
                                maximumLineCount: 1
                            }
                            background: Item {}
                            onClicked: section.pageModel.searchHistoryTerm(chip.modelData)
                        }
                        AbstractButton {
                            objectName: "searchHistoryChipRemove"
                            anchors.verticalCenter: parent.verticalCenter
                            width: 16
                            height: 16
                            contentItem: Item {
                                SymbolImage {
                                    anchors.centerIn: parent
                                    symbol: "xmark"
                                    tint: Qt.rgba(1, 1, 1, 0.42)
                                    size: 11
                                }
                            }
                            background: Item {}
                            onClicked: section.pageModel.removeSearchHistoryTerm(chip.modelData)
                        }
                    }
                }
            }
        }
    }
}
