#pragma once

#include "Playback/MacAudioPlayer.h"

#include <QColor>
#include <QString>

#include <optional>

// How the player's status reads where the listener looks: the mini player's
// status line, the full player's notice over its transport, the sidebar's
// on-air card, the tray strip, and the play button.
namespace PlaybackStatusText {

using Status = MacAudioPlayer::PlaybackStatus;

// The mini player's status line: "正在播放", "已暂停", "正在连接",
// "正在重新连接（1/3）", or the failure's whole message.
QString statusLine(const Status &status);
// The colour of that line: cyan while audio plays, gold while (re)connecting,
// red after a failure, dimmed white otherwise.
QColor statusColor(const Status &status);
// What a view shows besides the station while the stream is not simply
// playing or paused: the player's message while it connects or reconnects,
// and after a failure ("无法播放 <台名>：<原因>"); absent otherwise.
std::optional<QString> notice(const Status &status);
// The sidebar card's state label: "ON AIR", "CONNECTING", "RECONNECTING",
// "NO SIGNAL" after a failure, "READY" otherwise.
QString cardLabel(const Status &status);
// The play button: pause while the listener has sound asked for, try again
// after a failure, play otherwise.
QString playSymbol(const Status &status);
QString playLabel(const Status &status);

} // namespace PlaybackStatusText
