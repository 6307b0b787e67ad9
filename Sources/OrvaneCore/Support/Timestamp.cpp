/*
 * Converts Timestamp to and from QDateTime and ISO-8601 text, and supplies the system clock. The
 * conversions here go by way of Unix seconds, so the shift to 2001 stays in the header's helpers.
 * Moments or texts that cannot be converted give an invalid QDateTime, an empty string or no
 * value.
 */
#include "OrvaneCore/Support/Timestamp.h"

#include "OrvaneCore/Support/OutsideNumber.h"

#include <QRegularExpression>
#include <QTimeZone>

#include <cmath>

Timestamp Timestamp::fromDateTime(const QDateTime &dateTime)
{
    return fromUnixSeconds(static_cast<double>(dateTime.toMSecsSinceEpoch()) / 1000.0);
}

Timestamp Timestamp::now()
{
    return fromDateTime(QDateTime::currentDateTimeUtc());
}

QDateTime Timestamp::toDateTime() const
{
    // Rounding comes before the change to an integer: 1.0006 s gives 1001 ms, where cutting off
    // would give 1000.
    const std::optional<qint64> msecs = OutsideNumber::wholePart<qint64>(std::round(unixSeconds() * 1000.0));
    if (!msecs)
        return QDateTime();
    return QDateTime::fromMSecsSinceEpoch(*msecs, QTimeZone::utc());
}

QString Timestamp::toIso8601() const
{
    // Four-digit years only (0001 to 9999): the form has no room for more,
    // nor for a sign. NaN fails the comparisons too.
    constexpr double firstYearUnixSeconds = -62135596800.0;     // 0001-01-01T00:00:00Z
    constexpr double beyondLastYearUnixSeconds = 253402300800.0; // 10000-01-01T00:00:00Z
    // floor rather than a cast, which would round moments before 1970 upwards: -0.5 becomes -1,
    // written as 1969-12-31T23:59:59Z. The range check that follows also keeps the later cast to
    // qint64 defined.
    const double seconds = std::floor(unixSeconds());
    if (!(seconds >= firstYearUnixSeconds && seconds < beyondLastYearUnixSeconds))
        return QString();
    return QDateTime::fromSecsSinceEpoch(static_cast<qint64>(seconds), QTimeZone::utc())
        .toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss'Z'"));
}

std::optional<Timestamp> Timestamp::fromIso8601(const QString &text, Fraction fraction)
{
    static const QRegularExpression pattern(QStringLiteral(
        R"(^(\d{4})-(\d{2})-(\d{2})T(\d{2}):(\d{2}):(\d{2})(?:(Z)|([+-])(\d{2}):?(\d{2}))$)"));
    // The first 19 characters are the date and time up to the seconds. The fraction is cut out and
    // the rest goes to the strict pattern: "2025-03-01T08:00:00.750Z" becomes
    // "2025-03-01T08:00:00Z" plus 0.75. A tenth digit stays in the rest, which the strict pattern
    // then refuses.
    static const QRegularExpression fractionPattern(QStringLiteral(R"(^(.{19})\.(\d{1,9})(.*)$)"));
    QString whole = text;
    double fractionSeconds = 0;
    if (fraction == Fraction::accepted) {
        const auto fractionMatch = fractionPattern.match(text);
        if (fractionMatch.hasMatch()) {
            whole = fractionMatch.captured(1) + fractionMatch.captured(3);
            fractionSeconds = (QStringLiteral("0.") + fractionMatch.captured(2)).toDouble();
        }
    }
    const auto match = pattern.match(whole);
    if (!match.hasMatch())
        return std::nullopt;
    const auto number = [&](int group) { return match.capturedView(group).toInt(); };
    const QDate date(number(1), number(2), number(3));
    const int hour = number(4), minute = number(5), second = number(6);
    // QDate rejects days such as 30 February; a leap second written as 60 is refused too.
    if (!date.isValid() || hour > 23 || minute > 59 || second > 59)
        return std::nullopt;
    int offsetSeconds = 0;
    // Group 7 is the "Z"; when it is empty, groups 8 to 10 hold the sign, hours and minutes of the
    // offset.
    if (match.capturedView(7).isEmpty()) {
        const int offsetHours = number(9), offsetMinutes = number(10);
        if (offsetHours > 23 || offsetMinutes > 59)
            return std::nullopt;
        offsetSeconds = (offsetHours * 3600 + offsetMinutes * 60) * (match.capturedView(8) == u"-" ? -1 : 1);
    }
    const QDateTime utc(date, QTime(hour, minute, second), QTimeZone::utc());
    // The offset is subtracted to reach UTC: 10:00:00+02:00 has an offset of 7200 s and gives
    // 08:00:00Z.
    return fromUnixSeconds(static_cast<double>(utc.toSecsSinceEpoch() - offsetSeconds) + fractionSeconds);
}

namespace {
class SystemClock final : public Clock
{
public:
    Timestamp now() const override { return Timestamp::now(); }
};
} // namespace

const Clock &Clock::system()
{
    static const SystemClock clock;
    return clock;
}
