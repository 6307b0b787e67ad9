#pragma once

#include "OrvaneCore/Display/FullPlayerRecognitionCardState.h"
#include "OrvaneCore/Display/MusicPlatformButtonDisplayState.h"
#include "OrvaneCore/Display/MusicPlatformLink.h"
#include "OrvaneCore/Integrations/NetEaseIntegrationModels.h"
#include "OrvaneCore/Integrations/QQMusicIntegrationModels.h"
#include "OrvaneCore/Lyrics/MusicPlatformTypes.h"
#include "OrvaneCore/Support/Timing.h"

#include <QCoroTask>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class DesktopServices;
class MusicPlatformService;

// The two playback look-ups that tell whether a recognised song can be
// played on NetEase Cloud Music and in the QQ Music desktop client. They
// never fail: nothing found is an empty list.
class RecognitionPlatformLookups
{
public:
    virtual ~RecognitionPlatformLookups();
    virtual QCoro::Task<QList<MusicPlatformPlaybackMatch>> netEaseMatches(QString title, QString artist) = 0;
    virtual QCoro::Task<QList<MusicPlatformPlaybackMatch>> qqMusicDesktopMatches(QString title, QString artist) = 0;

    // Fuzzy matching on the music-platform service.
    static std::shared_ptr<RecognitionPlatformLookups> onService(std::shared_ptr<MusicPlatformService> service);
};

// The central state's liked-list and playlist operations for a recognised
// song. They report their outcome through the central state and never throw.
class RecognizedSongLibrary
{
public:
    virtual ~RecognizedSongLibrary();
    virtual QCoro::Task<void> addToNetEaseRedHeart(QString title, QString artist, std::optional<QString> songID) = 0;
    virtual QCoro::Task<void> prepareNetEasePlaylistSelection(QString title, QString artist,
                                                              std::optional<QString> songID) = 0;
    virtual QCoro::Task<void> addToQQMusicLiked(QString title, QString artist, std::optional<QString> songID) = 0;
    virtual QCoro::Task<void> prepareQQMusicPlaylistSelection(QString title, QString artist,
                                                              std::optional<QString> songID) = 0;
    virtual QCoro::Task<void> addToSelectedNetEasePlaylist(NetEasePlaylistSummary playlist) = 0;
    virtual QCoro::Task<void> addToSelectedQQMusicPlaylist(QQMusicPlaylistSummary playlist) = 0;
};

// What is known about the shown song on one platform.
struct RecognizedPlatformResolution
{
    MusicPlatformPlaybackAvailability availability = MusicPlatformPlaybackAvailability::unavailable;
    std::optional<QString> songID;

    bool operator==(const RecognizedPlatformResolution &) const = default;
};

// The recognised song's platform actions in the full player's result card:
// the per-song cache of its availability on Apple Music, NetEase Cloud Music
// and QQ Music, the platform buttons and their two menus, opening the song in
// the desktop clients or on the web, the liked-list and playlist actions
// behind one busy slot, copying the result and closing it.
//
// Everything runs on the GUI thread. Open and library tasks hold the object
// through QPointer; the availability refresh is keyed by the song and its
// results are dropped once the song key or the shown row changed.
class RecognitionPlatformActions : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the application")

    Q_PROPERTY(bool hasCard READ hasCard NOTIFY cardChanged)
    Q_PROPERTY(QVariantMap appleMusicButton READ appleMusicButton NOTIFY stateChanged)
    Q_PROPERTY(QVariantMap netEaseButton READ netEaseButton NOTIFY stateChanged)
    Q_PROPERTY(QVariantMap qqMusicButton READ qqMusicButton NOTIFY stateChanged)
    Q_PROPERTY(QVariantMap netEasePanel READ netEasePanel NOTIFY stateChanged)
    Q_PROPERTY(QVariantMap qqMusicPanel READ qqMusicPanel NOTIFY stateChanged)
    Q_PROPERTY(bool isNetEaseActionPopoverPresented READ isNetEaseActionPopoverPresented WRITE
                   setNetEaseActionPopoverPresented NOTIFY popoversChanged)
    Q_PROPERTY(bool isQQMusicActionPopoverPresented READ isQQMusicActionPopoverPresented WRITE
                   setQQMusicActionPopoverPresented NOTIFY popoversChanged)
    Q_PROPERTY(QString loadingMusicPlatform READ loadingMusicPlatformName NOTIFY stateChanged)
    Q_PROPERTY(QString addingNetEasePlaylistID READ addingNetEasePlaylistIDText NOTIFY stateChanged)
    Q_PROPERTY(QString addingQQMusicPlaylistID READ addingQQMusicPlaylistIDText NOTIFY stateChanged)
    // Help texts of the share, copy and close buttons.
    Q_PROPERTY(QString shareHelpText READ shareHelpText CONSTANT)
    Q_PROPERTY(QString copyHelpText READ copyHelpText CONSTANT)
    Q_PROPERTY(QString closeHelpText READ closeHelpText CONSTANT)

public:
    struct Collaborators
    {
        std::shared_ptr<RecognitionPlatformLookups> lookups;
        std::shared_ptr<DesktopServices> desktop;
        std::shared_ptr<RecognizedSongLibrary> library;
        std::shared_ptr<TimerScheduling> timers; // empty: the event loop's
        // Ends the result display (the central state's clearRecognitionDisplay).
        std::function<void()> clearRecognitionDisplay;
        // Starts the song share of the card (the share routine ignores it
        // while a share renders).
        std::function<void(const FullPlayerRecognitionCardState &)> shareSong;
    };

    explicit RecognitionPlatformActions(Collaborators collaborators, QObject *parent = nullptr);
    ~RecognitionPlatformActions() override;

    // --- per platform constants -------------------------------------------
    static QString bundleID(MusicPlatformLink platform);
    // Seconds until a client that had to be started gets the link again.
    static double followUpDelay(MusicPlatformLink platform);
    static MusicPlatformLinkOpeningPreference openingPreference(MusicPlatformLink platform);

    // Trimmed title, "::", trimmed artist, "::", the Apple Music link (empty when none).
    static QString recognitionPlatformResolutionKey(const QString &title, const QString &artist,
                                                    const std::optional<QString> &appleMusicURL);
    static QString recognitionPlatformResolutionKey(const FullPlayerRecognitionCardState &card);
    // The Music app's link for an Apple Music web link; any other link as it is.
    static QString appleMusicAppURL(const QString &webLink);

    // --- the card and the row -------------------------------------------------
    // The result card now shown (none: no result). A new song key while the
    // row is shown starts a refresh.
    void setCard(std::optional<FullPlayerRecognitionCardState> card);
    const std::optional<FullPlayerRecognitionCardState> &card() const { return m_card; }
    bool hasCard() const { return m_card.has_value(); }
    // The action row appeared or went away: it refreshes the availability
    // when shown, and a refresh still running when it goes is dropped.
    Q_INVOKABLE void rowShown();
    Q_INVOKABLE void rowHidden();

    // --- the cache --------------------------------------------------------------
    QCoro::Task<void> refreshRecognitionPlatformAvailability(FullPlayerRecognitionCardState card);
    std::optional<MusicPlatformPlaybackAvailability> recognitionPlatformAvailability(
        MusicPlatformLink platform, const FullPlayerRecognitionCardState &card) const;
    std::optional<QString> recognitionPlatformSongID(MusicPlatformLink platform,
                                                     const FullPlayerRecognitionCardState &card) const;
    const std::optional<QString> &recognitionPlatformResolutionCacheKey() const { return m_cacheKey; }
    const QSet<MusicPlatformLink> &checkingRecognitionPlatforms() const { return m_checking; }
    const std::optional<MusicPlatformLink> &loadingMusicPlatform() const { return m_loading; }
    const std::optional<QString> &addingNetEasePlaylistID() const { return m_addingNetEasePlaylistID; }
    const std::optional<QString> &addingQQMusicPlaylistID() const { return m_addingQQMusicPlaylistID; }

    // --- button states ---------------------------------------------------------
    MusicPlatformButtonDisplayState buttonState(MusicPlatformLink platform) const;
    // Whether the platform's menu rows can be chosen.
    bool menuRowsEnabled(MusicPlatformLink platform) const;

    // --- actions ----------------------------------------------------------------
    void openAppleMusic(const FullPlayerRecognitionCardState &card);
    // The song of `card` on NetEase Cloud Music or QQ Music.
    void openRecognizedSong(MusicPlatformLink platform, const FullPlayerRecognitionCardState &card);
    void addRecognizedSongToNetEaseRedHeart(const FullPlayerRecognitionCardState &card);
    void beginNetEasePlaylistSelection(const FullPlayerRecognitionCardState &card);
    void addRecognizedSongToQQMusicLiked(const FullPlayerRecognitionCardState &card);
    void beginQQMusicPlaylistSelection(const FullPlayerRecognitionCardState &card);
    void addRecognizedSongToSelectedNetEasePlaylist(const NetEasePlaylistSummary &playlist);
    void addRecognizedSongToSelectedQQMusicPlaylist(const QQMusicPlaylistSummary &playlist);

    // --- what the row's controls call (on the shown card) ---------------------
    Q_INVOKABLE void pressAppleMusic();
    // Opens or closes the menu of "netease" or "qq"; a disabled button does nothing.
    Q_INVOKABLE void toggleMenu(const QString &platform);
    // A menu row of "netease" or "qq": "open", "like" or "playlist". Closes the menu first.
    Q_INVOKABLE void chooseMenuRow(const QString &platform, const QString &action);
    // Replaces the clipboard's content with the card's share text.
    Q_INVOKABLE void copyResult();
    Q_INVOKABLE void shareSong();
    Q_INVOKABLE void closeResult();

    bool isNetEaseActionPopoverPresented() const { return m_isNetEasePopoverPresented; }
    void setNetEaseActionPopoverPresented(bool presented);
    bool isQQMusicActionPopoverPresented() const { return m_isQQMusicPopoverPresented; }
    void setQQMusicActionPopoverPresented(bool presented);

    QVariantMap appleMusicButton() const { return buttonMap(MusicPlatformLink::appleMusic); }
    QVariantMap netEaseButton() const { return buttonMap(MusicPlatformLink::netease); }
    QVariantMap qqMusicButton() const { return buttonMap(MusicPlatformLink::qq); }
    QVariantMap netEasePanel() const { return panelMap(MusicPlatformLink::netease); }
    QVariantMap qqMusicPanel() const { return panelMap(MusicPlatformLink::qq); }
    QString loadingMusicPlatformName() const { return m_loading ? toString(*m_loading) : QString(); }
    QString addingNetEasePlaylistIDText() const { return m_addingNetEasePlaylistID.value_or(QString()); }
    QString addingQQMusicPlaylistIDText() const { return m_addingQQMusicPlaylistID.value_or(QString()); }
    static QString shareHelpText();
    static QString copyHelpText();
    static QString closeHelpText();

Q_SIGNALS:
    void cardChanged();
    void stateChanged();
    void popoversChanged();

private:
    enum class LibraryOperation { netEaseRedHeart, netEasePlaylist, qqMusicLiked, qqMusicPlaylist };

    QVariantMap buttonMap(MusicPlatformLink platform) const;
    QVariantMap panelMap(MusicPlatformLink platform) const;
    std::optional<RecognizedPlatformResolution> resolution(MusicPlatformLink platform, const QString &key) const;
    void record(MusicPlatformLink platform, RecognizedPlatformResolution resolution);
    void startRefresh();
    void startLibraryOperation(LibraryOperation operation, const FullPlayerRecognitionCardState &card);
    void openPrimaryOrFallback(MusicPlatformLink platform, const QString &title, const QString &artist,
                               std::optional<QString> songID, bool wasRunning);
    void scheduleFollowUp(double seconds, std::function<void()> action);
    void setLoading(std::optional<MusicPlatformLink> platform);

    static QCoro::Task<void> runRefresh(QPointer<RecognitionPlatformActions> self,
                                        std::shared_ptr<RecognitionPlatformLookups> lookups,
                                        FullPlayerRecognitionCardState card, quint64 generation);
    static QCoro::Task<void> runOpen(QPointer<RecognitionPlatformActions> self,
                                     std::shared_ptr<RecognitionPlatformLookups> lookups, MusicPlatformLink platform,
                                     QString title, QString artist, QString key, bool wasRunning);
    static QCoro::Task<void> runLibraryTask(QPointer<RecognitionPlatformActions> self, QCoro::Task<void> operation);

    Collaborators m_collaborators;
    std::optional<FullPlayerRecognitionCardState> m_card;
    bool m_rowShown = false;
    std::optional<QString> m_refreshedKey; // key of the refresh the shown row started last
    quint64 m_refreshGeneration = 0;

    std::optional<QString> m_cacheKey;
    QHash<MusicPlatformLink, RecognizedPlatformResolution> m_resolutions;
    QSet<MusicPlatformLink> m_checking;
    std::optional<MusicPlatformLink> m_loading;
    std::optional<QString> m_addingNetEasePlaylistID;
    std::optional<QString> m_addingQQMusicPlaylistID;
    bool m_isNetEasePopoverPresented = false;
    bool m_isQQMusicPopoverPresented = false;
    std::vector<std::unique_ptr<TimerScheduling::Handle>> m_followUps;
};
