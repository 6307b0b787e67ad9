#pragma once

#include "OrvaneCore/Support/Errors.h"

// Failures of the station directory client. They carry no text for the
// listener: callers show their own messages.
class RadioBrowserServiceError : public OrvaneError
{
public:
    enum class Kind {
        httpStatus,       // an HTTP answer outside 200 to 299 (the code is kept)
        invalidSearchURL, // no request address could be built
        allMirrorsFailed, // there was no mirror to try
    };

    static RadioBrowserServiceError httpStatus(int code);
    static RadioBrowserServiceError invalidSearchURL();
    static RadioBrowserServiceError allMirrorsFailed();

    Kind kind() const { return m_kind; }
    // The HTTP status code of an httpStatus error, else 0.
    int statusCode() const { return m_statusCode; }
    // A diagnostic text, never shown to the listener.
    QString description() const override;

    bool operator==(const RadioBrowserServiceError &other) const
    {
        return m_kind == other.m_kind && m_statusCode == other.m_statusCode;
    }

private:
    RadioBrowserServiceError(Kind kind, int statusCode);

    Kind m_kind;
    int m_statusCode;
};
