/*
 * Turns LRC text into timed lines, or into plain lines for display. displayTextLines() first tries
 * parse() and filters the raw lines only when that yields nothing. The credit check belongs to
 * that second path, so credit lines that carry a stamp and text stay among the displayed lines.
 */
#include "OrvaneCore/Lyrics/LRCParser.h"

#include "OrvaneCore/Support/Text.h"
#include "OrvaneCore/Support/UnicodeRegex.h"
#include "OrvaneCore/Support/Uuid.h"

#include <algorithm>
#include <cmath>

namespace {

// Digits as the stamps write them. \d also matches other scripts' digits,
// which are not read as numbers: such a group counts as 0.
double asciiNumber(const QString &digits)
{
    if (digits.isEmpty())
        return 0;
    double value = 0;
    for (const QChar c : digits) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return 0;
        value = value * 10 + (c.unicode() - '0');
    }
    return value;
}

const QStringList &creditWords()
{
    static const QStringList words{
        QStringLiteral("作词"), QStringLiteral("作曲"), QStringLiteral("编曲"), QStringLiteral("词"),
        QStringLiteral("曲"), QStringLiteral("填词"), QStringLiteral("谱曲"), QStringLiteral("制作人"),
        QStringLiteral("录音"), QStringLiteral("混音"), QStringLiteral("母带"), QStringLiteral("发行"),
        QStringLiteral("出品")};
    return words;
}

} // namespace

namespace LRCParser {

QList<LyricLine> parse(const QString &lrc)
{
    // The groups are minutes, seconds, an optional fraction and the rest of the line. The pattern
    // is not anchored, so text before the first stamp is dropped.
    static const UnicodeRegex stamp(QStringLiteral("\\[(\\d{1,2}):(\\d{2})(?:\\.(\\d{1,3}))?\\](.*)"));
    QList<LyricLine> lines;
    if (!stamp.isValid())
        return lines;
    for (const QString &piece : Text::splitAtLineBreaks(lrc)) {
        const auto match = stamp.firstMatch(piece);
        if (!match)
            continue;
        const QString text = Text::trimmed(match->captured(4));
        if (text.isEmpty())
            continue;
        const double minutes = asciiNumber(match->captured(1));
        const double seconds = asciiNumber(match->captured(2));
        double fraction = 0;
        if (match->hasCaptured(3)) {
            const QString digits = match->captured(3);
            // Dividing by the number of digits gives each digit its decimal place: "5" is 0.5 and
            // "05" is 0.05. "[01:02.5]" therefore becomes 60 + 2 + 0.5 = 62.5 seconds.
            fraction = asciiNumber(digits) / std::pow(10.0, double(digits.size()));
        }
        lines.append(LyricLine{Uuid::make(), minutes * 60 + seconds + fraction, text});
    }
    std::stable_sort(lines.begin(), lines.end(),
                     [](const LyricLine &a, const LyricLine &b) { return a.time < b.time; });
    return lines;
}

bool isLyricCreditLine(const QString &line)
{
    QString text = Text::trimmed(line);
    // Maps the full-width colon to the ASCII one, so a single search finds whichever comes first.
    text.replace(QChar(0xFF1A), QLatin1Char(':'));
    const qsizetype colon = text.indexOf(QLatin1Char(':'));
    if (colon < 0)
        return false;
    const QString label = Text::trimmed(text.left(colon));
    // The whole label must equal a credit word; a lyric that merely contains one before its colon
    // is not a credit.
    if (creditWords().contains(label))
        return true;
    const QString upper = label.toUpper();
    return upper == QLatin1String("OP") || upper == QLatin1String("SP");
}

QStringList displayTextLines(const QString &lyrics)
{
    QStringList result;
    const QList<LyricLine> timed = parse(lyrics);
    if (!timed.isEmpty()) {
        for (const LyricLine &line : timed)
            result.append(line.text);
        return result;
    }

    // A tag name consists of letters, so "[ar:Name]" is dropped here while a stamp such as
    // "[00:12.00]" passes on to the stamp removal below.
    static const UnicodeRegex tagLine(QStringLiteral("^\\[[A-Za-z]{1,10}:.*\\]$"));
    static const UnicodeRegex leadingStamps(QStringLiteral("^(\\[\\d{1,2}:\\d{2}(?:\\.\\d{1,3})?\\])+"));
    for (const QString &piece : Text::splitAtLineBreaks(lyrics)) {
        const QString trimmed = Text::trimmed(piece);
        if (trimmed.isEmpty())
            continue;
        if (tagLine.matchesWhole(trimmed))
            continue;
        if (isLyricCreditLine(trimmed))
            continue;
        // A line holding nothing but a stamp becomes empty here and is left out.
        const QString text = Text::trimmed(leadingStamps.replaceAll(trimmed, QString()));
        if (!text.isEmpty())
            result.append(text);
    }
    return result;
}

} // namespace LRCParser
