#pragma once

#include <QtGlobal>

#include <vector>

namespace TestSupport {

// A seeded piece of synthetic music that fingerprints like a real song: a
// random tempo and metre, pitches drawn from a continuous range (off any
// scale grid), several voices (bass, chord pad, melody, arpeggio) with their
// own timbres and stereo places, and percussion (kick, snare, hi-hat) whose
// pattern changes every bar. No section repeats: every bar is drawn anew.
//
// The same seed always gives the same samples, and a longer render begins
// with exactly the samples of a shorter one. Rendering is in-process; write
// files with AudioFixture::encode (ffmpeg).
class SyntheticSong
{
public:
    static constexpr int sampleRate = 44100;

    explicit SyntheticSong(quint64 seed);

    quint64 seed() const { return m_seed; }
    double beatsPerMinute() const { return m_beatsPerMinute; }

    // The first `seconds` of the song, 44.1 kHz stereo, interleaved, within
    // [-1, 1].
    std::vector<float> renderStereo(double seconds) const;
    // The same, mixed to mono as the average of the two channels.
    std::vector<float> renderMono(double seconds) const;

private:
    quint64 m_seed;
    double m_beatsPerMinute;
    int m_beatsPerBar;
};

} // namespace TestSupport
