#pragma once

#include "OrvaneCore/Support/Errors.h"
#include "OrvaneCore/Support/Timestamp.h"

#include <QByteArray>
#include <QString>

#include <memory>
#include <mutex>

// A budget of an automatic recognition was exhausted.
class AudioBudgetError : public OrvaneError
{
public:
    enum class Kind {
        fileReadTooLarge,     // more stream data downloaded than allowed
        fileWriteOutOfSpace,  // the sample files would take more room than allowed
    };

    explicit AudioBudgetError(Kind kind) : m_kind(kind) {}
    Kind kind() const { return m_kind; }
    QString description() const override;

private:
    Kind m_kind;
};

// The fence of one automatic recognition: its own scratch folder, 10 MiB of
// downloaded stream bytes and 20 MiB of sample files. Closing it deletes the
// folder. Shared by the tasks of one run; every operation is serialised.
class AutoRecognitionAudioResources
{
public:
    static constexpr qint64 downloadBudget = 10 * 1024 * 1024;
    static constexpr qint64 diskBudget = 20 * 1024 * 1024;
    static constexpr double staleAge = 600; // seconds

    // "orvane-auto-recognition" in the temporary folder.
    static QString root();

    // Creates `root` when missing, deletes entries in it that were last
    // modified more than 600 s ago (folders that earlier runs left behind),
    // and creates this run's folder. Throws FileError.
    explicit AutoRecognitionAudioResources(const QString &root, const Clock &clock = Clock::system());
    ~AutoRecognitionAudioResources();
    AutoRecognitionAudioResources(const AutoRecognitionAudioResources &) = delete;
    AutoRecognitionAudioResources &operator=(const AutoRecognitionAudioResources &) = delete;

    // Counts downloaded bytes. Throws CancellationError once closed and
    // AudioBudgetError(fileReadTooLarge) when the total passes the budget; the
    // count keeps the bytes, so every later call fails too.
    void consume(qint64 bytes);
    // Stores one sample file in the run's folder and returns its path. Throws
    // CancellationError once closed, AudioBudgetError(fileWriteOutOfSpace)
    // when the folder would pass the budget (nothing is written), or FileError.
    QString write(const QByteArray &data, const QString &extension);
    // Ends the run and deletes its folder. Harmless when repeated.
    void close();

    QString directory() const { return m_directory; }

private:
    mutable std::mutex m_lock;
    bool m_closed = false;
    qint64 m_downloaded = 0;
    QString m_directory;
};

// The resources of the automatic recognition in progress, handed down the
// capture calls; empty for a manual recognition.
struct AutoRecognitionAudioContext
{
    std::shared_ptr<AutoRecognitionAudioResources> resources;
};
