/*
 * Pure mappings from one playback status to the texts, colour and symbol the views show; nothing
 * is stored between calls. The first four functions switch over the status kind with no default
 * label, so a compiler that checks switches can point out a kind left unhandled. Kinds without a
 * text of their own break out to the shared return at the end.
 */
#include "ViewModels/PlaybackStatusText.h"

#include "Design/NeonColors.h"
#include "Design/PlayButtonText.h"

namespace PlaybackStatusText {

using Kind = Status::Kind;

QString statusLine(const Status &status)
{
    switch (status.kind()) {
    case Kind::Playing:
        return QStringLiteral("正在播放");
    case Kind::Loading:
        return QStringLiteral("正在连接");
    case Kind::Reconnecting:
        // Each arg() call fills the lowest-numbered placeholder left, so the attempt must come
        // before the limit: attempt 1 of 3 gives 1/3.
        return QStringLiteral("正在重新连接（%1/%2）").arg(status.attempt()).arg(MacAudioPlayer::reconnectAttempts);
    case Kind::Failed:
        // A failure without a message gives an empty line, not the paused text.
        return status.message().value_or(QString());
    case Kind::Paused:
    case Kind::Idle:
        break;
    }
    return QStringLiteral("已暂停");
}

QColor statusColor(const Status &status)
{
    const auto &palette = NeonColors::palette();
    switch (status.kind()) {
    case Kind::Playing:
        return palette.cyan;
    case Kind::Loading:
    case Kind::Reconnecting:
        return palette.gold;
    case Kind::Failed:
        return palette.red;
    case Kind::Paused:
    case Kind::Idle:
        break;
    }
    return QColor::fromRgbF(1, 1, 1, 0.5F);
}

std::optional<QString> notice(const Status &status)
{
    switch (status.kind()) {
    case Kind::Loading:
    case Kind::Reconnecting:
    case Kind::Failed:
        return status.message();
    case Kind::Playing:
    case Kind::Paused:
    case Kind::Idle:
        break;
    }
    return std::nullopt;
}

QString cardLabel(const Status &status)
{
    switch (status.kind()) {
    case Kind::Playing:
        return QStringLiteral("ON AIR");
    case Kind::Loading:
        return QStringLiteral("CONNECTING");
    case Kind::Reconnecting:
        return QStringLiteral("RECONNECTING");
    case Kind::Failed:
        return QStringLiteral("NO SIGNAL");
    case Kind::Paused:
    case Kind::Idle:
        break;
    }
    return QStringLiteral("READY");
}

QString playSymbol(const Status &status)
{
    // Retry needs a station to go back to; a failure without one gets the ordinary symbol, chosen
    // by isActive(). playLabel() tests the same condition, so symbol and label stay in step.
    if (status.kind() == Kind::Failed && status.station())
        return QStringLiteral("arrow.clockwise");
    return PlayButtonText::symbol(status.isActive());
}

QString playLabel(const Status &status)
{
    if (status.kind() == Kind::Failed && status.station())
        return QStringLiteral("重试");
    return PlayButtonText::label(status.isActive());
}

} // namespace PlaybackStatusText
