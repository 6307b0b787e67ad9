import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Controls
import Orvane

// The main window's alerts, each open while its state is set: the custom
// sleep timer, the group-name editor, the group deletion, the
// recognition-history clear and the central state's notices.
Item {
    id: stack
    objectName: "mainWindowAlerts"

    property MainWindowAlerts alerts

    // Open while `shown`; closing it any other way (Escape) sends `dismissed`.
    component AlertDialog: Dialog {
        property bool shown: false
        signal dismissed()
        onShownChanged: shown ? open() : close()
        onClosed: if (shown) dismissed()
        Component.onCompleted: if (shown) open()
        anchors.centerIn: Overlay.overlay
        modal: true
        width: 340
        closePolicy: Popup.CloseOnEscape
        background: Rectangle {
            radius: 14
            color: NeonColors.cardBg
            border.width: 1
            border.color: Qt.rgba(1, 1, 1, 0.12)
        }
        header: Text {
            objectName: "alertTitle"
            text: parent ? parent.title : ""
            padding: 18
            bottomPadding: 4
            font.pixelSize: 15
            font.bold: true
            color: "white"
            wrapMode: Text.Wrap
        }
    }

    component AlertMessage: Text {
        width: 300
        font.pixelSize: 13
        color: Qt.rgba(1, 1, 1, 0.78)
        wrapMode: Text.Wrap
    }

    component AlertField: TextField {
        width: 300
        color: "white"
        placeholderTextColor: Qt.rgba(1, 1, 1, 0.45)
        background: Rectangle {
            radius: 8
            color: Qt.rgba(1, 1, 1, 0.06)
            border.width: 1
            border.color: Qt.rgba(NeonColors.cyan.r, NeonColors.cyan.g, NeonColors.cyan.b, 0.4)
        }
    }

    component AlertButtons: Row {
        spacing: 8
        layoutDirection: Qt.RightToLeft
        width: 300
    }

    AlertDialog {
        objectName: "customSleepTimerAlert"
        title: "自定义定时"
        shown: stack.alerts.showsCustomSleepTimer
        onDismissed: stack.alerts.cancelCustomSleepTimer()
        Column {
            spacing: 12
            AlertMessage { text: "请输入定时关闭的分钟数：" }
            AlertField {
                objectName: "customSleepTimerField"
                placeholderText: "分钟"
                text: stack.alerts.customSleepTimerInput
                onTextEdited: stack.alerts.customSleepTimerInput = text
                onAccepted: stack.alerts.confirmCustomSleepTimer()
            }
            AlertButtons {
                NeonIconButton { objectName: "customSleepTimerConfirm"; text: "确定"; isProminent: true; onClicked: stack.alerts.confirmCustomSleepTimer() }
                NeonIconButton { objectName: "customSleepTimerCancel"; text: "取消"; accentColor: Qt.rgba(1, 1, 1, 0.6); onClicked: stack.alerts.cancelCustomSleepTimer() }
            }
        }
    }

    AlertDialog {
        objectName: "groupEditorAlert"
        title: stack.alerts.groupEditorTitle
        shown: stack.alerts.showsGroupEditor
        onDismissed: stack.alerts.dismissGroupEditor()
        onVisibleChanged: if (visible) groupField.forceActiveFocus()
        Column {
            spacing: 12
            AlertField {
                id: groupField
                objectName: "groupEditorField"
                placeholderText: "分组名称"
                text: stack.alerts.groupNameDraft
                onTextEdited: stack.alerts.groupNameDraft = text
                onAccepted: if (stack.alerts.canCommitGroupEditor) stack.alerts.commitGroupEditor()
            }
            AlertButtons {
                NeonIconButton {
                    objectName: "groupEditorConfirm"
                    text: stack.alerts.groupEditorConfirmTitle
                    isProminent: true
                    enabled: stack.alerts.canCommitGroupEditor
                    onClicked: stack.alerts.commitGroupEditor()
                }
                NeonIconButton { text: "取消"; accentColor: Qt.rgba(1, 1, 1, 0.6); onClicked: stack.alerts.dismissGroupEditor() }
            }
        }
    }

    AlertDialog {
        objectName: "groupDeleteAlert"
        title: "删除分组？"
        shown: stack.alerts.showsGroupDeletion
        onDismissed: stack.alerts.dismissGroupDeletion()
        Column {
            spacing: 12
            AlertMessage { text: "收藏电台会保留，并移动到未分组。" }
            AlertButtons {
                NeonIconButton {
                    objectName: "groupDeleteConfirm"
                    text: stack.alerts.groupDeletionButtonTitle
                    accentColor: NeonColors.red
                    isProminent: true
                    onClicked: stack.alerts.confirmGroupDeletion()
                }
                NeonIconButton { text: "取消"; accentColor: Qt.rgba(1, 1, 1, 0.6); onClicked: stack.alerts.dismissGroupDeletion() }
            }
        }
    }

    AlertDialog {
        objectName: "recognitionHistoryClearAlert"
        title: "清空识别历史？"
        shown: stack.alerts.showsRecognitionHistoryClear
        onDismissed: stack.alerts.dismissRecognitionHistoryClear()
        Column {
            spacing: 12
            AlertMessage { text: "此操作无法撤销。登录后，这项操作也会同步到其他设备。" }
            AlertButtons {
                NeonIconButton { text: "清空全部历史"; accentColor: NeonColors.red; isProminent: true; onClicked: stack.alerts.confirmRecognitionHistoryClear() }
                NeonIconButton { text: "取消"; accentColor: Qt.rgba(1, 1, 1, 0.6); onClicked: stack.alerts.dismissRecognitionHistoryClear() }
            }
        }
    }

    AlertDialog {
        objectName: "noticeAlert"
        title: stack.alerts.noticeTitle
        shown: stack.alerts.showsNotice
        onDismissed: stack.alerts.dismissNotice()
        Column {
            spacing: 12
            // Selectable: a notice may name a file the listener wants to find.
            TextEdit {
                objectName: "noticeMessage"
                width: 300
                text: stack.alerts.noticeMessage
                readOnly: true
                selectByMouse: true
                font.pixelSize: 13
                color: Qt.rgba(1, 1, 1, 0.78)
                selectionColor: Qt.rgba(NeonColors.cyan.r, NeonColors.cyan.g, NeonColors.cyan.b, 0.4)
                wrapMode: TextEdit.Wrap
            }
            AlertButtons {
                NeonIconButton { objectName: "noticeConfirm"; text: "知道了"; isProminent: true; onClicked: stack.alerts.dismissNotice() }
            }
        }
    }
}
