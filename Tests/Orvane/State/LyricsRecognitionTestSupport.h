#pragma once

// Shared scene of the tests of recognition by sung lyrics and version
// switching: the central state in testing mode with a scripted catalogue
// recognition (it misses and keeps a real MP3 sample), a scripted metadata
// look-up, a recording automatic-recognition coordinator, a stored session
// token, and the real product client on a fake product server.

#include "Orvane/State/AppStateTestSupport.h"

#include "OrvaneCore/Recognition/SongRecognitionError.h"
#include "OrvaneCore/Support/Async.h"
#include "OrvaneCore/Support/Json.h"
#include "OrvaneCore/Support/Uuid.h"

#include "Support/RunTask.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QtEndian>

#include <deque>

namespace LyricsRecognitionTesting {

using namespace std::chrono_literals;
using namespace TestSupport;
using namespace AppStateTesting;

// All times of the scene hang on this one instant. The kept sample covers +0 to +5 s, the clock
// stands at +20 s, and a fresh capture covers +60 to +75 s, so a test can tell from the times
// alone which sample was used.
inline const Timestamp capturedAt = Timestamp::fromReferenceSeconds(790'000'000);
// Computed from capturedAt, so it has to stay below it.
inline const Timestamp now = capturedAt.addingSeconds(20);
inline const QString aiPath = QStringLiteral("/v1/recognition/ai");

// Writes `audio` as a new temporary file named `prefix` + UUID + ".mp3".
inline QString writeSampleFile(const QString &prefix, const QByteArray &audio)
{
    // The UUID keeps repeated captures within one test from overwriting each other's files.
    const QString path =
        QDir(QDir::tempPath()).filePath(prefix + Uuid::upperText(Uuid::make()) + QStringLiteral(".mp3"));
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(audio);
    // The path is returned even when the file could not be opened; the caller then holds a path
    // with no file behind it.
    return path;
}

// The temporary files of recognition by sung lyrics still in TMPDIR.
inline QStringList lyricsRecognitionFiles()
{
    // The patterns have to match the prefixes that LyricsSampleService passes to
    // writeSampleFile(); a new prefix there would go unnoticed here. The whole temporary folder is
    // listed, so files left by another run show up as well.
    return QDir(QDir::tempPath())
        .entryList({QStringLiteral("orvane-ai-*"), QStringLiteral("orvane_stream_sample_*")}, QDir::Files);
}

// The catalogue recognition misses and keeps a sample; a fresh capture for
// recognition by lyrics writes a new one. Catalogue enrichment can be held.
class LyricsSampleService final : public SongRecognitionServicing
{
public:
    explicit LyricsSampleService(QByteArray audio) : m_audio(std::move(audio)) {}

    ProgressHandler progressHandler() const override { return m_handler; }
    void setProgressHandler(ProgressHandler handler) override { m_handler = std::move(handler); }

    QCoro::Task<SongRecognitionResult> recognize(Station, CancellationToken) override
    {
        // With a scripted result the recognition succeeds, writes no file and leaves
        // m_failedSample as it was.
        if (catalogueResult) {
            const SongRecognitionResult answer = *catalogueResult;
            co_return answer;
        }
        keptSamplePath = writeSampleFile(QStringLiteral("orvane-ai-recognition-"), m_audio);
        // Stored before the throw, because the caller learns of the miss through the error and
        // fetches the sample afterwards with takeFailedSample().
        m_failedSample = StreamAudioSample{QUrl::fromLocalFile(keptSamplePath), sampleIsHLS, sampleHLSOffset, capturedAt,
                                           capturedAt.addingSeconds(5), std::nullopt};
        throw SongRecognitionError::noMatch();
    }
    QCoro::Task<SongRecognitionResult> recognizeAutomatically(Station, CancellationToken) override
    {
        throw SongRecognitionError::unavailable(QStringLiteral("unused"));
        // Never reached, but the co_return is what makes this function a coroutine: the error
        // above then travels inside the returned task and surfaces when it is awaited, instead of
        // being thrown at the call itself.
        co_return SongRecognitionResult();
    }
    QCoro::Task<StreamAudioSample> captureAIRecognitionSample(Station station, CancellationToken) override
    {
        // Counted before the station is checked, so an attempt that fails for want of a playable
        // address counts too.
        ++captures;
        if (!station.playableURL())
            throw SongRecognitionError::noPlayableStation();
        const QString path = writeSampleFile(QStringLiteral("orvane_stream_sample_"), m_audio);
        co_return StreamAudioSample{QUrl::fromLocalFile(path), sampleIsHLS, sampleHLSOffset, freshCapturedAt,
                                    freshCapturedAt.addingSeconds(15), std::nullopt};
    }
    QCoro::Task<SongRecognitionResult> enrichRecognitionResult(SongRecognitionResult result) override
    {
        AsyncEvent release;
        // The stored copy is the test's handle for ending the wait below. Entries are not removed,
        // so the size is the number of enrichments begun; with two begun and one released,
        // enrichments.size() is 2 and enriched is 1.
        enrichments.push_back(release);
        co_await release.wait();
        ++enriched;
        result.artworkURL = QUrl(QStringLiteral("https://img.example/") + result.title);
        co_return result;
    }
    void cancelInFlightRecognition() override {}
    // Hands the sample over once: the exchange empties the field, so a second call returns nothing
    // until another recognition misses.
    std::optional<StreamAudioSample> takeFailedSample() override { return std::exchange(m_failedSample, std::nullopt); }

    std::optional<SongRecognitionResult> catalogueResult;
    bool sampleIsHLS = false;
    double sampleHLSOffset = 0;
    Timestamp freshCapturedAt = capturedAt.addingSeconds(60);
    // Stays set after the sample has been taken, so a test can still check whether the file
    // exists.
    QString keptSamplePath;
    int captures = 0;
    std::deque<AsyncEvent> enrichments;
    int enriched = 0;

private:
    QByteArray m_audio;
    ProgressHandler m_handler;
    std::optional<StreamAudioSample> m_failedSample;
};

// Answers by title; holds each answer until the test releases it when
// `holds` is set.
class ScriptedMetadataResolver final : public SongMetadataResolving
{
public:
    struct Call
    {
        QString title;
        QString artist;
        std::optional<QString> album;
        std::optional<QString> appleMusicID;
    };

    QCoro::Task<std::optional<MusicPlatformResolvedSongMetadata>> resolveSongMetadata(
        QString title, QString artist, std::optional<QString> album, std::optional<QString> appleMusicID) override
    {
        // Recorded before any hold, so a test can see that a look-up has begun while its answer is
        // still outstanding.
        calls.append(Call{title, artist, album, appleMusicID});
        // Read once per call: clearing `holds` later does not free look-ups already waiting, which
        // still need releaseNext().
        if (holds) {
            AsyncEvent release;
            pending.push_back(release);
            co_await release.wait();
        }
        ++answered;
        // Looked up after the hold, so an answer the test adds or changes meanwhile still counts.
        // A title without an entry resolves to nothing.
        const std::optional<MusicPlatformResolvedSongMetadata> answer =
            answers.contains(title) ? std::optional<MusicPlatformResolvedSongMetadata>(answers.value(title)) : std::nullopt;
        co_return answer;
    }

    // Lets the oldest held look-up answer.
    void releaseNext()
    {
        if (!pending.empty()) {
            // The event is copied and removed before it is set, so whatever set() wakes finds the
            // queue without this entry.
            AsyncEvent next = pending.front();
            pending.pop_front();
            next.set();
        }
    }

    QHash<QString, MusicPlatformResolvedSongMetadata> answers;
    QList<Call> calls;
    int answered = 0;
    bool holds = false;
    std::deque<AsyncEvent> pending;
};

// Kept apart from the coordinator, which the state owns, so the counts stay readable after the
// state is gone.
struct CoordinatorLog
{
    int manualStarted = 0;
    int manualSucceeded = 0;
    int manualFailed = 0;
    int cancels = 0;
};

// A coordinator that records the manual hand-over calls.
class RecordingCoordinator final : public AutoRecognitionCoordinating
{
public:
    explicit RecordingCoordinator(std::shared_ptr<CoordinatorLog> log) : m_log(std::move(log)) {}
    void setCallbacks(AutoRecognitionCallbacks) override {}
    bool enabled() const override { return false; }
    void setEnabled(bool) override {}
    bool online() const override { return true; }
    void setOnline(bool) override {}
    bool armed() const override { return false; }
    bool stale() const override { return false; }
    void stop() override {}
    void cancel() override { ++m_log->cancels; }
    void schedule(double) override {}
    void publish() override {}
    void setContext(const std::optional<QString> &, bool) override {}
    bool hasWork() const override { return false; }
    // Starts the manual recognition within the call; there is no automatic work to wait for, as
    // hasWork() is false.
    void yieldToManual(std::function<void()> start) override { start(); }
    void manualLyricsOffsetChanged(double) override {}
    void manualStarted() override { ++m_log->manualStarted; }
    void manualSucceeded(const SongRecognitionResult &) override { ++m_log->manualSucceeded; }
    void manualFailed() override { ++m_log->manualFailed; }

private:
    std::shared_ptr<CoordinatorLog> m_log;
};

// A session store with a token but no account summary. The token is empty until the test sets it,
// and is read anew at each load.
class StoredToken final : public AccountSessionStoring
{
public:
    std::optional<AccountSummary> loadAccountSummary() override { return std::nullopt; }
    std::optional<QString> loadSessionToken() override { return token; }
    std::optional<QString> token;
};

// One version as the server would list it. The title goes into both lyric lines, at 10 s and 50 s,
// so the lyrics reveal which version they belong to; id "v1" gives the source song "song-v1".
inline QJsonObject version(const QString &id, const QString &title, double confidence,
                           std::optional<double> estimate = std::nullopt, std::optional<QString> artwork = std::nullopt,
                           const QString &source = QStringLiteral("qq"), const QString &album = QStringLiteral("专辑"))
{
    QJsonObject object{{QStringLiteral("versionId"), id},
                       {QStringLiteral("source"), source},
                       {QStringLiteral("sourceSongID"), QStringLiteral("song-") + id},
                       {QStringLiteral("title"), title},
                       {QStringLiteral("artist"), QStringLiteral("歌手")},
                       {QStringLiteral("album"), album},
                       {QStringLiteral("syncedLyrics"), QStringLiteral("[00:10.00]第一句 %1\n[00:50.00]第二句 %1").arg(title)},
                       {QStringLiteral("confidence"), confidence},
                       {QStringLiteral("reasonCodes"), QJsonArray{QStringLiteral("lyric_match")}}};
    // Absent values leave their key out instead of sending null; an estimate of 0 is still sent.
    if (estimate)
        object.insert(QStringLiteral("estimatedOffsetSeconds"), *estimate);
    if (artwork)
        object.insert(QStringLiteral("artworkURL"), *artwork);
    return object;
}

// Nothing is checked against anything else: `selected` may name an id missing from `versions`, and
// another schema version or method can be given, so odd answers can be built as well.
inline QByteArray aiAnswer(const QString &status, const QList<QJsonObject> &versions,
                           std::optional<QString> selected = std::nullopt, int schemaVersion = 1,
                           const QString &method = QStringLiteral("lyrics_asr"))
{
    QJsonArray list;
    for (const QJsonObject &entry : versions)
        list.append(entry);
    QJsonObject object{{QStringLiteral("schemaVersion"), schemaVersion},
                       {QStringLiteral("status"), status},
                       {QStringLiteral("method"), method},
                       {QStringLiteral("transcript"), QStringLiteral("听到的歌词")},
                       {QStringLiteral("snippets"), QJsonArray()},
                       {QStringLiteral("versions"), list},
                       {QStringLiteral("reasonCodes"), QJsonArray()}};
    if (selected)
        object.insert(QStringLiteral("selectedVersionId"), *selected);
    return Json::serialize(object);
}

// What the product server would check of an upload.
struct UploadCheck
{
    bool isMonoPCM16At16kHz = false;
    qsizetype samples = -1;
    std::optional<QByteArray> authorization;
    std::optional<QString> appUserID;
    std::optional<QString> deviceID;

    static UploadCheck of(const RecordedRequest &request)
    {
        UploadCheck check;
        check.authorization = request.header("Authorization");
        const QJsonObject body = Json::parseObject(request.body);
        // Presence is tested separately so that a missing field stays nullopt, while one sent
        // empty becomes an empty string.
        if (body.contains(QStringLiteral("appUserID")))
            check.appUserID = body.value(QStringLiteral("appUserID")).toString();
        if (body.contains(QStringLiteral("deviceID")))
            check.deviceID = body.value(QStringLiteral("deviceID")).toString();
        // With this option malformed Base64 decodes to an empty array, which the size check below
        // turns away; the default would skip the bad characters and go on.
        const QByteArray wav = QByteArray::fromBase64(body.value(QStringLiteral("audioBase64")).toString().toLatin1(),
                                                      QByteArray::AbortOnBase64DecodingErrors);
        // The reads below reach up to byte 43, so anything shorter stops here, with samples at -1
        // and the identity fields already filled in.
        if (wav.size() < 44)
            return check;
        const char *p = wav.constData();
        const quint32 dataSize = qFromLittleEndian<quint32>(p + 40);
        // Expects the plain 44-byte WAV header with the data chunk directly behind the format
        // chunk and filling the rest of the file; an extra chunk makes this false. The JSON fields
        // sent beside the audio count as well, so false does not always mean a wrong audio format.
        check.isMonoPCM16At16kHz = wav.startsWith("RIFF") && wav.mid(8, 4) == "WAVE" && wav.mid(12, 4) == "fmt "
            && qFromLittleEndian<quint16>(p + 20) == 1 && qFromLittleEndian<quint16>(p + 22) == 1
            && qFromLittleEndian<quint32>(p + 24) == 16000 && qFromLittleEndian<quint16>(p + 34) == 16
            && wav.mid(36, 4) == "data" && dataSize == quint32(wav.size() - 44)
            && body.value(QStringLiteral("mimeType")).toString() == u"audio/wav"
            && body.value(QStringLiteral("languageHint")).toString() == u"zh"
            && body.value(QStringLiteral("schemaVersion")).toInt() == 1;
        // Two bytes per mono sample: 32,044 bytes give 16,000 samples, one second at 16 kHz. It is
        // computed whatever the format, so read it together with the flag above.
        check.samples = (wav.size() - 44) / 2;
        return check;
    }
};

// Stands outside LyricsScene because the constructor's default argument needs these member
// initializers, which common compilers reject for a nested class while the enclosing one is
// incomplete.
struct LyricsSceneOptions
{
    bool selectsStation = true;
    QString streamURL = QStringLiteral("http://127.0.0.1:9/a.mp3");
};

struct LyricsScene
{
    Installation installation;
    FakeHttpServer productServer;
    std::shared_ptr<FixedClock> clock = std::make_shared<FixedClock>(now);
    std::shared_ptr<LyricsSampleService> service;
    std::shared_ptr<ScriptedMetadataResolver> resolver = std::make_shared<ScriptedMetadataResolver>();
    std::shared_ptr<CoordinatorLog> coordinator = std::make_shared<CoordinatorLog>();
    std::shared_ptr<StoredToken> sessions = std::make_shared<StoredToken>();
    std::unique_ptr<AppState> state;

    using Options = LyricsSceneOptions;

    explicit LyricsScene(const QByteArray &audio, Options options = Options())
        : service(std::make_shared<LyricsSampleService>(audio))
    {
        AppState::Collaborators collaborators = installation.collaborators(productServer.baseUrl());
        collaborators.stations = QList<Station>{
            station(QStringLiteral("st-a"), QStringLiteral("城市音乐台"), options.streamURL),
            station(QStringLiteral("st-b"), QStringLiteral("海岸音乐台"), QStringLiteral("http://127.0.0.1:9/b.mp3"))};
        collaborators.clock = clock;
        collaborators.songRecognitionService = service;
        collaborators.songMetadataResolver = resolver;
        collaborators.accountSessionStore = sessions;
        // The factory captures this shared pointer by value and so does not depend on the scene's
        // address.
        const std::shared_ptr<CoordinatorLog> log = coordinator;
        collaborators.makeAutoRecognition = [log](AppState &) { return std::make_unique<RecordingCoordinator>(log); };
        state = std::make_unique<AppState>(std::move(collaborators), AppState::Mode::testing);
        if (options.selectsStation)
            state->selectFirstStationIfNeeded();
    }

    // Ends the state while the server, the files and the scripted services it works with still
    // exist.
    ~LyricsScene()
    {
        // Nothing of a finished test may stay behind.
        state.reset();
    }

    void answer(FakeResponse response) { productServer.route("POST", aiPath, std::move(response)); }
    // The answer goes out once `gate` opens.
    void answerWhenOpened(const AnswerGate &gate, QByteArray body)
    {
        // The handler keeps the shared future, not the gate. Once opened it stays ready, so later
        // requests are answered at once. Declare the gate after the scene, which owns the server.
        const auto opened = gate.opened();
        productServer.route("POST", aiPath, [opened, body](const RecordedRequest &) {
            opened.wait();
            return FakeResponse::json(body);
        });
    }

    bool finished() const
    {
        // Call it after the recognition has started: when nothing is matching it returns true at
        // once. False means that 60 s went by.
        return waitUntil([&] { return !state->isMatching(); }, 60s);
    }

    // A catalogue recognition that misses and keeps its sample.
    bool missWithKeptSample()
    {
        // Needs catalogueResult to be unset; with a result the service keeps no new sample.
        state->startRecognition();
        return finished() && state->pendingAIRecognitionSample().has_value();
    }

    QList<RecognizedSongHistoryEntry> history() const
    {
        // Loaded from the file at each call, so it shows what has been written to disk, not what
        // the state holds in memory.
        return RecognitionHistoryStore::load(installation.recognitionHistoryPath(), std::nullopt).entries();
    }
};

} // namespace LyricsRecognitionTesting
