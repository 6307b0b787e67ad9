import QtQuick
import QtQuick.Controls

// The bare floor: an empty window of the main window's size.
ApplicationWindow { width: 980; height: 760; visible: true; title: "Floor A"; color: "#0A0A0F" }
