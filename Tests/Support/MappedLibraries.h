#pragma once

// The shared libraries a process has mapped, from /proc/<pid>/maps: whether a
// library was loaded at all (lazily opened ones only once they are needed).

#include <QFile>
#include <QSet>
#include <QString>

namespace TestSupport {

// The file names (without folders) of the files mapped by the process; this
// process when `pid` is 0. Empty when its map cannot be read.
inline QSet<QString> mappedFileNames(qint64 pid = 0)
{
    QFile maps(pid == 0 ? QStringLiteral("/proc/self/maps") : QStringLiteral("/proc/%1/maps").arg(pid));
    QSet<QString> names;
    if (!maps.open(QIODevice::ReadOnly))
        return names;
    // Address, permissions, offset, device, inode, then the path (if any).
    for (const QByteArray &line : maps.readAll().split('\n')) {
        const qsizetype slash = line.indexOf(" /");
        if (slash >= 0)
            names.insert(QString::fromUtf8(line.mid(line.lastIndexOf('/') + 1)));
    }
    return names;
}

// Whether a mapped file's name starts with `prefix` ("libQt6WebEngineCore.so").
inline bool hasMapped(const QSet<QString> &names, const QString &prefix)
{
    for (const QString &name : names) {
        if (name.startsWith(prefix))
            return true;
    }
    return false;
}

} // namespace TestSupport
