/*
 * Recovers audio from transport stream bytes in stages. A first walk over the packets counts them
 * per PID, and the busiest few PIDs are then probed for a sync word. The chosen PID's payloads are
 * joined, since PES packets and audio frames run across packet borders, and only then are the PES
 * headers removed and the ADTS frames checked. Each stage falls back to an earlier result when it
 * yields too little, so damaged or unusual input still gives bytes to work with.
 */
#include "OrvaneCore/Recognition/TSAudioExtractor.h"

#include <QHash>

#include <algorithm>
#include <vector>

namespace {

constexpr quint8 syncByte = 0x47;
constexpr int candidateCount = 5;
constexpr int packetsExaminedPerPID = 20;
constexpr qsizetype smallElementaryStream = 100;
constexpr qsizetype rawPayloadMinimum = 1000;  // the raw payload must be larger than this
constexpr qsizetype syncSearchLength = 1001;
constexpr qsizetype smallestADTSFrame = 7;

quint8 byteAt(const QByteArray &data, qsizetype index)
{
    return quint8(data[index]);
}

// Tests the 12 set bits that open an ADTS header. Two bytes are weak evidence: other data, such as
// FF FB, passes as well.
bool isSyncWord(quint8 first, quint8 second)
{
    return first == 0xFF && second >= 0xF0;
}

// Leaves out the PAT, the SDT and null packets, which carry no audio but could win the packet
// count.
bool isCounted(int pid)
{
    return pid != 0x0000 && pid != 0x0011 && pid != 0x1FFF;
}

// The PID has 13 bits, the low 5 of byte 1 and all of byte 2: 0x41 0x00 gives 0x100.
int pidOf(const char *packet)
{
    return ((quint8(packet[1]) & 0x1F) << 8) | quint8(packet[2]);
}

// Where the payload of a packet begins, or -1 when it has none.
qsizetype payloadStart(const char *packet, qsizetype packetSize)
{
    // 1 means payload only, 3 an adaptation field before the payload. That field's length byte
    // does not count itself, so a length of 7 puts the payload at 5 + 7 = 12.
    const int adaptationFieldControl = (quint8(packet[3]) >> 4) & 0x03;
    if (adaptationFieldControl == 1)
        return 4;
    if (adaptationFieldControl == 3) {
        const qsizetype start = 5 + qsizetype(quint8(packet[4]));
        return start < packetSize ? start : -1;
    }
    return -1;
}

// Calls `handle(packetPointer)` for every sync-aligned packet; resynchronises
// byte by byte after anything that is not a sync byte. Stops early when
// `handle` returns false.
template<typename Handle>
void walkPackets(const QByteArray &data, qsizetype packetSize, Handle &&handle)
{
    const qsizetype size = data.size();
    const char *bytes = data.constData();
    qsizetype position = 0;
    // A partial packet at the end is never handed out, so handlers may read packetSize bytes.
    while (packetSize <= size - position) {
        if (quint8(bytes[position]) != syncByte) {
            ++position;
            continue;
        }
        if (!handle(bytes + position))
            return;
        position += packetSize;
    }
}

// Accepts the MPEG audio stream ids 0xC0 to 0xDF, and 0xBD, private stream 1.
bool isAcceptedStream(quint8 streamId)
{
    return (streamId & 0xE0) == 0xC0 || streamId == 0xBD;
}

// Reads three bytes, so the caller must make sure that at + 2 lies inside the data.
bool isStartCode(const char *bytes, qsizetype at)
{
    return bytes[at] == 0 && bytes[at + 1] == 0 && quint8(bytes[at + 2]) == 1;
}

} // namespace

std::optional<QByteArray> TSAudioExtractor::extractAudio(const QByteArray &data)
{
    if (data.size() < packetSize)
        return std::nullopt;

    QHash<int, int> counts;
    std::vector<int> firstSeen; // census order, for a deterministic tie order
    walkPackets(data, packetSize, [&](const char *packet) {
        const int pid = pidOf(packet);
        if (isCounted(pid)) {
            auto it = counts.find(pid);
            if (it == counts.end()) {
                counts.insert(pid, 1);
                firstSeen.push_back(pid);
            } else {
                ++*it;
            }
        }
        return true;
    });
    if (firstSeen.empty())
        return std::nullopt;

    std::stable_sort(firstSeen.begin(), firstSeen.end(),
                     [&](int left, int right) { return counts.value(left) > counts.value(right); });
    if (firstSeen.size() > size_t(candidateCount))
        firstSeen.resize(size_t(candidateCount));

    // When no candidate shows a sync word, the PID with the most packets is used.
    int chosen = firstSeen.front();
    for (int pid : firstSeen) {
        if (isAudioPID(pid, data, packetSize)) {
            chosen = pid;
            break;
        }
    }

    const QByteArray rawPayload = payload(chosen, data, packetSize);
    const QByteArray stream = extractElementaryStream(rawPayload);
    // Next to no PES content but a sync word in a sizeable payload suggests audio without PES
    // headers, so the payload is returned as it is.
    if (stream.size() < smallElementaryStream && rawPayload.size() > rawPayloadMinimum && hasADTSSync(rawPayload))
        return rawPayload;
    if (stream.isEmpty())
        return rawPayload;
    const QByteArray cleaned = sanitizeADTS(stream);
    return cleaned.isEmpty() ? stream : cleaned;
}

bool TSAudioExtractor::isAudioPID(int pid, const QByteArray &data, qsizetype packetSize)
{
    bool found = false;
    int examined = 0;
    walkPackets(data, packetSize, [&](const char *packet) {
        if (pidOf(packet) != pid)
            return true;
        // Packets without payload count too, which bounds the probe at 20 packets of this PID.
        ++examined;
        const qsizetype start = payloadStart(packet, packetSize);
        if (start >= 0 && packetSize - start >= 2) {
            for (qsizetype i = start; i + 1 < packetSize; ++i) {
                if (isSyncWord(quint8(packet[i]), quint8(packet[i + 1]))) {
                    found = true;
                    return false;
                }
            }
        }
        return examined < packetsExaminedPerPID;
    });
    return found;
}

QByteArray TSAudioExtractor::payload(int pid, const QByteArray &data, qsizetype packetSize)
{
    QByteArray result;
    walkPackets(data, packetSize, [&](const char *packet) {
        if (pidOf(packet) == pid) {
            const qsizetype start = payloadStart(packet, packetSize);
            if (start >= 0)
                result.append(packet + start, packetSize - start);
        }
        return true;
    });
    return result;
}

QByteArray TSAudioExtractor::extractElementaryStream(const QByteArray &payload)
{
    QByteArray result;
    const qsizetype n = payload.size();
    const char *bytes = payload.constData();
    qsizetype i = 0;
    while (i + 6 < n) {
        if (isStartCode(bytes, i) && isAcceptedStream(quint8(bytes[i + 3])) && i + 9 < n) {
            // Byte 8 holds the length of the optional header, and the declared length counts from
            // byte 6. With i = 0, a header length of 5 and a declared length of 100, the audio
            // runs from 14 to 106.
            const qsizetype start = i + 9 + qsizetype(quint8(bytes[i + 8]));
            // AAC data holds 00 00 01 now and then; ending the payload there
            // would drop the rest of the packet and shift everything after
            // it in time. So a declared packet length is trusted when the
            // next start code (or the end of the data) is exactly there.
            const qsizetype declaredLength = (qsizetype(quint8(bytes[i + 4])) << 8) | quint8(bytes[i + 5]);
            const qsizetype declaredEnd = i + 6 + declaredLength;
            qsizetype end = n;
            if (declaredLength > 0 && declaredEnd >= start && declaredEnd <= n
                && (declaredEnd == n || (declaredEnd + 3 <= n && isStartCode(bytes, declaredEnd)))) {
                end = declaredEnd;
            } else {
                for (qsizetype j = start; j + 3 < n; ++j) {
                    if (isStartCode(bytes, j)) {
                        end = j;
                        break;
                    }
                }
            }
            if (start < end)
                result.append(bytes + start, end - start);
            // The end lies beyond i in either case, even when the header claims to reach past the
            // data, so the loop always advances.
            i = end;
        } else {
            ++i;
        }
    }
    return result;
}

bool TSAudioExtractor::hasADTSSync(const QByteArray &data)
{
    if (data.size() < 2)
        return false;
    const qsizetype limit = std::min<qsizetype>(data.size(), syncSearchLength);
    for (qsizetype p = 0; p + 1 < limit; ++p) {
        if (isSyncWord(byteAt(data, p), byteAt(data, p + 1)))
            return true;
    }
    return false;
}

QByteArray TSAudioExtractor::sanitizeADTS(const QByteArray &data)
{
    QByteArray result;
    const qsizetype size = data.size();
    qsizetype p = 0;
    // More than 7 bytes must remain, which keeps the header reads below in range; a shorter tail
    // is dropped.
    while (size - p > 7) {
        bool accepted = false;
        if (isSyncWord(byteAt(data, p), byteAt(data, p + 1))) {
            // The 13-bit frame length, header included, is spread over three bytes: 2 bits, 8 bits
            // and 3 bits.
            const qsizetype frameLength = (qsizetype(byteAt(data, p + 3) & 0x03) << 11)
                | (qsizetype(byteAt(data, p + 4)) << 3) | (qsizetype(byteAt(data, p + 5)) >> 5);
            if (frameLength >= smallestADTSFrame && frameLength <= size - p) {
                const qsizetype end = p + frameLength;
                // A chance sync word rarely has another one exactly a frame length later. The last
                // frame has no successor to check and is accepted when fewer than two bytes follow
                // it.
                if (end + 1 >= size || isSyncWord(byteAt(data, end), byteAt(data, end + 1))) {
                    result.append(data.constData() + p, frameLength);
                    p = end;
                    accepted = true;
                }
            }
        }
        if (!accepted)
            ++p;
    }
    return result;
}
