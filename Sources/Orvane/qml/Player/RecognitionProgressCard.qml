import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Orvane

// The card of a longer recognition: the icon in its tinted circle, what is
// happening, and the orb (recognition by lyrics) or a small spinner.
Item {
    id: card
    objectName: "recognitionProgressCard"

    property RecognitionCardsModel cards
    property bool shown: false
    // Where the orb is drawn when the player caches its still parts (the
    // orb moves in every frame); without it the orb stays in the card.
    property Item liveSurface: null

    implicitHeight: content.implicitHeight + 32
    opacity: shown ? 1 : 0
    scale: shown ? 1 : 0.95
    visible: opacity > 0
    Behavior on opacity { NumberAnimation { duration: 200; easing.type: Easing.OutQuad } }
    Behavior on scale { NumberAnimation { duration: 200; easing.type: Easing.OutQuad } }

    CardOutline {
        anchors.fill: parent
        radius: 14
        fillFrom: Qt.rgba(NeonColors.cyan.r, NeonColors.cyan.g, NeonColors.cyan.b, 0.12)
        fillTo: Qt.rgba(NeonColors.darkBg.r, NeonColors.darkBg.g, NeonColors.darkBg.b, 0.88)
        strokeFrom: Qt.rgba(NeonColors.cyan.r, NeonColors.cyan.g, NeonColors.cyan.b, 0.38)
        strokeTo: Qt.rgba(NeonColors.purple.r, NeonColors.purple.g, NeonColors.purple.b, 0.18)
    }

    RowLayout {
        id: content
        anchors.fill: parent
        anchors.leftMargin: 18
        anchors.rightMargin: 18
        anchors.topMargin: 16
        anchors.bottomMargin: 16
        spacing: 14

        Rectangle {
            Layout.alignment: Qt.AlignVCenter
            width: 46
            height: 46
            radius: 23
            color: Qt.rgba(NeonColors.cyan.r, NeonColors.cyan.g, NeonColors.cyan.b, 0.12)
            SymbolImage {
                anchors.centerIn: parent
                symbol: card.cards.progressSymbol
                tint: NeonColors.cyan
                size: 20
            }
        }
        ColumnLayout {
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignVCenter
            spacing: 5
            Text {
                objectName: "progressTitle"
                Layout.fillWidth: true
                text: card.cards.progressTitle
                color: "white"
                font.pixelSize: 14
                font.weight: Font.DemiBold
                wrapMode: Text.Wrap
            }
            Text {
                objectName: "progressMessage"
                Layout.fillWidth: true
                text: card.cards.progressMessage
                color: Qt.rgba(1, 1, 1, 0.64)
                font.pixelSize: 12
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
            }
        }
        // Made while the card shows (fading included) and removed with it:
        // a held orb keeps its effect and the place it is lifted to.
        Loader {
            Layout.alignment: Qt.AlignVCenter
            active: card.visible
            sourceComponent: card.cards.showsLiquidOrb ? orb : spinner
        }
    }

    Component {
        id: orb
        Item {
            id: orbPlace
            implicitWidth: liftedOrb.implicitWidth
            implicitHeight: liftedOrb.implicitHeight

            LiftedPlacement {
                place: orbPlace
                surface: card.liveSurface
                part: liftedOrb
            }
            LiquidOrbView {
                id: liftedOrb
                objectName: "progressLiquidOrb"
                size: 54
            }
        }
    }
    Component {
        id: spinner
        InsightSpinner {
            objectName: "progressSpinner"
            size: 16
            tint: NeonColors.cyan
        }
    }
}
