import QtQuick
import QtQuick.Controls
import QtQuick.Shapes
import Qt5Compat.GraphicalEffects as GE

// Floor b: the bare window plus a few items of the same kinds as the app's
// first screen: gradients (Rectangle, Qt5Compat LinearGradient, Shape radial
// gradient), Qt5Compat DropShadow / FastBlur / Glow / OpacityMask, a
// ShaderEffect with a baked shader as a layer effect, CJK text in Noto Sans CJK.
ApplicationWindow {
    width: 980; height: 760; visible: true; title: "Floor B"; color: "#0A0A0F"

    // radial glow behind everything (Shapes + RadialGradient)
    Shape {
        x: 100; y: 80; width: 640; height: 640
        ShapePath {
            strokeWidth: -1
            fillGradient: RadialGradient {
                centerX: 320; centerY: 320; centerRadius: 320; focalX: 320; focalY: 320
                GradientStop { position: 0; color: Qt.rgba(0.5, 0.2, 0.9, 0.1) }
                GradientStop { position: 1; color: "transparent" }
            }
            PathAngleArc { centerX: 320; centerY: 320; radiusX: 320; radiusY: 320; startAngle: 0; sweepAngle: 360 }
        }
    }
    // sidebar with a vertical gradient, drawn through a layer + ShaderEffect
    Rectangle {
        id: side
        width: 200; height: parent.height
        gradient: Gradient {
            GradientStop { position: 0; color: Qt.rgba(0.5, 0.2, 0.9, 0.12) }
            GradientStop { position: 1; color: "transparent" }
        }
        Column {
            x: 16; y: 24; spacing: 14
            Text {
                id: logo
                text: "电台 · 收音机"
                font.family: "Noto Sans CJK SC"; font.pixelSize: 22; font.bold: true
                color: "white"
                layer.enabled: true
                layer.effect: ShaderEffect {
                    property color glowColor: "#00E5FF"
                    property real spread: 0.04
                    fragmentShader: "qrc:/floorb/glow.frag.qsb"
                }
            }
            Repeater {
                model: ["发现", "收藏", "最近播放", "识曲记录", "设置"]
                Text {
                    required property string modelData
                    text: modelData
                    font.family: "Noto Sans CJK SC"; font.pixelSize: 15
                    color: "#CCCCDD"
                }
            }
        }
    }
    // content column: a glass panel (OpacityMask + LinearGradient), cards with DropShadow
    Item {
        x: 200; width: parent.width - 200; height: parent.height
        Rectangle {
            anchors.fill: parent
            gradient: Gradient {
                GradientStop { position: 0; color: Qt.rgba(0.5, 0.2, 0.9, 0.18) }
                GradientStop { position: 1; color: "#0A0A0F" }
            }
        }
        Text {
            x: 24; y: 24
            text: "发现电台"
            font.family: "Noto Sans CJK SC"; font.pixelSize: 28; font.bold: true
            color: "white"
        }
        Item {
            id: glass
            x: 24; y: 80; width: 700; height: 44
            layer.enabled: true
            layer.effect: GE.OpacityMask {
                maskSource: Rectangle { width: glass.width; height: glass.height; radius: 16 }
            }
            Rectangle { anchors.fill: parent; color: Qt.rgba(0.1, 0.1, 0.18, 0.72) }
            Rectangle { id: ring; anchors.fill: parent; radius: 16; color: "transparent"; border.width: 1; border.color: "white"; visible: false }
            GE.LinearGradient {
                anchors.fill: parent; source: ring
                start: Qt.point(0, 0); end: Qt.point(width, height)
                gradient: Gradient {
                    GradientStop { position: 0; color: Qt.rgba(0, 0.9, 1, 0.18) }
                    GradientStop { position: 1; color: Qt.rgba(0, 0.9, 1, 0.06) }
                }
            }
            Text { x: 16; anchors.verticalCenter: parent.verticalCenter; text: "搜索电台、城市或风格"; font.family: "Noto Sans CJK SC"; font.pixelSize: 14; color: "#8888AA" }
        }
        Grid {
            x: 24; y: 150; columns: 4; spacing: 20
            Repeater {
                model: ["中国之声", "经济之声", "音乐之声", "都市之声", "北京新闻", "上海故事", "广东音乐", "浙江交通"]
                Item {
                    required property string modelData
                    required property int index
                    width: 160; height: 190
                    Rectangle {
                        id: card
                        anchors.fill: parent; radius: 14; color: "#1A1A2E"; visible: false
                    }
                    GE.DropShadow {
                        anchors.fill: card; source: card
                        radius: 12; samples: 25; color: "#80000000"; verticalOffset: 4
                    }
                    Rectangle {
                        id: art
                        x: 20; y: 16; width: 120; height: 120; radius: 60
                        gradient: Gradient {
                            GradientStop { position: 0; color: Qt.hsla(index / 8, 0.7, 0.5, 1) }
                            GradientStop { position: 1; color: Qt.hsla(index / 8 + 0.3, 0.7, 0.3, 1) }
                        }
                        visible: index % 2 === 1
                    }
                    GE.FastBlur {
                        anchors.fill: art; source: art; radius: 24
                        visible: index % 2 === 0
                    }
                    GE.Glow {
                        anchors.fill: label; source: label
                        radius: 8; samples: 17; color: "#8338EC"; spread: 0.3
                    }
                    Text {
                        id: label
                        y: 150; width: parent.width; horizontalAlignment: Text.AlignHCenter
                        text: modelData
                        font.family: "Noto Sans CJK SC"; font.pixelSize: 16
                        color: "white"
                    }
                }
            }
        }
    }
}
