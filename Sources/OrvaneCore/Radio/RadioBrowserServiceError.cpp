/*
 * Creates directory errors through named factories, since the constructor is private. Kinds
 * without an HTTP status store 0, so two errors of such a kind compare equal.
 */
#include "OrvaneCore/Radio/RadioBrowserServiceError.h"

RadioBrowserServiceError::RadioBrowserServiceError(Kind kind, int statusCode)
    : m_kind(kind)
    , m_statusCode(statusCode)
{
}

RadioBrowserServiceError RadioBrowserServiceError::httpStatus(int code)
{
    return RadioBrowserServiceError(Kind::httpStatus, code);
}

RadioBrowserServiceError RadioBrowserServiceError::invalidSearchURL()
{
    return RadioBrowserServiceError(Kind::invalidSearchURL, 0);
}

RadioBrowserServiceError RadioBrowserServiceError::allMirrorsFailed()
{
    return RadioBrowserServiceError(Kind::allMirrorsFailed, 0);
}

QString RadioBrowserServiceError::description() const
{
    // Having no default branch lets compilers warn when a new kind lacks a text. The return after
    // the switch covers values outside the enumeration.
    switch (m_kind) {
    case Kind::httpStatus:
        return QStringLiteral("station directory answered HTTP %1").arg(m_statusCode);
    case Kind::invalidSearchURL:
        return QStringLiteral("station directory request address could not be built");
    case Kind::allMirrorsFailed:
        return QStringLiteral("no station directory mirror to try");
    }
    return QString();
}
