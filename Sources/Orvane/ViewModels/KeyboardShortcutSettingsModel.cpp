/*
 * Records, clears and resets the global hot keys, while the shortcuts themselves stay in
 * GlobalHotKeys and are looked up by name. A recording runs from startRecording through record to
 * finishRecording, and the owning model lifts the grabs at its start and restores them at its end.
 * The owner's m_recording names the recorder for which the grabs are lifted, which keeps the two
 * calls paired. Changes come back through the signals of GlobalHotKeys, which the owner passes on
 * to the recorder concerned.
 */
#include "ViewModels/KeyboardShortcutSettingsModel.h"

#include "State/GlobalShortcutAction.h"
#include "Platform/GlobalHotKeys.h"

#include <QKeySequence>

// The owner is also the QObject parent, so it deletes the recorder. Each shortcut lookup goes
// through this reference, so a recorder must not be used once its owner is gone.
ShortcutRecorderModel::ShortcutRecorderModel(KeyboardShortcutSettingsModel &owner, QString name, QString title,
                                             QString subtitle, QString symbol)
    : QObject(&owner)
    , m_owner(owner)
    , m_name(std::move(name))
    , m_title(std::move(title))
    , m_subtitle(std::move(subtitle))
    , m_symbol(std::move(symbol))
{
}

QString ShortcutRecorderModel::shortcutText() const
{
    const auto combination = m_owner.hotKeys().shortcut(m_name);
    return combination ? QKeySequence(*combination).toString(QKeySequence::NativeText) : QString();
}

QString ShortcutRecorderModel::displayText() const
{
    if (m_isRecording)
        return QStringLiteral("按下快捷键…");
    const QString text = shortcutText();
    return text.isEmpty() ? QStringLiteral("点击录制") : text;
}

bool ShortcutRecorderModel::hasShortcut() const
{
    return m_owner.hotKeys().shortcut(m_name).has_value();
}

bool ShortcutRecorderModel::isHeldElsewhere() const
{
    return m_owner.hotKeys().isHeldElsewhere(m_name);
}

QString ShortcutRecorderModel::noticeText() const
{
    if (m_refused)
        return refusedText();
    return isHeldElsewhere() ? heldElsewhereText() : QString();
}

void ShortcutRecorderModel::startRecording()
{
    // A second start during a recording must not suspend the grabs again, since only one resume
    // follows.
    if (m_isRecording)
        return;
    m_owner.beginRecording(this);
    m_isRecording = true;
    Q_EMIT changed();
}

ShortcutRecorderModel::KeyOutcome ShortcutRecorderModel::recordKey(int key, int modifiers)
{
    // Qt also reports flags such as the keypad one. They are dropped so that Ctrl+5 gives the same
    // combination from the keypad as from the digit row.
    const auto kept = Qt::KeyboardModifiers(modifiers)
        & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    return record(QKeyCombination(kept, Qt::Key(key)));
}

ShortcutRecorderModel::KeyOutcome ShortcutRecorderModel::record(QKeyCombination combination)
{
    if (!m_isRecording)
        return KeyOutcome::notRecording;
    // Only a bare Escape cancels; with a modifier it goes on to the test below like any other key.
    if (combination.key() == Qt::Key_Escape && combination.keyboardModifiers() == Qt::NoModifier) {
        finishRecording();
        return KeyOutcome::cancelled;
    }
    // The recording stays open with the grabs still lifted, so the next key press gets another
    // try.
    if (!GlobalHotKeys::isRecordable(combination))
        return KeyOutcome::ignored;
    // The grabs come back first, so that the new one is tried where it counts.
    finishRecording();
    const bool recorded = m_owner.hotKeys().setShortcut(m_name, combination);
    // A success also takes away the notice of an earlier refusal. Starting or cancelling a
    // recording leaves that notice as it is.
    setRefusal(!recorded);
    return recorded ? KeyOutcome::recorded : KeyOutcome::unavailable;
}

void ShortcutRecorderModel::cancelRecording()
{
    if (m_isRecording)
        finishRecording();
}

void ShortcutRecorderModel::clear()
{
    // Ending the recording first brings the grabs back before the shortcut is removed, the same
    // order as in record().
    cancelRecording();
    m_owner.hotKeys().setShortcut(m_name, std::nullopt);
    setRefusal(false);
}

void ShortcutRecorderModel::finishRecording()
{
    // The signal goes out last, so listeners that read the properties find the flag cleared and
    // the grabs already handed back.
    m_isRecording = false;
    m_owner.endRecording(this);
    Q_EMIT changed();
}

void ShortcutRecorderModel::setRefusal(bool refused)
{
    if (refused == m_refused)
        return;
    m_refused = refused;
    Q_EMIT changed();
}

KeyboardShortcutSettingsModel::KeyboardShortcutSettingsModel(GlobalHotKeys &hotKeys, QObject *parent)
    : QObject(parent)
    , m_hotKeys(hotKeys)
{
    // Names and texts are paired by position, so GlobalShortcutActions::all() must give at least
    // four actions in the order used here. A changed order would put a text beside the wrong hot
    // key.
    const QStringList order = names();
    m_recorders = {
        new ShortcutRecorderModel(*this, order.at(0), QStringLiteral("识别歌曲"), QStringLiteral("识别当前正在播放的歌曲"),
                                  QStringLiteral("waveform.badge.magnifyingglass")),
        new ShortcutRecorderModel(*this, order.at(1), QStringLiteral("播放 / 暂停"),
                                  QStringLiteral("切换当前电台的播放状态"), QStringLiteral("playpause.fill")),
        new ShortcutRecorderModel(*this, order.at(2), QStringLiteral("上一台"),
                                  QStringLiteral("切换到队列中的上一个电台"), QStringLiteral("backward.end.fill")),
        new ShortcutRecorderModel(*this, order.at(3), QStringLiteral("下一台"),
                                  QStringLiteral("切换到队列中的下一个电台"), QStringLiteral("forward.end.fill")),
    };
    // Recorders keep no copy of their shortcut, so a change made by any caller has to be announced
    // here for their rows to be read again.
    connect(&hotKeys, &GlobalHotKeys::shortcutsChanged, this, [this](const QStringList &changed) {
        for (ShortcutRecorderModel *recorder : std::as_const(m_recorders)) {
            if (changed.contains(recorder->name()))
                Q_EMIT recorder->changed();
        }
    });
    connect(&hotKeys, &GlobalHotKeys::heldElsewhereChanged, this, [this](const QString &name) {
        if (ShortcutRecorderModel *changed = recorder(name))
            Q_EMIT changed->changed();
    });
}

// The recorders are children and are deleted after this body, so m_recording is still valid here.
// The grabs are resumed directly instead of through cancelRecording(), which would emit changed()
// during destruction. The GlobalHotKeys object has to outlive this model.
KeyboardShortcutSettingsModel::~KeyboardShortcutSettingsModel()
{
    // A page closed while recording gives the grabs back.
    if (m_recording)
        m_hotKeys.resumeGrabs();
}

QStringList KeyboardShortcutSettingsModel::names()
{
    QStringList names;
    for (const GlobalShortcutAction action : GlobalShortcutActions::all())
        names.append(GlobalShortcutActions::name(action));
    return names;
}

QVariantList KeyboardShortcutSettingsModel::recorders() const
{
    QVariantList list;
    for (ShortcutRecorderModel *recorder : m_recorders)
        list.append(QVariant::fromValue(recorder));
    return list;
}

ShortcutRecorderModel *KeyboardShortcutSettingsModel::recorder(const QString &name) const
{
    for (ShortcutRecorderModel *recorder : m_recorders) {
        if (recorder->name() == name)
            return recorder;
    }
    return nullptr;
}

bool KeyboardShortcutSettingsModel::showsUnsupported() const
{
    return !m_hotKeys.isSupported();
}

void KeyboardShortcutSettingsModel::resetToDefaults()
{
    // The running recording ends first, so the grabs are back before the defaults are applied.
    if (m_recording)
        m_recording->cancelRecording();
    for (ShortcutRecorderModel *recorder : std::as_const(m_recorders))
        recorder->setRefusal(false);
    m_hotKeys.reset(names());
}

void KeyboardShortcutSettingsModel::beginRecording(ShortcutRecorderModel *recorder)
{
    // Cancelling the other recorder comes back through endRecording(), which clears m_recording
    // and resumes the grabs. They are then suspended afresh for the new one, so each suspend keeps
    // its own resume.
    if (m_recording && m_recording != recorder)
        m_recording->cancelRecording();
    m_recording = recorder;
    m_hotKeys.suspendGrabs();
}

void KeyboardShortcutSettingsModel::endRecording(ShortcutRecorderModel *recorder)
{
    // A recorder that is not the current one must not restore the grabs while another is still
    // recording.
    if (m_recording != recorder)
        return;
    m_recording = nullptr;
    m_hotKeys.resumeGrabs();
}
