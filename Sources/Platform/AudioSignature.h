#pragma once

#include <QtGlobal>

#include <vector>

// One point of a constellation: a local maximum of the spectrogram.
struct SpectralPeak
{
    quint32 frame = 0; // analysis frame (AudioSignature::secondsPerFrame apart)
    // Frequency in steps of AudioSignature::hertzPerStep: the FFT bin refined
    // by interpolation, so that a recording played a little fast or slow can
    // be rescaled onto the reference's frequencies.
    quint16 bin = 0;

    bool operator==(const SpectralPeak &) const = default;
};

// The landmark fingerprint of a stretch of 44.1 kHz mono audio: the
// constellation of its prominent spectral peaks, ordered by frame, then bin.
// Matching pairs the peaks into hashes (anchor bin, bin difference, frame
// difference) and votes for a consistent time offset (SignatureCatalogue).
//
// Peaks are chosen for what survives a radio chain: a peak that holds its
// frequency for a while (a sung or played note) counts for more than one that
// glides or stops at once (speech formants, drums), so a presenter talking
// over the music takes fewer of the places the density limit leaves.
//
// Beside these landmark peaks, a signature keeps finer ones: maxima of a much
// smaller neighbourhood (about ±43 Hz and ±35 ms), denser, that the landmark
// peaks' wide neighbourhood hides. They are not hashed; they take part when a
// proposed place is checked peak by peak, where a voice over the music hides
// far fewer of them than of the landmark peaks.
//
// A plain value: cheap to move, safe to copy between threads.
class AudioSignature
{
public:
    static constexpr int sampleRate = 44100;       // of the audio it is made from
    static constexpr int analysisRate = 11025;     // the spectrogram's rate (a quarter)
    static constexpr int frameSize = 1024;         // FFT length at analysisRate
    static constexpr int hopSize = 128;            // frame advance at analysisRate
    static constexpr double secondsPerFrame = double(hopSize) / analysisRate; // ~11.6 ms
    static constexpr double hertzPerBin = double(analysisRate) / frameSize;    // ~10.8 Hz
    static constexpr int stepsPerBin = 16;
    static constexpr double hertzPerStep = hertzPerBin / stepsPerBin;
    // Every peak's bin lies below this.
    static constexpr int binLimit = frameSize / 2 * stepsPerBin;

    AudioSignature() = default;
    AudioSignature(std::vector<SpectralPeak> peaks, qint64 sampleCount);
    AudioSignature(std::vector<SpectralPeak> peaks, std::vector<SpectralPeak> finePeaks, qint64 sampleCount);

    // The landmark peaks (hashed by the index).
    const std::vector<SpectralPeak> &peaks() const { return m_peaks; }
    // The finer peaks that are not landmark peaks, in the same order.
    const std::vector<SpectralPeak> &finePeaks() const { return m_finePeaks; }
    // Samples of 44.1 kHz audio the signature was made from.
    qint64 sampleCount() const { return m_sampleCount; }
    double duration() const { return double(m_sampleCount) / sampleRate; }
    // Analysis frames covered by the audio.
    quint32 frameCount() const;

    bool operator==(const AudioSignature &) const = default;

private:
    std::vector<SpectralPeak> m_peaks;
    std::vector<SpectralPeak> m_finePeaks;
    qint64 m_sampleCount = 0;
};

// Makes signatures from 44.1 kHz mono float PCM. Append the audio in as many
// pieces as convenient, then ask for the signature of everything appended.
// A generator is used by one thread at a time; separate generators may run in
// parallel (the FFT plans are made once per process and shared).
class AudioSignatureGenerator
{
public:
    void append(const float *samples, qsizetype count);
    void append(const std::vector<float> &samples) { append(samples.data(), qsizetype(samples.size())); }

    // The fingerprint of all audio appended so far (empty peaks for silence).
    AudioSignature signature() const;

    // The signature of one buffer of 44.1 kHz mono samples.
    static AudioSignature signature(const float *samples, qsizetype count);

private:
    std::vector<float> m_samples;
};
