import QtQuick
import QtQuick.Window
import QtQuick.Controls.Basic
import Qt5Compat.GraphicalEffects
import Orvane

// The full-window sheet that shows a rendered share card: close button, the
// card, the QR-code toggle and the save and copy buttons.
Item {
    id: sheet
    objectName: "sharePreviewSheet"

    required property ShareCardPreviewModel previewModel

    // The dimmed backdrop: a tap anywhere on it closes the sheet.
    Rectangle {
        objectName: "sharePreviewBackdrop"
        anchors.fill: parent
        color: Qt.rgba(0, 0, 0, 0.8)
        MouseArea {
            anchors.fill: parent
            onClicked: sheet.previewModel.dismiss()
        }
    }

    Column {
        id: content
        anchors.fill: parent
        spacing: 24

        Item {
            width: parent.width
            height: 24 + 28
            AbstractButton {
                objectName: "sharePreviewCloseButton"
                anchors.right: parent.right
                anchors.rightMargin: 24
                anchors.bottom: parent.bottom
                width: 28
                height: 28
                hoverEnabled: true
                HoverHandler { cursorShape: Qt.PointingHandCursor }
                contentItem: SymbolImage {
                    symbol: sheet.previewModel.closeSymbol
                    tint: Qt.rgba(1, 1, 1, 0.6)
                    size: 28
                }
                onClicked: sheet.previewModel.dismiss()
            }
        }

        Item {
            id: imageArea
            width: parent.width
            height: parent.height - 52 - toggle.height - buttons.height - 32 - 3 * content.spacing
            readonly property real fittedHeight: Math.min(480, height,
                                                          (width - 96) / sheet.previewModel.imageAspectRatio)

            Item {
                id: cardFrame
                anchors.centerIn: parent
                width: imageArea.fittedHeight * sheet.previewModel.imageAspectRatio
                height: imageArea.fittedHeight

                // The card's shadow: a rounded shape of its size, blurred below it.
                Rectangle {
                    anchors.fill: parent
                    radius: 20
                    color: "black"
                    layer.enabled: true
                    layer.effect: SoftShadow {
                        transparentBorder: true
                        horizontalOffset: 0
                        verticalOffset: 15
                        radius: 25
                        samples: 51
                        color: Qt.rgba(0, 0, 0, 0.5)
                    }
                }
                Image {
                    id: cardImage
                    objectName: "sharePreviewImage"
                    anchors.fill: parent
                    source: sheet.previewModel.imageSource
                    // Scaled once, finely, by the provider to the pixels shown.
                    sourceSize.width: Math.round(width * Screen.devicePixelRatio)
                    sourceSize.height: Math.round(height * Screen.devicePixelRatio)
                    fillMode: Image.PreserveAspectFit
                    smooth: true
                    cache: false
                    layer.enabled: true
                    layer.effect: OpacityMask {
                        maskSource: Rectangle {
                            width: cardImage.width
                            height: cardImage.height
                            radius: 20
                        }
                    }
                    // Clicks on the card do not reach the backdrop.
                    MouseArea {
                        anchors.fill: parent
                    }
                }
            }
        }

        CheckBox {
            id: toggle
            objectName: "sharePreviewQRCodeToggle"
            anchors.horizontalCenter: parent.horizontalCenter
            text: sheet.previewModel.toggleText
            checked: sheet.previewModel.includesQRCode
            onToggled: sheet.previewModel.includesQRCode = checked
            font.pixelSize: 13
            font.weight: Font.Medium
            spacing: 6
            // A small checkbox drawn for the dark sheet.
            indicator: Rectangle {
                objectName: "sharePreviewQRCodeToggleBox"
                implicitWidth: 14
                implicitHeight: 14
                x: toggle.leftPadding
                y: (toggle.height - height) / 2
                radius: 3.5
                color: toggle.checked ? NeonColors.cyan : Qt.rgba(1, 1, 1, 0.12)
                border.width: toggle.checked ? 0 : 1
                border.color: Qt.rgba(1, 1, 1, 0.36)
                SymbolImage {
                    anchors.centerIn: parent
                    visible: toggle.checked
                    symbol: "checkmark"
                    size: 12
                    tint: NeonColors.darkBg
                }
            }
            contentItem: Text {
                leftPadding: toggle.indicator.width + toggle.spacing
                text: toggle.text
                font: toggle.font
                color: Qt.rgba(1, 1, 1, 0.82)
                verticalAlignment: Text.AlignVCenter
            }
        }

        Column {
            id: buttons
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: 10

            Row {
                anchors.horizontalCenter: parent.horizontalCenter
                spacing: 20
                Repeater {
                    model: [
                        { name: "sharePreviewSaveButton", symbol: sheet.previewModel.saveSymbol,
                          label: sheet.previewModel.saveText, prominent: false },
                        { name: "sharePreviewCopyButton", symbol: sheet.previewModel.copySymbol,
                          label: sheet.previewModel.copyText, prominent: true }
                    ]
                    delegate: AbstractButton {
                        id: action
                        required property var modelData
                        objectName: modelData.name
                        width: 150
                        topPadding: 12
                        bottomPadding: 12
                        readonly property color ink: modelData.prominent ? "black" : "white"
                        contentItem: Item {
                            implicitHeight: actionRow.implicitHeight
                            Row {
                                id: actionRow
                                anchors.centerIn: parent
                                spacing: 8
                                SymbolImage {
                                    anchors.verticalCenter: parent.verticalCenter
                                    symbol: action.modelData.symbol
                                    tint: action.ink
                                    size: 14
                                }
                                Text {
                                    anchors.verticalCenter: parent.verticalCenter
                                    text: action.modelData.label
                                    color: action.ink
                                    font.pixelSize: 14
                                    font.weight: Font.DemiBold
                                }
                            }
                        }
                        background: Rectangle {
                            radius: 12
                            color: action.modelData.prominent ? "white" : Qt.rgba(1, 1, 1, 0.12)
                            border.width: action.modelData.prominent ? 0 : 1.5
                            border.color: Qt.rgba(1, 1, 1, 0.18)
                            opacity: action.down ? 0.8 : 1
                        }
                        onClicked: action.modelData.prominent ? sheet.previewModel.copyImage()
                                                              : sheet.previewModel.save()
                    }
                }
            }

            Text {
                id: status
                objectName: "sharePreviewStatus"
                anchors.horizontalCenter: parent.horizontalCenter
                visible: text.length > 0
                text: sheet.previewModel.statusMessage
                color: Qt.rgba(1, 1, 1, 0.7)
                font.pixelSize: 12
            }
        }
    }
}
