#pragma once

#include "OrvaneCore/Support/Timestamp.h"

#include <QLocale>
#include <QString>
#include <QTimeZone>

namespace DateText {

// A moment as the listener's locale writes it with an abbreviated date and a
// short time ("2026年1月5日 16:29", "Jan 5, 2026, 4:29 PM"), in the given
// time zone (an invalid zone means the system's).
QString abbreviatedDateAndShortTime(const Timestamp &moment, const QLocale &locale,
                                    const QTimeZone &timeZone = QTimeZone());

} // namespace DateText
