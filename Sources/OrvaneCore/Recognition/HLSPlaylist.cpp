/*
 * Turns playlist text into either one nested address or a list of timed segments, and derives
 * sampling figures from that list. In parse, a duration waits until the next accepted address
 * takes it, and unusable values are replaced there, so lists from parse hold only positive, finite
 * durations. The count and offset functions then just add these up.
 */
#include "OrvaneCore/Recognition/HLSPlaylist.h"

#include "OrvaneCore/Support/Text.h"

#include <QFileInfo>

#include <charconv>
#include <cmath>
#include <limits>

namespace {

QString pathExtension(const QUrl &url)
{
    return QFileInfo(url.path()).suffix();
}

bool isWebURL(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    return (scheme == u"http" || scheme == u"https") && !url.host().isEmpty();
}

} // namespace

std::optional<double> HLSPlaylist::extinfDuration(const QString &value)
{
    QByteArray text = value.toLatin1();
    if (text.isEmpty() || value.size() != text.size())
        return std::nullopt;
    // A leading "+" is accepted, as decimal readers do; nothing else may
    // surround the number.
    const char *begin = text.constData();
    const char *end = begin + text.size();
    // std::from_chars does not take a leading plus, so it is skipped: "+6.0" reads as 6. The check
    // of the next character keeps "+-6" from being accepted.
    if (*begin == '+' && text.size() > 1 && begin[1] != '-' && begin[1] != '+')
        ++begin;
    double number = 0;
    const auto [stop, error] = std::from_chars(begin, end, number);
    // Requiring the number to end at the end of the text rejects "6s". Spellings such as "inf" and
    // "nan" do parse, which is why parse tests the range afterwards.
    if (error != std::errc() || stop != end)
        return std::nullopt;
    return number;
}

HLSPlaylist HLSPlaylist::parse(const QString &text, const QUrl &baseURL)
{
    HLSPlaylist playlist;
    // NaN while no usable #EXTINF value is pending.
    constexpr double unset = std::numeric_limits<double>::quiet_NaN();
    double pendingDuration = unset;
    for (const QString &rawLine : Text::splitAtLineBreaks(text)) {
        const QString line = Text::trimmed(rawLine);
        if (line.startsWith(u"#EXTINF:")) {
            QString value = line.mid(8);
            const qsizetype comma = value.indexOf(u',');
            if (comma >= 0)
                value.truncate(comma);
            pendingDuration = extinfDuration(value).value_or(unset);
            continue;
        }
        if (line == u"#EXT-X-ENDLIST") {
            playlist.endList = true;
            continue;
        }
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;

        const QUrl reference(line, QUrl::StrictMode);
        if (!reference.isValid())
            continue;
        const QUrl url = baseURL.resolved(reference);
        if (!url.isValid() || !isWebURL(url))
            continue;

        // The second test catches addresses that carry the name outside the path's extension, for
        // example in a query.
        if (pathExtension(url).toLower() == u"m3u8" || line.toLower().contains(u".m3u8")) {
            playlist.nestedPlaylist = url;
            // Segments gathered so far are dropped, so a result never holds both a nested playlist
            // and segments.
            playlist.segments.clear();
            return playlist;
        }
        // The pending NaN fails the finite test, so an entry without a duration gets 6 seconds, as
        // does one announced with 0.
        const bool usable = std::isfinite(pendingDuration) && pendingDuration > 0
            && pendingDuration <= longestSegmentDuration;
        playlist.segments.append(HLSSegment{url, usable ? pendingDuration : defaultSegmentDuration});
        // Cleared so that one duration is not used for two segments.
        pendingDuration = unset;
    }
    return playlist;
}

// With segments of 2 seconds and a target of 5, the sums are 2, 4 and 6, so the plan is 3 segments
// lasting 6 seconds. If the target is not reached, all are taken, up to the maximum; an empty list
// gives count 1 with duration 0.
HLSSegmentPlan HLSPlaylist::segmentCountForRecognition(const QList<HLSSegment> &segments, double target)
{
    qsizetype needed = segments.size();
    double sum = 0;
    for (qsizetype i = 0; i < segments.size(); ++i) {
        sum += segments[i].duration;
        if (sum >= target) {
            needed = i + 1;
            break;
        }
    }
    const int count = int(std::clamp<qsizetype>(needed, 1, maximumSegments));
    HLSSegmentPlan plan;
    plan.count = count;
    for (qsizetype i = 0; i < std::min<qsizetype>(count, segments.size()); ++i)
        plan.duration += segments[i].duration;
    return plan;
}

HLSOffsetEstimate HLSPlaylist::offsetEstimate(const QList<HLSSegment> &segments)
{
    HLSOffsetEstimate fallback;
    fallback.offset = defaultOffset;
    fallback.usedDefault = true;
    const qsizetype n = segments.size();
    if (n < 3)
        return fallback;
    double total = 0;
    for (const auto &segment : segments)
        total += segment.duration;
    HLSOffsetEstimate estimate;
    estimate.lagSegments = 2;
    estimate.lagDuration = segments[n - 2].duration + segments[n - 1].duration;
    // Six segments of 6 seconds give 36 - 12 - 5 = 19. Three segments of 2 seconds give 6 - 4 - 5
    // = -3, which is raised to 0 below.
    const double offset = total - estimate.lagDuration - targetDuration;
    // Durations too large to add up give no estimate.
    if (!std::isfinite(offset) || !std::isfinite(estimate.lagDuration))
        return fallback;
    estimate.offset = std::max(offset, 0.0);
    return estimate;
}

QString HLSPlaylist::sampleExtension(const QUrl &segmentURL)
{
    const QString extension = pathExtension(segmentURL).toLower();
    if (extension == u"aac" || extension == u"mp3")
        return extension;
    return QStringLiteral("ts");
}
