#pragma once

// Numbers that come from outside (answers, headers, files) are only trusted
// after a range check: converting a double that lies outside the target type
// is undefined behaviour in C++, and a date far outside any plausible moment
// gives a year the listener cannot make sense of. Every conversion of such a
// number goes through here.
//
// The checked forms give the value only when the number is finite and fits,
// and nothing otherwise; the forms that take `what` write one warning line on
// "orvane.input" for a number they refuse ("<what>: <number> is out of range,
// ignored"), so that the caller can treat the value as absent.

#include "OrvaneCore/Support/Timestamp.h"

#include <QStringView>

#include <cmath>
#include <concepts>
#include <limits>
#include <optional>

namespace OutsideNumber {

// The whole part of `number` (rounded towards zero) as T, when `number` is
// finite and that whole part lies inside T's range; nothing otherwise. Silent.
template<std::integral T>
std::optional<T> wholePart(double number)
{
    if (!std::isfinite(number))
        return std::nullopt;
    // Both bounds are powers of two (or zero), so exact as doubles: the lowest
    // value, and the first value above the highest one.
    constexpr double lowest = static_cast<double>(std::numeric_limits<T>::min());
    constexpr double beyondHighest = static_cast<double>(std::numeric_limits<T>::max() / 2 + 1) * 2.0;
    const double whole = std::trunc(number);
    if (whole < lowest || whole >= beyondHighest)
        return std::nullopt;
    return static_cast<T>(whole);
}

// Writes the one line for a refused number.
void reportRefused(QStringView what, double number);

// wholePart, with the line for a refused number.
template<std::integral T>
std::optional<T> integer(double number, QStringView what)
{
    const std::optional<T> value = wholePart<T>(number);
    if (!value)
        reportRefused(what, number);
    return value;
}

// Dates from outside input are taken from 1900-01-01T00:00:00Z up to (not
// including) 2201-01-01T00:00:00Z: every year from 1900 to 2200.
inline constexpr double earliestPlausibleUnixSeconds = -2208988800.0;
inline constexpr double beyondPlausibleUnixSeconds = 7289654400.0;

// True when the date is finite and inside the plausible span. Silent.
bool isPlausible(const Timestamp &date);

// The date when it is plausible; nothing (and the line) otherwise.
std::optional<Timestamp> plausibleDate(const Timestamp &date, QStringView what);

// A count of milliseconds since 1970-01-01T00:00:00Z as a date, when finite
// and plausible; nothing (and the line) otherwise.
std::optional<Timestamp> dateFromUnixMilliseconds(double milliseconds, QStringView what);

} // namespace OutsideNumber
