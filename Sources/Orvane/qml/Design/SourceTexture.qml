import QtQuick

// The source of an effect as a texture, with `sourceRect` of it (a null rect:
// the whole item). An item whose layer is on, or the layer's texture that a
// layer effect receives, is used as it is: its layer takes the rectangle, so
// no second texture is drawn. So is a hidden ShaderEffectSource, which exists
// only to be read: it takes the rectangle itself. Any other item is drawn into
// a texture of its own (this item and its texture have no size: they draw
// nothing themselves).
Item {
    id: proxy

    property var source
    property rect sourceRect: Qt.rect(0, 0, 0, 0)
    readonly property Item output: layered || readable ? source : (source ? copy : null)
    // A ShaderEffectSource of its own (it has `hideSource`) that nothing draws.
    readonly property bool readable: !layered && !!source && source.hideSource !== undefined
        && !source.visible && !!source.sourceItem

    // The item whose layer the source is, if any.
    readonly property Item layerOwner: {
        if (!source)
            return null
        if (source.sourceItem !== undefined) { // a texture: a layer's, or a ShaderEffectSource
            const owner = source.sourceItem
            return owner && owner.layer.enabled ? owner : null
        }
        return source.layer.enabled ? source : null
    }
    readonly property bool layered: layerOwner !== null

    Binding {
        target: proxy.layerOwner ? proxy.layerOwner.layer : null
        property: "sourceRect"
        value: proxy.sourceRect
        when: proxy.layered
        restoreMode: Binding.RestoreBindingOrValue
    }
    Binding {
        target: proxy.layerOwner ? proxy.layerOwner.layer : null
        property: "smooth"
        value: true
        when: proxy.layered
        restoreMode: Binding.RestoreBindingOrValue
    }

    Binding {
        target: proxy.readable ? proxy.source : null
        property: "sourceRect"
        value: proxy.sourceRect
        when: proxy.readable
        restoreMode: Binding.RestoreBindingOrValue
    }

    ShaderEffectSource {
        id: copy
        sourceItem: proxy.layered || proxy.readable ? null : proxy.source
        sourceRect: proxy.sourceRect
        smooth: true
    }
}
