import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Controls
import Orvane

// The settings page: the header, then five glass cards (account, playback,
// application behaviour, hot keys, music services). Shown, it refreshes the
// music services' status once; leaving it ends that refresh.
Column {
    id: page
    objectName: "SettingsPage"

    property MainWindowModel windowModel
    readonly property SettingsPageModel settings: windowModel ? windowModel.settings : null

    spacing: 20

    Component.onCompleted: if (settings) settings.pageAppeared()
    Component.onDestruction: if (settings) settings.pageDisappeared()

    // A card: the body's elements stacked on a glass panel.
    component SettingsCard: GlassPanel {
        id: card
        property real padding: 16
        property real spacing: 12
        default property alias body: cardColumn.data
        width: parent ? parent.width : 0
        height: cardColumn.implicitHeight + 2 * padding
        cornerRadius: 16
        borderOpacity: 0.18
        content: Column {
            id: cardColumn
            x: card.padding
            y: card.padding
            width: card.width - 2 * card.padding
            spacing: card.spacing
        }
    }

    component CardTitle: Text {
        font.pixelSize: 14
        font.bold: true
        color: "white"
    }

    // A row's frame: padded 12 by 8 on a faint rounded rectangle.
    component RowFrame: Rectangle {
        width: parent ? parent.width : 0
        radius: 12
        color: Qt.rgba(1, 1, 1, 0.045)
        border.width: 1
        border.color: Qt.rgba(1, 1, 1, 0.06)
    }

    // Icon tile and the title over the description.
    component RowLabel: Row {
        id: rowLabel
        property string symbol
        property string title
        property string description
        // A warning under the description, when there is one.
        property string note
        property color tileColor: Qt.rgba(NeonColors.cyan.r, NeonColors.cyan.g, NeonColors.cyan.b, 0.14)
        property color symbolColor: NeonColors.cyan
        property real textWidth: 300
        spacing: 12
        Rectangle {
            anchors.verticalCenter: parent.verticalCenter
            width: 32
            height: 32
            radius: 9
            color: rowLabel.tileColor
            Accessible.ignored: true
            SymbolImage {
                anchors.centerIn: parent
                symbol: rowLabel.symbol
                size: 15
                tint: rowLabel.symbolColor
            }
        }
        Column {
            anchors.verticalCenter: parent.verticalCenter
            width: rowLabel.textWidth
            spacing: 3
            Text {
                width: parent.width
                text: rowLabel.title
                font.pixelSize: 12
                font.weight: Font.DemiBold
                color: "white"
                elide: Text.ElideRight
            }
            Text {
                width: parent.width
                text: rowLabel.description
                font.pixelSize: 10
                font.weight: Font.Medium
                color: Qt.rgba(1, 1, 1, 0.48)
                wrapMode: Text.Wrap
            }
            Text {
                objectName: "rowNote"
                width: parent.width
                visible: text.length > 0
                text: rowLabel.note
                font.pixelSize: 10
                font.weight: Font.Medium
                color: NeonColors.magenta
                wrapMode: Text.Wrap
            }
        }
    }

    component SettingSwitch: RowFrame {
        id: switchRow
        property var row
        property bool value
        signal flipped(bool on)
        height: Math.max(label.implicitHeight, toggle.implicitHeight) + 16
        RowLabel {
            id: label
            x: 12
            anchors.verticalCenter: parent.verticalCenter
            symbol: switchRow.row.symbol
            title: switchRow.row.title
            description: switchRow.row.description
            textWidth: switchRow.width - 24 - 44 - 12 - 12 - 32
            Accessible.ignored: true
        }
        Switch {
            id: toggle
            objectName: "settingSwitch"
            anchors.right: parent.right
            anchors.rightMargin: 12
            anchors.verticalCenter: parent.verticalCenter
            checked: switchRow.value
            Accessible.name: switchRow.row.accessibilityLabel
            indicator: Rectangle {
                implicitWidth: 38
                implicitHeight: 22
                x: toggle.leftPadding
                y: (toggle.height - height) / 2
                radius: 11
                color: toggle.checked ? NeonColors.cyan : Qt.rgba(1, 1, 1, 0.18)
                Behavior on color { ColorAnimation { duration: 120 } }
                Rectangle {
                    width: 18
                    height: 18
                    radius: 9
                    y: 2
                    x: toggle.checked ? parent.width - width - 2 : 2
                    color: "white"
                    Behavior on x { NumberAnimation { duration: 120 } }
                }
            }
            onToggled: {
                switchRow.flipped(checked)
                // Shows the owner's published value again, not its own.
                checked = Qt.binding(() => switchRow.value)
            }
        }
    }

    PageHeader {
        width: parent.width
        title: page.windowModel.pageTitle
    }

    // The cards, once the page has its model.
    Loader {
        width: parent.width
        active: page.settings !== null
        sourceComponent: Column {
            spacing: 20

            SettingsCard {
                objectName: "accountSettingsCard"
                glowColor: NeonColors.magenta
                padding: 18
                spacing: 16
                CardTitle { text: page.settings.accountTitle }
                AccountSettingsView {
                    width: parent.width
                    model: page.windowModel.accountViews ? page.windowModel.accountViews.accountSettings : null
                    presentation: "embedded"
                }
            }

            SettingsCard {
                objectName: "playbackSettingsCard"
                glowColor: NeonColors.cyan
                CardTitle { text: page.settings.playbackTitle }
                SettingSwitch {
                    objectName: "autoRecognitionRow"
                    row: page.settings.autoRecognitionRow
                    value: page.settings.autoRecognitionEnabled
                    onFlipped: on => page.settings.setAutoRecognitionEnabled(on)
                }
                SettingSwitch {
                    objectName: "danmakuRow"
                    row: page.settings.danmakuRow
                    value: page.settings.danmakuEnabled
                    onFlipped: on => page.settings.setDanmakuEnabled(on)
                }
            }

            SettingsCard {
                objectName: "behaviorSettingsCard"
                glowColor: NeonColors.cyan
                CardTitle { text: page.settings.behaviorTitle }
                RowFrame {
                    objectName: "closeBehaviorRow"
                    height: Math.max(closeLabel.implicitHeight, 28) + 16
                    RowLabel {
                        id: closeLabel
                        x: 12
                        anchors.verticalCenter: parent.verticalCenter
                        symbol: page.settings.closeBehaviorRow.symbol
                        title: page.settings.closeBehaviorRow.title
                        description: page.settings.closeBehaviorRow.description
                        note: page.settings.closeBehaviorNote
                        textWidth: parent.width - 24 - 220 - 16 - 44
                    }
                    Rectangle {
                        id: segments
                        anchors.right: parent.right
                        anchors.rightMargin: 12
                        anchors.verticalCenter: parent.verticalCenter
                        width: 220
                        height: 26
                        radius: 7
                        color: Qt.rgba(1, 1, 1, 0.08)
                        Row {
                            anchors.fill: parent
                            anchors.margins: 2
                            Repeater {
                                model: page.settings.closeBehaviorChoices
                                AbstractButton {
                                    required property int index
                                    required property string modelData
                                    objectName: "closeBehaviorSegment" + index
                                    width: (segments.width - 4) / 2
                                    height: segments.height - 4
                                    checkable: false
                                    readonly property bool selected: page.settings.closeBehaviorIndex === index
                                    Accessible.role: Accessible.RadioButton
                                    Accessible.name: modelData
                                    Accessible.checked: selected
                                    background: Rectangle {
                                        radius: 5
                                        color: parent.selected ? Qt.rgba(NeonColors.cyan.r, NeonColors.cyan.g, NeonColors.cyan.b, 0.32)
                                                               : "transparent"
                                    }
                                    contentItem: Text {
                                        text: parent.modelData
                                        horizontalAlignment: Text.AlignHCenter
                                        verticalAlignment: Text.AlignVCenter
                                        font.pixelSize: 11
                                        font.weight: Font.DemiBold
                                        color: parent.selected ? "white" : Qt.rgba(1, 1, 1, 0.7)
                                    }
                                    onClicked: page.settings.chooseCloseBehavior(index)
                                }
                            }
                        }
                    }
                }
            }

            SettingsCard {
                objectName: "shortcutSettingsCard"
                glowColor: NeonColors.purple
                spacing: 16
                visible: page.settings.keyboardShortcuts !== null

                Item {
                    width: parent.width
                    height: Math.max(shortcutTitle.implicitHeight, resetButton.height)
                    CardTitle {
                        id: shortcutTitle
                        anchors.verticalCenter: parent.verticalCenter
                        text: page.settings.keyboardShortcuts ? page.settings.keyboardShortcuts.title : ""
                    }
                    AbstractButton {
                        id: resetButton
                        objectName: "shortcutResetButton"
                        anchors.right: parent.right
                        anchors.verticalCenter: parent.verticalCenter
                        implicitWidth: resetRow.implicitWidth + 20
                        implicitHeight: resetRow.implicitHeight + 12
                        opacity: down ? 0.7 : 1
                        background: Rectangle {
                            radius: height / 2
                            color: Qt.rgba(1, 1, 1, 0.06)
                            border.width: 1
                            border.color: Qt.rgba(1, 1, 1, 0.08)
                        }
                        contentItem: Row {
                            id: resetRow
                            spacing: 4
                            SymbolImage {
                                anchors.verticalCenter: parent.verticalCenter
                                symbol: "arrow.counterclockwise"
                                size: 11
                                tint: Qt.rgba(1, 1, 1, 0.72)
                            }
                            Text {
                                anchors.verticalCenter: parent.verticalCenter
                                text: page.settings.keyboardShortcuts ? page.settings.keyboardShortcuts.resetTitle : ""
                                font.pixelSize: 10
                                font.weight: Font.DemiBold
                                color: Qt.rgba(1, 1, 1, 0.72)
                            }
                        }
                        onClicked: page.settings.keyboardShortcuts.resetToDefaults()
                    }
                }
                Text {
                    objectName: "shortcutUnsupportedText"
                    visible: page.settings.keyboardShortcuts !== null && page.settings.keyboardShortcuts.showsUnsupported
                    text: page.settings.keyboardShortcuts ? page.settings.keyboardShortcuts.unsupportedText : ""
                    font.pixelSize: 11
                    font.weight: Font.Medium
                    color: Qt.rgba(NeonColors.gold.r, NeonColors.gold.g, NeonColors.gold.b, 0.86)
                }
                Column {
                    width: parent.width
                    spacing: 8
                    Repeater {
                        model: page.settings.keyboardShortcuts ? page.settings.keyboardShortcuts.recorders : []
                        RowFrame {
                            id: shortcutRow
                            required property ShortcutRecorderModel modelData
                            objectName: "shortcutRow_" + modelData.name
                            height: shortcutColumn.implicitHeight + 16
                            Column {
                                id: shortcutColumn
                                x: 12
                                y: 8
                                width: parent.width - 24
                                spacing: 4
                                Item {
                                    width: parent.width
                                    height: Math.max(shortcutLabel.implicitHeight, 28)
                                    RowLabel {
                                        id: shortcutLabel
                                        anchors.verticalCenter: parent.verticalCenter
                                        symbol: shortcutRow.modelData.symbol
                                        title: shortcutRow.modelData.title
                                        description: shortcutRow.modelData.subtitle
                                        tileColor: Qt.rgba(NeonColors.purple.r, NeonColors.purple.g, NeonColors.purple.b, 0.16)
                                        symbolColor: Qt.rgba(NeonColors.cyan.r, NeonColors.cyan.g, NeonColors.cyan.b, 0.9)
                                        textWidth: parent.width - 44 - 20 - 136
                                    }
                                    ShortcutRecorder {
                                        id: shortcutRecorder
                                        anchors.right: parent.right
                                        anchors.verticalCenter: parent.verticalCenter
                                        width: 136
                                        height: 28
                                        model: shortcutRow.modelData
                                        accessibleName: shortcutRow.modelData.title
                                    }
                                }
                                Row {
                                    visible: shortcutRow.modelData.noticeText.length > 0
                                    anchors.right: parent.right
                                    spacing: 8
                                    Text {
                                        objectName: "shortcutNotice"
                                        anchors.verticalCenter: parent.verticalCenter
                                        text: shortcutRow.modelData.noticeText
                                        font.pixelSize: 10
                                        font.weight: Font.Medium
                                        color: Qt.rgba(NeonColors.red.r, NeonColors.red.g, NeonColors.red.b, 0.86)
                                    }
                                    AbstractButton {
                                        id: recordAnotherButton
                                        objectName: "shortcutRecordAnotherButton"
                                        anchors.verticalCenter: parent.verticalCenter
                                        visible: shortcutRow.modelData.offersRecordingAnother
                                        implicitWidth: recordAnotherText.implicitWidth + 16
                                        implicitHeight: recordAnotherText.implicitHeight + 8
                                        focusPolicy: Qt.NoFocus
                                        opacity: down ? 0.7 : 1
                                        background: Rectangle {
                                            radius: height / 2
                                            color: Qt.rgba(1, 1, 1, recordAnotherButton.hovered ? 0.1 : 0.06)
                                            border.width: 1
                                            border.color: Qt.rgba(1, 1, 1, 0.08)
                                        }
                                        contentItem: Text {
                                            id: recordAnotherText
                                            text: shortcutRow.modelData.recordAnotherTitle
                                            horizontalAlignment: Text.AlignHCenter
                                            verticalAlignment: Text.AlignVCenter
                                            font.pixelSize: 10
                                            font.weight: Font.DemiBold
                                            color: Qt.rgba(1, 1, 1, 0.72)
                                        }
                                        onClicked: shortcutRecorder.start()
                                    }
                                }
                            }
                        }
                    }
                }
            }

            SettingsCard {
                objectName: "musicServiceSettingsCard"
                glowColor: NeonColors.mint
                CardTitle { text: page.settings.musicServiceTitle }
                Repeater {
                    model: [page.settings.netEase, page.settings.qqMusic]
                    Rectangle {
                        id: serviceRow
                        required property MusicServiceRowModel modelData
                        objectName: "musicServiceRow_" + modelData.imageName
                        width: parent.width
                        height: 32 + 24
                        radius: 12
                        color: Qt.rgba(1, 1, 1, 0.05)
                        MusicIconView {
                            id: tile
                            x: 12
                            anchors.verticalCenter: parent.verticalCenter
                            imageName: serviceRow.modelData.imageName
                            color: NeonColors.mint
                            size: 32
                        }
                        Column {
                            anchors.left: tile.right
                            anchors.leftMargin: 12
                            anchors.verticalCenter: parent.verticalCenter
                            spacing: 3
                            Text {
                                text: serviceRow.modelData.title
                                font.pixelSize: 12
                                font.bold: true
                                color: "white"
                            }
                            Text {
                                objectName: "musicServiceStatus"
                                text: serviceRow.modelData.statusText
                                font.pixelSize: 11
                                font.weight: Font.Medium
                                color: serviceRow.modelData.statusColor
                            }
                        }
                        InsightSpinner {
                            objectName: "musicServiceProgress"
                            anchors.right: parent.right
                            anchors.rightMargin: 12
                            anchors.verticalCenter: parent.verticalCenter
                            size: 16
                            visible: serviceRow.modelData.showsProgress
                            tint: NeonColors.mint
                        }
                        AbstractButton {
                            objectName: "musicServiceButton"
                            anchors.right: parent.right
                            anchors.rightMargin: 12
                            anchors.verticalCenter: parent.verticalCenter
                            visible: !serviceRow.modelData.showsProgress
                            text: serviceRow.modelData.buttonTitle
                            opacity: down ? 0.7 : 1
                            contentItem: Text {
                                text: parent.text
                                font.pixelSize: 11
                                font.weight: Font.DemiBold
                                color: serviceRow.modelData.buttonColor
                            }
                            onClicked: serviceRow.modelData.activate()
                        }
                    }
                }
            }

            Dialog {
                id: logoutConfirmation
                objectName: "logoutConfirmation"
                readonly property bool shown: page.settings.isConfirmingNetEaseLogout || page.settings.isConfirmingQQMusicLogout
                onShownChanged: shown ? open() : close()
                onClosed: if (shown) page.settings.cancelLogout()
                parent: Overlay.overlay
                anchors.centerIn: parent
                modal: true
                width: 340
                closePolicy: Popup.CloseOnEscape
                title: page.settings.logoutTitle
                background: Rectangle {
                    radius: 14
                    color: NeonColors.cardBg
                    border.width: 1
                    border.color: Qt.rgba(1, 1, 1, 0.12)
                }
                header: Text {
                    text: logoutConfirmation.title
                    padding: 18
                    bottomPadding: 4
                    font.pixelSize: 15
                    font.bold: true
                    color: "white"
                    wrapMode: Text.Wrap
                }
                Column {
                    spacing: 12
                    Text {
                        width: 300
                        text: page.settings.logoutMessage
                        font.pixelSize: 13
                        color: Qt.rgba(1, 1, 1, 0.78)
                        wrapMode: Text.Wrap
                    }
                    Row {
                        spacing: 8
                        layoutDirection: Qt.RightToLeft
                        width: 300
                        NeonIconButton {
                            objectName: "logoutConfirmButton"
                            text: page.settings.logoutConfirmTitle
                            accentColor: NeonColors.red
                            isProminent: true
                            onClicked: page.settings.confirmLogout()
                        }
                        NeonIconButton {
                            objectName: "logoutCancelButton"
                            text: page.settings.logoutCancelTitle
                            accentColor: Qt.rgba(1, 1, 1, 0.6)
                            onClicked: page.settings.cancelLogout()
                        }
                    }
                }
            }
        }
    }
}
