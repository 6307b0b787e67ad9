/*
 * Refuses dates outside the plausible span and logs each refusal through reportRefused.
 * plausibleDate and dateFromUnixMilliseconds both rely on isPlausible, which itself logs nothing.
 */
#include "OrvaneCore/Support/OutsideNumber.h"

#include "OrvaneCore/Support/Log.h"

#include <QLocale>

namespace OutsideNumber {

void reportRefused(QStringView what, double number)
{
    // Both arguments go in with one arg() call, so a "%2" inside `what` is left as it is.
    Log::warning(lcInput, QStringLiteral("%1: %2 is out of range, ignored")
                              .arg(what, QString::number(number, 'g', QLocale::FloatingPointShortest)));
}

bool isPlausible(const Timestamp &date)
{
    // Compared in reference-date seconds, so that no sum can overflow; NaN
    // fails both comparisons.
    const double seconds = date.secondsSinceReferenceDate;
    return seconds >= earliestPlausibleUnixSeconds - Timestamp::referenceDateUnixSeconds
           && seconds < beyondPlausibleUnixSeconds - Timestamp::referenceDateUnixSeconds;
}

std::optional<Timestamp> plausibleDate(const Timestamp &date, QStringView what)
{
    if (isPlausible(date))
        return date;
    reportRefused(what, date.unixSeconds());
    return std::nullopt;
}

std::optional<Timestamp> dateFromUnixMilliseconds(double milliseconds, QStringView what)
{
    const Timestamp date = Timestamp::fromUnixSeconds(milliseconds / 1000.0);
    if (isPlausible(date))
        return date;
    // Logs the milliseconds as received, not the converted seconds: 7289654400000 becomes
    // 7289654400 s, the first value past the span, and is refused.
    reportRefused(what, milliseconds);
    return std::nullopt;
}

} // namespace OutsideNumber
