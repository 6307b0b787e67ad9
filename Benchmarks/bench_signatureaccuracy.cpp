// Recognition accuracy of the landmark fingerprint on audio as a radio
// station sends it. Every condition damages excerpts of seeded synthetic
// songs at random positions and matches them against a catalogue of 50 songs
// of 150 s; excerpts of songs outside the catalogue ("strangers") go through
// the same damage and must never match.
//
// Conditions (each one benchmark, so that separate processes can run them):
//   noise-3dB        white noise at -3 dB SNR, no codec
//   mp3-10dB         white noise at 10 dB SNR through 64 kbit/s MP3
//   voice±N          a synthetic presenter (espeak-ng, Mandarin and English
//                    voices) at N dB against the music, no further processing
//   chain            the broadcast chain: automatic gain to about -20 dBFS,
//                    50 Hz - 15 kHz band limits, four-band compression, an EQ
//                    tilt, a limiter at -1 dBFS, then AAC-LC 48 kbit/s stereo
//                    in ADTS
//   chain±N%         the song played N % fast or slow (pitch following, by
//                    resampling), then the chain
//   chain-voice±N    the presenter over the song, then the chain
//   chain-voice0±2%  the song 2 % fast, the presenter at 0 dB, the chain
//   chain±4%         the song 4 % fast or slow, beyond the speeds searched,
//                    then the chain: found, and said to play outside the range
// Each is judged on 5 s excerpts and on the first 3 s of the same excerpts:
// the share of the right song with the position (speed corrected) within
// 0.1 s, wrong titles, wrong positions, misses, strangers matched, the
// position error's 95th percentile, the detected speed's error and how many
// right answers said the song plays outside the speeds searched.
//
// The damaged audio depends only on the seeds, never on the fingerprint: set
// ORVANE_ACCURACY_CACHE to a folder to keep it between runs (the first run of
// a condition makes it, later runs only decode it).
//
// Needs ffmpeg and espeak-ng on the PATH.

#include "Platform/AudioDecoder.h"
#include "Platform/AudioSignature.h"
#include "Platform/SignatureCatalogue.h"
#include "Support/AudioFixture.h"
#include "Support/AudioFixtures.h"
#include "Support/SyntheticSong.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSaveFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <limits>
#include <map>
#include <optional>
#include <random>
#include <stdexcept>

using TestSupport::SyntheticSong;
namespace AudioFixture = TestSupport::AudioFixture;

namespace {

constexpr int rate = SyntheticSong::sampleRate;
constexpr int catalogueSongs = 50;
constexpr double songSeconds = 150;
constexpr int memberTrialCount = 300;
constexpr int strangerTrialCount = 100;
// ORVANE_ACCURACY_TRIALS=N runs only the first N trials of each group (a
// quick look; the figures need the full count).
int limited(int count)
{
    bool ok = false;
    const int limit = qEnvironmentVariableIntValue("ORVANE_ACCURACY_TRIALS", &ok);
    return ok && limit > 0 ? std::min(limit, count) : count;
}
const int memberTrials = limited(memberTrialCount);
const int strangerTrials = limited(strangerTrialCount);
constexpr double longExcerpt = 5;
constexpr double shortExcerpt = 3;
// Audio before and after the excerpt that goes through the same processing,
// so that gain riding and compressors have settled when the excerpt begins.
constexpr double leadSeconds = 1.5;
constexpr double tailSeconds = 0.5;
constexpr double offsetTolerance = 0.1;
constexpr quint64 memberSeedBase = 1000;
constexpr quint64 strangerSeedBase = 900000;
// The AAC encoder primes its stream with one frame that the ADTS decoder plays.
constexpr int aacPrimingSamples = 1024;

struct Condition
{
    const char *name;
    double speed = 1.0;                     // 1.02: 2 % fast
    std::optional<double> voiceDecibels;    // voice RMS (while sounding) against the music's
    std::optional<double> noiseDecibels;    // white-noise SNR
    bool chain = false;                     // broadcast chain + AAC 48 kbit/s
    int mp3Kbps = 0;                        // re-encoded as MP3 when set
};

const std::vector<Condition> &conditions()
{
    static const std::vector<Condition> all{
        {"noise-3dB", 1.0, std::nullopt, -3.0, false, 0},
        {"mp3-10dB", 1.0, std::nullopt, 10.0, false, 64},
        {"voice-5dB", 1.0, -5.0, std::nullopt, false, 0},
        {"voice0dB", 1.0, 0.0, std::nullopt, false, 0},
        {"voice+5dB", 1.0, 5.0, std::nullopt, false, 0},
        {"chain", 1.0, std::nullopt, std::nullopt, true, 0},
        {"chain-3%", 0.97, std::nullopt, std::nullopt, true, 0},
        {"chain-2%", 0.98, std::nullopt, std::nullopt, true, 0},
        {"chain-1%", 0.99, std::nullopt, std::nullopt, true, 0},
        {"chain+1%", 1.01, std::nullopt, std::nullopt, true, 0},
        {"chain+2%", 1.02, std::nullopt, std::nullopt, true, 0},
        {"chain+3%", 1.03, std::nullopt, std::nullopt, true, 0},
        {"chain-voice-5dB", 1.0, -5.0, std::nullopt, true, 0},
        {"chain-voice0dB", 1.0, 0.0, std::nullopt, true, 0},
        {"chain-voice+5dB", 1.0, 5.0, std::nullopt, true, 0},
        {"chain-voice0dB+2%", 1.02, 0.0, std::nullopt, true, 0},
        {"chain-4%", 0.96, std::nullopt, std::nullopt, true, 0},
        {"chain+4%", 1.04, std::nullopt, std::nullopt, true, 0},
    };
    return all;
}

// ---------------------------------------------------------------------------
// The presenter: sentences spoken by espeak-ng, joined with short pauses.

const std::array<const char *, 10> mandarinLines{
    "各位听众朋友大家好，欢迎收听今晚的音乐节目。",
    "刚才您听到的这首歌，是很多朋友点播的老歌。",
    "现在是北京时间晚上八点整，下面是一段音乐。",
    "如果您正在开车，请注意安全，我们马上回来。",
    "接下来这首歌送给今天过生日的张先生。",
    "天气预报说明天有小雨，出门记得带伞。",
    "欢迎拨打我们的热线电话，和主持人聊一聊。",
    "这首歌的旋律很美，歌词也特别打动人心。",
    "感谢大家的收听，我们下周同一时间再见。",
    "本节目由城市交通广播为您播出。",
};

const std::array<const char *, 10> englishLines{
    "Good evening, you are listening to the late show on city radio.",
    "That was a request from one of our listeners, thanks for calling in.",
    "Traffic on the ring road is slow near the airport exit tonight.",
    "Coming up after the news, more music for your drive home.",
    "It is eight o'clock, and here is something a little older.",
    "Stay with us, we will be right back after this song.",
    "The weather tomorrow looks cloudy with a chance of light rain.",
    "You can send your requests to the studio at any time.",
    "This one goes out to everyone working the night shift.",
    "Thanks for listening, and see you same time next week.",
};

constexpr int voiceClips = 24;

std::vector<float> decodedMono(const QString &path)
{
    AudioDecoder::Request request;
    request.sampleRate = rate;
    request.channelCount = 1;
    return AudioDecoder::decode(path, request).samples;
}

void run(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        throw std::runtime_error(program.toStdString() + " failed: " + process.readAll().toStdString());
}

void writeRaw(const QString &path, const std::vector<float> &samples)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)
        || file.write(reinterpret_cast<const char *>(samples.data()), qint64(samples.size() * sizeof(float)))
            != qint64(samples.size() * sizeof(float))
        || !file.commit())
        throw std::runtime_error("cannot write " + path.toStdString());
}

std::optional<std::vector<float>> readRaw(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray bytes = file.readAll();
    std::vector<float> samples(size_t(bytes.size()) / sizeof(float));
    std::memcpy(samples.data(), bytes.constData(), samples.size() * sizeof(float));
    return samples;
}

// One clip: four to six sentences of one voice (a language, a voice variant,
// a speed and a pitch), with pauses of 0.15 to 0.6 s between them.
std::vector<float> makeVoiceClip(const QString &folder, int clip)
{
    std::mt19937_64 random(4400 + quint64(clip));
    const bool mandarin = clip % 2 == 0;
    static const std::array<const char *, 6> variants{"", "+m3", "+f2", "+m1", "+f4", "+klatt"};
    const QString voice = QLatin1String(mandarin ? "cmn" : (clip % 4 == 1 ? "en-us" : "en"))
                          + QLatin1String(variants[size_t(clip / 2) % variants.size()]);
    const int wordsPerMinute = 130 + int(random() % 71);
    const int pitch = 25 + int(random() % 51);
    const int sentences = 4 + int(random() % 3);
    std::vector<float> result;
    for (int s = 0; s < sentences; ++s) {
        const char *line = mandarin ? mandarinLines[random() % mandarinLines.size()]
                                    : englishLines[random() % englishLines.size()];
        const QString wav = QDir(folder).filePath(
            QStringLiteral("speech-%1-%2-%3.wav").arg(clip).arg(s).arg(QCoreApplication::applicationPid()));
        run(QStringLiteral("espeak-ng"), {QStringLiteral("-v"), voice, QStringLiteral("-s"), QString::number(wordsPerMinute),
                                          QStringLiteral("-p"), QString::number(pitch), QStringLiteral("-w"), wav,
                                          QString::fromUtf8(line)});
        const auto spoken = decodedMono(wav);
        QFile::remove(wav);
        result.insert(result.end(), spoken.begin(), spoken.end());
        const double pause = std::uniform_real_distribution<double>(0.15, 0.6)(random);
        result.insert(result.end(), size_t(pause * rate), 0.0f);
    }
    return result;
}

const std::vector<std::vector<float>> &voicePool(const QString &cacheFolder)
{
    static const std::vector<std::vector<float>> pool = [&] {
        std::vector<std::vector<float>> clips;
        for (int clip = 0; clip < voiceClips; ++clip) {
            const QString path = QDir(cacheFolder).filePath(QStringLiteral("voice-%1.f32").arg(clip));
            auto cached = readRaw(path);
            if (!cached) {
                cached = makeVoiceClip(cacheFolder, clip);
                writeRaw(path, *cached);
            }
            clips.push_back(std::move(*cached));
        }
        return clips;
    }();
    return pool;
}

// ---------------------------------------------------------------------------
// The damage.

QString chainFilter()
{
    return QStringLiteral(
        "loudnorm=I=-20:TP=-2:LRA=7,aresample=44100,highpass=f=50,lowpass=f=15000,"
        "acrossover=split=200 1000 5000[b0][b1][b2][b3];"
        "[b0]acompressor=threshold=0.125:ratio=4:attack=20:release=250:makeup=2[c0];"
        "[b1]acompressor=threshold=0.125:ratio=4:attack=10:release=150:makeup=2[c1];"
        "[b2]acompressor=threshold=0.125:ratio=4:attack=5:release=100:makeup=2[c2];"
        "[b3]acompressor=threshold=0.125:ratio=4:attack=2:release=60:makeup=2[c3];"
        "[c0][c1][c2][c3]amix=inputs=4:normalize=0,bass=g=3:f=120,treble=g=3:f=4000,"
        "alimiter=limit=0.891:level=disabled");
}

// A stretch of stereo music (at the song's own speed) as the listener
// receives it; returns the file to decode and how many samples of it come
// before the music's first sample.
struct Damaged
{
    QString path;
    qint64 leadSamples = 0;
};

Damaged damage(const Condition &condition, const std::vector<float> &stereo, const QString &path, quint64 seed,
               const QString &cacheFolder)
{
    std::mt19937_64 random(seed);
    const QString musicRaw = path + QStringLiteral(".music.f32");
    const QString voiceRaw = path + QStringLiteral(".voice.f32");
    writeRaw(musicRaw, stereo);
    QStringList arguments{QStringLiteral("-hide_banner"), QStringLiteral("-nostdin"), QStringLiteral("-loglevel"),
                          QStringLiteral("error"), QStringLiteral("-y"), QStringLiteral("-f"), QStringLiteral("f32le"),
                          QStringLiteral("-ar"), QString::number(rate), QStringLiteral("-ac"), QStringLiteral("2"),
                          QStringLiteral("-i"), musicRaw};
    QString graph = QStringLiteral("[0]asetrate=%1,aresample=44100[m];").arg(rate * condition.speed, 0, 'f', 3);
    QString mixed = QStringLiteral("[m]");
    if (condition.voiceDecibels) {
        const auto &pool = voicePool(cacheFolder);
        const auto &clip = pool[random() % pool.size()];
        const size_t frames = size_t(double(stereo.size() / 2) / condition.speed) + 1;
        std::vector<float> voice(frames);
        size_t position = random() % clip.size();
        for (auto &sample : voice) {
            sample = clip[position];
            position = (position + 1) % clip.size();
        }
        const double gain = AudioFixture::voiceGain(stereo, voice, *condition.voiceDecibels);
        for (auto &sample : voice)
            sample = float(sample * gain);
        writeRaw(voiceRaw, voice);
        arguments += {QStringLiteral("-f"), QStringLiteral("f32le"), QStringLiteral("-ar"), QString::number(rate),
                      QStringLiteral("-ac"), QStringLiteral("1"), QStringLiteral("-i"), voiceRaw};
        graph += QStringLiteral("[1]aformat=channel_layouts=stereo[v];[m][v]amix=inputs=2:normalize=0:duration=first[x];");
        mixed = QStringLiteral("[x]");
    }
    Damaged result{path, 0};
    if (condition.chain) {
        graph += mixed + chainFilter() + QStringLiteral("[out]");
        arguments += {QStringLiteral("-filter_complex"), graph, QStringLiteral("-map"), QStringLiteral("[out]"),
                      QStringLiteral("-c:a"), QStringLiteral("aac"), QStringLiteral("-b:a"), QStringLiteral("48k"),
                      QStringLiteral("-ac"), QStringLiteral("2"), QStringLiteral("-f"), QStringLiteral("adts"), path};
        result.leadSamples = aacPrimingSamples;
    } else {
        graph += mixed + QStringLiteral("anull[out]");
        arguments += {QStringLiteral("-filter_complex"), graph, QStringLiteral("-map"), QStringLiteral("[out]"),
                      QStringLiteral("-c:a"), QStringLiteral("pcm_f32le"), QStringLiteral("-f"), QStringLiteral("wav"), path};
    }
    run(QStringLiteral("ffmpeg"), arguments);
    QFile::remove(musicRaw);
    QFile::remove(voiceRaw);

    if (condition.noiseDecibels || condition.mp3Kbps) {
        auto audio = AudioDecoder::decode(path, AudioDecoder::Request{rate, 2, std::nullopt}).samples;
        if (condition.noiseDecibels)
            AudioFixture::addWhiteNoise(audio, *condition.noiseDecibels, seed * 7919);
        if (condition.mp3Kbps) {
            const QString mp3 = path + QStringLiteral(".mp3");
            AudioFixture::encode(audio, rate, 2, mp3, condition.mp3Kbps);
            QFile::remove(path);
            QFile::rename(mp3, path);
        } else {
            QFile::remove(path);
            AudioFixture::encode(audio, rate, 2, path + QStringLiteral(".wav"));
            QFile::rename(path + QStringLiteral(".wav"), path);
        }
    }
    return result;
}

// ---------------------------------------------------------------------------
// The trials.

const SignatureCatalogue &catalogue()
{
    static const SignatureCatalogue built = [] {
        SignatureCatalogue result;
        for (int i = 0; i < catalogueSongs; ++i) {
            const auto audio = SyntheticSong(memberSeedBase + quint64(i)).renderMono(songSeconds);
            CatalogueItem item;
            item.title = QStringLiteral("Song %1").arg(i);
            result.add(AudioSignatureGenerator::signature(audio.data(), qsizetype(audio.size())), item);
        }
        return result;
    }();
    return built;
}

struct Trial
{
    int song = -1;      // -1: a stranger
    quint64 seed = 0;   // of the stranger's song, or of the damage
    double start = 0;   // reference position of the excerpt's first sample
};

std::vector<Trial> plan(size_t conditionIndex)
{
    std::mt19937_64 random(20240601 + conditionIndex);
    std::vector<Trial> trials;
    const double reach = (longExcerpt + leadSeconds + tailSeconds) * 1.03;
    for (int t = 0; t < memberTrialCount; ++t) {
        Trial trial;
        trial.song = int(random() % catalogueSongs);
        trial.start = std::uniform_real_distribution<double>(leadSeconds * 1.03, songSeconds - reach)(random);
        trial.seed = random();
        trials.push_back(trial);
    }
    for (int t = 0; t < strangerTrialCount; ++t) {
        Trial trial;
        trial.seed = strangerSeedBase + conditionIndex * 1000 + quint64(t);
        trial.start = std::uniform_real_distribution<double>(leadSeconds * 1.03, 40)(random);
        trials.push_back(trial);
    }
    return trials;
}

struct Row
{
    int correct = 0;
    int wrongSong = 0;
    int wrongOffset = 0;
    int wrongRepetition = 0; // the position of another place that fits, the right one reported beside it
    int ambiguous = 0;       // right, with other places reported beside it
    int missed = 0;
    int strangerMatches = 0;
    int outsideRange = 0; // right song, said to play outside the speeds searched
    std::vector<double> offsetErrors; // right song
    std::vector<double> speedErrors;  // right song, percent
    std::vector<double> memberEvidence;
    std::vector<double> strangerEvidence; // the best evidence of each stranger
};

void judge(Row &row, const Trial &trial, double speed, const QList<MatchedMediaItem> &found, double evidence)
{
    if (trial.song < 0) {
        if (!found.isEmpty())
            ++row.strangerMatches;
        row.strangerEvidence.push_back(evidence);
        return;
    }
    row.memberEvidence.push_back(evidence);
    if (found.isEmpty()) {
        ++row.missed;
        return;
    }
    const MatchedMediaItem &best = found.first();
    if (best.item.title != QStringLiteral("Song %1").arg(trial.song)) {
        ++row.wrongSong;
        return;
    }
    const double error = std::abs(best.matchOffset - trial.start);
    row.offsetErrors.push_back(error);
    row.speedErrors.push_back(std::abs(best.speed - speed) * 100);
    if (best.speedOutsideRange)
        ++row.outsideRange;
    const bool otherFits = std::any_of(best.otherOffsets.begin(), best.otherOffsets.end(),
                                       [&](double offset) { return std::abs(offset - trial.start) <= offsetTolerance; });
    if (error <= offsetTolerance) {
        ++row.correct;
        if (!best.otherOffsets.isEmpty())
            ++row.ambiguous;
    } else if (otherFits) {
        ++row.wrongRepetition;
    } else {
        ++row.wrongOffset;
    }
}

template<typename T>
T percentile(std::vector<T> values, int percent)
{
    if (values.empty())
        return T();
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, values.size() * size_t(percent) / 100)];
}

void report(benchmark::State &state, const char *condition, double seconds, const Row &row)
{
    std::printf("| %-18s | %.0f s | %5.1f %% | %3d | %3d | %d / %d | %3d | %3d/%d | %.3f s | %.2f %% | %3d | %.1f / %.1f | %.1f |\n",
                condition, seconds, 100.0 * row.correct / memberTrials, row.wrongSong, row.wrongOffset,
                row.wrongRepetition, row.ambiguous, row.missed,
                row.strangerMatches, strangerTrials, percentile(row.offsetErrors, 95), percentile(row.speedErrors, 95),
                row.outsideRange,
                percentile(row.memberEvidence, 5), percentile(row.memberEvidence, 50),
                row.strangerEvidence.empty() ? 0.0
                                             : *std::max_element(row.strangerEvidence.begin(), row.strangerEvidence.end()));
    std::fflush(stdout);
    const std::string suffix = seconds == longExcerpt ? "_5s" : "_3s";
    state.counters["correct" + suffix] = row.correct;
    state.counters["wrong_song" + suffix] = row.wrongSong;
    state.counters["stranger_matches" + suffix] = row.strangerMatches;
    state.counters["outside_range" + suffix] = row.outsideRange;
}

QString cacheFolder()
{
    static QTemporaryDir temporary;
    const QByteArray configured = qgetenv("ORVANE_ACCURACY_CACHE");
    const QString folder = configured.isEmpty() ? temporary.path() : QString::fromLocal8Bit(configured);
    if (!QDir().mkpath(folder))
        throw std::runtime_error("cannot create " + folder.toStdString());
    return folder;
}

void accuracy(benchmark::State &state, size_t conditionIndex)
{
    const Condition &condition = conditions()[conditionIndex];
    const QString folder = cacheFolder();
    const SignatureCatalogue &songs = catalogue();
    const std::vector<Trial> trials = plan(conditionIndex);
    Row longRow;
    Row shortRow;
    for (auto _ : state) {
        longRow = Row();
        shortRow = Row();
        // Trials of one song share its render.
        std::map<int, std::vector<size_t>> bySong;
        for (size_t t = 0; t < trials.size(); ++t) {
            if (trials[t].song >= 0 ? int(t) < memberTrials : int(t) - memberTrialCount < strangerTrials)
                bySong[trials[t].song].push_back(t);
        }
        for (const auto &[song, indices] : bySong) {
            std::vector<float> memberAudio;
            for (size_t t : indices) {
                const Trial &trial = trials[t];
                const QString path = QDir(folder).filePath(QStringLiteral("%1-%2.audio").arg(QLatin1String(condition.name)).arg(t));
                const double from = trial.start - leadSeconds * condition.speed;
                const double length = (longExcerpt + leadSeconds + tailSeconds) * condition.speed;
                qint64 lead = condition.chain ? aacPrimingSamples : 0;
                if (!QFileInfo::exists(path)) {
                    std::vector<float> stretch;
                    if (song >= 0) {
                        if (memberAudio.empty())
                            memberAudio = SyntheticSong(memberSeedBase + quint64(song)).renderStereo(songSeconds);
                        stretch = AudioFixture::excerpt(memberAudio, 2, rate, from, length);
                    } else {
                        stretch = AudioFixture::excerpt(SyntheticSong(trial.seed).renderStereo(from + length), 2, rate,
                                                        from, length);
                    }
                    lead = damage(condition, stretch, path, trial.seed, folder).leadSamples;
                }
                const auto audio = decodedMono(path);
                const qint64 first = qint64(std::llround(leadSeconds * rate)) + lead;
                for (double seconds : {longExcerpt, shortExcerpt}) {
                    const qint64 count = std::min<qint64>(qint64(seconds * rate), qint64(audio.size()) - first);
                    const AudioSignature query = AudioSignatureGenerator::signature(audio.data() + first, qsizetype(count));
                    judge(seconds == longExcerpt ? longRow : shortRow, trial, condition.speed, songs.match(query),
                          songs.bestEvidence(query));
                }
            }
        }
    }
    report(state, condition.name, longExcerpt, longRow);
    report(state, condition.name, shortExcerpt, shortRow);
}

// The evidence that songs outside the catalogue reach, clean, by window
// length: what the match threshold is set against (the recogniser uses
// windows of 5 and 11.5 s).
void strangerEvidence(benchmark::State &state)
{
    constexpr int strangers = 300;
    const SignatureCatalogue &songs = catalogue();
    for (auto _ : state) {
        for (double seconds : {3.0, 5.0, 11.5, 20.0}) {
            std::vector<double> evidence;
            std::vector<int> peaks;
            for (int s = 0; s < strangers; ++s) {
                const auto audio = SyntheticSong(800000 + quint64(s)).renderMono(seconds + 5);
                const auto window = AudioFixture::excerpt(audio, 1, rate, 5, seconds);
                const AudioSignature query = AudioSignatureGenerator::signature(window.data(), qsizetype(window.size()));
                evidence.push_back(songs.bestEvidence(query));
                peaks.push_back(int(query.peaks().size()));
            }
            std::printf("strangers, %.1f s: %d peaks (median); evidence median %.1f, 99th %.1f, max %.1f\n", seconds,
                        percentile(peaks, 50), percentile(evidence, 50), percentile(evidence, 99),
                        *std::max_element(evidence.begin(), evidence.end()));
            std::fflush(stdout);
        }
    }
}

} // namespace

int main(int argc, char **argv)
{
    benchmark::RegisterBenchmark("StrangerEvidence", strangerEvidence)->Iterations(1)->Unit(benchmark::kSecond);
    for (size_t c = 0; c < conditions().size(); ++c) {
        benchmark::RegisterBenchmark((std::string("Accuracy/") + conditions()[c].name).c_str(),
                                     [c](benchmark::State &state) { accuracy(state, c); })
            ->Iterations(1)
            ->Unit(benchmark::kSecond);
    }
    benchmark::Initialize(&argc, argv);
    std::printf("| condition | excerpt | right | wrong title | wrong position | other repetition / ambiguous | missed | "
                "strangers matched | position error p95 | speed error p95 | said outside the range | evidence p5 / median | "
                "strangers' best evidence |\n");
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
