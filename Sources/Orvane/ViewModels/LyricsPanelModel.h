#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <memory>

class AppState;
class Clock;
class MainWindowModel;
class SongInsightsViewModel;
class TimerScheduling;

// The full player's detail panel under the card of a recognised song: the
// "歌词" and "关于这首歌" tabs (the choice is the central state's), the
// content they show, and the song-insight view's model with its retry,
// feedback and share hooks. The lyrics view makes its own model from this
// panel (LyricsViewModel), afresh each time it is shown.
class LyricsPanelModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("part of NowPlayingModel")
    Q_MOC_INCLUDE("ViewModels/SongInsightsViewModel.h")

    Q_PROPERTY(QString detailSection READ detailSection NOTIFY contentChanged)
    // "songInsight", "lyrics" or "placeholder".
    Q_PROPERTY(QString content READ content NOTIFY contentChanged)
    Q_PROPERTY(QString lyricsTabTitle READ lyricsTabTitle CONSTANT)
    Q_PROPERTY(QString insightTabTitle READ insightTabTitle CONSTANT)
    Q_PROPERTY(QString placeholderText READ placeholderText CONSTANT)
    Q_PROPERTY(SongInsightsViewModel *insights READ insights CONSTANT)

public:
    LyricsPanelModel(AppState &state, MainWindowModel &window, std::shared_ptr<const Clock> clock,
                     std::shared_ptr<TimerScheduling> timers, QObject *parent = nullptr);
    ~LyricsPanelModel() override;

    QString detailSection() const;
    QString content() const;
    static QString lyricsTabTitle() { return QStringLiteral("歌词"); }
    static QString insightTabTitle() { return QStringLiteral("关于这首歌"); }
    static QString placeholderText() { return QStringLiteral("暂无歌词"); }
    SongInsightsViewModel *insights() const { return m_insights.get(); }

    Q_INVOKABLE void selectLyricsTab();
    // Always asks for the insight, also when its tab is already selected.
    Q_INVOKABLE void selectInsightTab();
    // The insight view's share: the payload of the response at hand, if any,
    // goes to the window's share routine.
    void shareInsight();

    AppState *appState() const;
    const std::shared_ptr<const Clock> &clock() const { return m_clock; }
    const std::shared_ptr<TimerScheduling> &timers() const { return m_timers; }

Q_SIGNALS:
    void contentChanged();

private:
    QPointer<AppState> m_state;
    MainWindowModel &m_window;
    std::shared_ptr<const Clock> m_clock;
    std::shared_ptr<TimerScheduling> m_timers;
    std::unique_ptr<SongInsightsViewModel> m_insights;
};
