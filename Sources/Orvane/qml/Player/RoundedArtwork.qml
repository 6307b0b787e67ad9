import QtQuick
import Qt5Compat.GraphicalEffects
import Orvane

// A station's cover (the placeholder tile without a station) with a song's
// picture over it once that has loaded, clipped to a rounded shape (a circle
// with `radius` = half the size).
Item {
    id: artwork

    property string stationArtwork
    property string stationName
    property string stationID
    property url songArtwork
    property real radius: 0

    Item {
        id: content
        anchors.fill: parent
        layer.enabled: true
        layer.effect: OpacityMask {
            maskSource: mask
        }

        StationAvatar {
            anchors.fill: parent
            urlString: artwork.stationArtwork
            stationName: artwork.stationName
            stationID: artwork.stationID
        }
        RemoteImage {
            objectName: "songArtworkImage"
            anchors.fill: parent
            url: artwork.songArtwork
        }
    }
    Rectangle {
        id: mask
        anchors.fill: parent
        radius: artwork.radius
        visible: false
    }
}
