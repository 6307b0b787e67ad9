/*
 * Sorts a station search into one kind by its flag, message text and station count. The tests run
 * in a fixed order and the first that fits wins.
 */
#include "OrvaneCore/Display/StationSearchDisplayState.h"

#include "OrvaneCore/Support/Text.h"

StationSearchDisplayState StationSearchDisplayState::make(bool isSearching, const std::optional<QString> &message,
                                                          qsizetype visibleStationCount)
{
    // A blank message is kept here; only an absent one gets the default.
    if (isSearching)
        return {Kind::loading, message.value_or(QStringLiteral("正在载入电台..."))};
    const auto shown = Text::nonBlank(message);
    if (!shown)
        return {Kind::idle, std::nullopt};
    // Comes before the count test, so a failure message with no stations visible stays a failure.
    if (shown->contains(QStringLiteral("失败")))
        return {Kind::failure, shown};
    if (shown->contains(QStringLiteral("没有找到")) || visibleStationCount == 0)
        return {Kind::empty, shown};
    return {Kind::success, shown};
}

QString toString(StationSearchDisplayState::Kind kind)
{
    using Kind = StationSearchDisplayState::Kind;
    switch (kind) {
    case Kind::idle: return QStringLiteral("idle");
    case Kind::loading: return QStringLiteral("loading");
    case Kind::success: return QStringLiteral("success");
    case Kind::empty: return QStringLiteral("empty");
    case Kind::failure: return QStringLiteral("failure");
    }
    Q_UNREACHABLE();
}
