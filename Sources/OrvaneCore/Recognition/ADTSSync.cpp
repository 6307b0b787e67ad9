/*
 * Locates the first confirmed AAC frame in a byte buffer and cuts off what precedes it. The sync
 * pattern can also occur inside frame data, so a match counts only when the length in its header
 * leads to a second pattern.
 */
#include "OrvaneCore/Recognition/ADTSSync.h"

#include "OrvaneCore/Support/Log.h"

namespace ADTSSync {

namespace {

bool isSyncWord(quint8 first, quint8 second)
{
    return first == 0xFF && second >= 0xF0;
}

} // namespace

std::optional<qsizetype> findSync(const QByteArray &bytes)
{
    const qsizetype n = bytes.size();
    if (n < 11)
        return std::nullopt;
    const auto *b = reinterpret_cast<const quint8 *>(bytes.constData());
    for (qsizetype i = 0; i + 1 < n; ++i) {
        if (!isSyncWord(b[i], b[i + 1]) || i + 7 > n)
            continue;
        // The 13-bit length is spread over three bytes: low bits 0, then 0x20 and 0xE0, give 256 +
        // 7 = 263.
        const qsizetype length = (qsizetype(b[i + 3] & 0x03) << 11) | (qsizetype(b[i + 4]) << 3) | (b[i + 5] >> 5);
        if (length >= 7 && i + length + 1 < n && isSyncWord(b[i + length], b[i + length + 1]))
            return i;
    }
    return std::nullopt;
}

QByteArray trimToSync(const QByteArray &bytes)
{
    const auto offset = findSync(bytes);
    if (!offset) {
        Log::info(lcRecognition, QStringLiteral("StreamSampler: 警告: 未在 AAC 流中找到同步字，文件可能损坏"));
        return bytes;
    }
    if (*offset == 0)
        return bytes;
    Log::info(lcRecognition, QStringLiteral("StreamSampler: 发现 AAC 同步字于 %1，跳过开头残缺数据").arg(*offset));
    return bytes.mid(*offset);
}

} // namespace ADTSSync
