#pragma once

#include "OrvaneCore/Lyrics/LyricLine.h"
#include "OrvaneCore/Lyrics/LyricsAutoScrollState.h"
#include "OrvaneCore/Support/Timing.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QString>
#include <QStringList>
#include <QUuid>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <memory>

class AppState;
class Clock;
class LyricsPanelModel;

// The synced lyric list of the lyrics tab. It parses the central state's
// lyrics once per text, reads the song clock (or the frozen song time) every
// half second, highlights the line due and keeps it centred by asking the
// view to scroll; a scroll by the listener pauses that until 3 s after the
// last movement. Offset changes within 0.4 s of a scroll it asked for are
// its own and are ignored. Lyrics without time stamps are plain lines. The
// footer's timing controls move the song clock.
class LyricsViewModel : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT

    // Set once by the lyrics view: the panel it stands in.
    Q_PROPERTY(LyricsPanelModel *panel READ panel WRITE setPanel NOTIFY panelChanged)
    Q_PROPERTY(bool isTimed READ isTimed NOTIFY linesChanged)
    // The timed lines' texts, in order.
    Q_PROPERTY(QStringList lines READ lineTexts NOTIFY linesChanged)
    Q_PROPERTY(QStringList plainLines READ plainLines NOTIFY linesChanged)
    // The highlighted row of `lines`; -1 for none.
    Q_PROPERTY(int activeIndex READ activeIndex NOTIFY activeIndexChanged)
    Q_PROPERTY(QVariantList timingControls READ timingControls NOTIFY timingControlsChanged)
    Q_PROPERTY(QString sourceNote READ sourceNote CONSTANT)

public:
    static constexpr std::chrono::milliseconds tickInterval{500};
    static constexpr std::chrono::milliseconds autoScrollQuietPeriod{400};
    static constexpr double resumeDelay = 3.0;

    explicit LyricsViewModel(QObject *parent = nullptr);
    LyricsViewModel(AppState &state, std::shared_ptr<const Clock> clock, std::shared_ptr<TimerScheduling> timers,
                    QObject *parent = nullptr);
    ~LyricsViewModel() override;

    LyricsPanelModel *panel() const;
    void setPanel(LyricsPanelModel *panel);

    bool isTimed() const { return !m_lines.isEmpty(); }
    const QList<LyricLine> &lyricLines() const { return m_lines; }
    QStringList lineTexts() const;
    const QStringList &plainLines() const { return m_plainLines; }
    int activeIndex() const { return m_activeIndex; }
    QVariantList timingControls() const;
    static QString sourceNote() { return QStringLiteral("歌词来源于QQ音乐/网易云音乐，仅供参考"); }
    bool showsSectionJumpControls() const;
    bool isAutoScrolling() const { return m_isAutoScrolling; }

    // Whether `line` is the one to highlight at song time `time`: at or after
    // its start and before the next line's (of lines with one start, only the
    // last qualifies); a line not in `lines` never is.
    static bool isLineActive(const QList<LyricLine> &lines, const LyricLine &line, double time);

    // --- what the view reports ------------------------------------------------
    // The content's top moved to `offset` (any cause).
    Q_INVOKABLE void reportOffset(double offset);
    // The listener drags the list; and lets go.
    Q_INVOKABLE void reportDrag();
    Q_INVOKABLE void reportDragEnded();
    // A timing control by its `action` name.
    Q_INVOKABLE void trigger(const QString &action);

    void classBegin() override {}
    void componentComplete() override;

Q_SIGNALS:
    void panelChanged();
    void linesChanged();
    void activeIndexChanged();
    void timingControlsChanged();
    // Centre row `index` of `lines` (0.3 s ease-in-out).
    void scrollRequested(int index);

private:
    void start();
    void applyText(const QString &text);
    void lyricsChanged();
    void tick();
    void armTick();
    double songTime(const Timestamp &date) const;
    void refreshActiveIndex(double time);
    std::optional<LyricLine> activeLine(double time) const;
    void recordUserScroll();
    void scheduleScrollResume();
    void scrollToCurrentLineAfterUserPause(const Timestamp &date);
    void scrollToLine(const QUuid &lineID);
    void afterTimingChange(const Timestamp &first, const Timestamp &second);

    QPointer<LyricsPanelModel> m_panel;
    QPointer<AppState> m_state;
    std::shared_ptr<const Clock> m_clock;
    std::shared_ptr<TimerScheduling> m_timers;
    bool m_started = false;

    QString m_text;
    QList<LyricLine> m_lines;
    QStringList m_plainLines;
    int m_activeIndex = -1;
    LyricsAutoScrollState<QUuid> m_autoScroll{resumeDelay, std::nullopt, std::nullopt};
    bool m_isAutoScrolling = false;
    double m_lastOffset = 0;
    std::unique_ptr<TimerScheduling::Handle> m_tick;
    std::unique_ptr<TimerScheduling::Handle> m_scrollResume;
    std::unique_ptr<TimerScheduling::Handle> m_autoScrollReset;
};
