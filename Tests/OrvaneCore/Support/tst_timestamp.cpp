// Points in time: the reference-date double of the state files and the
// ISO-8601 text of server messages.

#include "OrvaneCore/Support/Json.h"
#include "OrvaneCore/Support/OutsideNumber.h"
#include "OrvaneCore/Support/Timestamp.h"

#include "Support/CategoryLog.h"
#include "Support/TestMain.h"

#include <QTest>
#include <QTimeZone>

#include <bit>
#include <cmath>
#include <limits>

namespace {

// Exact equality, bit for bit (QCOMPARE on doubles is fuzzy).
bool identical(double a, double b)
{
    // Comparing the bits keeps 0.0 and -0.0 apart and lets a NaN equal itself, neither of which ==
    // does. A loss in the last binary digit, which a tolerance would hide, fails the test.
    return std::bit_cast<quint64>(a) == std::bit_cast<quint64>(b);
}

} // namespace

// Each slot ending in _data fills a table for the slot of the same name, which Qt Test then runs
// once per row; thePlausibleSpan has no table. Most conversions are checked both on Timestamp
// itself and through the Json functions, so that the two cannot drift apart in what they accept.
class TestTimestamp : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void readsIso8601_data();
    void readsIso8601();
    void readsFractionsWhenAccepted_data();
    void readsFractionsWhenAccepted();
    void writesIso8601_data();
    void writesIso8601();
    void fileDatesSurviveJson_data();
    void fileDatesSurviveJson();
    void datesOfTheWrongForm_data();
    void datesOfTheWrongForm();
    void convertsDateTimes_data();
    void convertsDateTimes();
    void thePlausibleSpan();
    void datesFromOutsideMilliseconds_data();
    void datesFromOutsideMilliseconds();
    void fileDatesOutsideThePlausibleYears_data();
    void fileDatesOutsideThePlausibleYears();
};

void TestTimestamp::readsIso8601_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<std::optional<double>>("unixSeconds"); // absent when refused

    // A table cell must have exactly the type of its column. A bare 1740816000 is an int and would
    // not fit a column of optional doubles, hence this wrapper and the typed empty value below it.
    const auto at = [](double seconds) { return std::optional<double>(seconds); };
    const std::optional<double> refused;

    QTest::newRow("UTC") << QStringLiteral("2025-03-01T08:00:00Z") << at(1740816000);
    // An offset is subtracted to reach UTC: 16:00 at +08:00 is 08:00 UTC, so the expected number
    // is that of the row above.
    QTest::newRow("east of UTC") << QStringLiteral("2025-03-01T16:00:00+08:00") << at(1740816000);
    // 19:00 on 28 February plus five hours is midnight UTC on 1 March, 28800 seconds before the
    // 08:00 of the first row. The offset has to carry into the day and the month.
    QTest::newRow("west of UTC, across a day") << QStringLiteral("2025-02-28T19:00:00-05:00") << at(1740787200);
    QTest::newRow("offset with minutes") << QStringLiteral("2025-03-01T13:45:00+05:45") << at(1740816000);
    QTest::newRow("zero offset") << QStringLiteral("2025-03-01T08:00:00+00:00") << at(1740816000);
    QTest::newRow("leap day") << QStringLiteral("2024-02-29T23:59:59Z") << at(1709251199);
    // The moment lies before 2001, so its seconds since the reference date are negative: 946684799
    // - 978307200 = -31622401.
    QTest::newRow("before the reference date") << QStringLiteral("1999-12-31T23:59:59Z") << at(946684799);
    // 2^31 is one more than a signed 32-bit integer holds; narrowing the seconds anywhere on the
    // way would give a date in 1901.
    QTest::newRow("beyond 32-bit seconds") << QStringLiteral("2038-01-19T03:14:08Z") << at(2147483648.0);

    QTest::newRow("date only") << QStringLiteral("2025-03-01") << refused;
    QTest::newRow("no zone") << QStringLiteral("2025-03-01T08:00:00") << refused;
    // Refused in this form only. The same kind of text is accepted under
    // Iso8601AcceptingFractions, which readsFractionsWhenAccepted covers.
    QTest::newRow("fractional seconds") << QStringLiteral("2025-03-01T08:00:00.250Z") << refused;
    QTest::newRow("no seconds") << QStringLiteral("2025-03-01T08:00Z") << refused;
    QTest::newRow("space for T") << QStringLiteral("2025-03-01 08:00:00Z") << refused;
    QTest::newRow("hours-only offset") << QStringLiteral("2025-03-01T16:00:00+08") << refused;
    QTest::newRow("not a leap year") << QStringLiteral("2025-02-29T00:00:00Z") << refused;
    QTest::newRow("30 February") << QStringLiteral("2025-02-30T00:00:00Z") << refused;
    QTest::newRow("month 13") << QStringLiteral("2025-13-01T00:00:00Z") << refused;
    QTest::newRow("month 0") << QStringLiteral("2025-00-10T00:00:00Z") << refused;
    // ISO 8601 can write the end of a day as 24:00:00, but here hours stop at 23. Likewise a leap
    // second, written as second 60, is refused two rows below.
    QTest::newRow("hour 24") << QStringLiteral("2025-03-01T24:00:00Z") << refused;
    QTest::newRow("minute 60") << QStringLiteral("2025-03-01T08:60:00Z") << refused;
    QTest::newRow("second 60") << QStringLiteral("2025-03-01T08:00:60Z") << refused;
    QTest::newRow("offset hour 24") << QStringLiteral("2025-03-01T08:00:00+24:00") << refused;
    QTest::newRow("offset minute 60") << QStringLiteral("2025-03-01T08:00:00+08:60") << refused;
    // These are decimal digits to Unicode and to QChar::isDigit(), so a check built on that
    // function would let them through. Only ASCII digits may count.
    QTest::newRow("full-width digits") << QStringLiteral("２０２５-03-01T08:00:00Z") << refused;
    QTest::newRow("surrounding space") << QStringLiteral(" 2025-03-01T08:00:00Z ") << refused;
    QTest::newRow("empty") << QString() << refused;
}

void TestTimestamp::readsIso8601()
{
    QFETCH(QString, text);
    QFETCH(std::optional<double>, unixSeconds);

    const std::optional<Timestamp> read = Timestamp::fromIso8601(text);
    if (!unixSeconds) {
        // The conditional keeps the message from dereferencing an empty optional, which is the
        // state expected here. A text accepted by mistake is shown as the date it was taken for.
        QVERIFY2(!read, qPrintable(read ? read->toIso8601() : QString()));
        // The same refusal has two shapes: Timestamp answers with an empty optional, Json with a
        // DecodingError.
        QVERIFY_THROWS_EXCEPTION(DecodingError, Json::toDate(QJsonValue(text), DateForm::Iso8601));
        return;
    }
    // A failed check leaves the slot, so the dereferences below are reached only with a value.
    QVERIFY(read);
    QVERIFY2(identical(read->unixSeconds(), *unixSeconds), qPrintable(QString::number(read->unixSeconds(), 'f')));
    // Exact equality is fair because whole seconds of this size are far below 2^53 and subtract
    // without rounding: 1740816000 - 978307200 = 762508800.
    QVERIFY(identical(read->secondsSinceReferenceDate, *unixSeconds - Timestamp::referenceDateUnixSeconds));
    QCOMPARE(Json::toDate(QJsonValue(text), DateForm::Iso8601), *read);
}

void TestTimestamp::readsFractionsWhenAccepted_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<std::optional<double>>("unixSeconds"); // absent when refused

    const auto at = [](double seconds) { return std::optional<double>(seconds); };
    const std::optional<double> refused;

    // The fractions .75 and .5 are exact in binary, so the expected values themselves carry no
    // rounding error.
    QTest::newRow("milliseconds") << QStringLiteral("2025-03-01T08:00:00.750Z") << at(1740816000.75);
    QTest::newRow("fraction with an offset") << QStringLiteral("2025-03-01T16:00:00.5+08:00") << at(1740816000.5);
    QTest::newRow("whole seconds") << QStringLiteral("2025-03-01T08:00:00Z") << at(1740816000);
    // Accepting fractions loosens nothing else: a dot needs at least one digit after it, the zone
    // stays mandatory, and only the seconds may have a fraction.
    QTest::newRow("dot without digits") << QStringLiteral("2025-03-01T08:00:00.Z") << refused;
    QTest::newRow("fraction without zone") << QStringLiteral("2025-03-01T08:00:00.250") << refused;
    QTest::newRow("date only") << QStringLiteral("2025-03-01") << refused;
    QTest::newRow("fraction on the minutes") << QStringLiteral("2025-03-01T08:00.5Z") << refused;
}

void TestTimestamp::readsFractionsWhenAccepted()
{
    QFETCH(QString, text);
    QFETCH(std::optional<double>, unixSeconds);

    const QJsonValue value(text);
    if (!unixSeconds) {
        QVERIFY_THROWS_EXCEPTION(DecodingError, Json::toDate(value, DateForm::Iso8601AcceptingFractions));
        return;
    }
    const Timestamp read = Json::toDate(value, DateForm::Iso8601AcceptingFractions);
    // Near 1.7e9 neighbouring doubles are 2^-22, about 2.4e-7, seconds apart. The tolerance
    // therefore allows a few steps of rounding from adding the fraction and moving between the two
    // epochs, yet is far finer than a millisecond.
    QVERIFY2(std::abs(read.unixSeconds() - *unixSeconds) < 1e-6, qPrintable(QString::number(read.unixSeconds(), 'f')));
    // Written back in whole seconds.
    QCOMPARE(Json::fromDate(read, DateForm::Iso8601AcceptingFractions).toString().size(), 20);
}

void TestTimestamp::writesIso8601_data()
{
    QTest::addColumn<double>("referenceSeconds");
    QTest::addColumn<QString>("text");

    QTest::newRow("reference date") << 0.0 << QStringLiteral("2001-01-01T00:00:00Z");
    QTest::newRow("whole seconds") << 762508800.0 << QStringLiteral("2025-03-01T08:00:00Z");
    // Rounding to the nearest second would give 08:00:01 here; the written second is the one the
    // moment lies in.
    QTest::newRow("fraction dropped") << 762508800.999 << QStringLiteral("2025-03-01T08:00:00Z");
    QTest::newRow("before the reference date") << -31622401.0 << QStringLiteral("1999-12-31T23:59:59Z");
    // Rounding is downwards, not towards zero: -0.25 belongs to second -1, the last one of 2000.
    // Truncation would turn it into 0 and write the first second of 2001, a time after the moment
    // itself.
    QTest::newRow("fraction before the reference date rounds to the past")
        << -0.25 << QStringLiteral("2000-12-31T23:59:59Z");
}

void TestTimestamp::writesIso8601()
{
    QFETCH(double, referenceSeconds);
    QFETCH(QString, text);

    const Timestamp date = Timestamp::fromReferenceSeconds(referenceSeconds);
    QCOMPARE(date.toIso8601(), text);
    QCOMPARE(Json::fromDate(date, DateForm::Iso8601), QJsonValue(text));

    // Whole seconds read back to the same point.
    const Timestamp whole = Timestamp::fromReferenceSeconds(std::floor(referenceSeconds));
    // The text has lost the fraction, so it is compared with the floor of the input: -0.25 was
    // written as 23:59:59 and must read back as -1.
    QCOMPARE(Timestamp::fromIso8601(text), std::optional<Timestamp>(whole));
}

void TestTimestamp::fileDatesSurviveJson_data()
{
    QTest::addColumn<double>("referenceSeconds");

    QTest::newRow("zero") << 0.0;
    QTest::newRow("whole seconds") << 762508800.0;
    // Neighbouring doubles are about 1.2e-7 seconds apart at this size, so microseconds are
    // already close to the last digits a double can hold.
    QTest::newRow("microseconds") << 762508800.123456;
    // One third has no finite binary or decimal form. The sum fills the whole mantissa, and a
    // writer that stops at 15 significant digits would read back as a neighbouring double.
    QTest::newRow("all digits of a double") << 762508800.0 + 1.0 / 3.0;
    QTest::newRow("tenth") << 0.1;
    QTest::newRow("tiny") << 1e-9;
    // About 4.9e-324, the smallest positive double. Flushing subnormals to zero while writing or
    // reading would lose it.
    QTest::newRow("smallest subnormal") << std::numeric_limits<double>::denorm_min();
    // A quarter second before 1970, so the Unix time is -0.25 and the reference time is negative
    // as well.
    QTest::newRow("before the reference date") << -978307200.25;
    QTest::newRow("far future") << 6198249600.0 + 0.7; // June 2197
}

void TestTimestamp::fileDatesSurviveJson()
{
    QFETCH(double, referenceSeconds);

    const Timestamp date = Timestamp::fromReferenceSeconds(referenceSeconds);
    QJsonObject object;
    object.insert(QStringLiteral("date"), Json::fromDate(date, DateForm::ReferenceSeconds));
    const QByteArray saved = Json::serialize(object);

    // Reading goes through text, as a state file does, and requireDate refuses implausible years.
    // Every row of this table therefore has to stay between 1900 and 2200, or it would fail for
    // that reason instead.
    const Timestamp loaded = Json::requireDate(Json::parseObject(saved), u"date", DateForm::ReferenceSeconds);
    QVERIFY2(identical(loaded.secondsSinceReferenceDate, referenceSeconds), saved.constData());

    // A second save writes the same bytes.
    QJsonObject again;
    again.insert(QStringLiteral("date"), Json::fromDate(loaded, DateForm::ReferenceSeconds));
    QCOMPARE(Json::serialize(again), saved);
}

void TestTimestamp::datesOfTheWrongForm_data()
{
    QTest::addColumn<QJsonValue>("value");
    QTest::addColumn<int>("form");

    // The forms travel through the table as plain int, and the test casts them back to DateForm.
    const int file = int(DateForm::ReferenceSeconds), message = int(DateForm::Iso8601);
    QTest::newRow("text in a file") << QJsonValue(QStringLiteral("2025-03-01T08:00:00Z")) << file;
    // There is no conversion between JSON types: digits in a string are not a number, and in the
    // next row true is not 1.
    QTest::newRow("number as text in a file") << QJsonValue(QStringLiteral("762508800")) << file;
    QTest::newRow("bool in a file") << QJsonValue(true) << file;
    QTest::newRow("number in a message") << QJsonValue(762508800.0) << message;
    QTest::newRow("record in a message") << QJsonValue(QJsonObject()) << message;
}

void TestTimestamp::datesOfTheWrongForm()
{
    QFETCH(QJsonValue, value);
    QFETCH(int, form);

    QVERIFY_THROWS_EXCEPTION(DecodingError, Json::toDate(value, DateForm(form)));
}

void TestTimestamp::convertsDateTimes_data()
{
    QTest::addColumn<QDateTime>("dateTime");
    QTest::addColumn<double>("referenceSeconds");

    QTest::newRow("UTC with milliseconds")
        << QDateTime(QDate(2025, 3, 1), QTime(8, 0, 0, 250), QTimeZone::utc()) << 762508800.25;
    // 16:00 in Shanghai is 08:00 UTC. The named zone needs the time zone data of the system,
    // unlike the fixed offset of the next row.
    QTest::newRow("Beijing time")
        << QDateTime(QDate(2025, 3, 1), QTime(16, 0), QTimeZone(QByteArrayLiteral("Asia/Shanghai"))) << 762508800.0;
    // 19:00:00.500 on 31 December at five hours west is half a second into 2001 in UTC, hence 0.5.
    QTest::newRow("fixed offset west")
        << QDateTime(QDate(2000, 12, 31), QTime(19, 0, 0, 500), QTimeZone(-5 * 3600)) << 0.5;
}

void TestTimestamp::convertsDateTimes()
{
    QFETCH(QDateTime, dateTime);
    QFETCH(double, referenceSeconds);

    const Timestamp date = Timestamp::fromDateTime(dateTime);
    // QCOMPARE on doubles allows a relative difference of about 1e-12, which near 762508800 is
    // still less than a millisecond, the resolution of QDateTime.
    QCOMPARE(date.secondsSinceReferenceDate, referenceSeconds);
    const QDateTime back = date.toDateTime();
    QCOMPARE(back, dateTime);
    // Equality of QDateTime compares moments, whatever their zones, so the line above would also
    // pass for Beijing time. This one checks that the result is in UTC.
    QCOMPARE(back.offsetFromUtc(), 0);
    QCOMPARE(Timestamp::fromDateTime(back), date);
}

namespace {

// From 2^53 on a double no longer holds every integer. 2^63 is the first value beyond a signed
// 64-bit integer, where an unchecked conversion would be undefined behaviour; -2^63 is the lowest
// that still fits.
constexpr double twoTo53 = 9007199254740992.0;
constexpr double twoTo63 = 9223372036854775808.0;
constexpr double infinity = std::numeric_limits<double>::infinity();
const double notANumber = std::numeric_limits<double>::quiet_NaN();

// Goes through QDateTime and not Timestamp, so expected values do not depend on the code under
// test. The explicit UTC keeps them the same in whatever zone the test runs.
double unixSecondsOf(int year, int month, int day)
{
    return double(QDateTime(QDate(year, month, day), QTime(0, 0), QTimeZone::utc()).toSecsSinceEpoch());
}

} // namespace

// Every year from 1900 to 2200, and nothing outside.
void TestTimestamp::thePlausibleSpan()
{
    QCOMPARE(OutsideNumber::earliestPlausibleUnixSeconds, unixSecondsOf(1900, 1, 1));
    // The upper limit is the first moment that is too late, so the span is half open: 1 January
    // 1900 is in, 1 January 2201 is out.
    QCOMPARE(OutsideNumber::beyondPlausibleUnixSeconds, unixSecondsOf(2201, 1, 1));
}

void TestTimestamp::datesFromOutsideMilliseconds_data()
{
    QTest::addColumn<double>("milliseconds");
    QTest::addColumn<std::optional<double>>("unixSeconds"); // absent when refused

    const auto at = [](double seconds) { return std::optional<double>(seconds); };
    const std::optional<double> refused;
    QTest::newRow("NaN") << notANumber << refused;
    QTest::newRow("+infinity") << infinity << refused;
    QTest::newRow("-infinity") << -infinity << refused;
    // Still finite and within 64 bits, but 2^53 milliseconds is some 285,000 years after 1970, so
    // it is refused as implausible and not as an overflow.
    QTest::newRow("2^53") << twoTo53 << refused;
    QTest::newRow("2^63") << twoTo63 << refused;
    QTest::newRow("-2^63") << -twoTo63 << refused;
    QTest::newRow("1e18 (the year 31,690,708)") << 1e18 << refused;
    QTest::newRow("0") << 0.0 << at(0);
    QTest::newRow("normal") << 1740816000250.0 << at(1740816000.25);
    // This row and the next three stand on either side of both limits, one millisecond apart: the
    // lower limit itself is accepted, the upper one is not.
    QTest::newRow("first moment of 1900") << unixSecondsOf(1900, 1, 1) * 1000 << at(unixSecondsOf(1900, 1, 1));
    QTest::newRow("last millisecond of 1899") << unixSecondsOf(1900, 1, 1) * 1000 - 1 << refused;
    QTest::newRow("last millisecond of 2200") << unixSecondsOf(2201, 1, 1) * 1000 - 1
                                              << at(unixSecondsOf(2201, 1, 1) - 0.001);
    QTest::newRow("first moment of 2201") << unixSecondsOf(2201, 1, 1) * 1000 << refused;
}

void TestTimestamp::datesFromOutsideMilliseconds()
{
    QFETCH(double, milliseconds);
    QFETCH(std::optional<double>, unixSeconds);

    // Has to exist before the conversion, since it collects what is logged from then on.
    TestSupport::CategoryLog log("orvane.input");
    const std::optional<Timestamp> date = OutsideNumber::dateFromUnixMilliseconds(milliseconds, u"publishTime");
    if (!unixSeconds) {
        QVERIFY2(!date, qPrintable(date ? date->toIso8601() : QString()));
        // A refused number leaves exactly one line, which starts with the field name passed in, so
        // the log tells which value was dropped.
        QCOMPARE(log.messages().size(), 1);
        QVERIFY2(log.messages().first().startsWith(QStringLiteral("warning: publishTime: ")),
                 qPrintable(log.messages().first()));
        return;
    }
    QVERIFY(date);
    // At the far end of the span, about 7.3e9 seconds, doubles lie about 1e-6 apart and .001 has
    // no exact binary form, so an exact comparison would be wrong.
    QVERIFY2(std::abs(date->unixSeconds() - *unixSeconds) < 1e-5, qPrintable(QString::number(date->unixSeconds(), 'f')));
    QVERIFY(OutsideNumber::isPlausible(*date));
    QCOMPARE(log.messages(), QStringList());
}

// Dates in the state files: a number outside the plausible years fails a
// required date and reads as absent (with one line) where the date is
// optional. Whatever a date holds, converting it never overflows: a moment
// that QDateTime or the ISO-8601 form cannot carry gives an invalid value or
// an empty text, and writing it to a server message throws.
void TestTimestamp::fileDatesOutsideThePlausibleYears_data()
{
    QTest::addColumn<double>("referenceSeconds");
    QTest::addColumn<bool>("plausible");
    QTest::addColumn<bool>("hasDateTime");
    QTest::addColumn<QString>("isoText"); // empty when the form cannot carry it

    QTest::newRow("NaN") << notANumber << false << false << QString();
    QTest::newRow("+infinity") << infinity << false << false << QString();
    QTest::newRow("-infinity") << -infinity << false << false << QString();
    // Times 1000 this is about 9.007e18 milliseconds, just under the 64-bit maximum of 9.223e18,
    // so QDateTime can hold it. Its year has far more than four digits, so there is no ISO text.
    // 2^63 and 1e18 seconds overflow the same product.
    QTest::newRow("2^53") << twoTo53 << false << true << QString();
    QTest::newRow("2^63") << twoTo63 << false << false << QString();
    QTest::newRow("-2^63") << -twoTo63 << false << false << QString();
    QTest::newRow("1e18") << 1e18 << false << false << QString();
    QTest::newRow("0") << 0.0 << true << true << QStringLiteral("2001-01-01T00:00:00Z");
    QTest::newRow("normal") << 762508800.0 << true << true << QStringLiteral("2025-03-01T08:00:00Z");
    // Plausible is narrower than representable: this year fails when read from a state file,
    // although both QDateTime and the text can carry it.
    QTest::newRow("the year 2500") << unixSecondsOf(2500, 1, 1) - Timestamp::referenceDateUnixSeconds << false
                                   << true << QStringLiteral("2500-01-01T00:00:00Z");
    // The first year with five digits, which the fixed-width text has no room for while QDateTime
    // still does.
    QTest::newRow("the year 10000") << unixSecondsOf(10000, 1, 1) - Timestamp::referenceDateUnixSeconds << false
                                    << true << QString();
}

void TestTimestamp::fileDatesOutsideThePlausibleYears()
{
    QFETCH(double, referenceSeconds);
    QFETCH(bool, plausible);
    QFETCH(bool, hasDateTime);
    QFETCH(QString, isoText);

    const Timestamp date = Timestamp::fromReferenceSeconds(referenceSeconds);
    // Built in memory and not parsed, because JSON text has no way to write NaN or an infinity.
    const QJsonObject object{{QStringLiteral("date"), referenceSeconds}};
    TestSupport::CategoryLog log("orvane.input");
    if (plausible) {
        QCOMPARE(Json::requireDate(object, u"date", DateForm::ReferenceSeconds), date);
        QCOMPARE(Json::optionalDate(object, u"date", DateForm::ReferenceSeconds), std::optional(date));
        QCOMPARE(log.messages(), QStringList());
    } else {
        QVERIFY_THROWS_EXCEPTION(DecodingError, Json::requireDate(object, u"date", DateForm::ReferenceSeconds));
        QCOMPARE(Json::optionalDate(object, u"date", DateForm::ReferenceSeconds), std::nullopt);
        // Counted over both calls above: the required date reports through its exception alone,
        // and the optional one adds the single line.
        QCOMPARE(log.messages().size(), 1);
        QVERIFY2(log.messages().first().startsWith(QStringLiteral("warning: date: ")), qPrintable(log.messages().first()));
    }

    QCOMPARE(date.toDateTime().isValid(), hasDateTime);
    if (plausible)
        QCOMPARE(Timestamp::fromDateTime(date.toDateTime()), date);
    QCOMPARE(date.toIso8601(), isoText);
    if (isoText.isEmpty()) {
        // The empty text of toIso8601 must not slip into a message as a date, so fromDate turns it
        // into an exception.
        QVERIFY_THROWS_EXCEPTION(EncodingError, Json::fromDate(date, DateForm::Iso8601));
    } else {
        QCOMPARE(Json::fromDate(date, DateForm::Iso8601), QJsonValue(isoText));
        // Reading ISO text applies no check for plausible years: the year 2500 comes back
        // unharmed.
        QCOMPARE(Timestamp::fromIso8601(isoText), std::optional(date));
    }
}

ORVANE_TEST_GUILESS_MAIN(TestTimestamp)
#include "tst_timestamp.moc"
