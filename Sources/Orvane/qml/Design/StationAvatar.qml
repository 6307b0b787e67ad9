import QtQuick
import Orvane

// A station's cover: the bundled cover, the remote picture or the generated
// placeholder tile (shown beneath until a picture is there), with its
// corners rounded by `radius`. Callers size it.
Item {
    id: avatar

    property string urlString
    property string stationName
    property string stationID
    property real radius: 0

    readonly property string bundledSource: StationArtwork.bundledCoverSource(urlString, radius)
    readonly property url remoteSource: StationArtwork.remoteURL(urlString)
    readonly property bool showsPicture: bundled.status === Image.Ready || remote.ready

    Item {
        id: placeholder
        objectName: "stationPlaceholder"
        anchors.fill: parent
        visible: !avatar.showsPicture

        Image {
            anchors.fill: parent
            source: placeholder.visible ? StationArtwork.placeholderSource(avatar.stationID) : ""
            sourceSize: Qt.size(Math.ceil(avatar.width), Math.ceil(avatar.height))
            asynchronous: true
        }
        Text {
            id: placeholderShadow
            anchors.fill: parent
            anchors.margins: 8
            anchors.topMargin: 10
            anchors.bottomMargin: 6
            text: StationArtwork.placeholderText(avatar.stationName)
            font.pixelSize: Math.max(1, avatar.width * 0.15)
            font.bold: true
            minimumPixelSize: Math.max(1, avatar.width * 0.06)
            fontSizeMode: Text.Fit
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            color: Qt.rgba(0, 0, 0, 0.3)
        }
        // Same box as the shadow (moved 2 points up), so the size the shadow
        // fitted is the one this would fit: it is taken, not fitted again.
        Text {
            anchors.fill: parent
            anchors.margins: 8
            text: placeholderShadow.text
            font.pixelSize: Math.max(1, placeholderShadow.fontInfo.pixelSize)
            font.bold: true
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            color: "white"
        }
    }

    Image {
        id: bundled
        anchors.fill: parent
        source: avatar.bundledSource
        sourceSize: Qt.size(Math.ceil(avatar.width), Math.ceil(avatar.height))
        asynchronous: true
        visible: status === Image.Ready
    }

    RemoteImage {
        id: remote
        objectName: "stationRemoteImage"
        anchors.fill: parent
        url: avatar.remoteSource
        radius: avatar.radius
    }
}
