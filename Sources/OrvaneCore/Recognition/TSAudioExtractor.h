#pragma once

#include <QByteArray>

#include <optional>

// Takes the audio elementary stream (in practice ADTS AAC) out of the bytes of
// an MPEG transport stream, without reading the program tables: the audio PID
// is found by packet counts and ADTS sync words, its payload reassembled, PES
// headers stripped and only well-formed ADTS frames kept.
//
// Pure and reentrant: no state, no input or output, no errors.
class TSAudioExtractor
{
public:
    // Absent when the input is shorter than one packet or holds no packet of
    // a PID worth counting; otherwise the extracted bytes, possibly empty.
    static std::optional<QByteArray> extractAudio(const QByteArray &data);

    static constexpr qsizetype packetSize = 188;

private:
    static bool isAudioPID(int pid, const QByteArray &data, qsizetype packetSize);
    static QByteArray payload(int pid, const QByteArray &data, qsizetype packetSize);
    static QByteArray extractElementaryStream(const QByteArray &payload);
    static bool hasADTSSync(const QByteArray &data);
    static QByteArray sanitizeADTS(const QByteArray &data);
};
