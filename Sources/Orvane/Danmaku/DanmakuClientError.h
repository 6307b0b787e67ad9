#pragma once

#include "OrvaneCore/Support/Errors.h"

#include <QString>

// A failed danmaku request. description() is the text the listener reads; the
// status code and the server's own message never reach it.
class DanmakuClientError : public OrvaneError
{
public:
    enum class Kind {
        invalidPayload,  // a successful answer that did not decode
        server,          // an HTTP status outside 200 to 299
        invalidResponse, // no request could be formed, or no HTTP answer came
        network,         // the transport failed (the client's time-out included)
    };

    // The code and message of an error answer that carries none.
    static constexpr char fallbackCode[] = "danmaku_request_failed";

    static DanmakuClientError invalidPayload(QString decoderDescription);
    static DanmakuClientError server(int statusCode, QString code, QString message);
    static DanmakuClientError invalidResponse();
    static DanmakuClientError network();

    Kind kind() const { return m_kind; }
    // invalidPayload: the decoder's description; server: the server's message.
    QString detail() const { return m_detail; }
    int statusCode() const { return m_statusCode; }
    QString code() const { return m_code; }

    QString description() const override;

    bool operator==(const DanmakuClientError &other) const
    {
        return m_kind == other.m_kind && m_detail == other.m_detail && m_statusCode == other.m_statusCode
            && m_code == other.m_code;
    }

private:
    explicit DanmakuClientError(Kind kind);

    Kind m_kind;
    QString m_detail;
    int m_statusCode = 0;
    QString m_code;
};
