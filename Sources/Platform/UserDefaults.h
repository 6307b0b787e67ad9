#pragma once

#include "OrvaneCore/Support/AtomicFile.h"
#include "OrvaneCore/Support/KeyValueStore.h"

#include <QHash>
#include <QJsonObject>
#include <QString>

// The listener's preferences in a JSON file: one object whose keys are the
// preference keys and whose values carry their type, as in
//   {"playbackVolume": {"type": "double", "value": 0.8}}
// with the types "bool", "int", "double", "string", "stringList" and "bytes"
// (base64 text). Every change rewrites the file atomically. An entry this
// class does not understand reads as absent and is written back unchanged; a
// file that is not a JSON object is set aside before the first change is
// saved. A change that cannot be saved stays in memory, is logged and is
// handed to the save-failure handler (KeyValueStore::onSaveFailure).
//
// Used from the GUI thread only.
class UserDefaults final : public KeyValueStore
{
public:
    // Reads the file, when there is one.
    explicit UserDefaults(QString filePath = defaultFilePath());

    // $XDG_CONFIG_HOME/Orvane/defaults.json
    static QString defaultFilePath();
    QString filePath() const { return m_file.path(); }

    std::optional<KeyValue> value(const QString &key) const override;
    void setValue(const QString &key, const KeyValue &value) override;
    void removeValue(const QString &key) override;
    std::optional<AtomicFile::KeptFile> keepUnreadableFile() override { return m_file.keepUnreadable(); }

private:
    void save();

    StoredFile m_file;
    QHash<QString, KeyValue> m_values;
    QJsonObject m_unrecognised;
    // Each entry's text in the file ("key":{...}), made when first saved and
    // kept until its key changes: a save encodes only what changed, so a
    // large value (a playback context of thousands of stations) is not
    // encoded again each time the volume moves.
    QHash<QString, QByteArray> m_encoded;
};
