import QtQuick
import QtQuick.Controls
import Orvane

ApplicationWindow {
    id: mainWindow
    objectName: "mainWindow"
    width: 980
    height: 760
    visible: true
    title: "Orvane"
    color: NeonColors.darkBg
}
