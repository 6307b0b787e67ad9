/*
 * Turns the raw facts of a share into the texts, bars and lists a card is drawn from. Trimming
 * happens only in the display model: the card keeps its strings as given, and its waveform is
 * hashed from those untrimmed strings. Whatever depends on a date takes its zone, and where needed
 * the current moment, as an argument instead of asking the system.
 */
#include "Share/ShareCardView.h"

#include "Design/NeonColors.h"
#include "OrvaneCore/Support/Text.h"

#include <QSet>

ShareCardDisplayModel ShareCardDisplayModel::make(const QString &title, const QString &artist,
                                                  const std::optional<QString> &album)
{
    ShareCardDisplayModel model;
    model.title = Text::trimmed(title);
    model.artist = Text::trimmed(artist);
    if (model.artist.isEmpty())
        model.artist = QStringLiteral("未知歌手");
    model.album = album ? Text::trimmed(*album) : QString();
    model.artistAlbumLine = model.artist;
    if (!model.album.isEmpty())
        model.artistAlbumLine += QStringLiteral("  \u00B7  ") + model.album;
    return model;
}

ShareCardView ShareCardView::make(const QString &title, const QString &artist, const std::optional<QString> &album,
                                  const QImage &artworkImage, const std::optional<QString> &stationName,
                                  const QDateTime &timestamp, const std::optional<QDateTime> &releaseDate,
                                  bool includesQRCode)
{
    return ShareCardView{title,     artist,      album,          artworkImage,
                         stationName, timestamp, releaseDate,    includesQRCode,
                         makeWaveformHeights(title, artist)};
}

std::array<double, ShareCardView::waveformBarCount> ShareCardView::makeWaveformHeights(const QString &title,
                                                                                      const QString &artist)
{
    QByteArray bytes = title.toUtf8();
    // The zero byte marks where the title ends, so "ab" by "c" and "a" by "bc" hash differently.
    bytes.append('\0');
    bytes.append(artist.toUtf8());

    quint32 state = 2166136261u;
    for (const char byte : std::as_const(bytes)) {
        // Without the cast a signed char above 127 would be sign-extended and disturb the upper
        // bits of the state.
        state ^= static_cast<quint8>(byte);
        state *= 16777619u;
    }
    std::array<double, waveformBarCount> heights{};
    for (double &height : heights) {
        state = state * 1664525u + 1013904223u;
        // The remainder runs from 0 to 3200, so the height runs from 8 to 40; a remainder of 1250
        // gives 20.5.
        height = static_cast<double>(state % 3201u) / 100.0 + 8.0;
    }
    return heights;
}

bool ShareCardView::showsReleaseRow(const QTimeZone &zone) const
{
    // The year is taken in the zone: 20:00 UTC on 31 December 1970 already counts as 1971 at
    // UTC+8.
    return releaseDate.has_value() && releaseDate->toTimeZone(zone).date().year() >= 1971;
}

QList<std::pair<QString, QStringList>> SongInsightShareCardView::credits() const
{
    QList<std::pair<QString, QStringList>> groups;
    for (const SongInsightCredit &credit : payload.credits) {
        auto group = std::find_if(groups.begin(), groups.end(),
                                  [&](const auto &entry) { return entry.first == credit.role; });
        if (group == groups.end()) {
            groups.append({credit.role, {}});
            // Appending may move the list's storage, so the iterator is taken anew.
            group = groups.end() - 1;
        }
        if (group->second.size() < 3 && !group->second.contains(credit.name))
            group->second.append(credit.name);
    }
    return groups;
}

QString SongInsightShareCardView::shortenedStory() const
{
    const QStringList characters = Text::graphemes(payload.story);
    if (characters.size() <= storyCharacterLimit)
        return payload.story;
    return characters.mid(0, storyCharacterLimit).join(QString()) + QStringLiteral("…");
}

QString releaseLine(const QDateTime &releaseDate, const QDateTime &now, const QTimeZone &zone)
{
    const int year = releaseDate.toTimeZone(zone).date().year();
    // Only the year numbers count: December 2019 to January 2020 is one year. A release in the
    // future gives a negative number and takes the short form.
    const int years = now.toTimeZone(zone).date().year() - year;
    if (years < 1)
        return QStringLiteral("发行于 %1 年").arg(year);
    return QStringLiteral("发行于 %1 年，已经 %2 年了").arg(year).arg(years);
}

QColor shareCardWorkGroupAccent(const QString &role)
{
    if (role == QStringLiteral("作词"))
        return NeonColors::palette().cyan;
    return QColor::fromRgbF(0.69f, 0.36f, 1.0f);
}
