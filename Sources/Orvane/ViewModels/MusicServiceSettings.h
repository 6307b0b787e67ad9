#pragma once

#include <QColor>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

// What one music-platform row of the settings page shows, from the central
// state's values for that platform.
struct MusicServiceRowState
{
    enum class Control { progress, retry, revoke, authorize };
    enum class Tone { failed, authorized, plain };

    struct Inputs
    {
        bool hasStatus = false;
        bool authorized = false;
        std::optional<QString> displayName;
        std::optional<QString> statusError;
        bool hasPrompt = false;
        bool isStarting = false;
        // Without an installation identity no status can ever be fetched.
        bool hasInstallationIdentity = true;
    };

    QString statusText;
    Tone tone = Tone::plain;
    Control control = Control::authorize;

    // First rule that applies: authorising ("正在授权…", progress), loading
    // ("加载中…", progress), failed ("状态获取失败", "重试"), authorised
    // ("已授权：" + name or "当前账号", "解除授权"), else "未授权" with
    // "授权账号". The tone follows the error, then the link, on its own. An
    // installation without identity counts as failed: its status can never
    // load, and "重试" tries again once an identity exists.
    static MusicServiceRowState make(const Inputs &inputs);

    // "重试", "解除授权", "授权账号"; empty for the progress indicator.
    static QString controlTitle(Control control);
    // Red at 0.82, mint, or white at 0.56.
    static QColor toneColor(Tone tone);

    bool operator==(const MusicServiceRowState &) const = default;
};

// One row of the settings page's music-service card, kept in step with the
// central state by its owner; the buttons call the owner's actions.
class MusicServiceRowModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the settings page model")

    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QString imageName READ imageName CONSTANT)
    Q_PROPERTY(QString statusText READ statusText NOTIFY changed)
    Q_PROPERTY(QColor statusColor READ statusColor NOTIFY changed)
    Q_PROPERTY(bool showsProgress READ showsProgress NOTIFY changed)
    Q_PROPERTY(QString buttonTitle READ buttonTitle NOTIFY changed)
    Q_PROPERTY(QColor buttonColor READ buttonColor NOTIFY changed)

public:
    struct Actions
    {
        std::function<void()> authorize;
        std::function<void()> retry;
        std::function<void()> revoke;
    };

    MusicServiceRowModel(QString title, QString imageName, Actions actions, QObject *parent = nullptr);

    const MusicServiceRowState &state() const { return m_state; }
    void setState(const MusicServiceRowState &state);

    const QString &title() const { return m_title; }
    const QString &imageName() const { return m_imageName; }
    QString statusText() const { return m_state.statusText; }
    QColor statusColor() const { return MusicServiceRowState::toneColor(m_state.tone); }
    bool showsProgress() const { return m_state.control == MusicServiceRowState::Control::progress; }
    QString buttonTitle() const { return MusicServiceRowState::controlTitle(m_state.control); }
    QColor buttonColor() const;

    // The row's one button: retry, revoke or authorise, by the state.
    Q_INVOKABLE void activate();

Q_SIGNALS:
    void changed();

private:
    QString m_title;
    QString m_imageName;
    Actions m_actions;
    MusicServiceRowState m_state;
};
