/*
 * Gives one run a private UUID-named folder and holds its downloads and files to two budgets under
 * one mutex. The constructor clears old entries from the root before making that folder.
 * Downloaded bytes are a running count, while file space is measured on disk at each write, so a
 * removed file frees its room. Closing sets a flag that makes later counting and writing throw
 * CancellationError; the destructor closes too.
 */
#include "Recognition/AutoRecognitionAudioResources.h"

#include "OrvaneCore/Support/AtomicFile.h"
#include "OrvaneCore/Support/Uuid.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>

QString AudioBudgetError::description() const
{
    switch (m_kind) {
    case Kind::fileReadTooLarge: return QStringLiteral("下载的音频数据超出上限");
    case Kind::fileWriteOutOfSpace: return QStringLiteral("音频文件占用的空间超出上限");
    }
    Q_UNREACHABLE();
    return {};
}

QString AutoRecognitionAudioResources::root()
{
    static const QString path = QDir(QDir::tempPath()).filePath(QStringLiteral("orvane-auto-recognition"));
    return path;
}

AutoRecognitionAudioResources::AutoRecognitionAudioResources(const QString &root, const Clock &clock)
{
    if (!QDir().mkpath(root))
        throw FileError(root, QStringLiteral("cannot create the folder"));

    const Timestamp now = clock.now();
    const QFileInfoList entries = QDir(root).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo &entry : entries) {
        const QDateTime modified = entry.fileTime(QFileDevice::FileModificationTime);
        // An entry whose age cannot be read is left in place.
        if (!modified.isValid())
            continue;
        if (now.secondsSince(Timestamp::fromDateTime(modified)) <= staleAge)
            continue;
        // A link to a folder is removed as a link; only a real folder is emptied recursively.
        if (entry.isDir() && !entry.isSymLink())
            QDir(entry.absoluteFilePath()).removeRecursively();
        else
            QFile::remove(entry.absoluteFilePath());
    }

    const QString directory = QDir(root).filePath(Uuid::upperText(Uuid::make()));
    if (!QDir().mkpath(directory))
        throw FileError(directory, QStringLiteral("cannot create the folder"));
    m_directory = directory;
}

AutoRecognitionAudioResources::~AutoRecognitionAudioResources()
{
    close();
}

void AutoRecognitionAudioResources::consume(qint64 bytes)
{
    const std::lock_guard lock(m_lock);
    if (m_closed)
        throw CancellationError();
    m_downloaded += bytes;
    if (m_downloaded > downloadBudget)
        throw AudioBudgetError(AudioBudgetError::Kind::fileReadTooLarge);
}

QString AutoRecognitionAudioResources::write(const QByteArray &data, const QString &extension)
{
    const std::lock_guard lock(m_lock);
    if (m_closed)
        throw CancellationError();
    qint64 total = 0;
    QDirIterator files(m_directory, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        files.next();
        total += std::max<qint64>(files.fileInfo().size(), 0);
    }
    // The new file counts in full: with 20,000,000 bytes present, 971,520 more just fit and
    // 971,521 throw.
    if (total + data.size() > diskBudget)
        throw AudioBudgetError(AudioBudgetError::Kind::fileWriteOutOfSpace);
    const QString path = QDir(m_directory).filePath(Uuid::upperText(Uuid::make()) + u'.' + extension);
    AtomicFile::write(path, data);
    return path;
}

void AutoRecognitionAudioResources::close()
{
    const std::lock_guard lock(m_lock);
    m_closed = true;
    // QDir takes an empty path for the working directory, so that must not reach the removal.
    if (!m_directory.isEmpty())
        QDir(m_directory).removeRecursively();
}
