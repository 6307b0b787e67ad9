#pragma once

#include <QKeyCombination>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

class GlobalHotKeys;
class KeyboardShortcutSettingsModel;

// The recorder of one hot key on the settings page: shows the shortcut in
// force, records a new one from the keys pressed while it has the focus,
// clears it with ×, and says so on its row when the combination cannot be
// used, or when the shortcut in force is held by another program (it then
// does nothing, and the row offers to record another). While it records,
// the system-wide grabs are lifted, so that the keys reach our own window.
class ShortcutRecorderModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the shortcut settings")

    Q_PROPERTY(QString name READ name CONSTANT)
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QString subtitle READ subtitle CONSTANT)
    Q_PROPERTY(QString symbol READ symbol CONSTANT)
    Q_PROPERTY(QString tooltip READ tooltip CONSTANT)
    Q_PROPERTY(QString shortcutText READ shortcutText NOTIFY changed)
    Q_PROPERTY(QString displayText READ displayText NOTIFY changed)
    Q_PROPERTY(bool hasShortcut READ hasShortcut NOTIFY changed)
    Q_PROPERTY(bool isRecording READ isRecording NOTIFY changed)
    Q_PROPERTY(bool isHeldElsewhere READ isHeldElsewhere NOTIFY changed)
    Q_PROPERTY(QString noticeText READ noticeText NOTIFY changed)
    Q_PROPERTY(bool offersRecordingAnother READ offersRecordingAnother NOTIFY changed)
    Q_PROPERTY(QString recordAnotherTitle READ recordAnotherTitle CONSTANT)

public:
    // What a key press did to a recording.
    enum class KeyOutcome {
        recorded,    // the new shortcut is in force
        ignored,     // not a shortcut (no Control, Alt or Super): still recording
        unavailable, // held by another hot key or by another program: the old one stays
        cancelled,   // Escape: the old one stays
        notRecording,
    };
    Q_ENUM(KeyOutcome)

    ShortcutRecorderModel(KeyboardShortcutSettingsModel &owner, QString name, QString title, QString subtitle,
                          QString symbol);

    const QString &name() const { return m_name; }
    const QString &title() const { return m_title; }
    const QString &subtitle() const { return m_subtitle; }
    const QString &symbol() const { return m_symbol; }
    static QString tooltip() { return QStringLiteral("点击后按下新的快捷键；点右侧 × 可清除"); }
    // The shortcut in force as this desktop writes it ("Ctrl+Alt+R"); empty when cleared.
    QString shortcutText() const;
    // What the control shows: the shortcut, or a prompt while recording or when empty.
    QString displayText() const;
    bool hasShortcut() const;
    bool isRecording() const { return m_isRecording; }
    // The shortcut in force is held by another program (the desktop refused
    // our grab), so pressing it does not reach us.
    bool isHeldElsewhere() const;
    // Under the row: the last recorded combination could not be used, else
    // the shortcut in force is held by another program; empty otherwise.
    QString noticeText() const;
    // The row's button that starts a recording, while the shortcut is held
    // elsewhere and no recording runs.
    bool offersRecordingAnother() const { return isHeldElsewhere() && !m_isRecording; }
    static QString recordAnotherTitle() { return QStringLiteral("录制其他快捷键"); }
    static QString refusedText() { return QStringLiteral("这个快捷键无法使用"); }
    static QString heldElsewhereText() { return QStringLiteral("已被其他程序占用"); }

    Q_INVOKABLE void startRecording();
    // A key pressed while recording (Qt key code and keyboard modifiers).
    Q_INVOKABLE ShortcutRecorderModel::KeyOutcome recordKey(int key, int modifiers);
    KeyOutcome record(QKeyCombination combination);
    // Ends a recording without change (the control lost the focus).
    Q_INVOKABLE void cancelRecording();
    // The ×: no shortcut for this hot key.
    Q_INVOKABLE void clear();

Q_SIGNALS:
    void changed();

private:
    friend class KeyboardShortcutSettingsModel;
    void finishRecording();
    void setRefusal(bool refused);

    KeyboardShortcutSettingsModel &m_owner;
    QString m_name;
    QString m_title;
    QString m_subtitle;
    QString m_symbol;
    bool m_isRecording = false;
    bool m_refused = false;
};

// The settings page's hot-key card: one recorder per hot key, in the order
// recognise, play / pause, previous, next; "恢复默认" resets all four in one
// call. Without system-wide grabs (Wayland) the card says so and still
// records, for desktops that have them.
class KeyboardShortcutSettingsModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the settings page model")

    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QString resetTitle READ resetTitle CONSTANT)
    Q_PROPERTY(QVariantList recorders READ recorders CONSTANT)
    Q_PROPERTY(bool showsUnsupported READ showsUnsupported CONSTANT)
    Q_PROPERTY(QString unsupportedText READ unsupportedText CONSTANT)

public:
    explicit KeyboardShortcutSettingsModel(GlobalHotKeys &hotKeys, QObject *parent = nullptr);
    ~KeyboardShortcutSettingsModel() override;

    static QString title() { return QStringLiteral("全局快捷键"); }
    static QString resetTitle() { return QStringLiteral("恢复默认"); }
    static QString unsupportedText() { return QStringLiteral("当前桌面不支持全局快捷键"); }
    // The four hot-key names, in the card's order.
    static QStringList names();

    QVariantList recorders() const;
    const QList<ShortcutRecorderModel *> &recorderList() const { return m_recorders; }
    ShortcutRecorderModel *recorder(const QString &name) const;
    bool showsUnsupported() const;
    GlobalHotKeys &hotKeys() const { return m_hotKeys; }

    Q_INVOKABLE void resetToDefaults();

private:
    friend class ShortcutRecorderModel;
    // One recorder records at a time; a new one ends the other.
    void beginRecording(ShortcutRecorderModel *recorder);
    void endRecording(ShortcutRecorderModel *recorder);

    GlobalHotKeys &m_hotKeys;
    QList<ShortcutRecorderModel *> m_recorders;
    QPointer<ShortcutRecorderModel> m_recording;
};
