/*
 * Keeps the main window's state and turns it into the values its interface reads. Most setters
 * ignore an unchanged value, store a new one and then emit the signal behind the properties that
 * depend on it, so a listener reads the new state. A page change runs from selectSidebarSection()
 * through setSection(), which updates the sidebar and reports the place through
 * rememberPlaybackNavigation. Look-ups and window activation leave through optional callbacks,
 * each tested before it is called. The page models are held by QPointer, so they are not owned
 * here and read as null once destroyed.
 */
#include "ViewModels/MainWindowModel.h"

#include "ViewModels/RecognitionHistoryPageModel.h"
#include "ViewModels/SettingsPageModel.h"

#include "OrvaneCore/Display/MainWindowNavigationItem.h"
#include "ViewModels/NowPlayingModel.h"
#include "ViewModels/PlaybackStatusText.h"
#include "ViewModels/RecognitionPlatformActions.h"
#include "ViewModels/RecognitionShare.h"
#include "Share/ShareCardPreviewModel.h"
#include "ViewModels/StationBrowsingModel.h"
#include "ViewModels/AccountViewsModel.h"

#include <QVariantMap>

namespace {

using Section = MainWindowNavigationSection;

// The title points to a string literal, which lives as long as the program, so nothing has to free
// or copy it.
struct SidebarGroup
{
    const char16_t *title;
    QList<Section> sections;
};

// Fixes the order of the groups and of the rows within them. sidebarGroups() only looks up
// sections listed here, so a new section gets no row until it is added to this table.
const QList<SidebarGroup> &sidebarGroupTable()
{
    static const QList<SidebarGroup> groups{
        {u"浏览", {Section::discover, Section::search}},
        {u"我的", {Section::favorites, Section::stationHistory, Section::recognitionHistory}},
        {u"应用", {Section::settings}},
    };
    return groups;
}

} // namespace

// The preview model is a child of the window model and is deleted with it. It receives *this
// during construction; m_sharePreview is the last member declared, so the state reachable through
// that reference is already initialised.
MainWindowModel::MainWindowModel(QObject *parent)
    : QObject(parent)
    , m_sharePreview(new ShareCardPreviewModel(*this, this))
{
    connect(this, &MainWindowModel::shareCardImagesChanged, m_sharePreview,
            &ShareCardPreviewModel::windowImagesChanged);
    connect(this, &MainWindowModel::shareCardIncludesQRCodeChanged, m_sharePreview,
            &ShareCardPreviewModel::windowQRCodeChoiceChanged);
    connect(this, &MainWindowModel::showSharePreviewChanged, m_sharePreview,
            &ShareCardPreviewModel::windowShownChanged);
    connect(this, &MainWindowModel::sharePreviewTitleChanged, m_sharePreview,
            &ShareCardPreviewModel::windowTitleChanged);
}

QString MainWindowModel::applicationName()
{
    return QStringLiteral("鸥帆 FM");
}

void MainWindowModel::setLibraryCounts(qint64 favorites, qint64 stationHistory, qint64 recognitionHistory)
{
    // One signal covers all three counts, because a change in any of them rebuilds the whole
    // sidebar list.
    if (favorites == m_favoriteCount && stationHistory == m_stationHistoryCount
        && recognitionHistory == m_recognitionHistoryCount)
        return;
    m_favoriteCount = favorites;
    m_stationHistoryCount = stationHistory;
    m_recognitionHistoryCount = recognitionHistory;
    Q_EMIT sidebarChanged();
}

// An empty optional means that there is no station; a station whose name is an empty string still
// counts as one and keeps the mini player available.
void MainWindowModel::setPlaybackStatus(const MacAudioPlayer::PlaybackStatus &status,
                                        std::optional<QString> currentStationName)
{
    // Taken before the fields change, since the mini player's visibility is derived from them and
    // can only be compared with its earlier value this way.
    const bool showedMiniPlayer = showsMiniPlayer();
    const bool changed = !(status == m_playbackStatus) || currentStationName != m_currentStationName;
    m_playbackStatus = status;
    m_hasCurrentStation = currentStationName.has_value();
    m_currentStationName = std::move(currentStationName);
    if (changed)
        Q_EMIT statusCardChanged();
    if (showedMiniPlayer != showsMiniPlayer())
        Q_EMIT showsMiniPlayerChanged();
}

void MainWindowModel::setFavoriteGroups(const QList<FavoriteGroup> &groups)
{
    // Going through setFavoriteGroup() means that a fallback to another filter is announced and
    // remembered just like a choice made by the user.
    setFavoriteGroup(MainWindowNavigation::filterAfterGroupsChanged(m_favoriteGroup, groups));
}

void MainWindowModel::setFavoriteGroup(const FavoriteGroupSelection &selection)
{
    if (selection == m_favoriteGroup)
        return;
    m_favoriteGroup = selection;
    Q_EMIT favoriteGroupFilterChanged();
    // The filter is reported only while the favourites page is shown; on other pages it changes
    // without touching the remembered place. The callback is tested first because calling an empty
    // std::function throws.
    if (m_section == Section::favorites && rememberPlaybackNavigation)
        rememberPlaybackNavigation(Section::favorites, m_favoriteGroup.favoriteGroupID());
}

void MainWindowModel::setFavoriteGroupFilter(const QString &favoriteGroupID)
{
    setFavoriteGroup(FavoriteGroupSelection::fromFavoriteGroupID(favoriteGroupID));
}

QString MainWindowModel::pageName() const
{
    // Three sections share BrowserPage, so moving between them leaves this name the same;
    // browserIncludesSearch() tells the search page apart. There is no default case, and a value
    // outside the enum would reach Q_UNREACHABLE(), which is undefined behaviour, so a new section
    // needs a case here.
    switch (m_section) {
    case Section::discover: return QStringLiteral("DiscoverPage");
    case Section::search:
    case Section::favorites:
    case Section::stationHistory: return QStringLiteral("BrowserPage");
    case Section::recognitionHistory: return QStringLiteral("RecognitionHistoryPage");
    case Section::settings: return QStringLiteral("SettingsPage");
    }
    Q_UNREACHABLE();
}

void MainWindowModel::setPlaylistPresented(bool presented)
{
    if (presented == m_isPlaylistPresented)
        return;
    m_isPlaylistPresented = presented;
    Q_EMIT isPlaylistPresentedChanged();
}

void MainWindowModel::presentCustomSleepTimer()
{
    // The pointer is null before a model is set and after it is destroyed; the request is then
    // dropped.
    if (m_stationBrowsing)
        m_stationBrowsing->alerts()->presentCustomSleepTimer();
}

void MainWindowModel::setRecognitionSearchQuery(const QString &query)
{
    if (query == m_recognitionSearchQuery)
        return;
    m_recognitionSearchQuery = query;
    Q_EMIT recognitionSearchQueryChanged();
}

void MainWindowModel::setStationSearchTerm(const QString &term)
{
    if (term == m_stationSearchTerm)
        return;
    m_stationSearchTerm = term;
    Q_EMIT stationSearchTermChanged();
}

void MainWindowModel::setSelectedRecognitionHistoryEntryID(const QString &id)
{
    if (id == m_selectedRecognitionHistoryEntryID)
        return;
    m_selectedRecognitionHistoryEntryID = id;
    Q_EMIT selectedRecognitionHistoryEntryIDChanged();
}

// Builds the list afresh on each read, joining the fixed group table with the items computed for
// the current section and counts. It depends on m_section as well as the counts, which is why
// setSection() emits sidebarChanged() too.
QVariantList MainWindowModel::sidebarGroups() const
{
    const auto items = MainWindowNavigationItem::items(m_section, m_favoriteCount, m_stationHistoryCount,
                                                       m_recognitionHistoryCount);
    QVariantList groups;
    for (const SidebarGroup &group : sidebarGroupTable()) {
        QVariantList rows;
        for (const Section section : group.sections) {
            const auto item = std::find_if(items.cbegin(), items.cend(),
                                           [&](const MainWindowNavigationItem &i) { return i.section == section; });
            // A section without an item is left out, but its group is still appended, with its
            // title and possibly no rows.
            if (item == items.cend())
                continue;
            // hasCount keeps "no count" distinct from a count whose text is empty, since countText
            // is an empty string in both cases.
            rows.append(QVariantMap{
                {QStringLiteral("section"), toString(item->section)},
                {QStringLiteral("title"), item->title},
                {QStringLiteral("symbol"), item->systemImageName},
                {QStringLiteral("countText"), item->countText.value_or(QString())},
                {QStringLiteral("hasCount"), item->countText.has_value()},
                {QStringLiteral("isSelected"), item->isSelected},
            });
        }
        groups.append(QVariantMap{{QStringLiteral("title"), QString::fromUtf16(group.title)},
                                  {QStringLiteral("rows"), rows}});
    }
    return groups;
}

QString MainWindowModel::statusLabel() const
{
    return PlaybackStatusText::cardLabel(m_playbackStatus);
}

QColor MainWindowModel::statusLabelColor() const
{
    // Paused and idle share a white of 54 % opacity; the other states take their colour from
    // PlaybackStatusText.
    if (m_playbackStatus.kind() == MacAudioPlayer::PlaybackStatus::Kind::Paused
        || m_playbackStatus.kind() == MacAudioPlayer::PlaybackStatus::Kind::Idle)
        return QColor::fromRgbF(1, 1, 1, 0.54F);
    return PlaybackStatusText::statusColor(m_playbackStatus);
}

QString MainWindowModel::statusNotice() const
{
    if (m_playbackStatus.kind() != MacAudioPlayer::PlaybackStatus::Kind::Failed)
        return QString();
    // A failure without a notice gives an empty string, the same as no failure.
    return PlaybackStatusText::notice(m_playbackStatus).value_or(QString());
}

QString MainWindowModel::stationLine() const
{
    // The prompt to choose a station appears only without a station; an empty station name is
    // shown as it is.
    return m_currentStationName.value_or(QStringLiteral("选择一个电台"));
}

void MainWindowModel::setSection(MainWindowNavigationSection section)
{
    // Choosing the page already shown stops here, so the recognition-history filter survives and
    // nothing is reported again.
    if (section == m_section)
        return;
    m_section = section;
    Q_EMIT selectedSectionChanged();
    Q_EMIT sidebarChanged();
    // Every page change clears the recognition-history filter and is remembered.
    setRecognitionSearchQuery(QString());
    if (rememberPlaybackNavigation)
        rememberPlaybackNavigation(section, MainWindowNavigation::rememberedGroupID(section, m_favoriteGroup));
}

void MainWindowModel::setPlayerPresented(bool presented)
{
    if (presented == m_isPlayerPresented)
        return;
    // Opening the player hides the mini player only if there is a station. Without one,
    // showsMiniPlayer() is false before and after, and the second signal is not sent.
    const bool showedMiniPlayer = showsMiniPlayer();
    m_isPlayerPresented = presented;
    Q_EMIT isPlayerPresentedChanged();
    if (showedMiniPlayer != showsMiniPlayer())
        Q_EMIT showsMiniPlayerChanged();
}

void MainWindowModel::setSearchFieldFocused(bool focused)
{
    if (focused == m_isSearchFieldFocused)
        return;
    m_isSearchFieldFocused = focused;
    Q_EMIT isSearchFieldFocusedChanged();
}

// The steps before setSection() and after it run even when the section is unchanged, so choosing
// the current page again still closes the detail and the player. The focus step comes last because
// activateSearchField() checks m_section, which must already hold the new page.
void MainWindowModel::selectSidebarSection(MainWindowNavigationSection section)
{
    setSelectedRecognitionHistoryEntryID(QString());
    setSection(section);
    setPlayerPresented(false);
    if (section == Section::search)
        activateSearchField();
    else
        setSearchFieldFocused(false);
}

void MainWindowModel::selectSidebarSection(const QString &section)
{
    // An unknown name does nothing. The names expected are those that toString() puts in the
    // sidebar rows.
    if (const auto parsed = mainWindowNavigationSectionFromString(section))
        selectSidebarSection(*parsed);
}

void MainWindowModel::activateSearchField()
{
    if (m_section != Section::search)
        return;
    // The window is brought forward on each call, even when the focus flag is already set and
    // setSearchFieldFocused() has nothing to signal.
    if (activateWindow)
        activateWindow();
    setSearchFieldFocused(true);
}

void MainWindowModel::presentPlayer()
{
    setPlayerPresented(true);
}

// The look-up runs even if the search page was already open, so the same term can be searched
// again. Page changes leave m_stationSearchTerm alone; only the recognition-history query is
// cleared.
void MainWindowModel::searchStations()
{
    selectSidebarSection(Section::search);
    if (runStationSearch)
        runStationSearch(m_stationSearchTerm);
}

void MainWindowModel::discoverStations()
{
    // The page signals go out before the look-up is started.
    selectSidebarSection(Section::discover);
    if (runDiscovery)
        runDiscovery();
}

void MainWindowModel::windowAppeared(const std::optional<LastPlaybackState> &saved, const QList<FavoriteGroup> &groups)
{
    if (m_hasAppliedRestoredNavigation)
        return;
    // Set even when `saved` is empty, so a state passed by a later call is ignored.
    m_hasAppliedRestoredNavigation = true;
    const auto place = MainWindowNavigation::restored({m_section, m_favoriteGroup}, saved, groups);
    // Restoring skips selectSidebarSection(), which leaves the player and the search focus as they
    // are. Going from discover to favourites with a new filter calls rememberPlaybackNavigation
    // twice: first with a group worked out from the old filter, then from setFavoriteGroup() with
    // the restored one.
    setSection(place.section);
    setFavoriteGroup(place.favoriteGroup);
}

StationBrowsingModel *MainWindowModel::stationBrowsing() const
{
    return m_stationBrowsing;
}

void MainWindowModel::setStationBrowsing(StationBrowsingModel *model)
{
    if (m_stationBrowsing == model)
        return;
    // Removes every connection from this window to the old model, so a replaced model that lives
    // on no longer follows the window. For a destroyed model the pointer is null and Qt has
    // already dropped the connections.
    if (m_stationBrowsing)
        disconnect(this, nullptr, m_stationBrowsing, nullptr);
    m_stationBrowsing = model;
    if (model) {
        // A change of section and a change of filter both lead to windowPageChanged(). Only later
        // changes are forwarded; nothing is sent for the page shown at this moment.
        connect(this, &MainWindowModel::selectedSectionChanged, model, &StationBrowsingModel::windowPageChanged);
        connect(this, &MainWindowModel::favoriteGroupFilterChanged, model, &StationBrowsingModel::windowPageChanged);
        connect(this, &MainWindowModel::stationSearchTermChanged, model,
                &StationBrowsingModel::windowSearchTermChanged);
    }
    Q_EMIT stationBrowsingChanged();
}

NowPlayingModel *MainWindowModel::nowPlaying() const
{
    return m_nowPlaying;
}

void MainWindowModel::setNowPlaying(NowPlayingModel *model)
{
    if (m_nowPlaying == model)
        return;
    m_nowPlaying = model;
    Q_EMIT nowPlayingChanged();
}

void MainWindowModel::dismissPlayer()
{
    setPlayerPresented(false);
}

void MainWindowModel::shareCurrentSongInsight(const SongInsightPayload &payload)
{
    // Without a share routine the request is dropped.
    if (m_recognitionShare)
        m_recognitionShare->shareCurrentSongInsight(payload);
}

RecognitionHistoryPageModel *MainWindowModel::recognitionHistory() const
{
    return m_recognitionHistory;
}

void MainWindowModel::setRecognitionHistory(RecognitionHistoryPageModel *model)
{
    if (m_recognitionHistory == model)
        return;
    m_recognitionHistory = model;
    // Shared with setSettings(), so setting either model makes bindings to both properties read
    // again.
    Q_EMIT pageModelsChanged();
}

SettingsPageModel *MainWindowModel::settings() const
{
    return m_settings;
}

void MainWindowModel::setSettings(SettingsPageModel *model)
{
    if (m_settings == model)
        return;
    m_settings = model;
    Q_EMIT pageModelsChanged();
}

RecognitionPlatformActions *MainWindowModel::recognitionActions() const
{
    return m_recognitionActions;
}

void MainWindowModel::setRecognitionActions(RecognitionPlatformActions *actions)
{
    if (m_recognitionActions == actions)
        return;
    m_recognitionActions = actions;
    Q_EMIT recognitionActionsChanged();
}

RecognitionShare *MainWindowModel::recognitionShare() const
{
    return m_recognitionShare;
}

void MainWindowModel::setRecognitionShare(RecognitionShare *share)
{
    // No signal is sent, because the share routine is used from C++ and is not a QML property.
    m_recognitionShare = share;
}

AccountViewsModel *MainWindowModel::accountViews() const
{
    return m_accountViews;
}

void MainWindowModel::setAccountViews(AccountViewsModel *model)
{
    if (m_accountViews == model)
        return;
    m_accountViews = model;
    Q_EMIT accountViewsChanged();
}
