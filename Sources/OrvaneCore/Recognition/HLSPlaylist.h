#pragma once

#include <QList>
#include <QString>
#include <QUrl>

#include <optional>

// One media segment of an HLS playlist.
struct HLSSegment
{
    QUrl url;        // absolute
    double duration; // from #EXTINF, or 6.0 when missing or unusable

    bool operator==(const HLSSegment &) const = default;
};

// How many leading segments are downloaded for one sample, and how long they
// last together.
struct HLSSegmentPlan
{
    int count = 0;
    double duration = 0;

    bool operator==(const HLSSegmentPlan &) const = default;
};

// How far the player is taken to run ahead of the oldest segments.
struct HLSOffsetEstimate
{
    double offset = 0;
    bool usedDefault = false; // one or two segments: the default 10 s
    int lagSegments = 0;
    double lagDuration = 0;

    bool operator==(const HLSOffsetEstimate &) const = default;
};

// What one HLS playlist text says: either the first nested playlist it names
// (a master playlist's first variant), or its media segments in order.
struct HLSPlaylist
{
    static constexpr double targetDuration = 5.0;
    static constexpr double defaultSegmentDuration = 6.0;
    // A longer "#EXTINF:" value (a day) is unusable, like inf and nan.
    static constexpr double longestSegmentDuration = 86400.0;
    static constexpr int maximumSegments = 20;
    static constexpr double defaultOffset = 10.0;

    std::optional<QUrl> nestedPlaylist;
    QList<HLSSegment> segments;
    // "#EXT-X-ENDLIST": no segments will be added (a finished recording).
    bool endList = false;

    // Relative references resolve against `baseURL` (the playlist's address
    // after redirects). Only http and https entries are taken; lines that do
    // not form such a URL are skipped. Tags other than #EXTINF and #EXT-X-ENDLIST
    // are ignored.
    static HLSPlaylist parse(const QString &text, const QUrl &baseURL);

    // The number in an #EXTINF value (the text after "#EXTINF:" up to the
    // first comma). The whole text must be the number: no spaces around it.
    static std::optional<double> extinfDuration(const QString &value);

    // The first segments whose durations reach `target` seconds (5 s for a
    // catalogue match) together, 1 to 20 of them.
    static HLSSegmentPlan segmentCountForRecognition(const QList<HLSSegment> &segments,
                                                     double target = targetDuration);

    // The player is taken to lag two segments behind the newest one; the
    // offset is what lies between the sampled 5 s and that point.
    static HLSOffsetEstimate offsetEstimate(const QList<HLSSegment> &segments);

    // The sample's file extension for a segment URL: "aac" or "mp3" when the
    // path says so, else "ts".
    static QString sampleExtension(const QUrl &segmentURL);

    bool operator==(const HLSPlaylist &) const = default;
};
