/*
 * Turns a seed into a repeatable piece of synthetic music. The constructor draws tempo and metre;
 * renderStereo() draws the timbres, then lets each part choose its notes or hits, which Renderer
 * adds to one interleaved buffer before a final soft limit. Each part has its own random stream,
 * and the order of draws within a stream decides the song, so adding, removing or moving a draw
 * changes every later event of that part. renderMono() averages the finished stereo picture.
 */
#include "Support/SyntheticSong.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <random>

namespace TestSupport {
namespace {

constexpr int tableSize = 4096;
constexpr double twoPi = 2.0 * std::numbers::pi;

// Every voice draws from its own stream, so how far one voice has been drawn
// never changes another (a longer render extends a shorter one exactly).
std::mt19937_64 streamFor(quint64 seed, quint64 voice)
{
    // seed_seq works on 32-bit words, so the seed goes in as two halves and its upper bits count
    // too.
    std::seed_seq sequence{quint32(seed), quint32(seed >> 32), quint32(voice), 0x5eedu};
    return std::mt19937_64(sequence);
}

double uniform(std::mt19937_64 &random, double low, double high)
{
    return std::uniform_real_distribution<double>(low, high)(random);
}

// Log-uniform: equal chances per octave, no scale grid.
double pitch(std::mt19937_64 &random, double lowHz, double highHz)
{
    // With a draw of 0.5 the result is the geometric mean: between 45 and 160 Hz that is about
    // 84.9 Hz. Both limits must be positive.
    return lowHz * std::pow(highHz / lowHz, uniform(random, 0.0, 1.0));
}

bool chance(std::mt19937_64 &random, double probability)
{
    return uniform(random, 0.0, 1.0) < probability;
}

struct Timbre
{
    std::vector<float> table; // one period, tableSize + 1 entries (wrap guard)
};

// Sums sine harmonics with random strengths and phases into one period, scaled to a peak of 1.
// `harmonics` must be at least 1.
Timbre makeTimbre(std::mt19937_64 &random, int harmonics, double rolloff)
{
    std::vector<double> amplitudes(static_cast<size_t>(harmonics));
    for (int k = 0; k < harmonics; ++k)
        amplitudes[size_t(k)] = std::pow(1.0 / (k + 1), rolloff) * uniform(random, 0.4, 1.0);
    // The fundamental is fixed at full strength after its draw has been used up; it also
    // guarantees a peak above zero for the division below.
    amplitudes[0] = 1.0;
    std::vector<double> phases(static_cast<size_t>(harmonics));
    for (auto &phase : phases)
        phase = uniform(random, 0.0, twoPi);

    Timbre timbre;
    timbre.table.resize(tableSize + 1);
    double peak = 0;
    for (int i = 0; i < tableSize; ++i) {
        double value = 0;
        for (int k = 0; k < harmonics; ++k)
            value += amplitudes[size_t(k)] * std::sin(twoPi * (k + 1) * i / tableSize + phases[size_t(k)]);
        timbre.table[size_t(i)] = float(value);
        peak = std::max(peak, std::abs(value));
    }
    for (auto &value : timbre.table)
        value = float(value / peak);
    // Interpolation at the last index, 4095, reads entry 4096, which must equal the start of the
    // period.
    timbre.table[tableSize] = timbre.table[0];
    return timbre;
}

// The times are in seconds. `decay` must be positive, as the cursor divides by it even for
// sustained notes.
struct Envelope
{
    double attack;
    double decay;
    double sustain; // level; 0 makes a plucked note (exponential decay of `decay`)
    double release;
};

// Walks an envelope sample by sample without calling exp() per sample.
class EnvelopeCursor
{
public:
    EnvelopeCursor(const Envelope &envelope, double length)
        : m_envelope(envelope)
        , m_length(length)
        , m_pluckFactor(std::exp(-1.0 / (envelope.decay * SyntheticSong::sampleRate)))
    {
    }

    // Each call moves on by one sample, so it must be called exactly once per frame. With attack
    // 0.01, decay 0.15 and sustain 0.6, the level at 0.085 s is halfway down the decay: 1 - 0.4 *
    // 0.5 = 0.8.
    double next()
    {
        const double t = double(m_sample++) / SyntheticSong::sampleRate;
        double level;
        if (t < m_envelope.attack) {
            level = t / m_envelope.attack;
        } else if (m_envelope.sustain <= 0) {
            // The pluck starts to fall only after the attack, so it carries on from the full
            // level.
            m_pluck *= m_pluckFactor;
            level = m_pluck;
        } else if (t < m_envelope.attack + m_envelope.decay) {
            level = 1.0 - (1.0 - m_envelope.sustain) * (t - m_envelope.attack) / m_envelope.decay;
        } else {
            level = m_envelope.sustain;
        }
        // The release scales whatever level the stage above gives, so a note shorter than its
        // attack or decay still fades to zero.
        if (t > m_length)
            level *= std::max(0.0, 1.0 - (t - m_length) / m_envelope.release);
        return level;
    }

private:
    // A reference: the voice's envelope must outlive the cursor.
    const Envelope &m_envelope;
    double m_length;
    double m_pluckFactor;
    double m_pluck = 1.0;
    qint64 m_sample = 0;
};

// exp(-t / tau) sample by sample.
class Decay
{
public:
    explicit Decay(double tau) : m_factor(std::exp(-1.0 / (tau * SyntheticSong::sampleRate))) {}
    double next()
    {
        // The value is returned before it is reduced, so the first sample gets exactly 1.
        const double value = m_value;
        m_value *= m_factor;
        return value;
    }

private:
    double m_factor;
    double m_value = 1.0;
};

struct Voice
{
    Timbre timbre;
    Envelope envelope;
    double vibratoDepth; // fraction of the frequency
    double vibratoRate;  // Hz
    float pan;           // 0 left .. 1 right
};

struct Note
{
    double start;
    double length;
    double frequency;
    float amplitude;
    int voice;
};

enum class Drum { kick, snare, hat };

struct Hit
{
    double start;
    Drum drum;
    float amplitude;
    double tone;     // Hz (kick start, snare body)
    // A generator of its own for each hit: a hit cut off at the end of the buffer uses fewer noise
    // samples without disturbing the pattern's stream.
    quint64 noiseSeed;
};

class Renderer
{
public:
    // `out` must hold two floats per frame, left then right, and outlive the renderer.
    Renderer(std::vector<float> &out, qint64 frames) : m_out(out), m_frames(frames) {}

    void note(const Note &note, const Voice &voice)
    {
        const qint64 first = qint64(std::llround(note.start * SyntheticSong::sampleRate));
        // The release rings on after the note's length, but the buffer's end cuts it; a note
        // starting beyond that end draws nothing. There is no check for a negative start, so
        // callers must not pass one.
        const qint64 last = std::min(m_frames, first + qint64((note.length + voice.envelope.release) * SyntheticSong::sampleRate) + 1);
        // Table entries per frame: a tone at a hundredth of the sample rate moves on by 40.96
        // entries.
        const double step = note.frequency * tableSize / SyntheticSong::sampleRate;
        // Cosine and sine keep the summed power the same wherever the voice sits; in the centre
        // each side gets about 0.707 of the amplitude.
        const float left = float(std::cos(voice.pan * std::numbers::pi / 2) * note.amplitude);
        const float right = float(std::sin(voice.pan * std::numbers::pi / 2) * note.amplitude);
        double phase = 0;
        double vibrato = 1.0;
        EnvelopeCursor envelope(voice.envelope, note.length);
        for (qint64 frame = first; frame < last; ++frame) {
            // Updated every 64 frames to save a sine per sample. A depth of 0.005 moves a 1000 Hz
            // note between 995 and 1005 Hz.
            if (voice.vibratoDepth > 0 && ((frame - first) & 63) == 0)
                vibrato = 1.0 + voice.vibratoDepth * std::sin(twoPi * voice.vibratoRate * double(frame - first) / SyntheticSong::sampleRate);
            const int index = int(phase);
            const double fraction = phase - index;
            const float sample = float(voice.timbre.table[size_t(index)] * (1.0 - fraction)
                                       + voice.timbre.table[size_t(index) + 1] * fraction);
            const float level = float(envelope.next()) * sample;
            m_out[size_t(2 * frame)] += left * level;
            m_out[size_t(2 * frame + 1)] += right * level;
            phase += step * vibrato;
            // Keeps the phase below 4096, so that `index` + 1 stays inside the table.
            while (phase >= tableSize)
                phase -= tableSize;
        }
    }

    void hit(const Hit &hit)
    {
        // The cut comes once the sound has mostly died away: the kick is down to about 5 % of its
        // level, the snare and hat to under 2 %.
        const double length = hit.drum == Drum::kick ? 0.35 : hit.drum == Drum::snare ? 0.25 : 0.08;
        const qint64 first = qint64(std::llround(hit.start * SyntheticSong::sampleRate));
        const qint64 last = std::min(m_frames, first + qint64(length * SyntheticSong::sampleRate));
        std::mt19937_64 noise(hit.noiseSeed);
        std::uniform_real_distribution<float> white(-1.7f, 1.7f); // unit power, roughly
        Decay body(hit.drum == Drum::kick ? 0.12 : hit.drum == Drum::snare ? 0.06 : 0.018);
        Decay sweep(hit.drum == Drum::kick ? 0.03 : 0.04);
        double phase = 0;
        float previous = 0;
        for (qint64 frame = first; frame < last; ++frame) {
            double value = 0;
            switch (hit.drum) {
            case Drum::kick: {
                // A kick with a tone of 150 Hz starts there, passes about 84 Hz after 0.03 s and
                // settles towards 45 Hz. Adding up the phase keeps the wave continuous while the
                // frequency falls.
                const double frequency = 45.0 + (hit.tone - 45.0) * sweep.next();
                phase += twoPi * frequency / SyntheticSong::sampleRate;
                value = std::sin(phase) * body.next();
                break;
            }
            case Drum::snare: {
                phase += twoPi * hit.tone / SyntheticSong::sampleRate;
                value = 0.6 * white(noise) * body.next() + 0.5 * std::sin(phase) * sweep.next();
                break;
            }
            case Drum::hat: {
                const float sample = white(noise);
                value = (sample - previous) * body.next(); // first difference: a high-pass
                previous = sample;
                break;
            }
            }
            const float sample = float(value) * hit.amplitude;
            m_out[size_t(2 * frame)] += sample;
            m_out[size_t(2 * frame + 1)] += sample;
        }
    }

private:
    std::vector<float> &m_out;
    qint64 m_frames;
};

} // namespace

SyntheticSong::SyntheticSong(quint64 seed)
    : m_seed(seed)
{
    auto random = streamFor(seed, 0);
    m_beatsPerMinute = uniform(random, 72.0, 150.0);
    m_beatsPerBar = chance(random, 0.25) ? 3 : 4;
}

std::vector<float> SyntheticSong::renderStereo(double seconds) const
{
    // Zero, negative or less than one frame's worth of seconds gives an empty result.
    const qint64 frames = std::max<qint64>(0, qint64(std::floor(seconds * sampleRate)));
    std::vector<float> out(size_t(frames * 2), 0.0f);
    if (frames == 0)
        return out;

    const double beat = 60.0 / m_beatsPerMinute;
    const double bar = beat * m_beatsPerBar;

    // Timbres and places of the voices: bass, pad, melody, arpeggio.
    auto timbres = streamFor(m_seed, 1);
    // Braced initialisers are evaluated from left to right, which fixes the order of these draws;
    // as ordinary function arguments their order would be unspecified.
    std::array<Voice, 4> voices{
        Voice{makeTimbre(timbres, 4, 1.2), Envelope{0.01, 0.15, 0.6, 0.08}, 0.0, 0.0, float(uniform(timbres, 0.4, 0.6))},
        Voice{makeTimbre(timbres, 3, 1.5), Envelope{0.08, 0.3, 0.7, 0.25}, 0.0, 0.0, float(uniform(timbres, 0.2, 0.8))},
        Voice{makeTimbre(timbres, 6, uniform(timbres, 0.8, 1.6)), Envelope{0.02, 0.1, 0.75, 0.1},
              uniform(timbres, 0.002, 0.006), uniform(timbres, 4.5, 7.0), float(uniform(timbres, 0.3, 0.7))},
        Voice{makeTimbre(timbres, 3, 1.0), Envelope{0.003, 0.09, 0.0, 0.05}, 0.0, 0.0, float(uniform(timbres, 0.15, 0.85))},
    };

    Renderer renderer(out, frames);

    // Bass: on beats and off-beats, a new pitch for every note.
    {
        auto random = streamFor(m_seed, 10);
        for (double time = 0; time < seconds; time += beat / 2) {
            if (!chance(random, 0.6))
                continue;
            // The short note ends within its half-beat slot; the long one rings on into the next
            // slot and may overlap the next note.
            const double length = beat * (chance(random, 0.5) ? 0.45 : 0.9);
            renderer.note(Note{time, length, pitch(random, 45, 160), 0.30f, 0}, voices[0]);
        }
    }
    // Pad: a chord of three unrelated pitches per bar, sometimes two per bar.
    {
        auto random = streamFor(m_seed, 11);
        for (double time = 0; time < seconds;) {
            const double length = chance(random, 0.3) ? bar / 2 : bar;
            for (int n = 0; n < 3; ++n)
                renderer.note(Note{time, length, pitch(random, 170, 650), 0.07f, 1}, voices[1]);
            time += length;
        }
    }
    // Melody: a continuous random walk in pitch, varied lengths and rests.
    {
        auto random = streamFor(m_seed, 12);
        std::normal_distribution<double> step(0.0, 0.35); // octaves
        double frequency = pitch(random, 350, 900);
        static constexpr std::array<double, 6> lengths{0.5, 1, 1, 1.5, 2, 0.75};
        for (double time = 0; time < seconds;) {
            // One beat is listed twice, so it comes up about a third of the time, each other
            // length about a sixth.
            const double length = beat * lengths[size_t(random() % lengths.size())];
            if (!chance(random, 0.15)) {
                // One octave step of 0.35 multiplies the frequency by about 1.27. During a rest
                // the pitch is kept, and the walk goes on from there.
                frequency *= std::pow(2.0, step(random));
                // Bounds the walk. The new pitch comes from a narrower range, so it does not start
                // right at a limit.
                if (frequency < 280 || frequency > 1300)
                    frequency = pitch(random, 350, 900);
                renderer.note(Note{time, length * 0.92, frequency, 0.18f, 2}, voices[2]);
            }
            time += length;
        }
    }
    // Arpeggio: plucked eighth notes, high.
    {
        auto random = streamFor(m_seed, 13);
        for (double time = 0; time < seconds; time += beat / 2) {
            if (chance(random, 0.7))
                renderer.note(Note{time, beat / 2, pitch(random, 600, 2200), 0.10f, 3}, voices[3]);
        }
    }
    // Percussion: sixteen-step pattern drawn anew for every bar.
    {
        auto random = streamFor(m_seed, 14);
        const double sixteenth = beat / 4;
        for (double barStart = 0; barStart < seconds; barStart += bar) {
            const double kickChance = uniform(random, 0.15, 0.35);
            const double hatChance = uniform(random, 0.3, 0.8);
            // Four steps per beat: 16 in a bar of four, 12 in a bar of three.
            for (int stepIndex = 0; stepIndex < m_beatsPerBar * 4; ++stepIndex) {
                const double time = barStart + stepIndex * sixteenth + uniform(random, -0.004, 0.004);
                // The few milliseconds of jitter can push the song's first step below zero, which
                // would index before the buffer; such a step is dropped.
                if (time < 0 || time >= seconds)
                    continue;
                const bool downBeat = stepIndex == 0;
                // Steps 4 and 12, the second and fourth beats; a bar of three has only step 4.
                const bool backBeat = stepIndex % 8 == 4;
                if (downBeat || chance(random, kickChance))
                    renderer.hit(Hit{time, Drum::kick, 0.45f, uniform(random, 110, 170), random()});
                // On a back beat the second chance still applies after the first fails: 0.85 +
                // 0.15 * 0.05 gives about 86 %.
                if ((backBeat && chance(random, 0.85)) || chance(random, 0.05))
                    renderer.hit(Hit{time, Drum::snare, 0.22f, uniform(random, 170, 240), random()});
                if (chance(random, hatChance))
                    renderer.hit(Hit{time, Drum::hat, 0.08f, 0, random()});
            }
        }
    }

    // Limits overlapping voices smoothly to within 0.9: a sum of 1.0 becomes about 0.69. Each
    // sample is treated alone; scaling by the song's peak instead would make the samples depend on
    // the render's length.
    for (auto &sample : out)
        sample = float(std::tanh(double(sample)) * 0.9);
    return out;
}

std::vector<float> SyntheticSong::renderMono(double seconds) const
{
    const auto stereo = renderStereo(seconds);
    std::vector<float> mono(stereo.size() / 2);
    for (size_t i = 0; i < mono.size(); ++i)
        mono[i] = 0.5f * (stereo[2 * i] + stereo[2 * i + 1]);
    return mono;
}

} // namespace TestSupport
