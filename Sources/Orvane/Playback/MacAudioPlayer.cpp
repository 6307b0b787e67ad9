/*
 * Turns engine signals and one-shot timers into one published status. play() sets Loading and
 * opens a stream; audioStarted() moves it to Playing and begins the output checks; streamStopped()
 * takes errors, ends and stalls alike and either fails or goes through reconnectOrFail(), which
 * calls startStream() again after a pause. Two guards keep late events out: reports must carry the
 * id in m_stream, and timer callbacks look at the status kind before they change it. Each wait
 * lives in its own handle, and play(), pause() and fail() drop all of them before they set a new
 * status.
 */
#include "Playback/MacAudioPlayer.h"

#include "OrvaneCore/Support/Log.h"
#include "Platform/GStreamerAudioEngine.h"

#include <algorithm>

namespace {

const QString logPrefix = QStringLiteral("MacAudioPlayer: ");

QString disconnectedReason()
{
    return QStringLiteral("电台连接已断开");
}

// Disconnected goes through disconnectedReason() so that both carry the same text. The return
// after the switch gives a value outside the enumerators the wording of Connection.
QString failureReason(AudioEngine::Failure failure)
{
    switch (failure) {
    case AudioEngine::Failure::Connection:
        return QStringLiteral("无法连接电台");
    case AudioEngine::Failure::Disconnected:
        return disconnectedReason();
    case AudioEngine::Failure::UnsupportedFormat:
        return QStringLiteral("不支持的音频格式");
    case AudioEngine::Failure::Refused:
        return QStringLiteral("电台服务器拒绝了请求");
    }
    return QStringLiteral("无法连接电台");
}

// reconnectOrFail() compares reasons by text, so the stall check, the first-audio limit and that
// comparison must all take the wording from here.
QString noAudioReason()
{
    return QStringLiteral("电台长时间没有传来音频");
}

QString cannotPlay(const Station &station, const QString &reason)
{
    return QStringLiteral("无法播放 ") + station.name + QStringLiteral("：") + reason;
}

} // namespace

MacAudioPlayer::PlaybackStatus::PlaybackStatus(Kind kind, std::optional<Station> station, QString failureMessage,
                                               int attempt)
    : m_kind(kind)
    , m_station(std::move(station))
    , m_failureMessage(std::move(failureMessage))
    , m_attempt(attempt)
{
}

MacAudioPlayer::PlaybackStatus MacAudioPlayer::PlaybackStatus::loading(Station station)
{
    return PlaybackStatus(Kind::Loading, std::move(station), QString());
}

MacAudioPlayer::PlaybackStatus MacAudioPlayer::PlaybackStatus::playing(Station station)
{
    return PlaybackStatus(Kind::Playing, std::move(station), QString());
}

MacAudioPlayer::PlaybackStatus MacAudioPlayer::PlaybackStatus::paused(Station station)
{
    return PlaybackStatus(Kind::Paused, std::move(station), QString());
}

MacAudioPlayer::PlaybackStatus MacAudioPlayer::PlaybackStatus::failed(QString message, std::optional<Station> station)
{
    return PlaybackStatus(Kind::Failed, std::move(station), std::move(message));
}

MacAudioPlayer::PlaybackStatus MacAudioPlayer::PlaybackStatus::idle()
{
    return PlaybackStatus();
}

MacAudioPlayer::PlaybackStatus MacAudioPlayer::PlaybackStatus::reconnecting(Station station, int attempt)
{
    return PlaybackStatus(Kind::Reconnecting, std::move(station), QString(), attempt);
}

// Loading, Playing, Paused and Reconnecting dereference m_station unchecked: their factories take
// a Station, never an optional. A new kind without a station must not join those cases.
std::optional<QString> MacAudioPlayer::PlaybackStatus::message() const
{
    switch (m_kind) {
    case Kind::Loading:
        return QStringLiteral("正在连接 ") + m_station->name;
    case Kind::Playing:
        return QStringLiteral("正在播放 ") + m_station->name;
    case Kind::Paused:
        return QStringLiteral("已暂停 ") + m_station->name;
    case Kind::Reconnecting:
        return QStringLiteral("正在重新连接 ") + m_station->name;
    case Kind::Failed:
        return m_failureMessage;
    case Kind::Idle:
        break;
    }
    return std::nullopt;
}

// Doubles from one second: attempt 1 gives 1000 << 0 = 1000 ms, attempt 3 gives 1000 << 2 = 4000
// ms. The clamp holds the shift within 0 to 4, so attempt 0 still waits 1 s and attempt 9 waits 16
// s.
std::chrono::milliseconds MacAudioPlayer::reconnectDelay(int attempt)
{
    return std::chrono::milliseconds(1000 << std::clamp(attempt - 1, 0, 4));
}

MacAudioPlayer::MacAudioPlayer(QObject *parent)
    : MacAudioPlayer(std::make_unique<GStreamerAudioEngine>(), nullptr, parent)
{
}

// The engine must not be null, as it is used at once.
MacAudioPlayer::MacAudioPlayer(std::unique_ptr<AudioEngine> engine, std::shared_ptr<TimerScheduling> timers,
                               QObject *parent)
    : QObject(parent)
    , m_engine(std::move(engine))
    , m_timers(timers ? std::move(timers) : std::make_shared<EventLoopTimerScheduling>())
{
    m_engine->setVolume(m_volume);
    connect(m_engine.get(), &AudioEngine::audioStarted, this, &MacAudioPlayer::audioStarted);
    connect(m_engine.get(), &AudioEngine::streamFailed, this,
            [this](AudioEngine::StreamId stream, AudioEngine::Failure failure, const QString &) {
                // The third signal argument is ignored; the listener sees only the fixed wording
                // for the failure kind.
                streamStopped(stream, failureReason(failure));
            });
    connect(m_engine.get(), &AudioEngine::streamEnded, this, [this](AudioEngine::StreamId stream) {
        streamStopped(stream, disconnectedReason());
    });
}

MacAudioPlayer::~MacAudioPlayer()
{
    // The timer callbacks capture this, so their handles go before anything else is torn down.
    cancelWaits();
    // The engine goes first, so that nothing it reports reaches a half-destroyed player.
    m_engine.reset();
}

void MacAudioPlayer::play(const Station &station)
{
    const auto url = station.playableURL();
    if (!url) {
        const QString message = cannotPlay(station, QStringLiteral("电台地址无效"));
        // m_currentStation, m_url and m_stream keep the earlier station. Waits still pending for
        // it find the status Failed and leave it alone.
        Log::warning(lcRadio, logPrefix + message
                                      + QStringLiteral(" (\"%1\" is not an http or https address with a host)")
                                                .arg(station.streamURL.trimmed()));
        // The stream goes on, no longer shown as playing: nothing watches it.
        m_outputCheck.reset();
        setStatus(PlaybackStatus::failed(message, station));
        return;
    }
    // Waits of the previous stream would otherwise fire against the new one, for instance its
    // first-audio limit while the new station is still loading.
    cancelWaits();
    // A new command gets the full number of reconnect attempts. The URL is kept because
    // startStream() opens it again on each of them.
    m_attemptsMade = 0;
    m_currentStation = station;
    m_url = *url;
    setStatus(PlaybackStatus::loading(station));
    startStream();
}

void MacAudioPlayer::pause()
{
    cancelWaits();
    // m_stream keeps its id, yet later reports of that stream change nothing: audioStarted() and
    // streamStopped() both ignore the Paused and Idle kinds.
    m_engine->pause();
    if (m_currentStation)
        setStatus(PlaybackStatus::paused(*m_currentStation));
    else
        setStatus(PlaybackStatus::idle());
}

void MacAudioPlayer::setVolume(float volume)
{
    // Not a number counts as silence.
    const float clamped = !(volume > 0.0F) ? 0.0F : (volume > 1.0F ? 1.0F : volume);
    // Compared after clamping, so 1.5 at full volume emits no signal. The engine is still given
    // the value.
    const bool changed = clamped != m_volume;
    m_volume = clamped;
    m_engine->setVolume(m_volume);
    if (changed)
        Q_EMIT volumeChanged();
}

// The status is stored before the signal, so a slot that reads status() sees the new one. The
// signal goes out even if the status is equal to the old one.
void MacAudioPlayer::setStatus(PlaybackStatus status)
{
    m_status = std::move(status);
    Q_EMIT statusChanged();
}

// Shared by the first opening and each reconnect. The new id replaces the old one, which cuts off
// reports of earlier streams, and the first-audio limit starts again in full.
void MacAudioPlayer::startStream()
{
    m_engine->setVolume(m_volume);
    m_stream = m_engine->play(m_url);
    m_firstAudioWait = m_timers->scheduleOnce(firstAudioLimit, [this] { firstAudioOverdue(); });
}

void MacAudioPlayer::audioStarted(AudioEngine::StreamId stream)
{
    if (stream != m_stream || !m_currentStation)
        return;
    const auto kind = m_status.kind();
    // A repeated report while Playing must not restart the output checks, and one that arrives
    // after a pause must not show the station as playing.
    if (kind != PlaybackStatus::Kind::Loading && kind != PlaybackStatus::Kind::Reconnecting)
        return;
    m_firstAudioWait.reset();
    m_reconnectDeadline.reset();
    if (kind == PlaybackStatus::Kind::Reconnecting) {
        Log::info(lcRadio, logPrefix + QStringLiteral("%1 plays again after %2 attempt(s)")
                                               .arg(m_currentStation->name)
                                               .arg(m_attemptsMade));
        // The count is not cleared yet: a break before this wait ends goes on from the attempts
        // already made. A first start needs no such wait, because play() has just set the count to
        // 0.
        m_steadyWait = m_timers->scheduleOnce(steadyPlayTime, [this] {
            m_steadyWait.reset();
            m_attemptsMade = 0;
        });
    }
    setStatus(PlaybackStatus::playing(*m_currentStation));
    watchOutput();
}

void MacAudioPlayer::watchOutput()
{
    // The count at this moment is the baseline; only a change from it shows that audio still
    // flows.
    m_outputSeen = m_engine->outputBufferCount();
    m_quietChecks = 0;
    m_outputCheck = m_timers->scheduleOnce(stallCheckInterval, [this] { checkOutput(); });
}

// Each look arms the next one. If the count is 40 at the start, 55 at the first look and stays 55,
// looks two to seven raise m_quietChecks to 6, and the stream is given up 6 * 500 = 3000 ms after
// the first look.
void MacAudioPlayer::checkOutput()
{
    m_outputCheck.reset();
    if (!m_currentStation || m_status.kind() != PlaybackStatus::Kind::Playing)
        return;
    const qint64 seen = m_engine->outputBufferCount();
    if (seen != m_outputSeen) {
        m_outputSeen = seen;
        m_quietChecks = 0;
    } else if (++m_quietChecks >= stallChecks) {
        Log::warning(lcRadio, logPrefix + QStringLiteral("no audio from %1 for %2 ms while playing")
                                                  .arg(m_currentStation->name)
                                                  .arg(stallLimit.count()));
        m_engine->stop();
        // The status is still Playing here, so a stall takes the same path as a break reported by
        // the engine.
        streamStopped(m_stream, noAudioReason());
        return;
    }
    m_outputCheck = m_timers->scheduleOnce(stallCheckInterval, [this] { checkOutput(); });
}

void MacAudioPlayer::streamStopped(AudioEngine::StreamId stream, const QString &reason)
{
    if (stream != m_stream || !m_currentStation)
        return;
    switch (m_status.kind()) {
    case PlaybackStatus::Kind::Loading:
        // A stream that never played is not retried.
        fail(reason);
        break;
    case PlaybackStatus::Kind::Playing:
        // It played: a live stream that breaks off is opened again.
        m_steadyWait.reset();
        m_outputCheck.reset();
        Log::warning(lcRadio, logPrefix + QStringLiteral("the stream of %1 broke off").arg(m_currentStation->name));
        // Armed once per break and before reconnectOrFail(), whose fail() must be able to cancel
        // it. It spans all attempts: if each one opens but stays silent, they start at 1 s and 15
        // s, and the third, due at 31 s, is cut off by the limit at 30 s.
        m_reconnectDeadline = m_timers->scheduleOnce(reconnectLimit, [this] {
            m_reconnectDeadline.reset();
            if (m_status.kind() != PlaybackStatus::Kind::Reconnecting)
                return;
            Log::warning(lcRadio, logPrefix + QStringLiteral("%1 did not come back within %2 s")
                                                      .arg(m_currentStation->name)
                                                      .arg(reconnectLimit.count() / 1000));
            m_engine->stop();
            fail(disconnectedReason());
        });
        reconnectOrFail(reason);
        break;
    case PlaybackStatus::Kind::Reconnecting:
        // The deadline keeps running from the original break.
        reconnectOrFail(reason);
        break;
    default:
        break;
    }
}

void MacAudioPlayer::firstAudioOverdue()
{
    m_firstAudioWait.reset();
    const auto kind = m_status.kind();
    if (!m_currentStation || (kind != PlaybackStatus::Kind::Loading && kind != PlaybackStatus::Kind::Reconnecting))
        return;
    Log::warning(lcRadio, logPrefix + QStringLiteral("no audio from %1 within %2 s")
                                              .arg(m_currentStation->name)
                                              .arg(firstAudioLimit.count() / 1000));
    // A silent stream may still be open, so it is stopped before the next one or the failure.
    m_engine->stop();
    if (kind == PlaybackStatus::Kind::Loading)
        fail(noAudioReason());
    else
        reconnectOrFail(noAudioReason());
}

void MacAudioPlayer::reconnectOrFail(const QString &why)
{
    // The stream may have failed before its first audio; its wait would otherwise fire during the
    // pause and use up another attempt.
    m_firstAudioWait.reset();
    if (m_attemptsMade >= reconnectAttempts) {
        Log::warning(lcRadio, logPrefix + QStringLiteral("gave up on %1 after %2 attempts (%3)")
                                                  .arg(m_currentStation->name)
                                                  .arg(m_attemptsMade)
                                                  .arg(why));
        // A server that refuses, or a stream that opens and stays silent,
        // is named as such; anything else is a lost connection.
        const bool named = why == failureReason(AudioEngine::Failure::Refused) || why == noAudioReason();
        fail(named ? why : disconnectedReason());
        return;
    }
    const int attempt = ++m_attemptsMade;
    const auto delay = reconnectDelay(attempt);
    Log::info(lcRadio, logPrefix + QStringLiteral("opening %1 again in %2 ms, attempt %3 of %4 (%5)")
                                           .arg(m_currentStation->name)
                                           .arg(delay.count())
                                           .arg(attempt)
                                           .arg(reconnectAttempts)
                                           .arg(why));
    // Late reports of the dead stream no longer match during the pause, so one break cannot count
    // twice.
    m_stream = 0;
    setStatus(PlaybackStatus::reconnecting(*m_currentStation, attempt));
    m_reconnectWait = m_timers->scheduleOnce(delay, [this] {
        m_reconnectWait.reset();
        if (m_status.kind() == PlaybackStatus::Kind::Reconnecting)
            startStream();
    });
}

// Needs m_currentStation to be set, which the callers check beforehand. Dropping the waits also
// ends a reconnect deadline that is still running.
void MacAudioPlayer::fail(const QString &reason)
{
    cancelWaits();
    m_stream = 0;
    const QString message = cannotPlay(*m_currentStation, reason);
    Log::warning(lcRadio, logPrefix + message);
    setStatus(PlaybackStatus::failed(message, m_currentStation));
}

void MacAudioPlayer::cancelWaits()
{
    m_firstAudioWait.reset();
    m_reconnectWait.reset();
    m_reconnectDeadline.reset();
    m_steadyWait.reset();
    m_outputCheck.reset();
}
