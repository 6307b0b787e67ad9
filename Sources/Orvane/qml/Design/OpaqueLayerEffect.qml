import QtQuick

// The layer effect of an item that covers its whole rectangle with opaque
// pixels (an opaque ground under everything it holds): its texture is drawn
// as it is, without blending, so that the renderer counts it as opaque and
// draws nothing of what lies beneath it.
ShaderEffect {
    blending: false
}
