/*
 * Estimates where a song's timed lyrics end by collecting the time stamps of lines that carry real
 * text. Each line is stripped of its stamps, skipped if it is empty or a credit, and otherwise
 * adds its times to a sorted set after the file's offset is applied. The last time is returned
 * only when the set is large enough and its range plausible.
 */
#include "OrvaneCore/Recognition/LyricEndEstimator.h"

#include "OrvaneCore/Support/Text.h"
#include "OrvaneCore/Support/UnicodeRegex.h"

#include <QChar>

#include <algorithm>
#include <cmath>
#include <set>

namespace {

constexpr double longestLyricEnd = 1800;
constexpr double shortestLyricSpan = 30;
constexpr size_t fewestTimes = 4;

// Digits as the stamps write them; other scripts' digits read as 0.
std::optional<double> asciiNumber(const QString &text)
{
    if (text.isEmpty())
        return std::nullopt;
    qsizetype i = 0;
    double sign = 1;
    if (text.at(0) == QLatin1Char('+') || text.at(0) == QLatin1Char('-')) {
        sign = text.at(0) == QLatin1Char('-') ? -1 : 1;
        i = 1;
    }
    if (i == text.size())
        return std::nullopt;
    double value = 0;
    for (; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
        value = value * 10 + (c.unicode() - '0');
    }
    return sign * value;
}

// Trims spaces and tabs (not line breaks) from both ends.
QString trimmedBlanks(const QString &text)
{
    // Working on code points keeps a character outside the basic plane from being split.
    const QList<uint> codePoints = text.toUcs4();
    qsizetype first = 0;
    qsizetype last = codePoints.size();
    while (first < last && Text::isSpaceOrTab(codePoints.at(first)))
        ++first;
    while (last > first && Text::isSpaceOrTab(codePoints.at(last - 1)))
        --last;
    return QString::fromUcs4(reinterpret_cast<const char32_t *>(codePoints.constData()) + first, last - first);
}

// Letters, marks or digits of any script.
bool containsAlphanumeric(const QString &text)
{
    const QList<uint> codePoints = text.toUcs4();
    return std::any_of(codePoints.begin(), codePoints.end(), [](uint c) { return Text::isAlphanumeric(char32_t(c)); });
}

} // namespace

namespace LyricEndEstimator {

std::optional<double> estimate(const std::optional<QString> &lrc)
{
    if (!lrc)
        return std::nullopt;

    static const UnicodeRegex stamp(QStringLiteral("\\[(\\d{1,2}):(\\d{2})(?:\\.(\\d{1,3}))?\\]"));
    // Credit lines name a role before an ASCII or full-width colon. They are often stamped like
    // lyrics but are not sung, so their times must not count.
    static const UnicodeRegex credit(
        QStringLiteral("^(作词|作詞|作曲|编曲|編曲|制作|製作|混音|发行|發行|词|詞|曲)\\s*[:：]"));
    static const UnicodeRegex offsetTag(QStringLiteral("(?i)\\[offset:([+-]?\\d+)\\]"));

    double offset = 0;
    // The tag is in milliseconds and the times are in seconds; a missing tag leaves the offset at
    // 0.
    if (const auto match = offsetTag.firstMatch(*lrc))
        offset = asciiNumber(match->captured(1)).value_or(0) / 1000.0;

    // The set sorts the times and drops duplicates, so lines sharing one stamp count once towards
    // the minimum of four.
    std::set<double> times;
    for (const QString &piece : Text::splitAtLineBreaks(*lrc)) {
        const QList<UnicodeRegex::Match> stamps = stamp.allMatches(piece);
        if (stamps.isEmpty())
            continue;
        // A repeated line can carry several stamps before one text; all are removed here, and each
        // is evaluated below.
        const QString text = trimmedBlanks(stamp.replaceAll(piece, QString()));
        if (!containsAlphanumeric(text) || credit.matchAtStart(text))
            continue;
        for (const UnicodeRegex::Match &match : stamps) {
            const double seconds = asciiNumber(match.captured(2)).value_or(0);
            if (seconds >= 60)
                continue;
            const double minutes = asciiNumber(match.captured(1)).value_or(0);
            double fraction = 0;
            if (match.hasCaptured(3)) {
                const QString digits = match.captured(3);
                // Dividing by the number of digits keeps leading zeros meaningful: ".5" is 0.5 and
                // ".05" is 0.05.
                fraction = asciiNumber(digits).value_or(0) / std::pow(10.0, double(digits.size()));
            }
            // "[03:25.50]" with an offset of 500 gives 180 + 25 + 0.5 - 0.5 = 205; a positive
            // offset moves times earlier.
            const double time = minutes * 60 + seconds + fraction - offset;
            if (std::isfinite(time) && time >= 0)
                times.insert(time);
        }
    }

    if (times.size() < fewestTimes)
        return std::nullopt;
    const double first = *times.begin();
    const double last = *times.rbegin();
    // Times from 10 to 205 give 205, while times from 10 to 35 span only 25 seconds and give
    // nothing.
    if (last <= longestLyricEnd && last - first >= shortestLyricSpan)
        return last;
    return std::nullopt;
}

} // namespace LyricEndEstimator
