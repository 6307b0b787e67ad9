import QtQuick
import Orvane

// The backdrop: the dark field, the blurred station artwork up and to the
// right, the violet-to-dark gradient and the pink glow. It changes only with
// the artwork and the size: it is drawn once into one opaque texture, which
// every frame copies without blending; being opaque, it also keeps what lies
// beneath the player from being drawn at all. While the player keeps its
// still parts in one texture (`cachedAbove`) that texture holds the backdrop:
// a second one would only take memory. Its blurs are drawn into it anew only
// when it is drawn anew, so they keep no texture of their result.
Item {
    id: backdrop
    objectName: "fullPlayerBackground"

    property NowPlayingModel nowPlaying
    property bool cachedAbove: false
    // The lyrics panel's place while it shows: its ground is part of the
    // texture.
    property bool showsPanelGround: false
    property rect panelGround
    clip: true

    Item {
        id: lit
        objectName: "fullPlayerBackdropLayer"
        anchors.fill: parent
        layer.enabled: !backdrop.cachedAbove
        layer.effect: OpaqueLayerEffect {}

        Rectangle {
            anchors.fill: parent
            color: NeonColors.darkBg
        }

        // A 620-point disc blurred over some 36 points either way: made at a
        // quarter of its size and drawn four times larger, the same glow from
        // a sixteenth of the textures (the artwork, its mask, the copy the
        // blur reads and the blur's first pass each keep one, for as long as
        // the player is open).
        Item {
            id: artworkGlow
            objectName: "fullPlayerArtworkGlow"
            readonly property real side: 620
            readonly property real reduction: 4
            width: side / reduction
            height: side / reduction
            scale: reduction
            transformOrigin: Item.TopLeft
            x: (lit.width - side) / 2 + 80
            y: (lit.height - side) / 2 - 80
            opacity: 0.26
            enabled: false

            // The artwork stays a visible item (its placeholder tile loads only
            // then), hidden by the texture that the blur reads.
            RoundedArtwork {
                id: glowSource
                anchors.fill: parent
                radius: width / 2
                stationArtwork: backdrop.nowPlaying.stationArtwork
                stationName: backdrop.nowPlaying.artworkName
                stationID: backdrop.nowPlaying.artworkID
            }
            ShaderEffectSource {
                id: glowTexture
                anchors.fill: parent
                sourceItem: glowSource
                hideSource: true
                visible: false
            }
            SoftBlur {
                anchors.fill: parent
                source: glowTexture
                radius: 72 / artworkGlow.reduction
                samples: 37
                deviation: 36 / artworkGlow.reduction
                transparentBorder: true
            }
        }

        Rectangle {
            anchors.fill: parent
            gradient: Gradient {
                GradientStop { position: 0; color: Qt.rgba(NeonColors.purple.r, NeonColors.purple.g, NeonColors.purple.b, 0.26) }
                GradientStop { position: 0.5; color: Qt.rgba(NeonColors.darkBg.r, NeonColors.darkBg.g, NeonColors.darkBg.b, 0.78) }
                GradientStop { position: 1; color: NeonColors.darkBg }
            }
        }

        FullPlayerPinkGlow {
            objectName: "fullPlayerPinkGlow"
            x: (lit.width - width) / 2
            y: (lit.height - height) / 2 - 180
            enabled: false
        }

        LyricsPanelGround {
            objectName: "lyricsPanelGround"
            visible: backdrop.showsPanelGround
            x: backdrop.panelGround.x
            y: backdrop.panelGround.y
            width: backdrop.panelGround.width
            height: backdrop.panelGround.height
        }
    }
}
