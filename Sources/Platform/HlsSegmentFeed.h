#pragma once

#include "OrvaneCore/Recognition/HLSPlaylist.h"
#include "OrvaneCore/Support/CancellationToken.h"

#include <QByteArray>
#include <QCoroTask>
#include <QObject>
#include <QSet>
#include <QString>
#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QNetworkAccessManager;
class QTimer;

namespace Http {
struct Response;
}

// Follows a live HLS playlist over http(s) and hands its media segments on,
// in order, to the decoder of the stream.
//
// A segment that cannot be had (an error status, no answer within its time,
// a broken connection) or that holds no audio is skipped: the next one is
// fetched after a pause that grows with each failure in a row, and the
// segment after the gap is marked as such. Only the playlist itself failing,
// or `failedSegmentsLimit` segments failing in a row, stops the feed.
// Playlists are read again every segment duration (half of it while they
// do not change), and never more often than once a second; no address is
// asked for again at once.
//
// Lives on the GUI thread.
class HlsSegmentFeed final : public QObject
{
    Q_OBJECT
public:
    // How many segments before the newest one playing starts.
    static constexpr int liveEdgeSegments = 3;
    // Segments that fail in a row before the stream counts as broken.
    static constexpr int failedSegmentsLimit = 3;
    // Playlist reads that fail in a row before the stream counts as broken.
    static constexpr int failedPlaylistLimit = 3;
    // How long a segment of `seconds` may take to arrive.
    static std::chrono::milliseconds segmentTimeLimit(double seconds);
    // The pause before the next request after `failures` failures in a row.
    static std::chrono::milliseconds pauseAfterFailures(int failures);
    // How long after reading a playlist it is read again.
    static std::chrono::milliseconds reloadInterval(double segmentSeconds, bool changed);
    // Whether the bytes of a segment start like audio this player decodes:
    // an MPEG transport stream, or MPEG or ADTS audio frames (after an ID3
    // tag, as packed audio segments carry).
    static bool looksLikeAudio(const QByteArray &bytes);

    struct Failure
    {
        // The HTTP status the last failed request was answered with; 0 when
        // none (no connection, no answer in time, not audio).
        int httpStatus = 0;
        // What the address holds is no playlist (or names nothing playable).
        bool notAPlaylist = false;
        QString text;
    };

    // `queuedBytes` says how much the decoder has not taken yet; fetching
    // waits while that is more than a few segments.
    HlsSegmentFeed(QUrl playlist, std::function<quint64()> queuedBytes, QObject *parent = nullptr);
    ~HlsSegmentFeed() override;

    void start();

Q_SIGNALS:
    // The bytes of the next segment; `afterGap` when segments before it were skipped.
    void segment(const QByteArray &bytes, bool afterGap);
    // The playlist ended and its last segment was handed on.
    void finished();
    // The stream cannot go on.
    void failed(const HlsSegmentFeed::Failure &failure);

private:
    void requestPlaylist();
    QCoro::Task<> readPlaylist();
    void playlistArrived(const Http::Response &response);
    void playlistFailed(const Failure &failure);
    void fetchNext();
    QCoro::Task<> fetchSegment(HLSSegment next);
    void segmentFailed(const Failure &failure);
    void scheduleReload(bool changed);
    void stop(const Failure &failure);

    QUrl m_playlistUrl;
    std::function<quint64()> m_queuedBytes;
    // Shared with the requests under way, which may end after the feed.
    std::shared_ptr<QNetworkAccessManager> m_network;
    CancellationToken m_cancellation;
    QTimer *m_reloadTimer = nullptr;
    QTimer *m_fetchTimer = nullptr;
    bool m_readingPlaylist = false;
    bool m_fetchingSegment = false;

    bool m_playlistLoaded = false;
    int m_nestingDepth = 0;
    int m_failedPlaylistReads = 0;
    QList<HLSSegment> m_pending;
    QSet<QUrl> m_taken;
    std::optional<QUrl> m_lastTaken;
    double m_segmentSeconds = HLSPlaylist::defaultSegmentDuration;
    bool m_ended = false;
    bool m_stopped = false;
    int m_failedSegments = 0;
    bool m_gap = false;
    Failure m_lastSegmentFailure;
};
