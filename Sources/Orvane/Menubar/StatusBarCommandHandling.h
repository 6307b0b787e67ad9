#pragma once

#include "OrvaneCore/Display/NowPlayingDisplayModel.h"

#include <QObject>

class AppState;

// What the menu-bar strip reads of the central state and asks of it.
class StatusBarCommandHandling
{
public:
    virtual ~StatusBarCommandHandling();

    virtual NowPlayingDisplayModel displayModel() const = 0;
    // The listener has sound asked for (connecting, reconnecting or playing):
    // the play control pauses.
    virtual bool isPlaying() const = 0;
    virtual bool isFavorite() const = 0;
    // What the strip's title says instead of the now-playing text while the
    // stream connects, reconnects or has failed.
    virtual std::optional<QString> playbackNotice() const { return std::nullopt; }

    virtual void showMainWindow() = 0;
    virtual void playPrevious() = 0;
    virtual void playNext() = 0;
    virtual void toggleFavorite() = 0;
    virtual void startRecognition() = 0;
    virtual void pause() = 0;
    virtual void selectFirstStationIfNeeded() = 0;
    virtual void playCurrentStation() = 0;
};

// The central state behind the strip; a child of the central state.
class AppStateStatusBarCommands final : public QObject, public StatusBarCommandHandling
{
    Q_OBJECT
public:
    explicit AppStateStatusBarCommands(AppState &appState);

    NowPlayingDisplayModel displayModel() const override;
    bool isPlaying() const override;
    bool isFavorite() const override;
    std::optional<QString> playbackNotice() const override;
    void showMainWindow() override;
    void playPrevious() override;
    void playNext() override;
    void toggleFavorite() override;
    void startRecognition() override;
    void pause() override;
    void selectFirstStationIfNeeded() override;
    void playCurrentStation() override;

Q_SIGNALS:
    // Any published field of the central state changed.
    void changed();

private:
    AppState &m_appState;
};
