#pragma once

#include <QJsonObject>
#include <QString>

#include <optional>

// The body of a listener's correction of a song insight.
struct SongInsightFeedbackRequest
{
    QString cacheKey;     // the insight the feedback is about
    QString feedbackType; // a code such as "incorrect_credits" or "other"
    std::optional<QString> description = std::nullopt;
    std::optional<QString> contact = std::nullopt;

    static SongInsightFeedbackRequest fromJson(const QJsonObject &object);
    QJsonObject toJson() const;

    bool operator==(const SongInsightFeedbackRequest &) const = default;
};
