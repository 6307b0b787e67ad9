#include "Platform/AudioSignature.h"

#include <fftw3.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <iterator>
#include <tuple>
#include <mutex>
#include <numbers>

AudioSignature::AudioSignature(std::vector<SpectralPeak> peaks, qint64 sampleCount)
    : AudioSignature(std::move(peaks), {}, sampleCount)
{
}

AudioSignature::AudioSignature(std::vector<SpectralPeak> peaks, std::vector<SpectralPeak> finePeaks, qint64 sampleCount)
    : m_peaks(std::move(peaks))
    , m_finePeaks(std::move(finePeaks))
    , m_sampleCount(std::max<qint64>(0, sampleCount))
{
}

quint32 AudioSignature::frameCount() const
{
    const qint64 analysisSamples = m_sampleCount / (sampleRate / analysisRate);
    if (analysisSamples < frameSize)
        return 0;
    return quint32((analysisSamples - frameSize) / hopSize + 1);
}

namespace {

constexpr int decimation = AudioSignature::sampleRate / AudioSignature::analysisRate;
static_assert(decimation * AudioSignature::analysisRate == AudioSignature::sampleRate);

// The band that carries landmarks: about 86 Hz to 4.5 kHz.
constexpr int firstBin = 8;
constexpr int endBin = 420;
constexpr int bandBins = endBin - firstBin;

// A peak is the largest value within this many bins and frames around it.
constexpr int binRadius = 12;    // ~130 Hz
constexpr int frameRadius = 10;  // ~116 ms
constexpr int frameSpan = 2 * frameRadius + 1;

// The fine peaks' neighbourhood: a voice or a drum next to a note no longer
// hides it.
constexpr int fineBinRadius = 4;   // ~43 Hz
constexpr int fineFrameRadius = 3; // ~35 ms

// Weak maxima are no landmarks: below the floor (about -66 dB of a full-scale
// sine) or below a multiple of the frame's mean power in the band.
constexpr float powerFloor = 0.02f;
constexpr float aboveFrameMean = 3.0f;

// How long a peak holds: the frames around it (within ±frameRadius) whose
// power at its bin (or a neighbour) stays within 6 dB of the peak's. A held
// note scores high; speech formants glide away and drums decay.
constexpr float persistenceRatio = 0.25f;

// The densest the constellation gets: at most this many peaks in any
// stretch of 2 * densityRadius + 1 frames (about one second), the strongest.
constexpr int densityRadius = 43;
constexpr int peaksPerDensitySpan = 24;
// The same for the fine peaks (landmark peaks among them included).
constexpr int finePeaksPerDensitySpan = 36;

// Low-pass filter for the decimation: windowed sinc, cut-off 4.8 kHz,
// 79 taps (Hamming), so that nothing above ~6.5 kHz folds into the band.
constexpr int filterTaps = 79;

struct Filter
{
    std::array<float, filterTaps> taps{};

    Filter()
    {
        const double cutoff = 4800.0 / AudioSignature::sampleRate; // cycles per sample
        const int middle = filterTaps / 2;
        double sum = 0;
        std::array<double, filterTaps> values{};
        for (int i = 0; i < filterTaps; ++i) {
            const int n = i - middle;
            const double sinc = n == 0 ? 2 * cutoff : std::sin(2 * std::numbers::pi * cutoff * n) / (std::numbers::pi * n);
            const double window = 0.54 - 0.46 * std::cos(2 * std::numbers::pi * i / (filterTaps - 1));
            values[size_t(i)] = sinc * window;
            sum += values[size_t(i)];
        }
        for (int i = 0; i < filterTaps; ++i)
            taps[size_t(i)] = float(values[size_t(i)] / sum);
    }
};

const Filter &decimationFilter()
{
    static const Filter filter;
    return filter;
}

// One r2c plan for every generator of the process. Planning is not
// thread-safe in FFTW; executing a plan on other (equally aligned) arrays is.
struct SharedPlan
{
    fftwf_plan plan = nullptr;
    std::array<float, AudioSignature::frameSize> window{};
};

const SharedPlan &sharedPlan()
{
    static SharedPlan shared;
    static std::once_flag once;
    std::call_once(once, [] {
        float *in = fftwf_alloc_real(AudioSignature::frameSize);
        fftwf_complex *out = fftwf_alloc_complex(AudioSignature::frameSize / 2 + 1);
        shared.plan = fftwf_plan_dft_r2c_1d(AudioSignature::frameSize, in, out, FFTW_MEASURE);
        fftwf_free(in);
        fftwf_free(out);
        for (int i = 0; i < AudioSignature::frameSize; ++i)
            shared.window[size_t(i)] = float(0.5 - 0.5 * std::cos(2 * std::numbers::pi * i / AudioSignature::frameSize));
    });
    return shared;
}

std::vector<float> decimate(const float *samples, qsizetype count)
{
    const auto &taps = decimationFilter().taps;
    const qsizetype outputs = count / decimation;
    std::vector<float> result(static_cast<size_t>(outputs));
    constexpr int middle = filterTaps / 2;
    for (qsizetype o = 0; o < outputs; ++o) {
        const qsizetype centre = o * decimation;
        const qsizetype first = centre - middle;
        if (first >= 0 && first + filterTaps <= count) {
            const float *x = samples + first;
            float a0 = 0, a1 = 0, a2 = 0, a3 = 0;
            int k = 0;
            for (; k + 3 < filterTaps; k += 4) {
                a0 += taps[size_t(k)] * x[k];
                a1 += taps[size_t(k + 1)] * x[k + 1];
                a2 += taps[size_t(k + 2)] * x[k + 2];
                a3 += taps[size_t(k + 3)] * x[k + 3];
            }
            for (; k < filterTaps; ++k)
                a0 += taps[size_t(k)] * x[k];
            result[size_t(o)] = (a0 + a1) + (a2 + a3);
        } else {
            // Edges: the audio is taken as silent beyond its ends.
            float sum = 0;
            for (int k = 0; k < filterTaps; ++k) {
                const qsizetype index = first + k;
                if (index >= 0 && index < count)
                    sum += taps[size_t(k)] * samples[index];
            }
            result[size_t(o)] = sum;
        }
    }
    return result;
}

struct Candidate
{
    quint32 frame;
    quint16 bin; // in steps
    float strength;
};

// The bin of a maximum refined by a parabola through the log powers of it and
// its neighbours, in steps.
quint16 refinedBin(const float *power, int b)
{
    double shift = 0;
    if (b > 0 && b + 1 < bandBins) {
        const double left = std::log(double(power[b - 1]) + 1e-12);
        const double centre = std::log(double(power[b]) + 1e-12);
        const double right = std::log(double(power[b + 1]) + 1e-12);
        const double curvature = left - 2 * centre + right;
        if (curvature < 0)
            shift = std::clamp(0.5 * (left - right) / curvature, -0.5, 0.5);
    }
    return quint16(std::lround((firstBin + b + shift) * AudioSignature::stepsPerBin));
}

struct FftBuffers
{
    float *in = fftwf_alloc_real(AudioSignature::frameSize);
    fftwf_complex *out = fftwf_alloc_complex(AudioSignature::frameSize / 2 + 1);
    ~FftBuffers()
    {
        fftwf_free(in);
        fftwf_free(out);
    }
    FftBuffers() = default;
    FftBuffers(const FftBuffers &) = delete;
    FftBuffers &operator=(const FftBuffers &) = delete;
};

// Power maximised over ±radius bins, as a running maximum of shifted rows.
void maximiseAcrossBins(const float *power, float *maximum, int radius)
{
    std::copy(power, power + bandBins, maximum);
    for (int shift = 1; shift <= radius; ++shift) {
        for (int b = 0; b + shift < bandBins; ++b) {
            maximum[b] = std::max(maximum[b], power[b + shift]);
            maximum[b + shift] = std::max(maximum[b + shift], power[b]);
        }
    }
}

struct Maxima
{
    std::vector<Candidate> landmark; // of the wide neighbourhood
    std::vector<Candidate> fine;     // of the small one (the landmark ones included)
};

// The maxima of the spectrogram: frames are computed one by one and a ring of
// the last frameSpan rows (power, and power maximised over ±binRadius and
// ±fineBinRadius) lets each row be judged once the rows after it are known.
Maxima spectralMaxima(const std::vector<float> &audio, quint32 frames)
{
    const SharedPlan &plan = sharedPlan();
    FftBuffers buffers;
    std::vector<float> power(size_t(frameSpan) * bandBins);
    std::vector<float> binMax(size_t(frameSpan) * bandBins);
    std::vector<float> fineBinMax(size_t(frameSpan) * bandBins);
    std::vector<float> frameMean(frameSpan);
    std::vector<float> neighbourhood(bandBins);
    std::vector<float> fineNeighbourhood(bandBins);
    Maxima maxima;

    auto row = [](std::vector<float> &rows, quint32 frame) { return rows.data() + size_t(frame % frameSpan) * bandBins; };

    auto analyse = [&](quint32 frame) {
        const float *source = audio.data() + size_t(frame) * AudioSignature::hopSize;
        for (int i = 0; i < AudioSignature::frameSize; ++i)
            buffers.in[i] = source[i] * plan.window[size_t(i)];
        fftwf_execute_dft_r2c(plan.plan, buffers.in, buffers.out);
        float *p = row(power, frame);
        double sum = 0;
        for (int b = 0; b < bandBins; ++b) {
            const float re = buffers.out[firstBin + b][0];
            const float im = buffers.out[firstBin + b][1];
            p[b] = re * re + im * im;
            sum += p[b];
        }
        frameMean[frame % frameSpan] = float(sum / bandBins);
        maximiseAcrossBins(p, row(binMax, frame), binRadius);
        maximiseAcrossBins(p, row(fineBinMax, frame), fineBinRadius);
    };

    // The maximum of `rows` over the frames within ±radius of `frame`.
    auto maximiseAcrossFrames = [&](std::vector<float> &rows, quint32 frame, int radius, std::vector<float> &result) {
        const quint32 first = frame >= quint32(radius) ? frame - quint32(radius) : 0;
        const quint32 last = std::min(frames - 1, frame + quint32(radius));
        std::copy(row(rows, first), row(rows, first) + bandBins, result.begin());
        for (quint32 f = first + 1; f <= last; ++f) {
            const float *m = row(rows, f);
            for (int b = 0; b < bandBins; ++b)
                result[size_t(b)] = std::max(result[size_t(b)], m[b]);
        }
    };

    auto judge = [&](quint32 frame) {
        const quint32 first = frame >= quint32(frameRadius) ? frame - frameRadius : 0;
        const quint32 last = std::min(frames - 1, frame + frameRadius);
        maximiseAcrossFrames(binMax, frame, frameRadius, neighbourhood);
        maximiseAcrossFrames(fineBinMax, frame, fineFrameRadius, fineNeighbourhood);
        const float *p = row(power, frame);
        const float threshold = std::max(powerFloor, aboveFrameMean * frameMean[frame % frameSpan]);
        for (int b = 0; b < bandBins; ++b) {
            // A maximum of the wide neighbourhood is one of the small one too.
            if (p[b] < fineNeighbourhood[size_t(b)] || p[b] <= threshold)
                continue;
            const float held = persistenceRatio * p[b];
            int persistence = 0;
            for (quint32 f = first; f <= last; ++f) {
                const float *q = row(power, f);
                float level = q[b];
                if (b > 0)
                    level = std::max(level, q[b - 1]);
                if (b + 1 < bandBins)
                    level = std::max(level, q[b + 1]);
                if (level >= held)
                    ++persistence;
            }
            const Candidate candidate{frame, refinedBin(p, b), p[b] / threshold * float(persistence * persistence)};
            maxima.fine.push_back(candidate);
            if (p[b] >= neighbourhood[size_t(b)])
                maxima.landmark.push_back(candidate);
        }
    };

    for (quint32 frame = 0; frame < frames; ++frame) {
        analyse(frame);
        if (frame >= quint32(frameRadius))
            judge(frame - frameRadius);
    }
    for (quint32 frame = frames > quint32(frameRadius) ? frames - frameRadius : 0; frame < frames; ++frame)
        judge(frame);
    return maxima;
}

// Keeps the strongest peaks of every second or so, judged on a window
// centred on each peak (so the choice does not depend on where the audio
// was cut).
std::vector<SpectralPeak> limitDensity(const std::vector<Candidate> &candidates, int peaksPerSpan)
{
    std::vector<SpectralPeak> peaks;
    peaks.reserve(candidates.size());
    size_t windowStart = 0;
    for (size_t i = 0; i < candidates.size(); ++i) {
        const Candidate &candidate = candidates[i];
        while (candidates[windowStart].frame + densityRadius < candidate.frame)
            ++windowStart;
        int stronger = 0;
        for (size_t j = windowStart; j < candidates.size() && candidates[j].frame <= candidate.frame + densityRadius; ++j) {
            if (candidates[j].strength > candidate.strength)
                ++stronger;
            if (stronger >= peaksPerSpan)
                break;
        }
        if (stronger < peaksPerSpan)
            peaks.push_back(SpectralPeak{candidate.frame, candidate.bin});
    }
    return peaks;
}

} // namespace

void AudioSignatureGenerator::append(const float *samples, qsizetype count)
{
    if (samples && count > 0)
        m_samples.insert(m_samples.end(), samples, samples + count);
}

AudioSignature AudioSignatureGenerator::signature() const
{
    return signature(m_samples.data(), qsizetype(m_samples.size()));
}

AudioSignature AudioSignatureGenerator::signature(const float *samples, qsizetype count)
{
    if (!samples || count <= 0)
        return AudioSignature({}, 0);
    const AudioSignature shape({}, count);
    const quint32 frames = shape.frameCount();
    if (frames == 0)
        return shape;
    const std::vector<float> audio = decimate(samples, count);
    const Maxima maxima = spectralMaxima(audio, frames);
    std::vector<SpectralPeak> landmark = limitDensity(maxima.landmark, peaksPerDensitySpan);
    const std::vector<SpectralPeak> fine = limitDensity(maxima.fine, finePeaksPerDensitySpan);
    std::vector<SpectralPeak> fineOnly;
    fineOnly.reserve(fine.size());
    std::set_difference(fine.begin(), fine.end(), landmark.begin(), landmark.end(), std::back_inserter(fineOnly),
                        [](const SpectralPeak &left, const SpectralPeak &right) {
                            return std::tie(left.frame, left.bin) < std::tie(right.frame, right.bin);
                        });
    return AudioSignature(std::move(landmark), std::move(fineOnly), count);
}
