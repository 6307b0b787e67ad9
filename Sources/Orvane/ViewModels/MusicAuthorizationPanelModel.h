#pragma once

#include "OrvaneCore/Integrations/QQMusicWebLogin.h"
#include "OrvaneCore/Support/CancellationToken.h"

#include <QColor>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>

class AppState;
class Sleeper;

// The authorisation overlay of one music platform while the central state
// holds its prompt: the QR code, the status message, cancel, and for QQ
// Music the choice between scanning with QQ and the web login (WeChat or,
// without a usable QR code, QQ). While shown it asks the central state for
// the outcome at once and then 2 s after each answer; a new prompt (another
// installation or QR key) restarts that loop, closing the overlay ends it.
class MusicAuthorizationPanelModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the main window's account views")

    Q_PROPERTY(bool active READ isActive NOTIFY promptChanged)
    // NetEase only: an authorisation is being started and no prompt is there yet.
    Q_PROPERTY(bool showsLoading READ showsLoading NOTIFY loadingChanged)
    Q_PROPERTY(int z READ z CONSTANT)
    Q_PROPERTY(int loadingZ READ loadingZ CONSTANT)
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QString loadingText READ loadingText CONSTANT)
    Q_PROPERTY(QString logoName READ logoName CONSTANT)
    Q_PROPERTY(QColor logoColor READ logoColor CONSTANT)
    Q_PROPERTY(QColor glowColor READ glowColor CONSTANT)
    Q_PROPERTY(bool titleCentred READ titleCentred CONSTANT)
    // QQ Music's panel: the mode switch, the login area and the status row.
    Q_PROPERTY(bool hasModeSwitch READ hasModeSwitch CONSTANT)
    Q_PROPERTY(QString message READ message NOTIFY promptChanged)
    Q_PROPERTY(bool hasQRImage READ hasQRImage NOTIFY promptChanged)
    Q_PROPERTY(QImage qrImage READ qrImage NOTIFY promptChanged)
    // QQ Music: "qq" or "wechat", and what depends on it.
    Q_PROPERTY(QString loginMode READ loginModeName NOTIFY modeChanged)
    Q_PROPERTY(QString explanation READ explanation NOTIFY modeChanged)
    Q_PROPERTY(bool showsQRImage READ showsQRImage NOTIFY modeChanged)
    Q_PROPERTY(bool showsWebLogin READ showsWebLogin NOTIFY modeChanged)
    Q_PROPERTY(QString hint READ hint CONSTANT)
    Q_PROPERTY(QString cancelText READ cancelText CONSTANT)
    // Maps with mode, title, selected.
    Q_PROPERTY(QVariantList modes READ modes NOTIFY modeChanged)
    // The official web login's view, loaded by file name while shown (its
    // `loginMode` is this model's); empty when the login pages' library cannot be opened.
    Q_PROPERTY(QString webViewSource READ webViewSource CONSTANT)

public:
    enum class Platform { netEase, qqMusic };

    static constexpr std::chrono::milliseconds pollPause{2000};

    // `sleeper`: the pause between polls (event-loop pauses when none).
    MusicAuthorizationPanelModel(Platform platform, AppState &state, std::shared_ptr<Sleeper> sleeper = nullptr,
                                 QObject *parent = nullptr);
    ~MusicAuthorizationPanelModel() override;

    // The prompt's QR text as an image: after the first comma when there is
    // one (a data URL), Base64 with foreign characters skipped, then a
    // picture of a bounded size. None for no text, an empty text, bad
    // Base64 or bytes that are no picture.
    static std::optional<QImage> decodeQRImage(const std::optional<QString> &text);
    static constexpr int largestQRSide = 2048;

    bool isActive() const { return !m_promptID.isEmpty(); }
    bool showsLoading() const;
    int z() const { return m_platform == Platform::netEase ? 118 : 119; }
    static int loadingZ() { return 117; }
    QString title() const;
    static QString loadingText() { return QStringLiteral("正在获取网易云音乐授权二维码…"); }
    QString logoName() const;
    QColor logoColor() const;
    QColor glowColor() const;
    bool titleCentred() const { return m_platform == Platform::netEase; }
    bool hasModeSwitch() const { return m_platform == Platform::qqMusic; }
    const QString &message() const { return m_message; }
    bool hasQRImage() const { return m_qrImage.has_value(); }
    QImage qrImage() const { return m_qrImage.value_or(QImage()); }
    QQMusicOfficialLoginMode loginMode() const { return m_loginMode; }
    QString loginModeName() const { return toString(m_loginMode); }
    QString explanation() const;
    bool showsQRImage() const;
    bool showsWebLogin() const;
    static QString hint() { return QStringLiteral("请打开手机 QQ 的扫一扫；不要用 QQ 音乐 App 扫这个码。"); }
    static QString cancelText() { return QStringLiteral("取消授权"); }
    QVariantList modes() const;
    static QString webViewSource();
    const QString &promptID() const { return m_promptID; }

    Q_INVOKABLE void cancel();
    // A mode button: the panel's mode, stored for the next authorisation.
    Q_INVOKABLE void selectLoginMode(const QString &mode);
    // What the web login found: handed to the central state, not awaited.
    Q_INVOKABLE void submitCookie(const QString &cookie);
    Q_INVOKABLE void submitAuthorizationCode(const QString &code, const QString &loginType);

Q_SIGNALS:
    void promptChanged();
    void loadingChanged();
    void modeChanged();

private:
    void update();
    void startPolling();
    static QCoro::Task<void> poll(QPointer<AppState> state, Platform platform, std::shared_ptr<Sleeper> sleeper,
                                  CancellationToken token);

    Platform m_platform;
    QPointer<AppState> m_state;
    std::shared_ptr<Sleeper> m_sleeper;
    QString m_promptID; // installationID + "::" + qrKey; empty: no prompt
    QString m_message;
    std::optional<QString> m_qrText;
    std::optional<QImage> m_qrImage;
    QQMusicOfficialLoginMode m_loginMode = QQMusicOfficialLoginMode::qq;
    CancellationToken m_polling;
};
