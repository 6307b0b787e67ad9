#pragma once

#include "Platform/AudioEngine.h"

#include <chrono>

#include <memory>
#include <optional>

// AudioEngine over GStreamer's playbin3, with a forward buffer of one second.
// HLS playlists (addresses ending in ".m3u8", or found to be one by their
// content) are followed by HlsSegmentFeed, whose segments the pipeline decodes.
//
// The output is the sink described by the environment variable
// ORVANE_AUDIO_SINK, in gst-launch syntax (tests use "fakesink sync=true", so
// that audio is consumed at its real-time rate); without it, the desktop's
// default audio output.
class GStreamerAudioEngine final : public AudioEngine
{
    Q_OBJECT
public:
    explicit GStreamerAudioEngine(QObject *parent = nullptr);
    ~GStreamerAudioEngine() override;

    StreamId play(const QUrl &url) override;
    void pause() override;
    void stop() override;
    void setVolume(double volume) override;
    double volume() const override;
    StreamId currentStream() const override;

    // Observations of the current stream, for diagnostics and tests: the
    // volume its output applies, its playback position, and how many audio
    // buffers have reached the output so far.
    std::optional<double> streamVolume() const;
    std::optional<qint64> positionMilliseconds() const;
    qint64 outputBufferCount() const override;

    // Starts GStreamer (building its plugin registry on the first run ever).
    // Called by the first `play`; callers may call it earlier. False when
    // GStreamer cannot start.
    static bool initialise();
    // Stopped streams close on a thread of their own; this waits until all
    // have closed (and can no longer reach their servers). False when the
    // limit passed first.
    static bool waitUntilStoppedStreamsClosed(std::chrono::milliseconds limit);

    struct Event;
    struct Relay;

private:
    struct Stream;

    void handle(StreamId stream, const Event &event);
    // Builds the pipeline of stream `id`; `hls`: its segments come from a feed.
    void start(StreamId id, const QUrl &url, bool hls);
    void teardown();

    std::shared_ptr<Relay> m_relay;
    std::unique_ptr<Stream> m_stream;
    StreamId m_current = 0;
    StreamId m_lastIssued = 0;
    double m_volume = 1.0;
};
