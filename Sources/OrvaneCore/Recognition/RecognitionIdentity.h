#pragma once

#include <QString>

#include <optional>

// Tells whether a new match is the same song as the current one: by the
// catalogue identifier when there is one ("catalog:<id>", strong), else by the
// folded title and artist ("weak:<title>::<artist>").
struct RecognitionIdentity
{
    QString key;
    bool strong = false;

    static RecognitionIdentity make(const std::optional<QString> &id, const std::optional<QString> &title,
                                    const std::optional<QString> &artist);

    bool operator==(const RecognitionIdentity &) const = default;
};
