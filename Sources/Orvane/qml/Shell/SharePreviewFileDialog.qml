import QtQuick
import QtQuick.Dialogs
import Orvane

// The save dialog of the share preview, opened when its chooser asks, with
// the proposed folder and file name.
FileDialog {
    id: dialog
    objectName: "sharePreviewFileDialog"

    required property DialogShareFileChooser chooser

    fileMode: FileDialog.SaveFile
    modality: Qt.NonModal
    title: chooser.title
    acceptLabel: chooser.acceptLabel
    nameFilters: [chooser.nameFilter]
    onAccepted: chooser.accept(selectedFile)
    onRejected: chooser.cancel()

    property Connections requests: Connections {
        target: dialog.chooser
        function onRequested(folder, proposedName) {
            dialog.currentFolder = folder
            dialog.selectedFile = folder + "/" + encodeURIComponent(proposedName)
            dialog.open()
            dialog.chooser.showProposedName(dialog, proposedName)
        }
    }
}
