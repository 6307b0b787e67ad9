#pragma once

#include <QString>
#include <QUuid>

#include <optional>

namespace Uuid {

// "E621E1F8-C36C-495A-93FC-0C247A3E6E5F": the form records are written in.
QString upperText(const QUuid &uuid);
// "e621e1f8-c36c-495a-93fc-0c247a3e6e5f": for formats that ask for lower case.
QString lowerText(const QUuid &uuid);
// Reads only the 36-character hyphenated form, in either case; braces, URNs
// and other lengths are refused.
std::optional<QUuid> fromText(const QString &text);
// A new random (version 4) UUID.
QUuid make();

} // namespace Uuid
