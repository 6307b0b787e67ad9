#pragma once

#include "OrvaneCore/Support/Errors.h"

#include <QString>

// A station stream or HLS download that failed on the way: the connection,
// TLS, the HTTP framing or a redirect.
class StreamConnectionError : public OrvaneError
{
public:
    enum class Kind {
        unsupportedURL,   // not http or https, or no host
        hostNotFound,
        connectionRefused,
        timedOut,
        secureConnectionFailed,
        connectionLost,   // the peer went away before the body was complete
        badServerResponse,
        tooManyRedirects,
        tooLarge,         // the body passed the reader's maximum
        other,
    };

    StreamConnectionError(Kind kind, QString detail = {});

    Kind kind() const { return m_kind; }
    // What the socket layer said, for diagnostics; never shown alone.
    const QString &detail() const { return m_detail; }
    QString description() const override;

private:
    Kind m_kind;
    QString m_detail;
};
