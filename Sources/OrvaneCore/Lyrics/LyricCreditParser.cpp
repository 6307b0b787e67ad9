/*
 * Finds who wrote the words and the music in the free text of a lyrics file, and converts such
 * credits to and from JSON. parse splits the text into lines and hands each to parseLine, which
 * skips timed and tagged lines and cuts the others at their labels; parse then drops repeats. The
 * Chinese role names from toString are also the stored JSON values, so changing them makes saved
 * credits unreadable.
 */
#include "OrvaneCore/Lyrics/LyricCreditParser.h"

#include "OrvaneCore/Support/Json.h"
#include "OrvaneCore/Support/Text.h"
#include "OrvaneCore/Support/UnicodeRegex.h"

QString toString(LyricCreditRole role)
{
    switch (role) {
    case LyricCreditRole::lyricist:
        return QStringLiteral("作词");
    case LyricCreditRole::composer:
        return QStringLiteral("作曲");
    }
    return QString();
}

std::optional<LyricCreditRole> lyricCreditRoleFromString(const QString &raw)
{
    // Searches through toString, so both directions share one spelling; a role added to the enum
    // must be added to this list too.
    for (const auto role : {LyricCreditRole::lyricist, LyricCreditRole::composer}) {
        if (toString(role) == raw)
            return role;
    }
    return std::nullopt;
}

LyricCredit LyricCredit::fromJson(const QJsonObject &object)
{
    return LyricCredit{Json::requireEnum(object, u"role", lyricCreditRoleFromString),
                       Json::requireString(object, u"name")};
}

QJsonObject LyricCredit::toJson() const
{
    return QJsonObject{{QStringLiteral("role"), toString(role)}, {QStringLiteral("name"), name}};
}

namespace {

// Any label that the pattern in parseLine accepts but this list lacks is taken as a composer's.
bool isLyricistLabel(const QString &label)
{
    static const QStringList labels{QStringLiteral("词"),   QStringLiteral("詞"),   QStringLiteral("作词"),
                                    QStringLiteral("作詞"), QStringLiteral("填词"), QStringLiteral("填詞")};
    return labels.contains(label);
}

QList<LyricCredit> parseLine(const QString &line)
{
    static const UnicodeRegex stampOrTag(
        QStringLiteral("^\\[(?:\\d{1,2}:\\d{2}(?:\\.\\d{1,3})?|[A-Za-z]{1,10}:)"));
    // "曲" right after "编" or "編" is an arranger credit, not a composer's.
    static const UnicodeRegex label(
        QStringLiteral("(作词|作詞|填词|填詞|词|詞|作曲|谱曲|譜曲|(?<![编編])曲)\\s*:"));

    QList<LyricCredit> credits;
    QString text = Text::trimmed(line);
    if (text.isEmpty() || stampOrTag.matchAtStart(text))
        return credits;
    // Turns full-width colons into ASCII ones so that the label pattern needs only one form;
    // colons inside names change as well.
    text.replace(QChar(0xFF1A), QLatin1Char(':'));

    const QList<UnicodeRegex::Match> matches = label.allMatches(text);
    for (qsizetype i = 0; i < matches.size(); ++i) {
        const qsizetype valueStart = matches.at(i).end();
        // A value runs up to the next label or the end of the line: "词:甲 曲:乙" gives 甲 as lyricist
        // and 乙 as composer.
        const qsizetype valueEnd = i + 1 < matches.size() ? matches.at(i + 1).start() : text.size();
        const QString value = Text::trimmed(text.mid(valueStart, valueEnd - valueStart));
        if (value.isEmpty())
            continue;
        const QString word = matches.at(i).captured(1);
        credits.append(LyricCredit{isLyricistLabel(word) ? LyricCreditRole::lyricist : LyricCreditRole::composer,
                                   value});
    }
    return credits;
}

} // namespace

namespace LyricCreditParser {

QList<LyricCredit> parse(const QString &lyrics)
{
    QList<LyricCredit> result;
    for (const QString &line : Text::splitAtLineBreaks(lyrics)) {
        if (line.isEmpty())
            continue;
        for (const LyricCredit &credit : parseLine(line)) {
            // Equality covers role and name, so someone who wrote both words and music keeps two
            // credits.
            if (!result.contains(credit))
                result.append(credit);
        }
    }
    return result;
}

} // namespace LyricCreditParser
