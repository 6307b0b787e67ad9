/*
 * Turns a platform's availability and two activity flags into what its button shows. Three small
 * helpers each set exactly one flag, and all states are built through them, which keeps the flags
 * exclusive. The general make words its help text from a platform name, while the two action-menu
 * functions share one decision routine and differ only in their texts. Both paths test opening,
 * then checking or unknown availability, then the availability itself.
 */
#include "OrvaneCore/Display/MusicPlatformButtonDisplayState.h"

namespace {

// The braces fill the struct by position: isEnabled, isDimmed, showsProgress, helpText. Reordering
// the fields would silently change what these three helpers mean.
MusicPlatformButtonDisplayState enabled(QString helpText)
{
    return {true, false, false, std::move(helpText)};
}

MusicPlatformButtonDisplayState dimmed(QString helpText)
{
    return {false, true, false, std::move(helpText)};
}

MusicPlatformButtonDisplayState inProgress(QString helpText)
{
    return {false, false, true, std::move(helpText)};
}

// The four texts are initialised by position below, so their order here must match both tables.
struct ActionMenuTexts
{
    QString opening;
    QString checking;
    QString available;
    QString unavailable;
};

MusicPlatformButtonDisplayState actionMenuState(const ActionMenuTexts &texts,
                                                std::optional<MusicPlatformPlaybackAvailability> availability,
                                                bool isChecking, bool isOpening)
{
    // With both flags set, the opening text is shown, even if the availability is still absent.
    if (isOpening)
        return inProgress(texts.opening);
    // This also guards the dereference below: past this point the availability holds a value.
    if (isChecking || !availability)
        return inProgress(texts.checking);
    if (canOpen(*availability))
        return enabled(texts.available);
    return dimmed(texts.unavailable);
}

} // namespace

MusicPlatformButtonDisplayState MusicPlatformButtonDisplayState::make(
    const QString &platformName, std::optional<MusicPlatformPlaybackAvailability> availability, bool isChecking,
    bool isOpening)
{
    if (isOpening)
        return inProgress(QStringLiteral("正在打开") + platformName);
    if (isChecking || !availability)
        return inProgress(QStringLiteral("正在检查") + platformName + QStringLiteral("可播放状态"));
    // Playable and preview both enable the button and differ only in the help text, for example "在
    // QQ 音乐播放" against "在 QQ 音乐试听".
    switch (*availability) {
    case MusicPlatformPlaybackAvailability::playable:
        return enabled(QStringLiteral("在 ") + platformName + QStringLiteral("播放"));
    case MusicPlatformPlaybackAvailability::preview:
        return enabled(QStringLiteral("在 ") + platformName + QStringLiteral("试听"));
    case MusicPlatformPlaybackAvailability::unavailable:
        return dimmed(platformName + QStringLiteral("暂不可播放"));
    }
    Q_UNREACHABLE();
    return {};
}

namespace NetEaseActionMenuDisplayState {

MusicPlatformButtonDisplayState make(std::optional<MusicPlatformPlaybackAvailability> availability, bool isChecking,
                                     bool isOpening)
{
    // Built on the first call and shared by later ones; actionMenuState only reads it.
    static const ActionMenuTexts texts{
        QStringLiteral("正在打开网易云音乐"),
        QStringLiteral("正在检查网易云音乐可播放状态"),
        QStringLiteral("网易云音乐：打开、添加到喜欢或收藏到歌单"),
        QStringLiteral("网易云音乐暂不可播放"),
    };
    return actionMenuState(texts, availability, isChecking, isOpening);
}

} // namespace NetEaseActionMenuDisplayState

namespace QQMusicActionMenuDisplayState {

MusicPlatformButtonDisplayState make(std::optional<MusicPlatformPlaybackAvailability> availability, bool isChecking,
                                     bool isOpening)
{
    static const ActionMenuTexts texts{
        QStringLiteral("正在打开 QQ 音乐"),
        QStringLiteral("正在检查 QQ 音乐可播放状态"),
        QStringLiteral("QQ 音乐：打开、添加到喜欢或收藏到歌单"),
        QStringLiteral("QQ 音乐暂不可播放"),
    };
    return actionMenuState(texts, availability, isChecking, isOpening);
}

} // namespace QQMusicActionMenuDisplayState
