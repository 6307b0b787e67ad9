import QtQuick
import Orvane

// The liquid orb: the static sphere, always, and over it the live orb drawn
// by its shader while the controller shows it (fading in and out).
Item {
    id: root

    // Side of the square, in points.
    property real size: 96

    implicitWidth: size
    implicitHeight: size
    Accessible.ignored: true

    LiquidOrbController {
        id: controller
        objectName: "liquidOrbController"
        item: root
    }

    LiquidOrbStaticSphere {
        id: staticSphere
        objectName: "liquidOrbStaticSphere"
        x: -shadowMargin
        y: -shadowMargin
        width: root.width + 2 * shadowMargin
        height: root.height + 2 * shadowMargin
    }

    Loader {
        id: live
        anchors.fill: parent
        opacity: controller.showsLiveOrb ? 1 : 0
        active: controller.showsLiveOrb || opacity > 0
        Behavior on opacity {
            NumberAnimation { duration: controller.fadeMilliseconds }
        }
        sourceComponent: ShaderEffect {
            objectName: "liquidOrbEffect"
            readonly property size pixelSize: Qt.size(width * Screen.devicePixelRatio,
                                                      height * Screen.devicePixelRatio)
            readonly property real time: controller.time
            fragmentShader: "qrc:/Orvane/shaders/LiquidOrb.frag.qsb"
            onStatusChanged: if (status === ShaderEffect.Error) controller.effectFailed()
        }
    }
}
