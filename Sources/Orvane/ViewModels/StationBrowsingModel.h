#pragma once

#include "OrvaneCore/Radio/RadioBrowserService.h"
#include "ViewModels/BrowserPageModel.h"
#include "ViewModels/DiscoverPageModel.h"
#include "ViewModels/MainWindowAlerts.h"
#include "ViewModels/PageEmptyState.h"
#include "ViewModels/PlaylistSheetModel.h"

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include <memory>

class AppState;
class StationPagesWindow;

// The station pages of the main window over the central state: the discover
// page, the search, favourites and station-history pages, the play-queue
// sheet and the window's alerts. Feeds them the central state's lists,
// queue, favourites and playing state and the window's page, filter and
// search term, and hands their choices back.
class StationBrowsingModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the window's state binding")
    Q_PROPERTY(DiscoverPageModel *discover READ discover CONSTANT)
    Q_PROPERTY(BrowserPageModel *browser READ browser CONSTANT)
    Q_PROPERTY(PlaylistSheetModel *playlist READ playlist CONSTANT)
    Q_PROPERTY(MainWindowAlerts *alerts READ alerts CONSTANT)
    // The empty-list card of the page shown.
    Q_PROPERTY(QString emptySymbol READ emptySymbol NOTIFY emptyStateChanged)
    Q_PROPERTY(QString emptyTitle READ emptyTitle NOTIFY emptyStateChanged)
    Q_PROPERTY(QString emptyMessage READ emptyMessage NOTIFY emptyStateChanged)
    Q_PROPERTY(bool emptyOffersRediscover READ emptyOffersRediscover NOTIFY emptyStateChanged)

public:
    // The directory client of the discover page's province lists: the public
    // directory, answers capped at 1 MiB (a province list of 30 stations is
    // a few kilobytes).
    static RadioBrowserService defaultProvinceDirectory();
    static constexpr qint64 provinceAnswerLimit = 1024 * 1024;

    // `window` outlives the model.
    StationBrowsingModel(AppState &appState, StationPagesWindow &window,
                         RadioBrowserService provinceDirectory = defaultProvinceDirectory(),
                         QObject *parent = nullptr);
    ~StationBrowsingModel() override;

    DiscoverPageModel *discover() { return m_discover.get(); }
    BrowserPageModel *browser() { return m_browser.get(); }
    PlaylistSheetModel *playlist() { return m_playlist.get(); }
    MainWindowAlerts *alerts() { return m_alerts.get(); }
    // Another directory for the province lists (a test's fake directory).
    void setProvinceDirectory(RadioBrowserService directory);

    QString emptySymbol() const { return emptyState().symbol; }
    QString emptyTitle() const { return emptyState().title; }
    QString emptyMessage() const { return emptyState().message; }
    bool emptyOffersRediscover() const { return emptyState().offersRediscover; }
    PageEmptyState emptyState() const;

    // The empty card's "重新发现".
    Q_INVOKABLE void rediscover();

    // The window's page or favourites filter changed.
    void windowPageChanged();
    // The window's search term changed.
    void windowSearchTermChanged();

Q_SIGNALS:
    void emptyStateChanged();

private:
    void refreshRowState();
    void refreshFavorites();
    void refreshPlaylist();
    void refreshBrowser();
    // The central state's three notices, into the window's alerts.
    void refreshNotices();

    QPointer<AppState> m_appState;
    StationPagesWindow &m_window;
    std::unique_ptr<DiscoverPageModel> m_discover;
    std::unique_ptr<BrowserPageModel> m_browser;
    std::unique_ptr<PlaylistSheetModel> m_playlist;
    std::unique_ptr<MainWindowAlerts> m_alerts;
};
