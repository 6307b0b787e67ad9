#pragma once

#include <QSet>
#include <QString>
#include <QUrl>

#include <optional>

// Where a station's cover comes from, picked from its favicon reference.
//
// "bundle://<name>" names one of the covers that ship with the application;
// only the names of the bundled covers are accepted, so a reference from
// outside can never pick another resource or a local file. An http or https
// address is a remote picture. Anything else, and a reference the station
// catalogue refuses, draws the generated placeholder.
struct StationAvatarSource
{
    enum class Kind { bundledAsset, remote, placeholder };

    Kind kind = Kind::placeholder;
    QString assetName; // bundledAsset: the name after the prefix, trimmed
    QUrl url;          // remote: the address

    static StationAvatarSource make(const std::optional<QString> &urlString);

    // The folder of the bundled covers among the application's resources.
    static QString coversFolder();
    // The names of the bundled covers (file names without ".svg").
    static const QSet<QString> &bundledCoverNames();
    // The resource address of a bundled cover; empty when no cover bears the name.
    static QUrl bundledCoverURL(const QString &name);

    bool operator==(const StationAvatarSource &) const = default;
};
