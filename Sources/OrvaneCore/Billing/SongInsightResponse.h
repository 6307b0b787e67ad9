#pragma once

// The product server's background material on a recognised song, in the JSON
// shapes in which it travels. Keys equal the field names; absent optionals are
// left out when encoding and read as absent when missing or null.

#include <QJsonObject>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QUrl>

#include <optional>

enum class SongInsightStatus {
    processing,  // still being prepared; ask again
    ready,       // complete
    unavailable, // the server has no insight for this song
    failed,      // the server gave up
};

QString toString(SongInsightStatus status);
// Exact, case-sensitive match of the raw texts.
std::optional<SongInsightStatus> songInsightStatusFromString(const QString &text);

struct SongInsightSource
{
    QString title;
    QUrl url;

    // Identity for lists: the link's text.
    QString id() const;

    static SongInsightSource fromJson(const QJsonObject &object);
    QJsonObject toJson() const;

    bool operator==(const SongInsightSource &) const = default;
};

struct SongInsightCredit
{
    QString role;
    QString name;
    std::optional<SongInsightSource> source = std::nullopt;
    std::optional<QString> excerpt = std::nullopt;
    std::optional<QString> sourceTier = std::nullopt;

    // "role::name"
    QString id() const;

    static SongInsightCredit fromJson(const QJsonObject &object);
    QJsonObject toJson() const;

    bool operator==(const SongInsightCredit &) const = default;
};

struct SongInsightCreatorWork
{
    std::optional<QString> role = std::nullopt;
    QString creator;
    QString title;
    QString artist;
    std::optional<QUrl> url = std::nullopt;

    // "creator::title::artist"
    QString id() const;

    static SongInsightCreatorWork fromJson(const QJsonObject &object);
    QJsonObject toJson() const;

    bool operator==(const SongInsightCreatorWork &) const = default;
};

struct SongInsightPayload
{
    QString story;
    QList<SongInsightCredit> credits;
    QList<SongInsightCreatorWork> creatorWorks;
    QList<SongInsightSource> sources;

    // Every key is required; the lists may be empty.
    static SongInsightPayload fromJson(const QJsonObject &object);
    QJsonObject toJson() const;

    bool operator==(const SongInsightPayload &) const = default;
};

struct SongInsightResponse
{
    SongInsightStatus status = SongInsightStatus::processing;
    std::optional<QString> cacheKey = std::nullopt;
    std::optional<SongInsightPayload> payload = std::nullopt;
    std::optional<QString> message = std::nullopt;

    static SongInsightResponse fromJson(const QJsonObject &object);
    QJsonObject toJson() const;

    bool operator==(const SongInsightResponse &) const = default;
};

Q_DECLARE_METATYPE(SongInsightPayload)
Q_DECLARE_METATYPE(SongInsightResponse)
