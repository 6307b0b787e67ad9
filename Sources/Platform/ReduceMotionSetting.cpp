#include "Platform/ReduceMotionSetting.h"

#include <gio/gio.h>

namespace {

constexpr char schemaId[] = "org.gnome.desktop.interface";
constexpr char animationsKey[] = "enable-animations";

} // namespace

// The GSettings object and its change handler, kept out of the header.
struct ReduceMotionSetting::Settings
{
    GSettings *settings = nullptr;
    gulong handler = 0;
};

ReduceMotionSetting &ReduceMotionSetting::shared()
{
    static ReduceMotionSetting *setting = new ReduceMotionSetting;
    return *setting;
}

ReduceMotionSetting::ReduceMotionSetting()
{
    // g_settings_new() aborts the process on a schema that is not installed:
    // look it up first, and read nothing without it.
    GSettingsSchemaSource *source = g_settings_schema_source_get_default();
    if (!source)
        return;
    GSettingsSchema *schema = g_settings_schema_source_lookup(source, schemaId, TRUE);
    if (!schema)
        return;
    const bool hasKey = g_settings_schema_has_key(schema, animationsKey);
    g_settings_schema_unref(schema);
    if (!hasKey)
        return;

    m_settings = std::make_unique<Settings>();
    m_settings->settings = g_settings_new(schemaId);
    // Changes arrive through GLib's main context, which Qt's event loop runs.
    m_settings->handler = g_signal_connect(
        m_settings->settings, "changed::enable-animations",
        G_CALLBACK(+[](GSettings *, const gchar *, gpointer self) {
            static_cast<ReduceMotionSetting *>(self)->read();
        }),
        this);
    m_on = !g_settings_get_boolean(m_settings->settings, animationsKey);
}

ReduceMotionSetting::~ReduceMotionSetting()
{
    if (m_settings) {
        g_signal_handler_disconnect(m_settings->settings, m_settings->handler);
        g_object_unref(m_settings->settings);
    }
}

void ReduceMotionSetting::read()
{
    const bool on = !g_settings_get_boolean(m_settings->settings, animationsKey);
    if (on == m_on)
        return;
    m_on = on;
    Q_EMIT changed();
}
