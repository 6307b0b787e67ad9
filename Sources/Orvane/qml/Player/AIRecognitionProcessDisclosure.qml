import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Orvane

// "查看识别过程": what a failed recognition by lyrics heard, searched and
// found, folded until the listener opens it; at most 260 points of it show,
// the rest scrolls.
Rectangle {
    id: disclosure
    objectName: "aiRecognitionProcessDisclosure"

    property RecognitionCardsModel cards

    implicitHeight: column.implicitHeight + 24
    // The least height: the toggle, and the account squeezed to its least.
    readonly property real minimumHeight: 24 + 20 + (scroller.visible ? scroller.Layout.minimumHeight : 0)
    radius: 10
    color: Qt.rgba(0, 0, 0, 0.2)
    border.width: 1
    border.color: Qt.rgba(1, 1, 1, 0.08)

    component SectionHeader: Text {
        color: Qt.rgba(1, 1, 1, 0.48)
        font.pixelSize: 10
        font.weight: Font.DemiBold
    }

    ColumnLayout {
        id: column
        anchors.fill: parent
        anchors.margins: 12
        spacing: 0

        AbstractButton {
            objectName: "processDisclosureToggle"
            Layout.fillWidth: true
            implicitHeight: 20
            focusPolicy: Qt.NoFocus
            onClicked: disclosure.cards.isProcessExpanded = !disclosure.cards.isProcessExpanded
            contentItem: Row {
                spacing: 6
                SymbolImage {
                    anchors.verticalCenter: parent.verticalCenter
                    symbol: "list.bullet.clipboard"
                    tint: NeonColors.cyan
                    size: 12
                }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: disclosure.cards.processTitle
                    color: NeonColors.cyan
                    font.pixelSize: 12
                    font.weight: Font.DemiBold
                }
            }
            // The disclosure indicator at the trailing edge.
            SymbolImage {
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                symbol: "chevron.left"
                tint: NeonColors.cyan
                size: 12
                rotation: disclosure.cards.isProcessExpanded ? -90 : 180
            }
        }

        Flickable {
            id: scroller
            objectName: "processScroller"
            Layout.fillWidth: true
            Layout.preferredHeight: Math.min(260, sections.implicitHeight + 10)
            // Where the card has less room above the chrome, it gives way
            // first, down to 80 points.
            Layout.fillHeight: true
            Layout.maximumHeight: Layout.preferredHeight
            Layout.minimumHeight: Math.min(80, Layout.preferredHeight)
            visible: disclosure.cards.isProcessExpanded
            contentWidth: width
            contentHeight: sections.implicitHeight + 10
            boundsBehavior: Flickable.StopAtBounds
            clip: true
            ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }

            ColumnLayout {
                id: sections
                y: 10
                width: scroller.width - 6
                spacing: 14

                ColumnLayout {
                    spacing: 4
                    SectionHeader { text: disclosure.cards.processHeaders[0] }
                    TextEdit {
                        objectName: "processStageTitle"
                        readOnly: true; selectByMouse: true
                        text: disclosure.cards.failureStageTitle
                        color: NeonColors.magenta
                        font.pixelSize: 12
                        font.weight: Font.DemiBold
                    }
                    TextEdit {
                        Layout.fillWidth: true
                        readOnly: true; selectByMouse: true
                        text: disclosure.cards.failureExplanation
                        color: Qt.rgba(1, 1, 1, 0.68)
                        font.pixelSize: 11
                        wrapMode: TextEdit.Wrap
                    }
                }
                ColumnLayout {
                    spacing: 4
                    SectionHeader { text: disclosure.cards.processHeaders[1] }
                    TextEdit {
                        objectName: "processTranscript"
                        Layout.fillWidth: true
                        readOnly: true; selectByMouse: true
                        text: disclosure.cards.transcriptText
                        color: Qt.rgba(1, 1, 1, 0.82)
                        font.pixelSize: 11
                        wrapMode: TextEdit.Wrap
                    }
                }
                ColumnLayout {
                    spacing: 5
                    SectionHeader { text: disclosure.cards.processHeaders[2] }
                    Repeater {
                        model: disclosure.cards.searchQueries
                        Rectangle {
                            objectName: "searchPhraseChip"
                            required property string modelData
                            implicitWidth: phrase.implicitWidth + 16
                            implicitHeight: phrase.implicitHeight + 10
                            Layout.maximumWidth: sections.width
                            radius: 7
                            color: Qt.rgba(1, 1, 1, 0.07)
                            TextEdit {
                                id: phrase
                                x: 8; y: 5
                                width: Math.min(implicitWidth, sections.width - 16)
                                readOnly: true; selectByMouse: true
                                text: modelData
                                color: Qt.rgba(1, 1, 1, 0.82)
                                font.pixelSize: 11
                                wrapMode: TextEdit.Wrap
                            }
                        }
                    }
                    Text {
                        objectName: "noSearchPhrases"
                        visible: disclosure.cards.searchQueries.length === 0
                        text: disclosure.cards.noSearchQueriesText
                        color: Qt.rgba(1, 1, 1, 0.58)
                        font.pixelSize: 11
                    }
                }
                ColumnLayout {
                    spacing: 6
                    SectionHeader { text: disclosure.cards.processHeaders[3] }
                    TextEdit {
                        objectName: "processCandidateCount"
                        readOnly: true; selectByMouse: true
                        text: disclosure.cards.candidateCountLine
                        color: Qt.rgba(NeonColors.cyan.r, NeonColors.cyan.g, NeonColors.cyan.b, 0.86)
                        font.pixelSize: 11
                        font.weight: Font.Medium
                    }
                    Repeater {
                        model: disclosure.cards.processCandidates
                        Rectangle {
                            objectName: "processCandidateRow"
                            required property var modelData
                            Layout.fillWidth: true
                            implicitHeight: candidateRow.implicitHeight + 16
                            radius: 8
                            color: Qt.rgba(0, 0, 0, 0.18)
                            RowLayout {
                                id: candidateRow
                                anchors.fill: parent
                                anchors.margins: 8
                                spacing: 10
                                ColumnLayout {
                                    Layout.alignment: Qt.AlignTop
                                    Layout.fillWidth: true
                                    spacing: 2
                                    TextEdit {
                                        Layout.fillWidth: true
                                        readOnly: true; selectByMouse: true
                                        text: modelData.title
                                        color: Qt.rgba(1, 1, 1, 0.88)
                                        font.pixelSize: 11
                                        font.weight: Font.DemiBold
                                        wrapMode: TextEdit.Wrap
                                    }
                                    TextEdit {
                                        Layout.fillWidth: true
                                        readOnly: true; selectByMouse: true
                                        text: modelData.detail
                                        color: Qt.rgba(1, 1, 1, 0.52)
                                        font.pixelSize: 10
                                        wrapMode: TextEdit.Wrap
                                    }
                                }
                                ColumnLayout {
                                    Layout.alignment: Qt.AlignTop
                                    Layout.leftMargin: 8
                                    spacing: 2
                                    Text {
                                        Layout.alignment: Qt.AlignRight
                                        text: disclosure.cards.scoreLabel
                                        color: Qt.rgba(1, 1, 1, 0.44)
                                        font.pixelSize: 9
                                    }
                                    TextEdit {
                                        objectName: "candidateScore"
                                        Layout.alignment: Qt.AlignRight
                                        readOnly: true; selectByMouse: true
                                        text: modelData.score
                                        color: NeonColors.cyan
                                        font.pixelSize: 11
                                        font.weight: Font.DemiBold
                                        font.family: InterfaceLanguage.monospaceFontFamily
                                    }
                                }
                            }
                        }
                    }
                    Text {
                        objectName: "noProcessCandidates"
                        visible: disclosure.cards.processCandidates.length === 0
                        text: disclosure.cards.noCandidatesText
                        color: Qt.rgba(1, 1, 1, 0.58)
                        font.pixelSize: 11
                    }
                }
            }
        }
    }
}
