import QtQuick

// One flying message: its text on one line at its natural width, with a
// small shadow. Reports that width whenever the text is laid out.
Item {
    id: message

    property string text

    signal measured(real width)

    width: label.implicitWidth
    height: label.implicitHeight

    Text {
        id: label
        text: message.text
        textFormat: Text.PlainText
        wrapMode: Text.NoWrap
        maximumLineCount: 1
        font.pixelSize: 14
        font.weight: Font.Medium
        color: Qt.rgba(1, 1, 1, 0.88)
        visible: false
        onImplicitWidthChanged: message.measured(implicitWidth)
        Component.onCompleted: message.measured(implicitWidth)
    }

    SoftShadow {
        anchors.fill: label
        source: label
        color: Qt.rgba(0, 0, 0, 0.78)
        radius: 1.5
        samples: 5
        horizontalOffset: 0
        verticalOffset: 1
        transparentBorder: true
    }

    Accessible.role: Accessible.StaticText
    Accessible.name: message.text
}
