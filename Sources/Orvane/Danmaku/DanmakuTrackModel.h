#pragma once

#include "OrvaneCore/Danmaku/DanmakuLaneScheduler.h"
#include "OrvaneCore/Danmaku/DanmakuMessage.h"

#include <QAbstractListModel>
#include <QHash>
#include <QList>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

// The flying messages of the danmaku track: the newest 14 (8 when compact)
// messages, their lanes and launch times, and where each one is at the
// current frame. The view reports the track's width and each message's
// natural text width; the flight loop starts again whenever the shown
// messages, the track's width or a measured width change.
//
// One row per flying message, in launch order.
class DanmakuTrackModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The danmaku rail's view model owns its track.")
    Q_PROPERTY(qreal trackWidth READ trackWidth WRITE setTrackWidth NOTIFY trackWidthChanged)
    Q_PROPERTY(qreal laneHeight READ laneHeight NOTIFY compactChanged)
    Q_PROPERTY(bool isEmpty READ isEmpty NOTIFY isEmptyChanged)
    Q_PROPERTY(QString emptyText READ emptyText NOTIFY emptyTextChanged)

public:
    // Seconds on a monotonic scale.
    using Clock = std::function<double()>;

    static constexpr double launchInterval = 1.6;
    static constexpr double travelDuration = 12;
    static constexpr double minimumGap = 96;
    static constexpr qsizetype shownLimit = 14;
    static constexpr qsizetype compactShownLimit = 8;
    // At most this many position updates a second.
    static constexpr double framesPerSecond = 60;

    enum Role {
        MessageIDRole = Qt::UserRole + 1,
        ContentRole,
        LaneRole,
        XRole,
        YRole,
        OpacityRole,
        RenderedWidthRole,
    };

    explicit DanmakuTrackModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    void setMessages(const QList<DanmakuMessage> &messages);
    // Without a connection the empty track says so, not "还没有弹幕".
    void setConnected(bool connected);
    // "弹幕未连接"
    static QString notConnectedText();
    void setLaneCount(int laneCount);
    void setCompact(bool compact);
    // Starts the loop over from the new clock's present.
    void setClock(Clock clock);

    qreal trackWidth() const { return m_trackWidth; }
    void setTrackWidth(qreal width);
    qreal laneHeight() const { return m_compact ? 25 : 27; }
    bool isEmpty() const { return m_plan.isEmpty(); }
    QString emptyText() const;

    // The shown messages' ids, oldest first.
    QList<qint64> messageIDs() const;
    const QList<DanmakuLaneAssignment> &assignments() const { return m_plan; }
    const QHash<qint64, double> &renderedWidths() const { return m_widths; }
    double cycleStartedAt() const { return m_cycleStartedAt; }

    // Where along its flight (0 to 1) a message is at `at` (clock seconds),
    // or nothing while it is not flying.
    std::optional<double> progress(const DanmakuLaneAssignment &assignment, double at) const;
    static std::optional<double> progressAfter(const DanmakuLaneAssignment &assignment, double elapsed);

    // A message's natural width, as laid out; widths only ever grow.
    Q_INVOKABLE void reportWidth(qint64 messageID, qreal width);
    // One animation frame: moves the messages to the clock's present.
    Q_INVOKABLE void advance();

Q_SIGNALS:
    void trackWidthChanged();
    void isEmptyChanged();
    void emptyTextChanged();
    void compactChanged();
    void cycleRestarted();

private:
    struct Placement
    {
        double x = 0;
        double opacity = 0;
        bool operator==(const Placement &) const = default;
    };

    QList<DanmakuMessage> shownMessages() const;
    // Plans again and starts the loop over.
    void restart();
    void replan();
    Placement placementAt(const DanmakuLaneAssignment &assignment, double at) const;
    void place(double at);

    Clock m_clock;
    QList<DanmakuMessage> m_messages;
    int m_laneCount = 1;
    bool m_compact = false;
    bool m_connected = true;
    qreal m_trackWidth = 0;
    QHash<qint64, double> m_widths;
    QList<DanmakuLaneAssignment> m_plan;
    QList<Placement> m_placements;
    double m_cycleStartedAt = 0;
    std::optional<double> m_lastFrameAt;
};
