/*
 * Follows an HLS playlist over HTTP and hands on its audio segments one at a time, in playlist
 * order. Two loops run side by side: one rereads the playlist and appends new segments to
 * m_pending, the other takes them from there, fetches, checks and emits them. Each has at most one
 * request under way, guarded by its own flag. Failures are counted per loop; too many in a row, or
 * a failed first reading, end the feed through stop(), while an ended playlist finishes once the
 * queue is empty. Answers that arrive after m_stopped is set are dropped.
 */
#include "Platform/HlsSegmentFeed.h"

#include "OrvaneCore/Support/Http.h"
#include "OrvaneCore/Support/Log.h"

#include <QNetworkAccessManager>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace {

const QString logPrefix = QStringLiteral("HLS: ");

// The decoder holds this much before more segments are fetched.
constexpr quint64 queuedBytesLimit = 1024 * 1024;
// The queue's size is polled at this interval while it is above the limit.
constexpr std::chrono::milliseconds queueCheckInterval{500};
// Master playlists naming playlists naming playlists...
constexpr int nestingLimit = 3;
// Larger playlists are no radio's.
constexpr qint64 playlistSizeLimit = 1024 * 1024;

// Larger segments are no radio's either (10 s at 320 kbit/s are 400 kB).
constexpr qint64 segmentSizeLimit = 16 * 1024 * 1024;

bool isWeb(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    return (scheme == u"http" || scheme == u"https") && !url.host().isEmpty();
}

std::chrono::milliseconds secondsToMilliseconds(double seconds)
{
    return std::chrono::milliseconds(qint64(std::llround(seconds * 1000.0)));
}

// A public media address, within `timeLimit` and `sizeLimit`; redirects are
// followed to any http(s) address, as for the stream itself.
Http::Request mediaRequest(const QUrl &url, std::chrono::milliseconds timeLimit, qint64 sizeLimit)
{
    Http::Request request;
    request.url = url;
    request.limits.totalTimeout = timeLimit;
    request.limits.idleTimeout = timeLimit;
    request.limits.maximumBodySize = sizeLimit;
    request.limits.redirects = Http::Redirects::anyAddress;
    return request;
}

// Why a request gave nothing usable, or nothing when it gave a good answer.
std::optional<HlsSegmentFeed::Failure> failureOf(const Http::Result &result, const QString &what)
{
    if (!result.hasResponse()) {
        if (result.failure().kind == Http::Failure::Kind::timedOut)
            return HlsSegmentFeed::Failure{0, false, what + QStringLiteral(" did not arrive in time")};
        return HlsSegmentFeed::Failure{0, false, QStringLiteral("%1 failed: %2").arg(what, result.failure().detail)};
    }
    const int status = result.response().status;
    if (result.response().isSuccess())
        return std::nullopt;
    // A status below 400 is passed on as 0, the same as for a request without a response; the text
    // still carries the number.
    return HlsSegmentFeed::Failure{status >= 400 ? status : 0, false,
                                   QStringLiteral("%1 answered HTTP %2").arg(what).arg(status)};
}

} // namespace

// Half as long again as the segment plays, kept within 2 to 10 s: 6 s gives 9 s, 1 s gives 2 s,
// and 10 s gives 10 s rather than 15.
std::chrono::milliseconds HlsSegmentFeed::segmentTimeLimit(double seconds)
{
    return std::clamp(secondsToMilliseconds(1.5 * seconds), std::chrono::milliseconds(2000),
                      std::chrono::milliseconds(10'000));
}

// Doubles from half a second and stops growing at the fourth failure: 500, 1000, 2000, 4000, 4000
// ms. The clamp also bounds the shift, which would overflow for a large count.
std::chrono::milliseconds HlsSegmentFeed::pauseAfterFailures(int failures)
{
    if (failures <= 0)
        return std::chrono::milliseconds(0);
    return std::chrono::milliseconds(500 << std::clamp(failures - 1, 0, 3));
}

// An unchanged playlist is read again after half the time, so a late segment is noticed sooner: 6
// s segments give 6 s after a change and 3 s otherwise. The floor of 1 s holds even for a duration
// of 0.
std::chrono::milliseconds HlsSegmentFeed::reloadInterval(double segmentSeconds, bool changed)
{
    const double seconds = changed ? segmentSeconds : segmentSeconds / 2;
    return std::clamp(secondsToMilliseconds(seconds), std::chrono::milliseconds(1000),
                      std::chrono::milliseconds(10'000));
}

bool HlsSegmentFeed::looksLikeAudio(const QByteArray &bytes)
{
    const auto at = [&](qsizetype index) { return index < bytes.size() ? quint8(bytes[index]) : 0; };
    qsizetype start = 0;
    // ID3v2: "ID3", version, flags, then the tag's size in four 7-bit bytes.
    if (bytes.startsWith("ID3") && bytes.size() >= 10) {
        // The bytes 0, 0, 2, 1 mean 2 * 128 + 1 = 257, so the data after the tag starts at 10 +
        // 257 = 267.
        const qsizetype size = (qsizetype(at(6) & 0x7F) << 21) | (qsizetype(at(7) & 0x7F) << 14)
            | (qsizetype(at(8) & 0x7F) << 7) | qsizetype(at(9) & 0x7F);
        start = 10 + size;
    }
    // Catches empty input as well as data that ends within or right after its tag.
    if (start >= bytes.size())
        return false;
    constexpr qsizetype packet = 188;
    // 0x47 opens each 188-byte packet of an MPEG transport stream. A single match could be chance,
    // so the bytes 188 and 376 further on are tested too, as far as the data reaches.
    if (at(start) == 0x47) {
        // Three packets in a row, or all there are.
        for (qsizetype next = start + packet; next < bytes.size() && next <= start + 2 * packet; next += packet) {
            if (at(next) != 0x47)
                return false;
        }
        return true;
    }
    // An MPEG audio or ADTS frame header: eleven set sync bits, a layer or
    // ADTS marker, and a sampling index that is not reserved.
    return at(start) == 0xFF && (at(start + 1) & 0xE0) == 0xE0 && (at(start + 1) & 0x06) != 0x02
        && (at(start + 2) & 0x0C) != 0x0C;
}

HlsSegmentFeed::HlsSegmentFeed(QUrl playlist, std::function<quint64()> queuedBytes, QObject *parent)
    : QObject(parent)
    , m_playlistUrl(std::move(playlist))
    , m_queuedBytes(std::move(queuedBytes))
    , m_network(Http::makeNetworkAccessManager(Http::ProxyPolicy::system))
    , m_reloadTimer(new QTimer(this))
    , m_fetchTimer(new QTimer(this))
{
    m_reloadTimer->setSingleShot(true);
    m_fetchTimer->setSingleShot(true);
    connect(m_reloadTimer, &QTimer::timeout, this, &HlsSegmentFeed::requestPlaylist);
    connect(m_fetchTimer, &QTimer::timeout, this, &HlsSegmentFeed::fetchNext);
}

HlsSegmentFeed::~HlsSegmentFeed()
{
    // Set before cancelling, so that a read resumed by the cancellation leaves at its m_stopped
    // test.
    m_stopped = true;
    m_cancellation.cancel();
}

void HlsSegmentFeed::start()
{
    requestPlaylist();
}

void HlsSegmentFeed::requestPlaylist()
{
    if (m_stopped || m_readingPlaylist)
        return;
    // Tested at every request, since a nested playlist can replace the address.
    if (!isWeb(m_playlistUrl)) {
        stop(Failure{0, false, QStringLiteral("the playlist address %1 is not a web address").arg(m_playlistUrl.toString())});
        return;
    }
    readPlaylist();
}

QCoro::Task<> HlsSegmentFeed::readPlaylist()
{
    m_readingPlaylist = true;
    // The feed may be destroyed while the request is awaited, so self is tested before any member
    // is touched afterwards. The local shared pointer keeps the network manager alive until the
    // coroutine ends.
    const QPointer<HlsSegmentFeed> self(this);
    const std::shared_ptr<QNetworkAccessManager> network = m_network;
    // A playlist that does not come within a segment's time limit counts as failed.
    const Http::Result result = co_await Http::send(
        *network, mediaRequest(m_playlistUrl, segmentTimeLimit(m_segmentSeconds), playlistSizeLimit), m_cancellation);
    if (!self || m_stopped)
        co_return;
    // Cleared before the answer is handled: playlistArrived() calls requestPlaylist() for a nested
    // playlist, which would return at once with the flag still set.
    m_readingPlaylist = false;
    if (const auto failure = failureOf(result, QStringLiteral("the playlist"))) {
        playlistFailed(*failure);
        co_return;
    }
    playlistArrived(result.response());
}

void HlsSegmentFeed::playlistArrived(const Http::Response &response)
{
    const QString text = QString::fromUtf8(response.body);
    const HLSPlaylist playlist = HLSPlaylist::parse(text, response.url);
    if (playlist.nestedPlaylist) {
        // Three nested playlists are followed; a fourth makes the count 4 and ends the feed.
        if (++m_nestingDepth > nestingLimit) {
            stop(Failure{0, true, QStringLiteral("the playlists name each other too deeply")});
            return;
        }
        Log::info(lcRadio, logPrefix + QStringLiteral("following the playlist %1").arg(playlist.nestedPlaylist->toString()));
        m_playlistUrl = *playlist.nestedPlaylist;
        requestPlaylist();
        return;
    }
    if (playlist.segments.isEmpty() || !text.trimmed().startsWith(u"#EXTM3U")) {
        playlistFailed(Failure{0, true, QStringLiteral("the playlist names no segments")});
        return;
    }
    m_failedPlaylistReads = 0;
    m_segmentSeconds = playlist.segments.last().duration;
    m_ended = playlist.endList;

    // New segments: those after the last one taken; when that one has left
    // the window, every one not taken yet. The first reading starts a few
    // segments before the newest, as a live stream is played.
    QList<HLSSegment> fresh;
    if (!m_playlistLoaded) {
        // An ended playlist is played from its first segment. The maximum keeps a live list
        // shorter than liveEdgeSegments from giving a negative start.
        const qsizetype first = m_ended ? 0 : std::max<qsizetype>(0, playlist.segments.size() - liveEdgeSegments);
        fresh = playlist.segments.mid(first);
    } else {
        qsizetype after = -1;
        if (m_lastTaken) {
            // Searched from the back, so an address listed twice counts at its later place. With C
            // taken last and a window of B C D E, after becomes 1, and D and E are new.
            for (qsizetype i = playlist.segments.size() - 1; i >= 0; --i) {
                if (playlist.segments[i].url == *m_lastTaken) {
                    after = i;
                    break;
                }
            }
        }
        // With after still at -1 the whole window is walked, and m_taken keeps segments already
        // queued from being queued twice.
        for (qsizetype i = after + 1; i < playlist.segments.size(); ++i) {
            if (!m_taken.contains(playlist.segments[i].url))
                fresh.append(playlist.segments[i]);
        }
    }
    m_playlistLoaded = true;
    for (const HLSSegment &segment : std::as_const(fresh)) {
        m_taken.insert(segment.url);
        m_lastTaken = segment.url;
        m_pending.append(segment);
    }
    // Addresses that left the playlist will not come back.
    if (m_taken.size() > 4 * HLSPlaylist::maximumSegments) {
        QSet<QUrl> current;
        for (const HLSSegment &segment : playlist.segments)
            current.insert(segment.url);
        m_taken.intersect(current);
    }
    if (!m_ended)
        scheduleReload(!fresh.isEmpty());
    // A running fetch goes on to the next segment itself, and an active timer is a pause after a
    // failure or for a full queue, which new segments must not cut short.
    if (!m_fetchingSegment && !m_fetchTimer->isActive())
        fetchNext();
}

void HlsSegmentFeed::playlistFailed(const Failure &failure)
{
    Log::warning(lcRadio, logPrefix + failure.text);
    // Before the first good reading a failure ends the feed at once; later, queued segments are
    // still fetched while the reading is tried again.
    if (!m_playlistLoaded) {
        stop(failure);
        return;
    }
    if (++m_failedPlaylistReads >= failedPlaylistLimit) {
        stop(failure);
        return;
    }
    // The longer wait wins: with 3 s segments, one failure gives max(3000, 1000) = 3000 ms, and a
    // count of three gives max(3000, 4000) = 4000 ms.
    m_reloadTimer->start(std::max(reloadInterval(m_segmentSeconds, true), pauseAfterFailures(m_failedPlaylistReads) * 2));
}

void HlsSegmentFeed::scheduleReload(bool changed)
{
    m_reloadTimer->start(reloadInterval(m_segmentSeconds, changed));
}

void HlsSegmentFeed::fetchNext()
{
    if (m_stopped || m_fetchingSegment)
        return;
    // On a live stream an empty queue just ends the round; the next playlist reading starts it
    // again.
    if (m_pending.isEmpty()) {
        if (m_ended) {
            Log::info(lcRadio, logPrefix + QStringLiteral("the playlist ended"));
            m_stopped = true;
            Q_EMIT finished();
        }
        return;
    }
    // Without a queuedBytes function nothing holds the fetching back. The test comes before
    // takeFirst(), so the segment stays queued during the wait.
    if (m_queuedBytes && m_queuedBytes() > queuedBytesLimit) {
        m_fetchTimer->start(queueCheckInterval);
        return;
    }
    fetchSegment(m_pending.takeFirst());
}

// The segment is taken by value, so the coroutine has its own copy across the await, when the
// caller's temporary is gone.
QCoro::Task<> HlsSegmentFeed::fetchSegment(HLSSegment next)
{
    m_fetchingSegment = true;
    const QPointer<HlsSegmentFeed> self(this);
    const std::shared_ptr<QNetworkAccessManager> network = m_network;
    const Http::Result result = co_await Http::send(
        *network, mediaRequest(next.url, segmentTimeLimit(next.duration), segmentSizeLimit), m_cancellation);
    if (!self || m_stopped)
        co_return;
    m_fetchingSegment = false;
    const QString what = QStringLiteral("the segment %1").arg(next.url.toString());
    if (const auto failure = failureOf(result, what)) {
        segmentFailed(*failure);
        co_return;
    }
    const QByteArray &bytes = result.response().body;
    if (!looksLikeAudio(bytes)) {
        segmentFailed(Failure{0, false, what + QStringLiteral(" holds no audio")});
        co_return;
    }
    m_failedSegments = 0;
    // Reads and clears the mark in one step: after two skipped segments the next good one reports
    // the gap, the one after it does not.
    const bool afterGap = std::exchange(m_gap, false);
    Q_EMIT segment(bytes, afterGap);
    if (!m_stopped)
        fetchNext();
}

void HlsSegmentFeed::segmentFailed(const Failure &failure)
{
    // The failed segment has already left the queue and is not tried again; the next one follows
    // after the pause. A good segment resets the count, so the limit applies to an unbroken run.
    ++m_failedSegments;
    m_gap = true;
    Log::warning(lcRadio, logPrefix + failure.text + QStringLiteral(", skipped (%1 in a row)").arg(m_failedSegments));
    if (m_failedSegments >= failedSegmentsLimit) {
        stop(failure);
        return;
    }
    m_fetchTimer->start(pauseAfterFailures(m_failedSegments));
}

void HlsSegmentFeed::stop(const Failure &failure)
{
    // The flag goes first and the signal last, so receivers find the feed already at rest. A
    // request under way is not cancelled here.
    m_stopped = true;
    m_reloadTimer->stop();
    m_fetchTimer->stop();
    Q_EMIT failed(failure);
}
