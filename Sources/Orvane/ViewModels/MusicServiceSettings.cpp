#include "ViewModels/MusicServiceSettings.h"

#include "Design/NeonColors.h"

namespace {

QColor withAlpha(QColor color, qreal alpha)
{
    color.setAlphaF(float(alpha));
    return color;
}

} // namespace

MusicServiceRowState MusicServiceRowState::make(const Inputs &inputs)
{
    const bool isAuthorizing = inputs.hasPrompt || inputs.isStarting;
    const bool cannotLoad = !inputs.hasInstallationIdentity && !inputs.hasStatus && !inputs.statusError;
    const bool isLoading = !inputs.hasStatus && !inputs.statusError && !cannotLoad;
    const bool failed = inputs.statusError.has_value() || cannotLoad;
    const bool authorized = inputs.hasStatus && inputs.authorized;

    MusicServiceRowState state;
    if (isAuthorizing)
        state.statusText = QStringLiteral("正在授权…");
    else if (isLoading)
        state.statusText = QStringLiteral("加载中…");
    else if (failed)
        state.statusText = QStringLiteral("状态获取失败");
    else if (authorized)
        state.statusText = QStringLiteral("已授权：") + inputs.displayName.value_or(QStringLiteral("当前账号"));
    else
        state.statusText = QStringLiteral("未授权");

    state.tone = failed ? Tone::failed : authorized ? Tone::authorized : Tone::plain;

    if (isAuthorizing || isLoading)
        state.control = Control::progress;
    else if (failed)
        state.control = Control::retry;
    else if (authorized)
        state.control = Control::revoke;
    else
        state.control = Control::authorize;
    return state;
}

QString MusicServiceRowState::controlTitle(Control control)
{
    switch (control) {
    case Control::progress: return QString();
    case Control::retry: return QStringLiteral("重试");
    case Control::revoke: return QStringLiteral("解除授权");
    case Control::authorize: return QStringLiteral("授权账号");
    }
    Q_UNREACHABLE();
}

QColor MusicServiceRowState::toneColor(Tone tone)
{
    switch (tone) {
    case Tone::failed: return withAlpha(NeonColors::palette().red, 0.82);
    case Tone::authorized: return NeonColors::palette().mint;
    case Tone::plain: return withAlpha(Qt::white, 0.56);
    }
    Q_UNREACHABLE();
}

MusicServiceRowModel::MusicServiceRowModel(QString title, QString imageName, Actions actions, QObject *parent)
    : QObject(parent)
    , m_title(std::move(title))
    , m_imageName(std::move(imageName))
    , m_actions(std::move(actions))
    , m_state(MusicServiceRowState::make({}))
{
}

void MusicServiceRowModel::setState(const MusicServiceRowState &state)
{
    if (state == m_state)
        return;
    m_state = state;
    Q_EMIT changed();
}

QColor MusicServiceRowModel::buttonColor() const
{
    if (m_state.control == MusicServiceRowState::Control::revoke)
        return withAlpha(NeonColors::palette().red, 0.82);
    return NeonColors::palette().mint;
}

void MusicServiceRowModel::activate()
{
    switch (m_state.control) {
    case MusicServiceRowState::Control::progress: return;
    case MusicServiceRowState::Control::retry:
        if (m_actions.retry)
            m_actions.retry();
        return;
    case MusicServiceRowState::Control::revoke:
        if (m_actions.revoke)
            m_actions.revoke();
        return;
    case MusicServiceRowState::Control::authorize:
        if (m_actions.authorize)
            m_actions.authorize();
        return;
    }
}
