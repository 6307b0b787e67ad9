import QtQuick

// The layer effect of an item that covers its whole rectangle with opaque
// pixels (an opaque ground under everything it holds): its texture is drawn
// as it is, without blending, so that the renderer counts it as opaque and
// draws nothing of what lies beneath it. Faded (an item above it with opacity
// below 1, as the full player while it slides in), the renderer draws it in
// its blended pass like any other.
ShaderEffect {
    blending: false
}
