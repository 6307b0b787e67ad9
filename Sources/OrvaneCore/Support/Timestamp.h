#pragma once

#include <QDateTime>
#include <QHashFunctions>
#include <QString>

#include <compare>
#include <optional>

// A point in time as seconds since 2001-01-01 00:00:00 UTC, held as a double:
// exactly what the state files store, so loading and saving never loses
// precision (QDateTime keeps milliseconds only).
struct Timestamp
{
    double secondsSinceReferenceDate = 0;

    // Seconds between the Unix epoch and 2001-01-01 00:00:00 UTC.
    static constexpr double referenceDateUnixSeconds = 978307200.0;

    static Timestamp fromReferenceSeconds(double seconds) { return Timestamp{seconds}; }
    static Timestamp fromUnixSeconds(double seconds) { return Timestamp{seconds - referenceDateUnixSeconds}; }
    static Timestamp fromDateTime(const QDateTime &dateTime);
    static Timestamp now();

    double unixSeconds() const { return secondsSinceReferenceDate + referenceDateUnixSeconds; }
    // UTC, rounded to the millisecond; invalid for a moment that QDateTime
    // cannot hold (not finite, or beyond its range).
    QDateTime toDateTime() const;

    // Internet date-time with whole seconds: "2025-03-01T08:00:00Z". Fractions
    // of a second are dropped (rounded towards the past). Empty for a moment
    // the form cannot carry: not finite, or outside the years 1 to 9999.
    QString toIso8601() const;
    // Strict reader: "YYYY-MM-DDTHH:MM:SS" followed by "Z" or "+hh:mm"/"-hh:mm".
    // No date-only value, no missing zone; a fraction of a second (".750")
    // only when `fraction` is Fraction::accepted, and then it is kept.
    enum class Fraction { refused, accepted };
    static std::optional<Timestamp> fromIso8601(const QString &text, Fraction fraction = Fraction::refused);

    Timestamp addingSeconds(double seconds) const { return Timestamp{secondsSinceReferenceDate + seconds}; }
    double secondsSince(const Timestamp &other) const { return secondsSinceReferenceDate - other.secondsSinceReferenceDate; }

    auto operator<=>(const Timestamp &) const = default;
    bool operator==(const Timestamp &) const = default;
};

// How a coder writes and reads dates: state files use the reference-date
// double, server messages ISO-8601 text. Both ISO-8601 forms write whole
// seconds; Iso8601AcceptingFractions also reads a date-time with a fraction of
// a second (for servers that may send one).
enum class DateForm { ReferenceSeconds, Iso8601, Iso8601AcceptingFractions };

// A source of the current time that tests can replace.
class Clock
{
public:
    virtual ~Clock() = default;
    virtual Timestamp now() const = 0;
    static const Clock &system();
};

class FixedClock final : public Clock
{
public:
    explicit FixedClock(Timestamp at) : m_now(at) {}
    Timestamp now() const override { return m_now; }
    void set(Timestamp at) { m_now = at; }
    void advance(double seconds) { m_now = m_now.addingSeconds(seconds); }

private:
    Timestamp m_now;
};

inline size_t qHash(const Timestamp &timestamp, size_t seed = 0) noexcept
{
    return qHash(timestamp.secondsSinceReferenceDate, seed);
}
