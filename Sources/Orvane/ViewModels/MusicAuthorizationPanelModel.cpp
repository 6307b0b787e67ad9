/*
 * Drives one platform's authorisation overlay from the prompt held by the central state. Each
 * prompt change runs update(), which copies the prompt's fields, decodes the QR picture if its
 * text changed, emits the signals and restarts polling if the prompt's ID differs. The polling
 * loop never writes to the panel: its answers change the central state, whose signals lead back to
 * update(). An empty prompt ID means that the overlay is closed, and both polling and web login
 * submissions depend on it.
 */
#include "ViewModels/MusicAuthorizationPanelModel.h"

#include "Design/NeonColors.h"
#include "OrvaneCore/Support/Errors.h"
#include "OrvaneCore/Support/Log.h"
#include "State/AppState.h"
#include "WebLogin/WebLoginPages.h"
#include "OrvaneCore/Support/Timing.h"

#include <QBuffer>
#include <QImageReader>

namespace {

// Longer QR texts are not decoded (a QR picture is a few kilobytes).
constexpr qsizetype largestQRText = 4 * 1024 * 1024;

const QColor netEaseRed = QColor::fromRgbF(0.82f, 0.05f, 0.05f);

// Everything is passed by value, so the submission can go on after the panel is destroyed; the
// weak pointer covers a central state that is already gone.
QCoro::Task<void> submitCookieTo(QPointer<AppState> state, QString cookie)
{
    if (state)
        co_await state->submitQQMusicAuthorizationCookie(std::move(cookie));
}

QCoro::Task<void> submitCodeTo(QPointer<AppState> state, QString code, QString loginType)
{
    if (state)
        co_await state->submitQQMusicAuthorizationCode(std::move(code), std::move(loginType));
}

} // namespace

MusicAuthorizationPanelModel::MusicAuthorizationPanelModel(Platform platform, AppState &state,
                                                           std::shared_ptr<Sleeper> sleeper, QObject *parent)
    : QObject(parent)
    , m_platform(platform)
    , m_state(&state)
    , m_sleeper(sleeper ? std::move(sleeper) : std::make_shared<EventLoopSleeper>())
{
    if (platform == Platform::netEase) {
        connect(&state, &AppState::netEaseAuthorizationPromptChanged, this, &MusicAuthorizationPanelModel::update);
        // Connected signal to signal, as showsLoading() reads the central state directly and the
        // panel has no field to bring up to date.
        connect(&state, &AppState::isStartingNetEaseAuthorizationChanged, this,
                &MusicAuthorizationPanelModel::loadingChanged);
    } else {
        connect(&state, &AppState::qqMusicAuthorizationPromptChanged, this, &MusicAuthorizationPanelModel::update);
    }
    // A prompt may exist before the panel does, so it is read once here, and polling starts at
    // once if there is one.
    update();
}

MusicAuthorizationPanelModel::~MusicAuthorizationPanelModel()
{
    // The loop is a static coroutine with its own copies of what it needs, so destruction does not
    // end it; cancelling the token does.
    m_polling.cancel();
}

std::optional<QImage> MusicAuthorizationPanelModel::decodeQRImage(const std::optional<QString> &text)
{
    if (!text || text->isEmpty() || text->size() > largestQRText)
        return std::nullopt;
    // For "data:x;base64,QUJD" the comma is at index 13 and the payload is "QUJD". That decodes to
    // the bytes "ABC", which are no picture, so the result is nullopt further down.
    const qsizetype comma = text->indexOf(QLatin1Char(','));
    const QString payload = comma >= 0 ? text->mid(comma + 1) : *text;
    // Characters outside the alphabet (line breaks, spaces) are skipped.
    const auto decoded = QByteArray::fromBase64Encoding(payload.toLatin1());
    if (decoded.decodingStatus != QByteArray::Base64DecodingStatus::Ok || decoded.decoded.isEmpty())
        return std::nullopt;
    QByteArray bytes = decoded.decoded;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // The size is asked for before the pixels are decoded, so a small file that declares huge
    // dimensions is refused before its image memory is allocated. A side of 2048 passes and 2049
    // does not; a format that reports no size is refused too.
    const QSize size = reader.size();
    if (!size.isValid() || size.width() > largestQRSide || size.height() > largestQRSide)
        return std::nullopt;
    QImage image;
    if (!reader.read(&image) || image.isNull())
        return std::nullopt;
    return image;
}

bool MusicAuthorizationPanelModel::showsLoading() const
{
    // The pointer test comes before the two reads of the central state. Once a prompt exists this
    // is false, even while the starting flag is still set.
    return m_platform == Platform::netEase && m_state && !m_state->netEaseAuthorizationPrompt()
           && m_state->isStartingNetEaseAuthorization();
}

QString MusicAuthorizationPanelModel::title() const
{
    return m_platform == Platform::netEase ? QStringLiteral("授权网易云音乐") : QStringLiteral("授权 QQ 音乐");
}

QString MusicAuthorizationPanelModel::logoName() const
{
    return m_platform == Platform::netEase ? QStringLiteral("NetEaseLogo") : QStringLiteral("QQMusicLogo");
}

QColor MusicAuthorizationPanelModel::logoColor() const
{
    return m_platform == Platform::netEase ? netEaseRed : NeonColors::palette().mint;
}

QColor MusicAuthorizationPanelModel::glowColor() const
{
    return logoColor();
}

QString MusicAuthorizationPanelModel::explanation() const
{
    return m_loginMode == QQMusicOfficialLoginMode::wechat
               ? QStringLiteral("使用微信完成 QQ 音乐登录。确认后会自动继续刚才的收藏操作。")
               : QStringLiteral("打开手机 QQ 扫一扫。确认登录后会自动继续刚才的收藏操作。");
}

bool MusicAuthorizationPanelModel::showsQRImage() const
{
    if (m_platform == Platform::netEase)
        return m_qrImage.has_value();
    // In WeChat mode a decoded QR picture is kept but not shown, so switching back to QQ shows it
    // again without decoding.
    return m_loginMode == QQMusicOfficialLoginMode::qq && m_qrImage.has_value();
}

bool MusicAuthorizationPanelModel::showsWebLogin() const
{
    // For QQ Music exactly one of the picture and the web login is shown; an undecodable QR text
    // therefore leads to the web login.
    return m_platform == Platform::qqMusic && !showsQRImage();
}

QVariantList MusicAuthorizationPanelModel::modes() const
{
    QVariantList modes;
    for (const QQMusicOfficialLoginMode mode : {QQMusicOfficialLoginMode::qq, QQMusicOfficialLoginMode::wechat}) {
        modes.append(QVariantMap{
            {QStringLiteral("mode"), toString(mode)},
            {QStringLiteral("title"),
             mode == QQMusicOfficialLoginMode::qq ? QStringLiteral("QQ 扫码") : QStringLiteral("微信登录")},
            {QStringLiteral("selected"), mode == m_loginMode}});
    }
    return modes;
}

QString MusicAuthorizationPanelModel::webViewSource()
{
    return WebLoginPages::viewSource(QStringLiteral("QQMusicOfficialLoginWebView.qml"));
}

void MusicAuthorizationPanelModel::cancel()
{
    if (!m_state)
        return;
    // The panel changes none of its own fields here; it closes when the central state drops the
    // prompt and update() sees an empty ID.
    if (m_platform == Platform::netEase)
        m_state->cancelNetEaseAuthorization();
    else
        m_state->cancelQQMusicAuthorization();
}

void MusicAuthorizationPanelModel::selectLoginMode(const QString &mode)
{
    const std::optional<QQMusicOfficialLoginMode> chosen = qqMusicOfficialLoginModeFromString(mode);
    // An unknown mode name is ignored and leaves the stored preference untouched.
    if (!chosen || m_platform != Platform::qqMusic)
        return;
    if (m_loginMode != *chosen) {
        m_loginMode = *chosen;
        Q_EMIT modeChanged();
    }
    // Stored even when the panel's mode is unchanged, since the stored value may differ from it.
    if (m_state)
        m_state->userDefaults().setValue(QQMusicAuthorizationPreference::defaultKey, toString(*chosen));
}

void MusicAuthorizationPanelModel::submitCookie(const QString &cookie)
{
    // A web view can report late, so a result that arrives after the prompt has closed is dropped.
    if (m_platform == Platform::qqMusic && isActive())
        submitCookieTo(m_state, cookie);
}

void MusicAuthorizationPanelModel::submitAuthorizationCode(const QString &code, const QString &loginType)
{
    if (m_platform == Platform::qqMusic && isActive())
        submitCodeTo(m_state, code, loginType);
}

void MusicAuthorizationPanelModel::update()
{
    if (!m_state)
        return;
    QString id;
    QString message;
    std::optional<QString> qrText;
    if (m_platform == Platform::netEase) {
        if (const auto &prompt = m_state->netEaseAuthorizationPrompt()) {
            id = prompt->id();
            message = prompt->message;
            qrText = prompt->qrImage;
        }
    } else if (const auto &prompt = m_state->qqMusicAuthorizationPrompt()) {
        id = prompt->id();
        message = prompt->message;
        qrText = prompt->qrImage;
    }
    // Going from no ID to "a::1" is both appeared and restarted. From "a::1" to "a::2" is only
    // restarted, which keeps the mode picked in the open overlay. A new message under the same ID
    // is neither, so polling runs on.
    const bool appeared = m_promptID.isEmpty() && !id.isEmpty();
    const bool restarted = id != m_promptID;
    if (appeared && m_platform == Platform::qqMusic) {
        // Each showing of the overlay starts in the stored mode.
        const QQMusicOfficialLoginMode stored = QQMusicAuthorizationPreference(m_state->userDefaults()).selectedMode();
        if (stored != m_loginMode) {
            m_loginMode = stored;
            Q_EMIT modeChanged();
        }
    }
    m_promptID = id;
    m_message = message;
    // Comparing the text avoids decoding the same picture again when only the message changed.
    if (qrText != m_qrText) {
        m_qrText = qrText;
        m_qrImage = decodeQRImage(qrText);
        // showsQRImage and showsWebLogin depend on the picture but notify through modeChanged, so
        // promptChanged alone would leave their bindings stale.
        Q_EMIT modeChanged();
    }
    Q_EMIT promptChanged();
    Q_EMIT loadingChanged();
    // This comes last because a QCoro task runs at once up to its first suspension, so the first
    // poll begins with the panel's fields already settled. A closed prompt also counts as
    // restarted, which is how the old loop gets cancelled.
    if (restarted)
        startPolling();
}

void MusicAuthorizationPanelModel::startPolling()
{
    m_polling.cancel();
    // The old loop keeps its cancelled token, and the new loop needs a fresh one or it would end
    // at its first check.
    m_polling = CancellationToken();
    if (isActive())
        poll(m_state, m_platform, m_sleeper, m_polling);
}

QCoro::Task<void> MusicAuthorizationPanelModel::poll(QPointer<AppState> state, Platform platform,
                                                     std::shared_ptr<Sleeper> sleeper, CancellationToken token)
{
    while (state && !token.isCancelled()) {
        // The central state turns every failure of a poll into its own
        // messages; nothing reaches the panel.
        try {
            if (platform == Platform::netEase)
                co_await state->pollNetEaseAuthorization(token);
            else
                co_await state->pollQQMusicAuthorization(token);
        } catch (...) {
            // A failed poll is logged and the loop goes on to the pause, so one error does not end
            // the authorisation.
            Log::warning(lcApp, QStringLiteral("Authorization poll failed: ") + Log::describe(std::current_exception()));
        }
        // The central state may have been destroyed or the prompt replaced during the wait, so
        // both are tested again before pausing.
        if (!state || token.isCancelled())
            co_return;
        try {
            // The pause starts after the answer: a poll that takes 300 ms is followed by the next
            // one about 2300 ms after it began.
            co_await sleeper->sleep(pollPause, token);
        } catch (const CancellationError &) {
            co_return;
        } catch (...) {
            Log::warning(lcApp, QStringLiteral("Authorization poll stopped: ") + Log::describe(std::current_exception()));
            // Without a working pause the loop would poll with no gap, so any other failure of the
            // sleeper ends it.
            co_return;
        }
    }
}
