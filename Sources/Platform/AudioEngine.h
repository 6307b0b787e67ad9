#pragma once

#include <QObject>
#include <QString>
#include <QUrl>

// Plays one network audio stream at a time (direct MP3/AAC streams and HLS
// playlists over http or https).
//
// Every call happens on the GUI thread, and every signal is delivered there.
// Each `play` starts a new stream with an id of its own and ends the previous
// one; reports that concern a stream other than the current one are never
// delivered.
class AudioEngine : public QObject
{
    Q_OBJECT
public:
    using StreamId = quint64;

    // Why a stream stopped against the listener's wish.
    enum class Failure {
        // The stream could not be opened: no connection, or the first request failed.
        Connection,
        // The stream was running and broke off.
        Disconnected,
        // No decoder for what the address delivers.
        UnsupportedFormat,
        // The server answered the request with an error status (404, 403, 500...).
        Refused,
    };
    Q_ENUM(Failure)

    explicit AudioEngine(QObject *parent = nullptr);
    ~AudioEngine() override;

    // Ends the current stream and starts playing `url` at the current volume.
    // Returns the new stream's id (never 0). Failures are reported later by
    // streamFailed, never from within this call.
    virtual StreamId play(const QUrl &url) = 0;
    // Pauses the current stream; it stays open.
    virtual void pause() = 0;
    // Ends the current stream, if any.
    virtual void stop() = 0;
    // 0...1 (clamped); applies to the current stream and to every later one.
    virtual void setVolume(double volume) = 0;
    virtual double volume() const = 0;

    // The current stream's id, or 0 when there is none (never started, stopped,
    // failed or ended).
    virtual StreamId currentStream() const = 0;
    // How many pieces of the current stream's audio have reached the output
    // so far; 0 without a stream. It stands still while no audio comes.
    virtual qint64 outputBufferCount() const = 0;

Q_SIGNALS:
    // The first audio of the stream reached the output.
    void audioStarted(AudioEngine::StreamId stream);
    // The stream's forward buffer fill, 0...100.
    void bufferingChanged(AudioEngine::StreamId stream, int percent);
    // The stream stopped with an error; it is no longer current.
    void streamFailed(AudioEngine::StreamId stream, AudioEngine::Failure failure, const QString &detail);
    // The stream came to its end; it is no longer current.
    void streamEnded(AudioEngine::StreamId stream);
};
