#pragma once

#include "OrvaneCore/Billing/SongInsightResponse.h"

#include <QColor>
#include <QDateTime>
#include <QImage>
#include <QList>
#include <QString>
#include <QTimeZone>

#include <array>
#include <optional>
#include <utility>

// The two share cards as values: everything a render needs, gathered once
// when a share starts. They are drawn by ShareCardRenderer, never shown on
// screen as they are.

// The texts of the song card.
struct ShareCardDisplayModel
{
    QString title;
    QString artist;
    QString album;
    QString artistAlbumLine;

    // Title, artist and album trimmed; a blank artist reads "未知歌手"; the
    // album joins the artist line only when it is not blank.
    static ShareCardDisplayModel make(const QString &title, const QString &artist,
                                      const std::optional<QString> &album);

    bool operator==(const ShareCardDisplayModel &) const = default;
};

// The card of a recognised song.
struct ShareCardView
{
    static constexpr int waveformBarCount = 32;

    QString title;  // as recognised (untrimmed)
    QString artist; // as recognised (untrimmed)
    std::optional<QString> album;
    QImage artworkImage; // the preloaded cover; null: none
    std::optional<QString> stationName;
    QDateTime timestamp; // when the share started
    std::optional<QDateTime> releaseDate;
    bool includesQRCode = false;
    std::array<double, waveformBarCount> waveformHeights{};

    // Stores the arguments and derives the bars from title and artist, so the
    // two renders of one share show the same waveform.
    static ShareCardView make(const QString &title, const QString &artist, const std::optional<QString> &album,
                              const QImage &artworkImage, const std::optional<QString> &stationName,
                              const QDateTime &timestamp, const std::optional<QDateTime> &releaseDate,
                              bool includesQRCode);

    // 32 bar heights between 8 and 40 points (steps of 0.01), a pure function
    // of the title and the artist: FNV-1a over the UTF-8 bytes of
    // title + U+0000 + artist seeds a linear congruential generator.
    static std::array<double, waveformBarCount> makeWaveformHeights(const QString &title, const QString &artist);

    // Whether the release row is drawn: a release date from 1971 on.
    bool showsReleaseRow(const QTimeZone &zone) const;
    // Whether the metadata row names the station (present and not empty).
    bool showsStation() const { return stationName.has_value() && !stationName->isEmpty(); }
};

// The card of a song insight.
struct SongInsightShareCardView
{
    QString title;
    QString artist;
    QImage artworkImage; // null: none
    std::optional<QDateTime> releaseDate;
    SongInsightPayload payload;
    bool includesQRCode = false;

    // The names of each role, roles in the order of their first credit, at
    // most three distinct names per role.
    QList<std::pair<QString, QStringList>> credits() const;
    // The story cut to 220 user-perceived characters followed by "…" when it
    // is longer.
    QString shortenedStory() const;

    static constexpr int storyCharacterLimit = 220;
};

// "发行于 2019 年，已经 7 年了": whole calendar years between the release and
// `now`, both in `zone`; below one year only "发行于 2019 年".
QString releaseLine(const QDateTime &releaseDate, const QDateTime &now, const QTimeZone &zone);

// The accent of a creator-work group: cyan for exactly "作词", a violet otherwise.
QColor shareCardWorkGroupAccent(const QString &role);
