import QtQuick
import QtQuick.Controls.Basic
import Orvane

// The discover page: recommended and province stations, as a grid or a list.
Column {
    id: page
    objectName: "DiscoverPage"

    property MainWindowModel windowModel
    // The scroll view the page scrolls in.
    property Flickable scrollView: null
    readonly property DiscoverPageModel pageModel: windowModel.stationBrowsing ? windowModel.stationBrowsing.discover : null

    spacing: 20

    Component.onCompleted: if (pageModel) pageModel.setPageVisible(true)
    Component.onDestruction: if (pageModel) pageModel.setPageVisible(false)

    PageHeader {
        width: parent.width
        title: page.windowModel.pageTitle
        subtitle: page.windowModel.pageSubtitle
    }

    Loader {
        width: parent.width
        active: page.pageModel !== null
        sourceComponent: pageContent
    }

    Component {
        id: pageContent

        Column {
            width: parent.width
            spacing: 14

            Item {
                id: controls
                width: parent.width
                height: 34

                Row {
                    id: sourcePicker
                    objectName: "discoverSourcePicker"
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 4
                    Accessible.name: "电台来源"

                    Repeater {
                        model: page.pageModel ? page.pageModel.sources : []
                        AbstractButton {
                            id: sourceButton
                            required property int index
                            required property string modelData
                            readonly property string sourceName: index === 0 ? "recommended" : "province"
                            readonly property bool current: page.pageModel.source === sourceName
                            objectName: "discoverSource_" + sourceName
                            height: 34
                            Accessible.name: modelData
                            Accessible.selected: current
                            onClicked: page.pageModel.selectSource(sourceName)
                            background: Rectangle {
                                radius: 8
                                color: sourceButton.current ? NeonColors.surfaceBg : "transparent"
                            }
                            contentItem: Row {
                                spacing: 6
                                leftPadding: 10
                                rightPadding: 10
                                SymbolImage {
                                    anchors.verticalCenter: parent.verticalCenter
                                    visible: sourceButton.index === 0
                                    symbol: "flame.fill"
                                    tint: sourceButton.current ? NeonColors.gold : Qt.rgba(1, 1, 1, 0.68)
                                    size: 14
                                }
                                Text {
                                    anchors.verticalCenter: parent.verticalCenter
                                    text: sourceButton.modelData
                                    font.pixelSize: 16
                                    font.weight: Font.DemiBold
                                    color: Qt.rgba(1, 1, 1, sourceButton.current ? 1 : 0.68)
                                }
                            }
                        }
                    }
                }

                Row {
                    id: toolbar
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 8

                    AbstractButton {
                        id: provincePickerButton
                        objectName: "provincePicker"
                        anchors.verticalCenter: parent.verticalCenter
                        visible: page.pageModel.showsProvincePicker
                        Accessible.name: page.pageModel.provincePickerAccessibleName
                        ToolTip.visible: hovered
                        ToolTip.text: page.pageModel.provincePickerTooltip
                        onClicked: provinceMenu.popup(provincePickerButton, 0, height)
                        contentItem: Row {
                            spacing: 4
                            SymbolImage {
                                anchors.verticalCenter: parent.verticalCenter
                                symbol: "mappin.circle"
                                tint: "white"
                                size: 15
                            }
                            Text {
                                anchors.verticalCenter: parent.verticalCenter
                                text: page.pageModel.provincePickerLabel
                                font.pixelSize: 13
                                font.weight: Font.DemiBold
                                color: "white"
                            }
                        }
                        background: Item {}
                    }

                    Rectangle {
                        id: layoutPicker
                        objectName: "discoverLayoutPicker"
                        anchors.verticalCenter: parent.verticalCenter
                        visible: page.pageModel.showsLayoutPicker
                        width: layoutButtons.width + 6
                        height: layoutButtons.height + 6
                        radius: 7
                        color: Qt.rgba(1, 1, 1, 0.04)
                        Accessible.name: "电台排列方式"

                        Row {
                            id: layoutButtons
                            x: 3
                            y: 3
                            spacing: 4

                            Repeater {
                                model: [{ mode: "grid", icon: "square.grid.2x2", title: "网格展示" },
                                        { mode: "list", icon: "list.bullet", title: "列表展示" }]
                                AbstractButton {
                                    id: layoutButton
                                    required property var modelData
                                    readonly property bool selected: page.pageModel.viewMode === modelData.mode
                                    objectName: "discoverLayout_" + modelData.mode
                                    width: 22
                                    height: 22
                                    Accessible.name: modelData.title
                                    Accessible.selected: selected
                                    ToolTip.visible: hovered
                                    ToolTip.text: modelData.title
                                    onClicked: page.pageModel.setViewMode(modelData.mode)
                                    background: Rectangle {
                                        radius: 5
                                        color: layoutButton.selected ? Qt.rgba(NeonColors.cyan.r, NeonColors.cyan.g, NeonColors.cyan.b, 0.12) : "transparent"
                                    }
                                    contentItem: Item {
                                        SymbolImage {
                                            anchors.centerIn: parent
                                            symbol: layoutButton.modelData.icon
                                            tint: layoutButton.selected ? NeonColors.cyan : Qt.rgba(1, 1, 1, 0.68)
                                            size: 13
                                        }
                                    }
                                }
                            }
                        }
                    }

                    NeonIconButton {
                        objectName: "discoverRefreshButton"
                        anchors.verticalCenter: parent.verticalCenter
                        visible: page.pageModel.showsRefreshButton
                        symbol: "arrow.clockwise"
                        Accessible.name: "刷新电台"
                        ToolTip.visible: hovered
                        ToolTip.text: "刷新电台"
                        onClicked: page.pageModel.source === "province" ? page.pageModel.reloadProvince()
                                                                        : page.pageModel.rediscover()
                    }
                }
            }

            // The province list is made when it first opens, not with the page.
            Loader {
                id: provinceMenu
                visible: false // no place in the column
                function popup(target, x, y) {
                    if (item === null)
                        setSource("ProvinceMenu.qml", { pageModel: page.pageModel, parent: controls })
                    item.popup(target, x, y)
                }
            }

            DiscoverStationResults {
                width: parent.width
                visible: page.pageModel.content === "recommended" || page.pageModel.content === "stations"
                pageModel: page.pageModel
                scrollView: page.scrollView
            }

            EmptyStateCard {
                width: parent.width
                visible: page.pageModel.content === "recommendedEmpty"
                symbol: page.windowModel.stationBrowsing ? page.windowModel.stationBrowsing.emptySymbol : ""
                title: page.windowModel.stationBrowsing ? page.windowModel.stationBrowsing.emptyTitle : ""
                message: page.windowModel.stationBrowsing ? page.windowModel.stationBrowsing.emptyMessage : ""
                offersRediscover: page.windowModel.stationBrowsing ? page.windowModel.stationBrowsing.emptyOffersRediscover : false
                onRediscover: page.pageModel.rediscover()
            }

            Row {
                objectName: "provinceLoadingRow"
                visible: page.pageModel.content === "loading"
                topPadding: 16
                bottomPadding: 16
                spacing: 8
                InsightSpinner {
                    objectName: "provinceLoadingSpinner"
                    anchors.verticalCenter: parent.verticalCenter
                    size: 14
                    tint: Qt.rgba(1, 1, 1, 0.74)
                    Accessible.ignored: true
                }
                Text {
                    objectName: "provinceLoadingText"
                    anchors.verticalCenter: parent.verticalCenter
                    text: page.pageModel.provinceLoadingText
                    font.pixelSize: 13
                    color: Qt.rgba(1, 1, 1, 0.74)
                }
            }

            Rectangle {
                objectName: "provinceStatusCard"
                width: parent.width
                visible: ["pickProvince", "failed", "empty"].indexOf(page.pageModel.content) >= 0
                height: statusColumn.implicitHeight + 40
                radius: 12
                color: NeonColors.cardBg
                Column {
                    id: statusColumn
                    x: 20
                    y: 20
                    width: parent.width - 40
                    spacing: 12
                    Text {
                        objectName: "provinceStatusTitle"
                        text: page.pageModel.provinceStatusTitle
                        font.pixelSize: 16
                        font.weight: Font.DemiBold
                        color: "white"
                    }
                    NeonIconButton {
                        objectName: "provinceStatusPicker"
                        visible: page.pageModel.content === "pickProvince"
                        symbol: "mappin.circle"
                        text: page.pageModel.provincePickerLabel
                        onClicked: provinceMenu.popup(this, 0, height)
                    }
                    NeonIconButton {
                        objectName: "provinceRetryButton"
                        visible: page.pageModel.content === "failed"
                        text: "重试"
                        isProminent: true
                        onClicked: page.pageModel.reloadProvince()
                    }
                }
            }
        }
    }
}
