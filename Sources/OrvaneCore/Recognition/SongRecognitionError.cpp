/*
 * Pairs a failure kind with its payload and turns the two into the text shown to the listener.
 */
#include "OrvaneCore/Recognition/SongRecognitionError.h"

SongRecognitionError::SongRecognitionError(Kind kind, QString payload)
    : m_kind(kind)
    , m_payload(std::move(payload))
{
}

QString SongRecognitionError::description() const
{
    // Without a default label the compiler can warn when a new Kind has no text here.
    switch (m_kind) {
    case Kind::unavailable: return m_payload;
    case Kind::samplingFailed: return QStringLiteral("音频采集失败：") + m_payload;
    case Kind::matchingFailed: return QStringLiteral("歌曲识别失败：") + m_payload;
    case Kind::noPlayableStation: return QStringLiteral("没有正在播放的电台");
    case Kind::noSampleData: return QStringLiteral("无法获取音频数据");
    case Kind::noMatch: return QStringLiteral("未找到匹配的歌曲");
    case Kind::cancelled: return QStringLiteral("歌曲识别已取消");
    case Kind::catalogueMissing: return QStringLiteral("还没有曲库");
    case Kind::catalogueUnusable: return QStringLiteral("曲库无法使用：") + m_payload;
    }
    Q_UNREACHABLE();
    return {};
}

bool SongRecognitionError::operator==(const SongRecognitionError &other) const
{
    // Payloads are compared for all kinds; the factories of kinds without one pass an empty
    // string, so those still compare equal.
    return m_kind == other.m_kind && m_payload == other.m_payload;
}
