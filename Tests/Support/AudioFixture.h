#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <vector>

// Helpers that turn PCM (for instance a TestSupport::SyntheticSong) into the
// audio files tests read: excerpts, noise, silence, and real encodings made by
// ffmpeg at test time. PCM is float, interleaved when it has two channels.
namespace TestSupport::AudioFixture {

std::vector<float> mixToMono(const std::vector<float> &stereo);

// `seconds` of audio from `startSeconds` on (cut short at the end).
std::vector<float> excerpt(const std::vector<float> &samples, int channels, int sampleRate,
                           double startSeconds, double seconds);

std::vector<float> silence(double seconds, int channels, int sampleRate);

// `first` followed by `second` (same channel count).
std::vector<float> joined(const std::vector<float> &first, const std::vector<float> &second);

// Adds seeded Gaussian white noise whose power is the signal's power divided by
// 10^(snrDecibels / 10), then clips to [-1, 1].
void addWhiteNoise(std::vector<float> &samples, double snrDecibels, quint64 seed);

// The samples played `speed` times as fast with the pitch following (a radio
// station speeding a song up by resampling): ffmpeg's asetrate, then
// aresample back to `sampleRate`. `workFolder` takes the scratch files.
std::vector<float> playedAtSpeed(const std::vector<float> &samples, int channels, int sampleRate, double speed,
                                 const QString &workFolder);

// `text` spoken by espeak-ng with `voice` (for instance "cmn" or "en-us"),
// as mono samples at `sampleRate`.
std::vector<float> speech(const QString &text, const QString &voice, int sampleRate, const QString &workFolder);

// The gain that sets `voice` `decibels` above `music`: the voice's RMS while
// it sounds (its 20 ms blocks within 35 dB of the loudest) against the
// music's RMS.
double voiceGain(const std::vector<float> &music, const std::vector<float> &voice, double decibels);

// `voice` (mono) laid over `music` (interleaved, `channels`) from its first
// sample on, scaled by voiceGain; the mix is clipped to [-1, 1].
std::vector<float> mixedWithVoice(const std::vector<float> &music, int channels, const std::vector<float> &voice,
                                  double decibels);

// Encodes with ffmpeg; container and codec follow the extension of `path`:
// wav (16-bit PCM), flac, mp3 (LAME, constant bit rate), aac (ADTS AAC-LC),
// m4a (AAC in MP4), ogg (Vorbis), opus (Opus in Ogg), ts (AAC in MPEG-TS).
// `kbps` applies to the lossy codecs. Throws std::runtime_error carrying
// ffmpeg's message.
void encode(const std::vector<float> &samples, int sampleRate, int channels, const QString &path,
            int kbps = 128);

// `seconds` of the synthetic song `seed` from `startSeconds` on, encoded in
// stereo at `path` as encode() does; returns the file's bytes.
QByteArray encodedSongExcerpt(quint64 seed, double startSeconds, double seconds, const QString &path, int kbps = 128);

} // namespace TestSupport::AudioFixture
