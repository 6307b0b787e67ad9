#include "Platform/GStreamerAudioEngine.h"

#include "OrvaneCore/Support/Log.h"
#include "Platform/HlsSegmentFeed.h"

#include <QMetaEnum>
#include <QMetaObject>

#include <gst/gst.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <initializer_list>
#include <mutex>
#include <thread>
#include <utility>

namespace {

const QString logPrefix = QStringLiteral("AudioEngine: ");

// How much of the stream is fetched ahead of playback.
constexpr gint64 forwardBufferNanoseconds = GST_SECOND;

// How long a stopped stream's source may take to finish the read it is in.
constexpr std::chrono::seconds sourceQuietLimit{2};

} // namespace

// One bus message or output observation, copied out of the streaming thread
// that produced it.
struct GStreamerAudioEngine::Event
{
    // HlsPlaylist: the address turned out to be an HLS playlist, which the
    // engine follows itself.
    enum class Kind { AudioStarted, Buffering, ClockLost, EndOfStream, Error, HlsPlaylist };

    Kind kind = Kind::Error;
    int percent = 0;
    GQuark errorDomain = 0;
    int errorCode = 0;
    // The HTTP status the server answered with, when that was the error.
    unsigned httpStatus = 0;
    QString text;
    QString origin;
};

// Carries events from GStreamer's threads to the engine on the GUI thread.
// The engine detaches itself before it goes away.
struct GStreamerAudioEngine::Relay
{
    std::mutex mutex;
    GStreamerAudioEngine *engine = nullptr;

    void post(StreamId stream, Event event)
    {
        const std::lock_guard lock(mutex);
        if (!engine)
            return;
        GStreamerAudioEngine *target = engine;
        QMetaObject::invokeMethod(
            target, [target, stream, event = std::move(event)] { target->handle(stream, event); },
            Qt::QueuedConnection);
    }
};

namespace {

// What the bus handler and the output probe of one stream know.
struct StreamContext
{
    GStreamerAudioEngine::StreamId stream = 0;
    std::shared_ptr<GStreamerAudioEngine::Relay> relay;
    std::atomic<qint64> outputBuffers{0};

    // The element that fetches the address, once the pipeline made it.
    std::mutex sourceMutex;
    GstElement *source = nullptr;
    // The source is an appsrc that the engine feeds (HLS segments): it has
    // no read of its own to wait for.
    bool fedByEngine = false;
    // Set once the stream is handed over to a new pipeline: what this one
    // still reports is no longer the stream's.
    std::atomic<bool> silenced{false};
    // Of an engine-fed stream, on the output's streaming thread only: where
    // the next audio is due, and how far skipped segments moved it on.
    GstClockTime nextDue = GST_CLOCK_TIME_NONE;
    GstClockTime skipped = 0;

    ~StreamContext()
    {
        if (source)
            gst_object_unref(source);
    }

    GstElement *takeSource()
    {
        const std::lock_guard lock(sourceMutex);
        return std::exchange(source, nullptr);
    }

    // A new reference to the source, or null.
    GstElement *refSource()
    {
        const std::lock_guard lock(sourceMutex);
        return source ? GST_ELEMENT(gst_object_ref(source)) : nullptr;
    }
};

using Event = GStreamerAudioEngine::Event;

GstBusSyncReply onBusMessage(GstBus *, GstMessage *message, gpointer data)
{
    auto &context = **static_cast<std::shared_ptr<StreamContext> *>(data);
    if (context.silenced) {
        gst_message_unref(message);
        return GST_BUS_DROP;
    }
    Event event;
    switch (GST_MESSAGE_TYPE(message)) {
    case GST_MESSAGE_ERROR: {
        GError *error = nullptr;
        gchar *debug = nullptr;
        gst_message_parse_error(message, &error, &debug);
        // An address that does not say it is HLS, and is: the source bin
        // finds a streaming manifest and has no demuxer for it (they are
        // ranked out). The engine follows the playlist itself.
        const bool manifest = !context.fedByEngine && error && error->domain == GST_CORE_ERROR
            && error->code == GST_CORE_ERROR_MISSING_PLUGIN && debug && strstr(debug, "make_demuxer");
        g_free(debug);
        if (manifest) {
            g_error_free(error);
            context.silenced = true;
            event.kind = Event::Kind::HlsPlaylist;
            break;
        }
        event.kind = Event::Kind::Error;
        const GstStructure *details = nullptr;
        gst_message_parse_error_details(message, &details);
        if (details)
            gst_structure_get_uint(details, "http-status-code", &event.httpStatus);
        if (error) {
            event.errorDomain = error->domain;
            event.errorCode = error->code;
            event.text = QString::fromUtf8(error->message);
            g_error_free(error);
        }
        if (GST_MESSAGE_SRC(message))
            event.origin = QString::fromUtf8(GST_OBJECT_NAME(GST_MESSAGE_SRC(message)));
        break;
    }
    case GST_MESSAGE_EOS:
        event.kind = Event::Kind::EndOfStream;
        break;
    case GST_MESSAGE_BUFFERING: {
        gint percent = 0;
        gst_message_parse_buffering(message, &percent);
        event.kind = Event::Kind::Buffering;
        event.percent = percent;
        break;
    }
    case GST_MESSAGE_CLOCK_LOST:
        event.kind = Event::Kind::ClockLost;
        break;
    case GST_MESSAGE_STREAMS_SELECTED: {
        // What the address delivers holds nothing that decodes to audio (a
        // web page, or a codec without decoder): playback would wait forever.
        bool audio = false;
        for (guint i = 0; i < gst_message_streams_selected_get_size(message) && !audio; ++i) {
            GstStream *stream = gst_message_streams_selected_get_stream(message, i);
            audio = stream && (gst_stream_get_stream_type(stream) & GST_STREAM_TYPE_AUDIO);
            if (stream)
                gst_object_unref(stream);
        }
        if (audio) {
            gst_message_unref(message);
            return GST_BUS_DROP;
        }
        event.kind = Event::Kind::Error;
        event.errorDomain = GST_STREAM_ERROR;
        event.errorCode = GST_STREAM_ERROR_TYPE_NOT_FOUND;
        event.text = QStringLiteral("the stream holds no playable audio");
        if (GST_MESSAGE_SRC(message))
            event.origin = QString::fromUtf8(GST_OBJECT_NAME(GST_MESSAGE_SRC(message)));
        break;
    }
    default:
        gst_message_unref(message);
        return GST_BUS_DROP;
    }
    context.relay->post(context.stream, std::move(event));
    // Nothing reads the bus's own queue: every message ends here, and a
    // dropped message is the handler's to release.
    gst_message_unref(message);
    return GST_BUS_DROP;
}

GstPadProbeReturn onOutputBuffer(GstPad *, GstPadProbeInfo *, gpointer data)
{
    auto &context = **static_cast<std::shared_ptr<StreamContext> *>(data);
    if (context.outputBuffers.fetch_add(1) == 0) {
        Event event;
        event.kind = Event::Kind::AudioStarted;
        context.relay->post(context.stream, std::move(event));
    }
    return GST_PAD_PROBE_OK;
}

// A skipped segment leaves a hole in the timestamps of what follows; played
// as it stands, the hole would be as long a silence. The audio after it is
// moved back to where it is due, so the station plays on at once.
GstPadProbeReturn closeSkippedGaps(GstPad *, GstPadProbeInfo *info, gpointer data)
{
    auto &context = **static_cast<std::shared_ptr<StreamContext> *>(data);
    GstBuffer *buffer = GST_PAD_PROBE_INFO_BUFFER(info);
    if (!buffer || !GST_BUFFER_PTS_IS_VALID(buffer))
        return GST_PAD_PROBE_OK;
    constexpr GstClockTime tolerance = 200 * GST_MSECOND;
    GstClockTime pts = GST_BUFFER_PTS(buffer);
    if (context.nextDue != GST_CLOCK_TIME_NONE && pts >= context.skipped
        && pts - context.skipped > context.nextDue + tolerance) {
        context.skipped = pts - context.nextDue;
    }
    if (context.skipped > 0 && pts >= context.skipped) {
        buffer = gst_buffer_make_writable(buffer);
        GST_PAD_PROBE_INFO_DATA(info) = buffer;
        pts -= context.skipped;
        GST_BUFFER_PTS(buffer) = pts;
    }
    context.nextDue = pts + (GST_BUFFER_DURATION_IS_VALID(buffer) ? GST_BUFFER_DURATION(buffer) : 0);
    return GST_PAD_PROBE_OK;
}

void onSourceSetup(GstElement *, GstElement *source, gpointer data)
{
    auto &context = **static_cast<std::shared_ptr<StreamContext> *>(data);
    if (context.fedByEngine) {
        // Segments are pushed as they arrive; the decoder is told their
        // bytes form one stream that has no size.
        g_object_set(source, "format", GST_FORMAT_BYTES, "is-live", FALSE, "max-bytes", guint64(4 * 1024 * 1024),
                     nullptr);
    }
    const std::lock_guard lock(context.sourceMutex);
    if (context.source)
        gst_object_unref(context.source);
    context.source = GST_ELEMENT(gst_object_ref(source));
}

gpointer holdContext(const std::shared_ptr<StreamContext> &context)
{
    return new std::shared_ptr<StreamContext>(context);
}

void releaseContext(gpointer data)
{
    delete static_cast<std::shared_ptr<StreamContext> *>(data);
}

// The output: the sink described by ORVANE_AUDIO_SINK, else the default one.
GstElement *makeOutput()
{
    const QByteArray configured = qgetenv("ORVANE_AUDIO_SINK").trimmed();
    const QByteArray description = configured.isEmpty() ? QByteArrayLiteral("autoaudiosink") : configured;
    GError *error = nullptr;
    GstElement *output = gst_parse_bin_from_description(description.constData(), TRUE, &error);
    if (error) {
        Log::warning(lcRadio,
                     logPrefix
                             + QStringLiteral("cannot use the audio output \"%1\": %2")
                                       .arg(QString::fromUtf8(description), QString::fromUtf8(error->message)));
        g_error_free(error);
        if (output) {
            gst_object_unref(gst_object_ref_sink(output));
            output = nullptr;
        }
    }
    if (!output && !configured.isEmpty())
        output = gst_parse_bin_from_description("autoaudiosink", TRUE, nullptr);
    return output;
}

// Leaves video, subtitles and visualisations out of the pipeline.
void keepAudioOnly(GstElement *playbin)
{
    GParamSpec *property = g_object_class_find_property(G_OBJECT_GET_CLASS(playbin), "flags");
    if (!property || !G_IS_PARAM_SPEC_FLAGS(property))
        return;
    guint flags = 0;
    g_object_get(playbin, "flags", &flags, nullptr);
    auto *flagsClass = static_cast<GFlagsClass *>(g_type_class_ref(property->value_type));
    for (const char *nick : {"video", "text", "vis"}) {
        if (const GFlagsValue *value = g_flags_get_value_by_nick(flagsClass, nick))
            flags &= ~value->value;
    }
    g_type_class_unref(flagsClass);
    g_object_set(playbin, "flags", flags, nullptr);
}

AudioEngine::Failure classify(const Event &event, bool audioReachedOutput)
{
    if (event.httpStatus >= 400 && !audioReachedOutput)
        return AudioEngine::Failure::Refused;
    if (event.errorDomain == GST_STREAM_ERROR) {
        switch (event.errorCode) {
        case GST_STREAM_ERROR_CODEC_NOT_FOUND:
        case GST_STREAM_ERROR_TYPE_NOT_FOUND:
        case GST_STREAM_ERROR_WRONG_TYPE:
            return AudioEngine::Failure::UnsupportedFormat;
        case GST_STREAM_ERROR_DECODE:
        case GST_STREAM_ERROR_DEMUX:
        case GST_STREAM_ERROR_FORMAT:
        case GST_STREAM_ERROR_NOT_IMPLEMENTED:
            // Undecodable from the start is a format the player cannot play;
            // garbage after good audio is a broken stream.
            if (!audioReachedOutput)
                return AudioEngine::Failure::UnsupportedFormat;
            break;
        default:
            break;
        }
    }
    if (event.errorDomain == GST_CORE_ERROR && event.errorCode == GST_CORE_ERROR_MISSING_PLUGIN)
        return AudioEngine::Failure::UnsupportedFormat;
    return audioReachedOutput ? AudioEngine::Failure::Disconnected : AudioEngine::Failure::Connection;
}

// Radio's two formats, MP3 and AAC, have decoders of their own (mpg123,
// faad2). By GStreamer's ranks FFmpeg's decoders would take them, and their
// plugin brings the whole FFmpeg stack into the process (its filter library
// alone maps speech voices, an SVG renderer and video encoders): some 20 MB
// more resident memory for as long as the program runs. The own decoders are
// ranked just above FFmpeg's; FFmpeg still decodes every other format.
void preferDecodersWithoutFFmpeg()
{
    struct Choice
    {
        const char *preferred;
        std::initializer_list<const char *> over;
    };
    const Choice choices[] = {
        {"mpg123audiodec", {"avdec_mp3", "avdec_mp3float"}},
        {"faad", {"avdec_aac", "avdec_aac_fixed"}},
    };
    GstRegistry *registry = gst_registry_get();
    for (const Choice &choice : choices) {
        GstPluginFeature *preferred = gst_registry_find_feature(registry, choice.preferred, GST_TYPE_ELEMENT_FACTORY);
        if (!preferred)
            continue;
        guint highest = 0;
        for (const char *name : choice.over) {
            if (GstPluginFeature *other = gst_registry_find_feature(registry, name, GST_TYPE_ELEMENT_FACTORY)) {
                highest = std::max(highest, gst_plugin_feature_get_rank(other));
                gst_object_unref(other);
            }
        }
        if (gst_plugin_feature_get_rank(preferred) <= highest)
            gst_plugin_feature_set_rank(preferred, highest + 1);
        gst_object_unref(preferred);
    }
}

// GStreamer's own HLS demuxers are never chosen. This GStreamer's hlsdemux2
// (which playbin3 picks) aborts the whole process on an assertion after a
// segment fails to download, and the older hlsdemux waits for ever on a
// segment that never answers, asks for a refused one several times a
// second without end, and follows playlist entries that name local files.
// HLS is fetched by HlsSegmentFeed instead and decoded from an appsrc.
void leaveHlsToTheEngine()
{
    GstRegistry *registry = gst_registry_get();
    for (const char *name : {"hlsdemux2", "hlsdemux"}) {
        if (GstPluginFeature *feature = gst_registry_find_feature(registry, name, GST_TYPE_ELEMENT_FACTORY)) {
            gst_plugin_feature_set_rank(feature, GST_RANK_NONE);
            gst_object_unref(feature);
        }
    }
}

// An HLS playlist by its address: the path ends in ".m3u8".
bool isHlsAddress(const QUrl &url)
{
    return url.path().endsWith(QLatin1String(".m3u8"), Qt::CaseInsensitive);
}

// Shuts pipelines down away from the GUI thread.
//
// The HTTP source of this GStreamer (souphttpsrc over libsoup 3) reads on a
// session thread of its own. When it is stopped while a read is under way,
// the cancelled read's last reference to the response stream can outlive the
// session and its message; dropping it then closes the stream on freed
// connection state and crashes the session thread. So the source is first
// held at its next buffer (no read in flight), and only then is the pipeline
// set to NULL. Waiting for that buffer can take as long as the server takes
// to send one, which is why this never runs on the caller's thread.
class PipelineReaper
{
public:
    static PipelineReaper &instance()
    {
        static PipelineReaper reaper;
        return reaper;
    }

    void shutDown(GstElement *playbin, std::shared_ptr<StreamContext> context)
    {
        {
            const std::lock_guard lock(m_mutex);
            ++m_running;
        }
        std::thread([this, playbin, context = std::move(context)] {
            GstElement *source = context->takeSource();
            if (source && context->fedByEngine) {
                gst_object_unref(source);
                source = nullptr;
            }
            release(playbin, source);
            const std::lock_guard lock(m_mutex);
            --m_running;
            m_idle.notify_all();
        }).detach();
    }

    ~PipelineReaper()
    {
        // Lets the last stream stopped on quitting finish closing.
        waitUntilIdle(2 * sourceQuietLimit + std::chrono::seconds(3));
    }

    bool waitUntilIdle(std::chrono::milliseconds limit)
    {
        std::unique_lock lock(m_mutex);
        return m_idle.wait_for(lock, limit, [&] { return m_running == 0; });
    }

private:
    struct Quiet
    {
        std::mutex mutex;
        std::condition_variable reached;
        bool held = false;
    };

    static GstPadProbeReturn onHeld(GstPad *, GstPadProbeInfo *, gpointer data)
    {
        auto &quiet = **static_cast<std::shared_ptr<Quiet> *>(data);
        {
            const std::lock_guard lock(quiet.mutex);
            quiet.held = true;
        }
        quiet.reached.notify_all();
        return GST_PAD_PROBE_OK;
    }

    static void releaseQuiet(gpointer data) { delete static_cast<std::shared_ptr<Quiet> *>(data); }

    static void holdSource(GstElement *source)
    {
        GstPad *pad = gst_element_get_static_pad(source, "src");
        if (!pad)
            return;
        auto quiet = std::make_shared<Quiet>();
        const gulong probe = gst_pad_add_probe(
            pad, GstPadProbeType(GST_PAD_PROBE_TYPE_BLOCK | GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_BUFFER_LIST),
            onHeld, new std::shared_ptr<Quiet>(quiet), releaseQuiet);
        // A source whose streaming thread is not running (not started yet,
        // or paused after an error) has no read to cancel.
        if (probe != 0 && GST_PAD_IS_LINKED(pad) && gst_pad_get_task_state(pad) == GST_TASK_STARTED) {
            std::unique_lock lock(quiet->mutex);
            quiet->reached.wait_for(lock, sourceQuietLimit, [&] { return quiet->held; });
        }
        gst_object_unref(pad);
    }

    static void release(GstElement *playbin, GstElement *source)
    {
        if (source) {
            holdSource(source);
            gst_object_unref(source);
        }
        gst_element_set_state(playbin, GST_STATE_NULL);
        gst_object_unref(playbin);
    }

    std::mutex m_mutex;
    std::condition_variable m_idle;
    int m_running = 0;
};

// The feed of an HLS stream: its segments go into the stream's appsrc, its
// end and its failure to the engine as the pipeline's would.
std::unique_ptr<HlsSegmentFeed> makeFeed(GStreamerAudioEngine *engine,
                                         const std::shared_ptr<GStreamerAudioEngine::Relay> &relay,
                                         GStreamerAudioEngine::StreamId id, const QUrl &url,
                                         const std::shared_ptr<StreamContext> &context)
{
    auto feed = std::make_unique<HlsSegmentFeed>(url, [context] {
        guint64 queued = 0;
        if (GstElement *source = context->refSource()) {
            g_object_get(source, "current-level-bytes", &queued, nullptr);
            gst_object_unref(source);
        }
        return quint64(queued);
    });
    QObject::connect(feed.get(), &HlsSegmentFeed::segment, engine, [context](const QByteArray &bytes, bool afterGap) {
        GstElement *source = context->refSource();
        if (!source)
            return;
        GstBuffer *buffer = gst_buffer_new_memdup(bytes.constData(), gsize(bytes.size()));
        if (afterGap)
            GST_BUFFER_FLAG_SET(buffer, GST_BUFFER_FLAG_DISCONT);
        GstFlowReturn result = GST_FLOW_OK;
        g_signal_emit_by_name(source, "push-buffer", buffer, &result);
        gst_buffer_unref(buffer);
        gst_object_unref(source);
    });
    QObject::connect(feed.get(), &HlsSegmentFeed::finished, engine, [context] {
        if (GstElement *source = context->refSource()) {
            GstFlowReturn result = GST_FLOW_OK;
            g_signal_emit_by_name(source, "end-of-stream", &result);
            gst_object_unref(source);
        }
    });
    QObject::connect(feed.get(), &HlsSegmentFeed::failed, engine, [relay, id](const HlsSegmentFeed::Failure &failure) {
        Event event;
        event.kind = Event::Kind::Error;
        event.errorDomain = GST_RESOURCE_ERROR;
        event.errorCode = GST_RESOURCE_ERROR_READ;
        event.httpStatus = unsigned(std::max(failure.httpStatus, 0));
        if (failure.notAPlaylist) {
            event.errorDomain = GST_STREAM_ERROR;
            event.errorCode = GST_STREAM_ERROR_TYPE_NOT_FOUND;
        }
        event.text = failure.text;
        event.origin = QStringLiteral("hls");
        relay->post(id, std::move(event));
    });
    return feed;
}

} // namespace

struct GStreamerAudioEngine::Stream
{
    GstElement *playbin = nullptr;
    std::shared_ptr<StreamContext> context;
    // For HLS: what fetches the segments that the pipeline decodes.
    std::unique_ptr<HlsSegmentFeed> feed;
    QUrl url;
    bool wantsPlaying = true;
};

GStreamerAudioEngine::GStreamerAudioEngine(QObject *parent)
    : AudioEngine(parent)
    , m_relay(std::make_shared<Relay>())
{
    m_relay->engine = this;
}

GStreamerAudioEngine::~GStreamerAudioEngine()
{
    {
        const std::lock_guard lock(m_relay->mutex);
        m_relay->engine = nullptr;
    }
    teardown();
}

bool GStreamerAudioEngine::initialise()
{
    static const bool started = [] {
        GError *error = nullptr;
        if (!gst_init_check(nullptr, nullptr, &error)) {
            Log::warning(lcRadio,
                         logPrefix
                                 + QStringLiteral("GStreamer cannot start: %1")
                                           .arg(error ? QString::fromUtf8(error->message) : QString()));
            if (error)
                g_error_free(error);
            return false;
        }
        preferDecodersWithoutFFmpeg();
        leaveHlsToTheEngine();
        return true;
    }();
    return started;
}

bool GStreamerAudioEngine::waitUntilStoppedStreamsClosed(std::chrono::milliseconds limit)
{
    return PipelineReaper::instance().waitUntilIdle(limit);
}

AudioEngine::StreamId GStreamerAudioEngine::play(const QUrl &url)
{
    teardown();
    const StreamId id = ++m_lastIssued;
    m_current = id;
    start(id, url, isHlsAddress(url));
    return id;
}

void GStreamerAudioEngine::start(StreamId id, const QUrl &url, bool hls)
{
    auto context = std::make_shared<StreamContext>();
    context->stream = id;
    context->relay = m_relay;

    const auto failLater = [&](const QString &reason) {
        Event event;
        event.kind = Event::Kind::Error;
        event.errorDomain = GST_CORE_ERROR;
        event.errorCode = GST_CORE_ERROR_MISSING_PLUGIN;
        event.text = reason;
        m_relay->post(id, std::move(event));
    };

    if (!initialise()) {
        failLater(QStringLiteral("GStreamer cannot start"));
        return;
    }
    GstElement *playbin = gst_element_factory_make("playbin3", nullptr);
    if (!playbin) {
        failLater(QStringLiteral("the playbin element is missing"));
        return;
    }
    gst_object_ref_sink(playbin);

    // HLS segments come from the feed below, through an appsrc; the feed
    // only ever asks http and https addresses, whatever a playlist names.
    context->fedByEngine = hls;
    const QByteArray uri = hls ? QByteArrayLiteral("appsrc://") : url.toEncoded();
    g_object_set(playbin, "uri", uri.constData(), "buffer-duration", forwardBufferNanoseconds, "volume", m_volume,
                 nullptr);
    keepAudioOnly(playbin);

    if (GstElement *output = makeOutput()) {
        if (GstPad *pad = gst_element_get_static_pad(output, "sink")) {
            gst_pad_add_probe(pad, GstPadProbeType(GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_BUFFER_LIST),
                              onOutputBuffer, holdContext(context), releaseContext);
            if (hls)
                gst_pad_add_probe(pad, GST_PAD_PROBE_TYPE_BUFFER, closeSkippedGaps, holdContext(context),
                                  releaseContext);
            gst_object_unref(pad);
        }
        g_object_set(playbin, "audio-sink", output, nullptr);
    }

    g_signal_connect_data(playbin, "source-setup", G_CALLBACK(onSourceSetup), holdContext(context),
                          GClosureNotify(+[](gpointer data, GClosure *) { releaseContext(data); }),
                          GConnectFlags(0));

    GstBus *bus = gst_element_get_bus(playbin);
    gst_bus_set_sync_handler(bus, onBusMessage, holdContext(context), releaseContext);
    gst_object_unref(bus);

    m_stream = std::make_unique<Stream>();
    m_stream->playbin = playbin;
    m_stream->context = context;
    m_stream->url = url;
    if (hls)
        m_stream->feed = makeFeed(this, m_relay, id, url, context);

    if (gst_element_set_state(playbin, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
        // The element that failed has normally posted its error already; this
        // one only counts when it did not.
        Event event;
        event.kind = Event::Kind::Error;
        event.errorDomain = GST_RESOURCE_ERROR;
        event.errorCode = GST_RESOURCE_ERROR_OPEN_READ;
        event.text = QStringLiteral("the stream cannot start");
        m_relay->post(id, std::move(event));
    } else if (m_stream->feed) {
        m_stream->feed->start();
    }
}


void GStreamerAudioEngine::pause()
{
    if (!m_stream)
        return;
    m_stream->wantsPlaying = false;
    // A paused live playlist is not followed further: playing again starts
    // a new stream at the live edge anyway.
    m_stream->feed.reset();
    gst_element_set_state(m_stream->playbin, GST_STATE_PAUSED);
}

void GStreamerAudioEngine::stop()
{
    teardown();
}

void GStreamerAudioEngine::setVolume(double volume)
{
    m_volume = std::clamp(volume, 0.0, 1.0);
    if (m_stream)
        g_object_set(m_stream->playbin, "volume", m_volume, nullptr);
}

double GStreamerAudioEngine::volume() const
{
    return m_volume;
}

AudioEngine::StreamId GStreamerAudioEngine::currentStream() const
{
    return m_current;
}

std::optional<double> GStreamerAudioEngine::streamVolume() const
{
    if (!m_stream)
        return std::nullopt;
    gdouble volume = 0;
    g_object_get(m_stream->playbin, "volume", &volume, nullptr);
    return volume;
}

std::optional<qint64> GStreamerAudioEngine::positionMilliseconds() const
{
    if (!m_stream)
        return std::nullopt;
    gint64 position = 0;
    if (!gst_element_query_position(m_stream->playbin, GST_FORMAT_TIME, &position) || position < 0)
        return std::nullopt;
    return position / GST_MSECOND;
}

qint64 GStreamerAudioEngine::outputBufferCount() const
{
    return m_stream ? m_stream->context->outputBuffers.load() : 0;
}

void GStreamerAudioEngine::handle(StreamId stream, const Event &event)
{
    if (stream != m_current)
        return;
    switch (event.kind) {
    case Event::Kind::AudioStarted:
        Q_EMIT audioStarted(stream);
        break;
    case Event::Kind::Buffering:
        // Reported only. Holding the pipeline in PAUSED until the buffer
        // refills (the usual recipe) intermittently stalls this GStreamer's
        // playbin3 for good after an underrun; a live stream that runs dry
        // simply goes on when data arrives again.
        Q_EMIT bufferingChanged(stream, event.percent);
        break;
    case Event::Kind::ClockLost:
        if (m_stream && m_stream->wantsPlaying) {
            gst_element_set_state(m_stream->playbin, GST_STATE_PAUSED);
            gst_element_set_state(m_stream->playbin, GST_STATE_PLAYING);
        }
        break;
    case Event::Kind::HlsPlaylist:
        if (m_stream && !m_stream->feed) {
            Log::info(lcRadio, logPrefix + QStringLiteral("stream %1 is an HLS playlist").arg(stream));
            const QUrl url = m_stream->url;
            const bool playing = m_stream->wantsPlaying;
            teardown();
            m_current = stream;
            start(stream, url, true);
            if (!playing)
                pause();
        }
        break;
    case Event::Kind::EndOfStream:
        Log::info(lcRadio, logPrefix + QStringLiteral("stream %1 ended").arg(stream));
        teardown();
        Q_EMIT streamEnded(stream);
        break;
    case Event::Kind::Error: {
        const bool audioReachedOutput = m_stream && m_stream->context->outputBuffers.load() > 0;
        const Failure failure = classify(event, audioReachedOutput);
        Log::warning(lcRadio,
                     logPrefix
                             + QStringLiteral("stream %1 failed in %2: %3 (%4)")
                                       .arg(stream)
                                       .arg(event.origin, event.text, QString::fromLatin1(QMetaEnum::fromType<Failure>().valueToKey(int(failure)))));
        teardown();
        Q_EMIT streamFailed(stream, failure, event.text);
        break;
    }
    }
}

void GStreamerAudioEngine::teardown()
{
    m_current = 0;
    if (!m_stream)
        return;
    const std::unique_ptr<Stream> stream = std::move(m_stream);
    stream->feed.reset();
    // Silent at once; the pipeline itself winds down in the background.
    g_object_set(stream->playbin, "mute", TRUE, nullptr);
    PipelineReaper::instance().shutDown(stream->playbin, stream->context);
}
