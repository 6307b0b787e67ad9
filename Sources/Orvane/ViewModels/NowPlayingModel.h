#pragma once

#include "ViewModels/FullPlayerPresentation.h"

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QUrl>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>

class AppState;
class Clock;
class LyricsPanelModel;
class MainWindowModel;
class RecognitionCardsModel;
class TimerScheduling;

// Everything the full player and the mini player show of the playing
// station and the central state: which card and panel stand in the full
// player, the station stage and its sleep-timer menu, the recognise button,
// the transport controls and their keys. The cards and the lyrics panel have
// models of their own (`cards`, `lyricsPanel`).
class NowPlayingModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the main window's state binding")
    Q_MOC_INCLUDE("ViewModels/RecognitionCardsModel.h")
    Q_MOC_INCLUDE("ViewModels/LyricsPanelModel.h")

    Q_PROPERTY(RecognitionCardsModel *cards READ cards CONSTANT)
    Q_PROPERTY(LyricsPanelModel *lyricsPanel READ lyricsPanel CONSTANT)

    // The full player's layout.
    Q_PROPERTY(QString cardSlot READ cardSlot NOTIFY layoutChanged)
    Q_PROPERTY(bool showsLyricsPanel READ showsLyricsPanel NOTIFY layoutChanged)
    Q_PROPERTY(bool showsStationStage READ showsStationStage NOTIFY layoutChanged)
    Q_PROPERTY(bool heroCompact READ heroCompact NOTIFY layoutChanged)
    Q_PROPERTY(int columnBottomPadding READ columnBottomPadding NOTIFY layoutChanged)
    Q_PROPERTY(StationStageMetrics stage READ stage NOTIFY layoutChanged)

    // The playing station.
    Q_PROPERTY(bool hasStation READ hasStation NOTIFY stationChanged)
    Q_PROPERTY(QString stationName READ stationName NOTIFY stationChanged)
    Q_PROPERTY(QString stationID READ stationID NOTIFY stationChanged)
    Q_PROPERTY(QString stationArtwork READ stationArtwork NOTIFY stationChanged)
    Q_PROPERTY(QString stationTagLine READ stationTagLine NOTIFY stationChanged)
    // What the station's artwork is drawn from: the station, or the
    // placeholder tile "鸥帆 FM" without one.
    Q_PROPERTY(QString artworkName READ artworkName NOTIFY stationChanged)
    Q_PROPERTY(QString artworkID READ artworkID NOTIFY stationChanged)

    // Playback. `isPlaying`: audio reaches the output (level meters, glow);
    // `isPlaybackActive`: connecting, reconnecting or playing (the pause symbol).
    Q_PROPERTY(bool isPlaying READ isPlaying NOTIFY playbackChanged)
    Q_PROPERTY(bool isPlaybackActive READ isPlaybackActive NOTIFY playbackChanged)
    Q_PROPERTY(bool isFavorite READ isFavorite NOTIFY playbackChanged)
    Q_PROPERTY(double volume READ volume NOTIFY playbackChanged)
    Q_PROPERTY(QString playbackStatusText READ playbackStatusText NOTIFY playbackChanged)
    Q_PROPERTY(QColor playbackStatusColor READ playbackStatusColor NOTIFY playbackChanged)
    // The full player's line over its transport while the stream connects,
    // reconnects or has failed; empty otherwise.
    Q_PROPERTY(QString playbackNotice READ playbackNotice NOTIFY playbackChanged)
    Q_PROPERTY(bool playbackFailed READ playbackFailed NOTIFY playbackChanged)
    Q_PROPERTY(QString favoriteSymbol READ favoriteSymbol NOTIFY playbackChanged)
    Q_PROPERTY(QString playPauseSymbol READ playPauseSymbol NOTIFY playbackChanged)
    // The mini player bar's outline colours, evenly spaced along its gradient.
    Q_PROPERTY(QVariantList miniPlayerOutline READ miniPlayerOutline CONSTANT)
    // The bar's fill (the material's and the dark ground's opacities) and the shadow it casts.
    Q_PROPERTY(double miniPlayerMaterialOpacity READ miniPlayerMaterialOpacity CONSTANT)
    Q_PROPERTY(double miniPlayerGroundOpacity READ miniPlayerGroundOpacity CONSTANT)
    Q_PROPERTY(QColor miniPlayerShadow READ miniPlayerShadow CONSTANT)
    Q_PROPERTY(QString playPauseLabel READ playPauseLabel NOTIFY playbackChanged)

    // The recognise button of the top bar.
    Q_PROPERTY(QString recognitionButtonTitle READ recognitionButtonTitle NOTIFY recognitionButtonChanged)
    Q_PROPERTY(QString recognitionButtonSubtitle READ recognitionButtonSubtitle NOTIFY recognitionButtonChanged)
    Q_PROPERTY(double recognitionButtonOpacity READ recognitionButtonOpacity NOTIFY recognitionButtonChanged)

    // The sleep timer of the station stage.
    Q_PROPERTY(bool hasSleepTimer READ hasSleepTimer NOTIFY sleepTimerChanged)
    Q_PROPERTY(QString sleepTimerCountdown READ sleepTimerCountdown NOTIFY sleepTimerCountdownChanged)
    Q_PROPERTY(QVariantList sleepTimerMenu READ sleepTimerMenu NOTIFY sleepTimerChanged)
    Q_PROPERTY(QString sleepTimerTooltip READ sleepTimerTooltip CONSTANT)

public:
    struct Collaborators
    {
        std::shared_ptr<const Clock> clock;          // the countdown; the system clock when empty
        std::shared_ptr<TimerScheduling> timers;     // the lyrics view's ticks; event-loop timers when empty
    };

    NowPlayingModel(AppState &state, MainWindowModel &window, Collaborators collaborators, QObject *parent = nullptr);
    ~NowPlayingModel() override;

    RecognitionCardsModel *cards() const { return m_cards.get(); }
    LyricsPanelModel *lyricsPanel() const { return m_lyricsPanel.get(); }

    const FullPlayerPresentation::Layout &layout() const { return m_layout; }
    QString cardSlot() const { return FullPlayerPresentation::toString(m_layout.cardSlot); }
    bool showsLyricsPanel() const { return m_layout.showsLyricsPanel; }
    bool showsStationStage() const { return m_layout.showsStationStage; }
    bool heroCompact() const { return m_layout.heroCompact; }
    int columnBottomPadding() const { return m_layout.columnBottomPadding; }
    StationStageMetrics stage() const { return StationStageMetrics::make(m_layout.heroCompact); }

    bool hasStation() const;
    QString stationName() const;
    QString stationID() const;
    QString stationArtwork() const;
    QString stationTagLine() const;
    QString artworkName() const;
    QString artworkID() const;

    bool isPlaying() const;
    bool isPlaybackActive() const;
    bool isFavorite() const;
    double volume() const;
    QString playbackStatusText() const;
    QColor playbackStatusColor() const;
    QString playbackNotice() const;
    bool playbackFailed() const;
    QString favoriteSymbol() const;
    QString playPauseSymbol() const;
    static QVariantList miniPlayerOutline();
    static double miniPlayerMaterialOpacity() { return FullPlayerPresentation::miniPlayerMaterialOpacity; }
    static double miniPlayerGroundOpacity() { return FullPlayerPresentation::miniPlayerGroundOpacity; }
    static QColor miniPlayerShadow() { return FullPlayerPresentation::miniPlayerShadowColor(); }
    QString playPauseLabel() const;

    QString recognitionButtonTitle() const;
    QString recognitionButtonSubtitle() const;
    double recognitionButtonOpacity() const;

    bool hasSleepTimer() const;
    QString sleepTimerCountdown() const;
    QVariantList sleepTimerMenu() const;
    static QString sleepTimerTooltip() { return QStringLiteral("睡眠定时器"); }

    // --- actions --------------------------------------------------------------
    Q_INVOKABLE void togglePlayback();
    Q_INVOKABLE void playPrevious();
    Q_INVOKABLE void playNext();
    Q_INVOKABLE void toggleFavorite();
    Q_INVOKABLE void setVolume(double volume);
    Q_INVOKABLE void showPlaylist();
    Q_INVOKABLE void startRecognition();
    // The back button; the settings button (closes the player through the sidebar).
    Q_INVOKABLE void closePlayer();
    Q_INVOKABLE void openSettings();
    // The mini player's click: the same page, the full player over it.
    Q_INVOKABLE void presentPlayer();
    // An entry of `sleepTimerMenu` by its position.
    Q_INVOKABLE void chooseSleepTimerItem(int index);
    // Whether the full player's keys (up, space, down without modifiers)
    // act: only while the player shows and no text field has the focus.
    Q_INVOKABLE bool shortcutsActive(bool playerPresented, QObject *activeFocusItem) const;
    // The height of the bottom fade to draw (see FullPlayerPresentation).
    Q_INVOKABLE double bottomFadeReach(double fadeTop, double fadeHeight, double contentBottom) const;
    // The station block's scale in the room the stage leaves it (see
    // FullPlayerPresentation).
    Q_INVOKABLE double stageHeroScale(double room, double heroHeight) const;
    // Whether the still parts are cached (see FullPlayerPresentation); the
    // view passes what it binds to.
    Q_INVOKABLE bool cachesStillParts(const QString &cardSlot, bool progressShowsOrb,
                                      const QString &panelContent) const;

Q_SIGNALS:
    void layoutChanged();
    void stationChanged();
    void playbackChanged();
    void recognitionButtonChanged();
    void sleepTimerChanged();
    void sleepTimerCountdownChanged();

private:
    void refreshLayout();
    void refreshSleepTimer();

    QPointer<AppState> m_state;
    MainWindowModel &m_window;
    Collaborators m_collaborators;
    std::unique_ptr<RecognitionCardsModel> m_cards;
    std::unique_ptr<LyricsPanelModel> m_lyricsPanel;
    FullPlayerPresentation::Layout m_layout;
    QTimer m_countdownTimer;
};
