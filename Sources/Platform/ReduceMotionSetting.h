#pragma once

#include <QObject>

#include <memory>

// The desktop's wish for less motion: on GNOME (and desktops that share its
// settings) the interface setting "enable-animations" turned off. A desktop
// without that settings schema never asks for less motion.
class ReduceMotionSetting : public QObject
{
    Q_OBJECT
public:
    // The process's one reader, made on first use on the GUI thread.
    static ReduceMotionSetting &shared();
    ~ReduceMotionSetting() override;

    bool isOn() const { return m_on; }

Q_SIGNALS:
    // The setting changed; read isOn() again.
    void changed();

private:
    ReduceMotionSetting();
    void read();

    struct Settings;
    std::unique_ptr<Settings> m_settings;
    bool m_on = false;
};
