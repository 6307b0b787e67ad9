/*
 * Normalises, checks and serialises the saved playback context. The five-argument constructor
 * trims its input, while fromJson fills a default-constructed value field by field and so bypasses
 * that trimming. reconciled sends the refreshed stations through the constructor and then through
 * validated, so its result is both normalised and restorable, or absent.
 */
#include "OrvaneCore/Playback/LastPlaybackState.h"

#include "OrvaneCore/Support/Json.h"
#include "OrvaneCore/Support/Text.h"

LastPlaybackState::LastPlaybackState(const QString &selectedStationID, const QString &playlistTitle,
                                     QList<Station> stations, MainWindowNavigationSection navigationSection,
                                     const std::optional<QString> &favoriteGroupID)
    : selectedStationID(Text::trimmed(selectedStationID))
    , playlistTitle(Text::trimmed(playlistTitle))
    , stations(std::move(stations))
    , navigationSection(navigationSection)
    , favoriteGroupID(Text::nonBlank(favoriteGroupID))
{
    // The parameters hide the members of the same name, so this-> is needed to reach the trimmed
    // title; the bare name would test the untrimmed argument, and a title of two spaces would not
    // count as empty.
    if (this->playlistTitle.isEmpty())
        this->playlistTitle = QStringLiteral("播放列表");
}

std::optional<LastPlaybackState> LastPlaybackState::validated() const
{
    if (selectedStationID.isEmpty())
        return std::nullopt;
    // An empty list fails here too, since any_of over no stations is false. The ids are compared
    // as they stand, so a selected "a" is not found in a list that holds only "A".
    const bool listed = std::any_of(stations.cbegin(), stations.cend(),
                                    [&](const Station &station) { return station.id == selectedStationID; });
    if (!listed)
        return std::nullopt;
    return *this;
}

std::optional<LastPlaybackState> LastPlaybackState::reconciled(const QList<Station> &catalogue) const
{
    return LastPlaybackState(selectedStationID, playlistTitle, currentStationVersions(stations, {&catalogue}),
                             navigationSection, favoriteGroupID)
        .validated();
}

LastPlaybackState LastPlaybackState::fromJson(const QJsonObject &object)
{
    LastPlaybackState state;
    state.selectedStationID = Json::requireString(object, u"selectedStationID");
    state.playlistTitle = Json::requireString(object, u"playlistTitle");
    state.stations = Json::requireList(object, u"stations", Station::fromJson);
    const QString section = Json::requireString(object, u"navigationSection");
    const auto parsed = mainWindowNavigationSectionFromString(section);
    // An unknown text throws instead of leaving the default section, so a damaged value is not
    // mistaken for discover.
    if (!parsed)
        throw DecodingError(QStringLiteral("navigationSection"), QStringLiteral("Unknown navigation section: ") + section);
    state.navigationSection = *parsed;
    state.favoriteGroupID = Json::optionalString(object, u"favoriteGroupID");
    return state;
}

QJsonObject LastPlaybackState::toJson() const
{
    QJsonObject object{
        {QStringLiteral("selectedStationID"), selectedStationID},
        {QStringLiteral("playlistTitle"), playlistTitle},
        {QStringLiteral("stations"), Json::encodeList(stations, [](const Station &station) { return station.toJson(); })},
        {QStringLiteral("navigationSection"), toString(navigationSection)},
    };
    Json::putOptional(object, QStringLiteral("favoriteGroupID"), favoriteGroupID);
    return object;
}
