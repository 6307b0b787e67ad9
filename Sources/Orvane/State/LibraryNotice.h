#pragma once

#include "OrvaneCore/Support/AtomicFile.h"

#include <QList>
#include <QString>

#include <optional>

// A notice about the listener's own data that the main window shows in an
// alert until it is closed: data that could not be read at start (and where
// its file was kept), or a change of the library that could not be saved.
struct LibraryNotice
{
    // The data kept in one file of its own.
    enum class Data { favorites, recognitionHistory, stationHistory, settings };

    // One store whose file could not be read, and what became of the file.
    struct Unreadable
    {
        Data data;
        AtomicFile::KeptFile file;
        bool operator==(const Unreadable &) const = default;
    };

    QString title;
    QString message;

    // "收藏本地数据暂时无法读取" and its kin.
    static QString unreadableTitle(Data data);
    // One notice for every store that could not be read: with one store its
    // own title, with several a common one and a line for each.
    static LibraryNotice unreadable(const QList<Unreadable> &stores);
    // A failed change: `title` is the failure's prefix without its colon
    // ("收藏保存失败"), the message the error's description (why, in plain
    // words), and for a file on a second line where it is.
    static LibraryNotice failure(const QString &title, const QString &description,
                                 const std::optional<QString> &filePath = std::nullopt);

    bool operator==(const LibraryNotice &) const = default;
};
