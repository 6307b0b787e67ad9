import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import QtQuick.Templates as T
import Orvane

// The song-insight panel: the credits, the creators' other works, the story
// behind the song, its sources and the footer, or the loading and state
// views. Everything shown comes from `model`; the panel fills its parent.
Item {
    id: panel
    objectName: "SongInsightsView"

    property SongInsightsViewModel model

    // --- loading ------------------------------------------------------------
    Column {
        objectName: "insightLoadingView"
        anchors.centerIn: parent
        visible: panel.model.bodyKind === "loading"
        spacing: 12
        InsightSpinner {
            anchors.horizontalCenter: parent.horizontalCenter
            tint: NeonColors.cyan
            size: 16
        }
        Text {
            objectName: "insightLoadingMessage"
            text: panel.model.loadingMessage
            font.pixelSize: 13
            font.weight: Font.Medium
            color: Qt.rgba(1, 1, 1, 0.58)
        }
    }

    // --- a message instead of the content ---------------------------------------
    InsightStateView {
        objectName: "insightStateView"
        anchors.fill: parent
        visible: panel.model.bodyKind === "state"
        icon: panel.model.stateIcon
        message: panel.model.stateMessage
        showsRetry: panel.model.stateShowsRetry
        retryText: panel.model.retryText
        onRetryClicked: panel.model.retry()
    }

    // --- the content -----------------------------------------------------------------
    Flickable {
        id: scroller
        objectName: "insightContent"
        anchors.fill: parent
        visible: panel.model.bodyKind === "content"
        clip: true
        contentWidth: width
        contentHeight: content.height + 56
        boundsBehavior: Flickable.StopAtBounds

        Column {
            id: content
            x: 34
            y: 28
            width: scroller.width - 68
            spacing: 24

            InsightSectionTitle { text: panel.model.creatorsTitle }

            Column {
                objectName: "insightCredits"
                width: parent.width
                spacing: 9
                Repeater {
                    model: panel.model.creditRows
                    InsightCreditRow {
                        objectName: "insightCreditRow"
                        width: parent.width
                        credit: modelData
                        verifiedText: panel.model.verifiedText
                        onLinkActivated: (link) => panel.model.openLink(link)
                    }
                }
            }

            InsightSectionTitle {
                visible: panel.model.showsGroups
                text: panel.model.groupsTitle
            }

            Grid {
                id: cards
                objectName: "insightGroups"
                // Read through groupCount so that new cards are laid out again.
                readonly property bool sideBySide: panel.model.groupCount > 0 && panel.model.groupsFitSideBySide(width)
                visible: panel.model.showsGroups
                width: parent.width
                columns: sideBySide ? Math.max(1, panel.model.groupCount) : 1
                spacing: panel.model.cardSpacing
                verticalItemAlignment: Grid.AlignTop
                Repeater {
                    model: panel.model.groups
                    InsightWorkGroupCard {
                        objectName: "insightGroupCard"
                        width: cards.sideBySide
                               ? (cards.width - cards.spacing * (panel.model.groupCount - 1)) / panel.model.groupCount
                               : cards.width
                        group: modelData
                        onLinkActivated: (link) => panel.model.openLink(link)
                    }
                }
            }

            InsightSectionTitle { text: panel.model.storyTitle }

            Item {
                objectName: "insightStory"
                width: parent.width
                implicitHeight: storyLoading.visible ? storyLoading.height + 12
                              : storyStatus.visible ? storyStatus.implicitHeight + 8
                              : storyBody.implicitHeight
                height: implicitHeight

                Row {
                    id: storyLoading
                    objectName: "insightStoryLoading"
                    y: 6
                    visible: panel.model.storyKind === "loading"
                    spacing: 10
                    InsightSpinner {
                        anchors.verticalCenter: parent.verticalCenter
                        tint: NeonColors.cyan
                        size: 14
                    }
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        text: panel.model.storyMessage
                        font.pixelSize: 13
                        font.weight: Font.Medium
                        color: Qt.rgba(1, 1, 1, 0.56)
                    }
                }
                RowLayout {
                    id: storyStatus
                    objectName: "insightStoryStatus"
                    y: 4
                    width: parent.width
                    visible: panel.model.storyKind === "status"
                    spacing: 8
                    SymbolImage {
                        symbol: panel.model.storyIcon
                        size: 13
                        tint: Qt.rgba(1, 1, 1, 0.4)
                    }
                    Text {
                        objectName: "insightStoryStatusMessage"
                        Layout.fillWidth: true
                        text: panel.model.storyMessage
                        font.pixelSize: 13
                        font.weight: Font.Medium
                        color: Qt.rgba(1, 1, 1, 0.52)
                        wrapMode: Text.Wrap
                    }
                    InsightButton {
                        objectName: "insightStoryRetry"
                        visible: panel.model.storyShowsRetry
                        small: true
                        text: panel.model.retryText
                        onClicked: panel.model.retry()
                    }
                }
                InsightText {
                    id: storyBody
                    objectName: "insightStoryText"
                    width: parent.width
                    visible: panel.model.storyKind === "text" || panel.model.storyKind === "empty"
                    textFormat: panel.model.storyKind === "text" ? TextEdit.RichText : TextEdit.PlainText
                    text: panel.model.storyKind === "text" ? panel.model.storyRichText : panel.model.storyMessage
                    font.pixelSize: panel.model.storyKind === "text" ? 15 : 13
                    font.weight: panel.model.storyKind === "text" ? Font.Normal : Font.Medium
                    color: Qt.rgba(1, 1, 1, panel.model.storyKind === "text" ? 0.84 : 0.48)
                }
            }

            Column {
                objectName: "insightSources"
                visible: panel.model.showsSources
                width: parent.width
                spacing: 24
                Rectangle {
                    width: parent.width
                    height: 1
                    color: Qt.rgba(1, 1, 1, 0.08)
                }
                Flow {
                    width: parent.width
                    spacing: 12
                    Text {
                        text: panel.model.sourcesLabel
                        font.pixelSize: 10
                        font.weight: Font.Medium
                        color: Qt.rgba(1, 1, 1, 0.36)
                    }
                    Repeater {
                        model: panel.model.sources
                        Text {
                            objectName: "insightSourceLink"
                            text: modelData.title
                            font.pixelSize: 10
                            font.weight: Font.Medium
                            color: modelData.color
                            maximumLineCount: 1
                            elide: Text.ElideRight
                            MouseArea {
                                anchors.fill: parent
                                enabled: modelData.isLink
                                cursorShape: enabled ? Qt.PointingHandCursor : Qt.ArrowCursor
                                onClicked: panel.model.openLink(modelData.link)
                            }
                        }
                    }
                }
            }

            Column {
                objectName: "insightFooter"
                visible: panel.model.showsFooter
                width: parent.width
                spacing: 24
                Rectangle {
                    width: parent.width
                    height: 1
                    color: Qt.rgba(1, 1, 1, 0.08)
                }
                Item {
                    width: parent.width
                    height: Math.max(shareButton.height, feedbackButton.height) + 8
                    AbstractButton {
                        id: shareButton
                        objectName: "insightShareButton"
                        y: 8
                        visible: panel.model.showsShareButton
                        implicitWidth: shareRow.implicitWidth
                        implicitHeight: shareRow.implicitHeight
                        hoverEnabled: true
                        opacity: down ? 0.7 : 1
                        contentItem: Row {
                            id: shareRow
                            spacing: 4
                            SymbolImage {
                                anchors.verticalCenter: parent.verticalCenter
                                symbol: "square.and.arrow.up"
                                size: 11
                                tint: Qt.rgba(NeonColors.cyan.r, NeonColors.cyan.g, NeonColors.cyan.b, 0.82)
                            }
                            Text {
                                anchors.verticalCenter: parent.verticalCenter
                                text: panel.model.shareText
                                font.pixelSize: 11
                                font.weight: Font.DemiBold
                                color: Qt.rgba(NeonColors.cyan.r, NeonColors.cyan.g, NeonColors.cyan.b, 0.82)
                            }
                        }
                        ToolTip.visible: hovered && panel.model.shareTooltip.length > 0
                        ToolTip.text: panel.model.shareTooltip
                        onClicked: panel.model.shareImage()
                    }
                    AbstractButton {
                        id: feedbackButton
                        objectName: "insightFeedbackButton"
                        anchors.right: parent.right
                        y: 8
                        visible: panel.model.showsFeedbackButton
                        implicitWidth: feedbackRow.implicitWidth
                        implicitHeight: feedbackRow.implicitHeight
                        hoverEnabled: true
                        opacity: down ? 0.7 : 1
                        contentItem: Row {
                            id: feedbackRow
                            spacing: 4
                            SymbolImage {
                                anchors.verticalCenter: parent.verticalCenter
                                symbol: "exclamationmark.bubble"
                                size: 11
                                tint: Qt.rgba(1, 1, 1, 0.35)
                            }
                            Text {
                                anchors.verticalCenter: parent.verticalCenter
                                text: panel.model.feedbackText
                                font.pixelSize: 11
                                font.weight: Font.Medium
                                color: Qt.rgba(1, 1, 1, 0.35)
                            }
                        }
                        ToolTip.visible: hovered
                        ToolTip.text: panel.model.feedbackTooltip
                        onClicked: panel.model.openFeedbackSheet()
                    }
                }
            }
        }
    }

    // --- the feedback sheet ---------------------------------------------------------------
    Popup {
        id: sheet
        objectName: "insightFeedbackPopup"
        parent: T.Overlay.overlay
        anchors.centerIn: parent
        modal: true
        dim: true
        padding: 0
        focus: true
        closePolicy: Popup.CloseOnEscape
        // Escape closes the popup itself; the model follows.
        onClosed: panel.model.closeFeedbackSheet()
        background: null
        contentItem: FeedbackSheetView {
            model: panel.model.feedbackSheet
        }
    }
    Connections {
        target: panel.model
        function onFeedbackSheetChanged() {
            if (panel.model.showingFeedbackSheet)
                sheet.open()
            else
                sheet.close()
        }
    }
}
