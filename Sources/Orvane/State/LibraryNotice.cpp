/*
 * Puts together the title and message of notices about the listener's data. Unreadable stores are
 * described by their name and by what became of the file, and a failed change by the error's text.
 */
#include "State/LibraryNotice.h"

#include "OrvaneCore/Support/AppFolders.h"

namespace {

QString dataName(LibraryNotice::Data data)
{
    switch (data) {
    case LibraryNotice::Data::favorites: return QStringLiteral("收藏");
    case LibraryNotice::Data::recognitionHistory: return QStringLiteral("识别历史");
    case LibraryNotice::Data::stationHistory: return QStringLiteral("电台历史");
    case LibraryNotice::Data::settings: return QStringLiteral("设置");
    }
    Q_UNREACHABLE();
    return {};
}

QString whereKept(const AtomicFile::KeptFile &file)
{
    // With a kept path the sentence names the copy, otherwise the untouched original. The full
    // stop is left to the caller.
    if (file.keptPath)
        return QStringLiteral("原文件已另存为 ") + AppFolders::displayPath(*file.keptPath);
    return QStringLiteral("原文件未作改动，仍在 ") + AppFolders::displayPath(file.path);
}

} // namespace

QString LibraryNotice::unreadableTitle(Data data)
{
    return dataName(data) + QStringLiteral("本地数据暂时无法读取");
}

LibraryNotice LibraryNotice::unreadable(const QList<Unreadable> &stores)
{
    if (stores.size() == 1)
        return {unreadableTitle(stores.first().data), whereKept(stores.first().file) + QStringLiteral("。")};
    QStringList lines;
    for (const Unreadable &store : stores)
        lines.append(dataName(store.data) + QStringLiteral("：") + whereKept(store.file) + QStringLiteral("。"));
    // Favourites and settings together give two lines, one starting with "收藏：" and one with "设置：".
    // An empty list would give this title with an empty message.
    return {QStringLiteral("部分本地数据暂时无法读取"), lines.join(u'\n')};
}

LibraryNotice LibraryNotice::failure(const QString &title, const QString &description,
                                     const std::optional<QString> &filePath)
{
    if (!filePath)
        return {title, description};
    return {title, description + QStringLiteral("\n文件位置：") + AppFolders::displayPath(*filePath)};
}
