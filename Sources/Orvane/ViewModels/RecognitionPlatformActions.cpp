/*
 * Drives the music-platform buttons of a recognized song's card: whether each platform has the
 * song, opening it there, and saving it to a library or playlist. setCard() and rowShown() start a
 * refresh that fills a cache belonging to one song key, and the button and menu states are read
 * from that cache. Opening and library work share m_loading, so one such operation runs at a time.
 * The coroutines reach the object through a QPointer and check it after waiting, and compare the
 * song key or refresh generation before writing results into the cache.
 */
#include "ViewModels/RecognitionPlatformActions.h"

#include "Design/NeonColors.h"
#include "OrvaneCore/Display/MusicPlatformLinkResolver.h"
#include "OrvaneCore/Lyrics/MusicPlatformService.h"
#include "OrvaneCore/Support/Text.h"
#include "Platform/DesktopServices.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QUrl>
#include <QUrlQuery>

#include <chrono>
#include <cmath>
#include <utility>

namespace {

// Forwards the look-ups to the shared service with fuzzy matching. The service must not be null,
// as both methods dereference it without a check.
class ServiceLookups final : public RecognitionPlatformLookups
{
public:
    explicit ServiceLookups(std::shared_ptr<MusicPlatformService> service)
        : m_service(std::move(service))
    {
    }

    QCoro::Task<QList<MusicPlatformPlaybackMatch>> netEaseMatches(QString title, QString artist) override
    {
        return m_service->findNetEasePlaybackMatches(std::move(title), std::move(artist), MatchStrictness::fuzzy);
    }

    QCoro::Task<QList<MusicPlatformPlaybackMatch>> qqMusicDesktopMatches(QString title, QString artist) override
    {
        return m_service->findQQMusicDesktopPlaybackMatches(std::move(title), std::move(artist),
                                                            MatchStrictness::fuzzy);
    }

private:
    std::shared_ptr<MusicPlatformService> m_service;
};

QString platformName(MusicPlatformLink platform)
{
    // There is no default case, so compilers that check enum switches can warn when a platform is
    // added. The same holds for the other platform switches below.
    switch (platform) {
    case MusicPlatformLink::appleMusic:
        return QStringLiteral("Apple Music");
    case MusicPlatformLink::netease:
        return QStringLiteral("网易云音乐");
    case MusicPlatformLink::qq:
        return QStringLiteral("QQ 音乐");
    }
    Q_UNREACHABLE();
    return {};
}

// The keys here are what the view reads from each row. The action text comes back through
// chooseMenuRow(), so both places must use the same words.
QVariantMap menuRow(const QString &title, const QString &systemImage, const QColor &tint, const QString &action)
{
    return {{QStringLiteral("title"), title},
            {QStringLiteral("systemImage"), systemImage},
            {QStringLiteral("tint"), tint},
            {QStringLiteral("action"), action}};
}

} // namespace

RecognitionPlatformLookups::~RecognitionPlatformLookups() = default;

std::shared_ptr<RecognitionPlatformLookups> RecognitionPlatformLookups::onService(
    std::shared_ptr<MusicPlatformService> service)
{
    return std::make_shared<ServiceLookups>(std::move(service));
}

RecognizedSongLibrary::~RecognizedSongLibrary() = default;

RecognitionPlatformActions::RecognitionPlatformActions(Collaborators collaborators, QObject *parent)
    : QObject(parent)
    , m_collaborators(std::move(collaborators))
{
    // Only timers and desktop get a default. The look-ups and the library are dereferenced later
    // without a check, so the caller has to supply them, while the shareSong and
    // clearRecognitionDisplay callbacks may be left empty.
    if (!m_collaborators.timers)
        m_collaborators.timers = std::make_shared<EventLoopTimerScheduling>();
    if (!m_collaborators.desktop)
        m_collaborators.desktop = std::make_shared<SystemDesktopServices>();
}

RecognitionPlatformActions::~RecognitionPlatformActions() = default;

// --- constants --------------------------------------------------------------

QString RecognitionPlatformActions::bundleID(MusicPlatformLink platform)
{
    // The same identifier serves both the check for a running app and the check whether that app
    // can take a link.
    switch (platform) {
    case MusicPlatformLink::appleMusic:
        return QStringLiteral("com.apple.Music");
    case MusicPlatformLink::netease:
        return QStringLiteral("com.netease.163music");
    case MusicPlatformLink::qq:
        return QStringLiteral("com.tencent.QQMusicMac");
    }
    Q_UNREACHABLE();
    return {};
}

// Seconds to wait before a link is sent a second time to an app that was not running when the song
// was opened.
double RecognitionPlatformActions::followUpDelay(MusicPlatformLink platform)
{
    switch (platform) {
    case MusicPlatformLink::appleMusic:
        return 3.0;
    case MusicPlatformLink::netease:
        return 5.0;
    case MusicPlatformLink::qq:
        return 4.5;
    }
    Q_UNREACHABLE();
    return 0;
}

MusicPlatformLinkOpeningPreference RecognitionPlatformActions::openingPreference(MusicPlatformLink platform)
{
    switch (platform) {
    case MusicPlatformLink::appleMusic:
        return MusicPlatformLinkOpeningPreference::appPreferred;
    case MusicPlatformLink::netease:
        return MusicPlatformLinkOpeningPreference::neteaseDesktopApp;
    case MusicPlatformLink::qq:
        return MusicPlatformLinkOpeningPreference::qqDesktopApp;
    }
    Q_UNREACHABLE();
    return MusicPlatformLinkOpeningPreference::directWeb;
}

QString RecognitionPlatformActions::shareHelpText()
{
    return QStringLiteral("分享这首歌");
}

QString RecognitionPlatformActions::copyHelpText()
{
    return QStringLiteral("复制识别结果");
}

QString RecognitionPlatformActions::closeHelpText()
{
    return QStringLiteral("关闭识别结果");
}

// Identifies a song for the cache. Title and artist are trimmed, the link is taken as it is, and a
// missing link leaves the last part empty: " Blue " by "Ann" without a link gives "Blue::Ann::". A
// changed link therefore counts as another song and empties the cache at the next refresh.
QString RecognitionPlatformActions::recognitionPlatformResolutionKey(const QString &title, const QString &artist,
                                                                     const std::optional<QString> &appleMusicURL)
{
    return Text::trimmed(title) + QStringLiteral("::") + Text::trimmed(artist) + QStringLiteral("::")
        + appleMusicURL.value_or(QString());
}

QString RecognitionPlatformActions::recognitionPlatformResolutionKey(const FullPlayerRecognitionCardState &card)
{
    // The link is written fully encoded, the same form openAppleMusic() uses.
    return recognitionPlatformResolutionKey(
        card.title, card.artistName,
        card.appleMusicURL ? std::optional<QString>(card.appleMusicURL->toString(QUrl::FullyEncoded)) : std::nullopt);
}

// Turns a web link into one for the Music app. Whatever cannot be converted comes back unchanged,
// so callers can compare the result with the input to see whether a separate app link exists.
QString RecognitionPlatformActions::appleMusicAppURL(const QString &webLink)
{
    const QUrl url(webLink, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    const QString host = MusicPlatformLinkHosts::appleMusicWeb.toString();
    // Only http and https links on the Apple Music web host are converted.
    if (!url.isValid() || (scheme != u"http" && scheme != u"https") || url.host().toLower() != host)
        return webLink;

    std::optional<QString> songID;
    const auto items = QUrlQuery(url).queryItems(QUrl::FullyDecoded);
    for (const auto &[name, value] : items) {
        // The first "i" item decides, even when it is empty; an empty one counts as no song id.
        if (name == u"i") {
            if (!value.isEmpty())
                songID = value;
            break;
        }
    }
    const auto valid = [](const QString &link) { return QUrl(link, QUrl::StrictMode).isValid(); };
    if (songID) {
        // The query value was decoded above, so it is encoded again before it becomes part of a
        // path.
        const QString id = QString::fromLatin1(QUrl::toPercentEncoding(*songID));
        const QStringList parts = url.path(QUrl::FullyEncoded).split(QLatin1Char('/'));
        // The path begins with a slash, so part 0 is empty and part 1 is the first segment. For
        // the path /us/album/x/123 with i=456, "us" has two characters and the new path is
        // /us/song/456. When the first segment has another length, as in /album/x/123, the result
        // is /song/456.
        if (parts.size() >= 2 && parts.at(1).size() == 2) {
            const QString storefrontLink =
                QStringLiteral("music://") + host + QLatin1Char('/') + parts.at(1) + QStringLiteral("/song/") + id;
            if (valid(storefrontLink))
                return storefrontLink;
        }
        const QString songLink = QStringLiteral("music://") + host + QStringLiteral("/song/") + id;
        return valid(songLink) ? songLink : webLink;
    }
    // Without a song id only the scheme changes; path and query stay, so the link still leads to
    // the same page.
    QUrl appLink = url;
    appLink.setScheme(QStringLiteral("music"));
    return appLink.isValid() ? appLink.toString(QUrl::FullyEncoded) : webLink;
}

// --- the card and the row ------------------------------------------------------

void RecognitionPlatformActions::setCard(std::optional<FullPlayerRecognitionCardState> card)
{
    // An equal card stops here, so setting the same state repeatedly sends no signals and starts
    // no look-ups.
    if (card == m_card)
        return;
    m_card = std::move(card);
    Q_EMIT cardChanged();
    Q_EMIT stateChanged();
    // m_card is already the new card here, which startRefresh() relies on because it reads m_card
    // itself.
    if (m_rowShown && m_card && recognitionPlatformResolutionKey(*m_card) != m_refreshedKey)
        startRefresh();
}

// Refreshes even when the song is already cached. The cached answers stay readable until the new
// ones arrive, because the cache is emptied only for a different key.
void RecognitionPlatformActions::rowShown()
{
    m_rowShown = true;
    if (m_card)
        startRefresh();
}

void RecognitionPlatformActions::rowHidden()
{
    m_rowShown = false;
    // Forgetting the key lets the same song be refreshed again if its card arrives after the row
    // is shown the next time.
    m_refreshedKey.reset();
    ++m_refreshGeneration; // a running refresh is dropped
    setNetEaseActionPopoverPresented(false);
    setQQMusicActionPopoverPresented(false);
}

// Needs a card, since m_card is dereferenced unchecked. Raising the generation makes the results
// of an earlier refresh outdated.
void RecognitionPlatformActions::startRefresh()
{
    m_refreshedKey = recognitionPlatformResolutionKey(*m_card);
    // The returned task is not kept. The coroutine goes on by itself, which is why it takes the
    // card, the look-ups and the guarded pointer by value.
    runRefresh(QPointer<RecognitionPlatformActions>(this), m_collaborators.lookups, *m_card, ++m_refreshGeneration);
}

// --- the cache -------------------------------------------------------------------

QCoro::Task<void> RecognitionPlatformActions::refreshRecognitionPlatformAvailability(FullPlayerRecognitionCardState card)
{
    // Uses the current generation without raising it, so this call does not displace a running
    // refresh, but its own results are dropped once startRefresh() or rowHidden() raises the
    // number.
    co_await runRefresh(QPointer<RecognitionPlatformActions>(this), m_collaborators.lookups, std::move(card),
                        m_refreshGeneration);
}

QCoro::Task<void> RecognitionPlatformActions::runRefresh(QPointer<RecognitionPlatformActions> self,
                                                         std::shared_ptr<RecognitionPlatformLookups> lookups,
                                                         FullPlayerRecognitionCardState card, quint64 generation)
{
    // The card is a copy, so this key stays that of the song the refresh began with, whatever
    // setCard() does during the waits.
    const QString key = recognitionPlatformResolutionKey(card);
    // The cache holds one song at a time. Another key empties it, so answers for the previous song
    // cannot be mixed with the new ones.
    if (self->m_cacheKey != key) {
        self->m_cacheKey = key;
        self->m_resolutions.clear();
    }
    self->m_checking.insert(MusicPlatformLink::netease);
    self->m_checking.insert(MusicPlatformLink::qq);
    // Apple Music needs no look-up: having a link is the whole answer. record() also sends
    // stateChanged, which makes the two checking marks set just above visible.
    self->record(MusicPlatformLink::appleMusic,
                 {card.appleMusicURL ? MusicPlatformPlaybackAvailability::playable
                                     : MusicPlatformPlaybackAvailability::unavailable,
                  std::nullopt});

    // Both look-ups run at once; the results are applied together.
    QCoro::Task<QList<MusicPlatformPlaybackMatch>> netEase = lookups->netEaseMatches(card.title, card.artistName);
    QCoro::Task<QList<MusicPlatformPlaybackMatch>> qqMusic =
        lookups->qqMusicDesktopMatches(card.title, card.artistName);
    const QList<MusicPlatformPlaybackMatch> netEaseMatches = co_await std::move(netEase);
    const QList<MusicPlatformPlaybackMatch> qqMusicMatches = co_await std::move(qqMusic);
    // During the waits the object may have been destroyed, so self is tested before anything is
    // read through it. The generation catches what the key cannot: if refresh 4 is waiting, the
    // row is hidden and shown again for the same song, the key still matches but the number has
    // moved on, and the results of 4 are dropped.
    if (!self || self->m_refreshGeneration != generation || self->m_cacheKey != key)
        co_return;

    // The first match decides for the platform; no match at all counts as unavailable, without a
    // song id.
    const auto resolutionOf = [](const QList<MusicPlatformPlaybackMatch> &matches) {
        return matches.isEmpty()
            ? RecognizedPlatformResolution{MusicPlatformPlaybackAvailability::unavailable, std::nullopt}
            : RecognizedPlatformResolution{matches.constFirst().availability, matches.constFirst().songID};
    };
    // Inserted directly instead of through record(), so that one stateChanged covers both answers
    // and the end of checking.
    self->m_resolutions.insert(MusicPlatformLink::netease, resolutionOf(netEaseMatches));
    self->m_resolutions.insert(MusicPlatformLink::qq, resolutionOf(qqMusicMatches));
    self->m_checking.remove(MusicPlatformLink::netease);
    self->m_checking.remove(MusicPlatformLink::qq);
    Q_EMIT self->stateChanged();
}

// Nothing is returned when the cache belongs to another song or the platform has no answer yet.
// That is different from a stored answer of unavailable, and openRecognizedSong() depends on the
// difference.
std::optional<RecognizedPlatformResolution> RecognitionPlatformActions::resolution(MusicPlatformLink platform,
                                                                                  const QString &key) const
{
    if (m_cacheKey != key)
        return std::nullopt;
    const auto found = m_resolutions.constFind(platform);
    if (found == m_resolutions.constEnd())
        return std::nullopt;
    return *found;
}

std::optional<MusicPlatformPlaybackAvailability> RecognitionPlatformActions::recognitionPlatformAvailability(
    MusicPlatformLink platform, const FullPlayerRecognitionCardState &card) const
{
    const auto found = resolution(platform, recognitionPlatformResolutionKey(card));
    return found ? std::optional(found->availability) : std::nullopt;
}

// Empty in two cases: no cached answer for this song, or an answer that carries no id.
std::optional<QString> RecognitionPlatformActions::recognitionPlatformSongID(
    MusicPlatformLink platform, const FullPlayerRecognitionCardState &card) const
{
    const auto found = resolution(platform, recognitionPlatformResolutionKey(card));
    return found ? found->songID : std::nullopt;
}

// Writes into whatever song the cache currently belongs to. Callers must first make sure that
// m_cacheKey is the key of their song.
void RecognitionPlatformActions::record(MusicPlatformLink platform, RecognizedPlatformResolution resolution)
{
    m_resolutions.insert(platform, std::move(resolution));
    Q_EMIT stateChanged();
}

// m_loading is the busy mark for opening and library work. Clearing it also clears both playlist
// ids, so no playlist stays marked as being added to after the operation ends.
void RecognitionPlatformActions::setLoading(std::optional<MusicPlatformLink> platform)
{
    m_loading = platform;
    if (!platform) {
        m_addingNetEasePlaylistID.reset();
        m_addingQQMusicPlaylistID.reset();
    }
    Q_EMIT stateChanged();
}

// --- button states ------------------------------------------------------------------

MusicPlatformButtonDisplayState RecognitionPlatformActions::buttonState(MusicPlatformLink platform) const
{
    // Without a card the availability is unknown, the same as for a song not checked yet.
    const auto availability =
        m_card ? recognitionPlatformAvailability(platform, *m_card) : std::optional<MusicPlatformPlaybackAvailability>();
    const bool isChecking = m_checking.contains(platform);
    const bool isOpening = m_loading == platform;
    switch (platform) {
    case MusicPlatformLink::appleMusic:
        return MusicPlatformButtonDisplayState::make(platformName(platform), availability, isChecking, isOpening);
    case MusicPlatformLink::netease:
        return NetEaseActionMenuDisplayState::make(availability, isChecking, isOpening);
    case MusicPlatformLink::qq:
        return QQMusicActionMenuDisplayState::make(availability, isChecking, isOpening);
    }
    Q_UNREACHABLE();
    return {};
}

// An unknown availability disables the rows, so they stay disabled until an answer is cached that
// canOpen() accepts.
bool RecognitionPlatformActions::menuRowsEnabled(MusicPlatformLink platform) const
{
    const auto availability =
        m_card ? recognitionPlatformAvailability(platform, *m_card) : std::optional<MusicPlatformPlaybackAvailability>();
    return availability && canOpen(*availability);
}

QVariantMap RecognitionPlatformActions::buttonMap(MusicPlatformLink platform) const
{
    const MusicPlatformButtonDisplayState state = buttonState(platform);
    return {{QStringLiteral("isEnabled"), state.isEnabled},
            {QStringLiteral("isDimmed"), state.isDimmed},
            {QStringLiteral("showsProgress"), state.showsProgress},
            {QStringLiteral("helpText"), state.helpText}};
}

// Only netease is tested, so any other platform gets the QQ Music texts and colors.
QVariantMap RecognitionPlatformActions::panelMap(MusicPlatformLink platform) const
{
    const NeonColors::Palette &colors = NeonColors::palette();
    const bool isNetEase = platform == MusicPlatformLink::netease;
    const QVariantList rows{
        menuRow(isNetEase ? QStringLiteral("打开网易云音乐") : QStringLiteral("打开 QQ 音乐"),
                QStringLiteral("arrow.up.forward.app"), isNetEase ? colors.red : colors.mint, QStringLiteral("open")),
        menuRow(QStringLiteral("添加到喜欢"), QStringLiteral("heart.fill"), colors.magenta, QStringLiteral("like")),
        menuRow(QStringLiteral("收藏到歌单..."), QStringLiteral("text.badge.plus"), colors.cyan,
                QStringLiteral("playlist")),
    };
    return {{QStringLiteral("accent"), isNetEase ? colors.purple : colors.mint},
            {QStringLiteral("shadowOpacity"), isNetEase ? 0.24 : 0.22},
            {QStringLiteral("rowsEnabled"), menuRowsEnabled(platform)},
            {QStringLiteral("rows"), rows}};
}

// --- opening ---------------------------------------------------------------------------

void RecognitionPlatformActions::scheduleFollowUp(double seconds, std::function<void()> action)
{
    // Seconds become whole milliseconds by rounding: 4.5 gives 4500.
    const auto delay = std::chrono::milliseconds(std::lround(seconds * 1000));
    m_followUps.push_back(m_collaborators.timers->scheduleOnce(delay, std::move(action)));
}

// Works from the card's link alone and does not use m_loading, so it is not held back by an
// opening or library operation on another platform.
void RecognitionPlatformActions::openAppleMusic(const FullPlayerRecognitionCardState &card)
{
    const MusicPlatformLink platform = MusicPlatformLink::appleMusic;
    if (!card.appleMusicURL) {
        // record() writes to the current cache, so the answer is stored only when that cache is
        // this card's.
        if (m_cacheKey == recognitionPlatformResolutionKey(card))
            record(platform, {MusicPlatformPlaybackAvailability::unavailable, std::nullopt});
        return;
    }
    DesktopServices &desktop = *m_collaborators.desktop;
    const QString webLink = card.appleMusicURL->toString(QUrl::FullyEncoded);
    const QString appLink = appleMusicAppURL(webLink);
    const QString bundle = bundleID(platform);
    // Read before anything is opened, because opening the link may itself start the app and the
    // answer would then always look like "running".
    const bool wasRunning = desktop.isApplicationRunning(bundle);
    if (!desktop.canOpen(appLink, bundle)) {
        desktop.open(webLink);
        return;
    }
    // appLink equals webLink when no conversion was possible; the comparison keeps the same link
    // from being opened twice in a row.
    if (!desktop.open(appLink) && appLink != webLink)
        desktop.open(webLink);
    if (!wasRunning) {
        // An app that has only just been started may miss the first link, so it is sent again
        // after the delay. The action captures the shared desktop and copies of the strings, not
        // this object.
        scheduleFollowUp(followUpDelay(platform), [desktop = m_collaborators.desktop, appLink, bundle] {
            if (desktop->canOpen(appLink, bundle))
                desktop->open(appLink);
        });
    }
}

void RecognitionPlatformActions::openRecognizedSong(MusicPlatformLink platform,
                                                    const FullPlayerRecognitionCardState &card)
{
    // Apple Music has its own path in openAppleMusic(), and a second request is ignored while any
    // operation is running.
    if (platform == MusicPlatformLink::appleMusic || m_loading)
        return;
    const QString key = recognitionPlatformResolutionKey(card);
    // Only a known unavailable ends the attempt. A song without a cached answer goes on, and
    // runOpen() looks it up.
    if (const auto known = resolution(platform, key);
        known && known->availability == MusicPlatformPlaybackAvailability::unavailable)
        return;
    setLoading(platform);
    // Taken before the look-up and the opening, for the same reason as in openAppleMusic(), and
    // handed through to decide on the follow-up.
    const bool wasRunning = m_collaborators.desktop->isApplicationRunning(bundleID(platform));
    runOpen(QPointer<RecognitionPlatformActions>(this), m_collaborators.lookups, platform, card.title,
            card.artistName, key, wasRunning);
}

QCoro::Task<void> RecognitionPlatformActions::runOpen(QPointer<RecognitionPlatformActions> self,
                                                      std::shared_ptr<RecognitionPlatformLookups> lookups,
                                                      MusicPlatformLink platform, QString title, QString artist,
                                                      QString key, bool wasRunning)
{
    // Only what is cached for the song this open started for.
    std::optional<RecognizedPlatformResolution> found = self->resolution(platform, key);
    // A cached answer is enough only when it has a song id. Otherwise it is discarded and looked
    // up again, so an empty new result counts as not found even if the cache said playable.
    if (!found || !found->songID) {
        found.reset();
        QList<MusicPlatformPlaybackMatch> matches;
        if (platform == MusicPlatformLink::netease)
            matches = co_await lookups->netEaseMatches(title, artist);
        else
            matches = co_await lookups->qqMusicDesktopMatches(title, artist);
        // The look-up may outlast the object; everything after this line uses self without another
        // check.
        if (!self)
            co_return;
        if (!matches.isEmpty())
            found = RecognizedPlatformResolution{matches.constFirst().availability, matches.constFirst().songID};
    }
    // Recorded only while the same song is shown: another song's actions must
    // never receive this song's id.
    const bool sameSong = self->m_cacheKey == key;
    // Nothing was found, so nothing is opened. The busy mark is removed in any case, while the
    // unavailable answer is stored only for the same song.
    if (!found) {
        self->setLoading(std::nullopt);
        if (sameSong) {
            self->m_checking.remove(platform);
            self->record(platform, {MusicPlatformPlaybackAvailability::unavailable, std::nullopt});
        }
        co_return;
    }
    if (sameSong) {
        self->m_checking.remove(platform);
        self->record(platform, *found);
    }
    // The busy mark goes before the link is opened. The opening uses the title, artist and id this
    // call started with, even if another card is shown by now.
    self->setLoading(std::nullopt);
    self->openPrimaryOrFallback(platform, title, artist, found->songID, wasRunning);
}

void RecognitionPlatformActions::openPrimaryOrFallback(MusicPlatformLink platform, const QString &title,
                                                       const QString &artist, std::optional<QString> songID,
                                                       bool wasRunning)
{
    const auto preference = openingPreference(platform);
    const auto targets = MusicPlatformLinkResolver::makeTargets(platform, songID, title, artist, preference);
    // Without targets there is no link to open, and the call ends quietly.
    if (!targets)
        return;
    DesktopServices &desktop = *m_collaborators.desktop;
    const QString bundle = bundleID(platform);
    // When the app cannot take the primary link, the fallback is opened if there is one. No
    // follow-up is planned, since the app was not addressed.
    if (!desktop.canOpen(targets->primaryURL, bundle)) {
        if (targets->fallbackURL)
            desktop.open(*targets->fallbackURL);
        return;
    }
    // A follow-up needs both a successful first opening and an app that was not running before.
    // Unlike here, openAppleMusic() plans one even when its first opening fails.
    if (desktop.open(targets->primaryURL) && !wasRunning) {
        scheduleFollowUp(followUpDelay(platform),
                         [desktop = m_collaborators.desktop, platform, songID, title, artist, preference, bundle] {
                             // The targets are built anew from the captured copies, so a card
                             // change during the delay does not alter which song is sent.
                             const auto again =
                                 MusicPlatformLinkResolver::makeTargets(platform, songID, title, artist, preference);
                             if (again && desktop->canOpen(again->primaryURL, bundle))
                                 desktop->open(again->primaryURL);
                         });
    }
}

// --- library actions ------------------------------------------------------------------

void RecognitionPlatformActions::addRecognizedSongToNetEaseRedHeart(const FullPlayerRecognitionCardState &card)
{
    startLibraryOperation(LibraryOperation::netEaseRedHeart, card);
}

void RecognitionPlatformActions::beginNetEasePlaylistSelection(const FullPlayerRecognitionCardState &card)
{
    startLibraryOperation(LibraryOperation::netEasePlaylist, card);
}

void RecognitionPlatformActions::addRecognizedSongToQQMusicLiked(const FullPlayerRecognitionCardState &card)
{
    startLibraryOperation(LibraryOperation::qqMusicLiked, card);
}

void RecognitionPlatformActions::beginQQMusicPlaylistSelection(const FullPlayerRecognitionCardState &card)
{
    startLibraryOperation(LibraryOperation::qqMusicPlaylist, card);
}

// Shared path of the four library actions. The busy mark is set before the library is called, so
// listeners already see the platform as loading when the work begins.
void RecognitionPlatformActions::startLibraryOperation(LibraryOperation operation,
                                                       const FullPlayerRecognitionCardState &card)
{
    if (m_loading)
        return;
    const bool isNetEase =
        operation == LibraryOperation::netEaseRedHeart || operation == LibraryOperation::netEasePlaylist;
    const MusicPlatformLink platform = isNetEase ? MusicPlatformLink::netease : MusicPlatformLink::qq;
    setLoading(platform);
    // May be empty when the song is not cached or has no id; the library call then gets title and
    // artist without one.
    const std::optional<QString> songID = recognitionPlatformSongID(platform, card);
    RecognizedSongLibrary &library = *m_collaborators.library;
    // The last case leaves the switch and uses the return below it, so every path of the lambda
    // yields a task.
    QCoro::Task<void> task = [&]() {
        switch (operation) {
        case LibraryOperation::netEaseRedHeart:
            return library.addToNetEaseRedHeart(card.title, card.artistName, songID);
        case LibraryOperation::netEasePlaylist:
            return library.prepareNetEasePlaylistSelection(card.title, card.artistName, songID);
        case LibraryOperation::qqMusicLiked:
            return library.addToQQMusicLiked(card.title, card.artistName, songID);
        case LibraryOperation::qqMusicPlaylist:
            break;
        }
        return library.prepareQQMusicPlaylistSelection(card.title, card.artistName, songID);
    }();
    runLibraryTask(QPointer<RecognitionPlatformActions>(this), std::move(task));
}

void RecognitionPlatformActions::addRecognizedSongToSelectedNetEasePlaylist(const NetEasePlaylistSummary &playlist)
{
    if (m_loading)
        return;
    // The playlist id is set before setLoading(), whose stateChanged then shows the busy platform
    // and the chosen playlist together. The QQ Music version below keeps the same order.
    m_addingNetEasePlaylistID = playlist.id;
    setLoading(MusicPlatformLink::netease);
    runLibraryTask(QPointer<RecognitionPlatformActions>(this),
                   m_collaborators.library->addToSelectedNetEasePlaylist(playlist));
}

void RecognitionPlatformActions::addRecognizedSongToSelectedQQMusicPlaylist(const QQMusicPlaylistSummary &playlist)
{
    if (m_loading)
        return;
    m_addingQQMusicPlaylistID = playlist.id;
    setLoading(MusicPlatformLink::qq);
    runLibraryTask(QPointer<RecognitionPlatformActions>(this),
                   m_collaborators.library->addToSelectedQQMusicPlaylist(playlist));
}

QCoro::Task<void> RecognitionPlatformActions::runLibraryTask(QPointer<RecognitionPlatformActions> self,
                                                             QCoro::Task<void> operation)
{
    // The busy mark stays until the library's task has finished, which keeps other opening and
    // library requests out meanwhile.
    co_await std::move(operation);
    if (self)
        self->setLoading(std::nullopt); // the adding fields with it
}

// --- the row's controls -------------------------------------------------------------------

void RecognitionPlatformActions::pressAppleMusic()
{
    // The state is checked again here, so a press that arrives after the button was disabled has
    // no effect.
    if (m_card && buttonState(MusicPlatformLink::appleMusic).isEnabled)
        openAppleMusic(*m_card);
}

void RecognitionPlatformActions::toggleMenu(const QString &platform)
{
    const auto link = musicPlatformLinkFromString(platform);
    // Unknown platform names and Apple Music have no menu. A disabled button ignores the press
    // entirely, so it does not close an open menu either.
    if (!link || *link == MusicPlatformLink::appleMusic || !buttonState(*link).isEnabled)
        return;
    if (*link == MusicPlatformLink::netease)
        setNetEaseActionPopoverPresented(!m_isNetEasePopoverPresented);
    else
        setQQMusicActionPopoverPresented(!m_isQQMusicPopoverPresented);
}

void RecognitionPlatformActions::chooseMenuRow(const QString &platform, const QString &action)
{
    const auto link = musicPlatformLinkFromString(platform);
    if (!link || *link == MusicPlatformLink::appleMusic)
        return;
    const bool isNetEase = *link == MusicPlatformLink::netease;
    // The menu closes first, even if the choice then does nothing because the card is gone or the
    // rows are disabled.
    if (isNetEase)
        setNetEaseActionPopoverPresented(false);
    else
        setQQMusicActionPopoverPresented(false);
    if (!m_card || !menuRowsEnabled(*link))
        return;
    // The called methods take the card by reference and send stateChanged while they still use it.
    // The copy keeps them on the chosen song even if a listener replaces m_card.
    const FullPlayerRecognitionCardState card = *m_card;
    // These words match the actions in panelMap(). An unknown one only closes the menu.
    if (action == u"open")
        openRecognizedSong(*link, card);
    else if (action == u"like")
        isNetEase ? addRecognizedSongToNetEaseRedHeart(card) : addRecognizedSongToQQMusicLiked(card);
    else if (action == u"playlist")
        isNetEase ? beginNetEasePlaylistSelection(card) : beginQQMusicPlaylistSelection(card);
}

void RecognitionPlatformActions::copyResult()
{
    if (m_card)
        QGuiApplication::clipboard()->setText(m_card->shareText);
}

void RecognitionPlatformActions::shareSong()
{
    if (m_card && m_collaborators.shareSong)
        m_collaborators.shareSong(*m_card);
}

void RecognitionPlatformActions::closeResult()
{
    // m_card is not cleared here; it stays until setCard() is called with the new state.
    if (m_collaborators.clearRecognitionDisplay)
        m_collaborators.clearRecognitionDisplay();
}

// The signal is sent only on a real change, so rowHidden() can close both menus without checking
// which one is open.
void RecognitionPlatformActions::setNetEaseActionPopoverPresented(bool presented)
{
    if (m_isNetEasePopoverPresented == presented)
        return;
    m_isNetEasePopoverPresented = presented;
    Q_EMIT popoversChanged();
}

void RecognitionPlatformActions::setQQMusicActionPopoverPresented(bool presented)
{
    if (m_isQQMusicPopoverPresented == presented)
        return;
    m_isQQMusicPopoverPresented = presented;
    Q_EMIT popoversChanged();
}
