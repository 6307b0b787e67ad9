#pragma once

#include <QString>

#include <optional>

// The state line of a station search or of a station list being loaded.
struct StationSearchDisplayState
{
    enum class Kind { idle, loading, success, empty, failure };

    Kind kind = Kind::idle;
    std::optional<QString> message;

    // Whether a retry is worth offering: after an empty result or a failure.
    bool canRetry() const { return kind == Kind::empty || kind == Kind::failure; }
    // Whether this state stands in place of a generic empty-list placeholder.
    bool replacesGenericEmptyState() const { return kind != Kind::idle; }

    // While searching: loading, with the message as given or
    // "正在载入电台...". Otherwise a blank or absent message is idle; a
    // message containing "失败" is a failure; one containing "没有找到", or
    // any message with no station visible, is empty; anything else is a
    // success. The message shown is then the trimmed one.
    static StationSearchDisplayState make(bool isSearching, const std::optional<QString> &message,
                                          qsizetype visibleStationCount);

    bool operator==(const StationSearchDisplayState &) const = default;
};

QString toString(StationSearchDisplayState::Kind kind);
