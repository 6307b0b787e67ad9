import QtQuick

// A place in the window's overlay stack for a view that is compiled and made
// the first time it is needed, and then kept, so it plays its own fade-out
// and its later showings cost nothing. Stacks by the view's own z.
Loader {
    id: place

    // Whether the view is to be shown now.
    property bool needed: false
    // The view's file in the module and its properties, set once it is made.
    property string file
    property var properties: ({})

    anchors.fill: parent
    z: item ? item.z : 0

    // The view is made without its model and given it just after, so it
    // comes in with the same transition as at every later showing.
    function make() {
        if (!needed || item !== null)
            return
        source = file
        for (const name in properties)
            item[name] = properties[name]
    }
    onNeededChanged: make()
    Component.onCompleted: make()
}
