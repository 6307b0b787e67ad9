/*
 * Writes a moment with ICU's medium date and short time styles, or with Qt's short format when ICU
 * gives no formatter.
 */
#include "OrvaneCore/Support/DateText.h"

#include <unicode/datefmt.h>
#include <unicode/locid.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <memory>

QString DateText::abbreviatedDateAndShortTime(const Timestamp &moment, const QLocale &locale,
                                              const QTimeZone &timeZone)
{
    const icu::Locale icuLocale(locale.name().toUtf8().constData());
    std::unique_ptr<icu::DateFormat> format(
        icu::DateFormat::createDateTimeInstance(icu::DateFormat::kMedium, icu::DateFormat::kShort, icuLocale));
    const QByteArray zoneID = timeZone.isValid() ? timeZone.id() : QTimeZone::systemTimeZoneId();
    if (!format)
        return QLocale(locale).toString(moment.toDateTime().toTimeZone(QTimeZone(zoneID)), QLocale::ShortFormat);
    // The formatter takes ownership of the new zone object.
    format->adoptTimeZone(icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(zoneID.constData())));
    icu::UnicodeString text;
    // ICU counts milliseconds since the Unix epoch: 1.5 seconds becomes 1500.0.
    format->format(moment.unixSeconds() * 1000.0, text);
    // Both strings are UTF-16, so the units are copied without conversion.
    return QString(reinterpret_cast<const QChar *>(text.getBuffer()), text.length());
}
