/*
 * Lays the newest messages out as rows that fly across the track from left to right. replan() asks
 * the lane scheduler for lanes and launch delays and keeps the plan and the placements in two
 * lists matched by row. Changes that invalidate the running flight go through restart(), which
 * moves the cycle's start to the present before it plans again; lighter changes call replan()
 * alone, so messages keep flying. Between plans, advance() only recomputes position and opacity
 * from the clock.
 */
#include "Danmaku/DanmakuTrackModel.h"

#include <chrono>
#include <cmath>

namespace {

double steadySeconds()
{
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

} // namespace

DanmakuTrackModel::DanmakuTrackModel(QObject *parent)
    : QAbstractListModel(parent)
    , m_clock(steadySeconds)
    , m_cycleStartedAt(m_clock())
{
}

int DanmakuTrackModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_plan.size());
}

QVariant DanmakuTrackModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_plan.size())
        return QVariant();
    const DanmakuLaneAssignment &assignment = m_plan.at(index.row());
    const Placement &placement = m_placements.at(index.row());
    switch (role) {
    case MessageIDRole: return assignment.message.id;
    case Qt::DisplayRole:
    case ContentRole: return assignment.message.content;
    case LaneRole: return assignment.lane;
    case XRole: return placement.x;
    case YRole: return laneHeight() * assignment.lane;
    case OpacityRole: return placement.opacity;
    case RenderedWidthRole: return m_widths.value(assignment.message.id, 0.0);
    default: return QVariant();
    }
}

QHash<int, QByteArray> DanmakuTrackModel::roleNames() const
{
    return {
        {MessageIDRole, "messageID"}, {ContentRole, "content"}, {LaneRole, "lane"},
        {XRole, "flightX"},           {YRole, "flightY"},       {OpacityRole, "flightOpacity"},
        {RenderedWidthRole, "renderedWidth"},
    };
}

QString DanmakuTrackModel::emptyText() const
{
    return m_connected ? QStringLiteral("还没有弹幕，发个表情打个招呼") : notConnectedText();
}

QString DanmakuTrackModel::notConnectedText()
{
    return QStringLiteral("弹幕未连接");
}

void DanmakuTrackModel::setConnected(bool connected)
{
    if (connected == m_connected)
        return;
    m_connected = connected;
    Q_EMIT emptyTextChanged();
}

QList<DanmakuMessage> DanmakuTrackModel::shownMessages() const
{
    const qsizetype limit = m_compact ? compactShownLimit : shownLimit;
    // With 20 messages and a limit of 14 this starts at index 6; with 5 messages the start is held
    // at 0 and all are kept.
    return m_messages.mid(std::max<qsizetype>(0, m_messages.size() - limit));
}

QList<qint64> DanmakuTrackModel::messageIDs() const
{
    QList<qint64> ids;
    for (const DanmakuMessage &message : shownMessages())
        ids.append(message.id);
    return ids;
}

void DanmakuTrackModel::setMessages(const QList<DanmakuMessage> &messages)
{
    // Taken before m_messages is replaced. Only shown ids are compared, so a change among older,
    // hidden messages does not restart the loop.
    const QList<qint64> before = messageIDs();
    m_messages = messages;
    const QList<qint64> after = messageIDs();
    if (after == before) {
        // Same messages, perhaps newer copies: their texts, not the loop.
        replan();
        return;
    }
    // Widths of messages that left are forgotten.
    QHash<qint64, double> kept;
    for (qint64 id : after)
        if (m_widths.contains(id))
            kept.insert(id, m_widths.value(id));
    m_widths = kept;
    restart();
}

void DanmakuTrackModel::setLaneCount(int laneCount)
{
    if (laneCount == m_laneCount)
        return;
    m_laneCount = laneCount;
    restart();
}

void DanmakuTrackModel::setCompact(bool compact)
{
    if (compact == m_compact)
        return;
    const QList<qint64> before = messageIDs();
    m_compact = compact;
    Q_EMIT compactChanged();
    // Eight or fewer messages are shown alike in both modes, so they fly on; the rows still need
    // an update because the lane height, and with it YRole, has changed.
    if (messageIDs() != before)
        restart();
    else
        replan();
}

void DanmakuTrackModel::setClock(Clock clock)
{
    m_clock = std::move(clock);
    // The old cycle start was read from another clock and cannot be compared with the new one's
    // times.
    restart();
}

void DanmakuTrackModel::setTrackWidth(qreal width)
{
    if (width == m_trackWidth)
        return;
    m_trackWidth = width;
    Q_EMIT trackWidthChanged();
    restart();
}

void DanmakuTrackModel::reportWidth(qint64 messageID, qreal width)
{
    if (!messageIDs().contains(messageID) || !std::isfinite(width))
        return;
    // A stored 95.5 followed by a report of 80 stays 95.5 and returns below without a restart, so
    // repeated layout reports do not keep throwing the flight back.
    const double merged = std::max(m_widths.value(messageID, 0.0), double(width));
    if (m_widths.contains(messageID) && m_widths.value(messageID) == merged)
        return;
    m_widths.insert(messageID, merged);
    restart();
}

void DanmakuTrackModel::restart()
{
    // Must come before replan(), which measures each placement from this start. Clearing the last
    // frame lets the next advance() through at once.
    m_cycleStartedAt = m_clock();
    m_lastFrameAt.reset();
    replan();
    Q_EMIT cycleRestarted();
}

void DanmakuTrackModel::replan()
{
    // isEmpty() reads m_plan, so the old answer is saved before the plan is swapped.
    const bool wasEmpty = isEmpty();
    QList<DanmakuLaneAssignment> plan =
        DanmakuLaneScheduler::schedule(shownMessages(), m_laneCount, launchInterval, travelDuration,
                                       double(m_trackWidth), m_widths, minimumGap);
    const double now = m_clock();
    QList<Placement> placements;
    placements.reserve(plan.size());
    for (const DanmakuLaneAssignment &assignment : std::as_const(plan))
        placements.append(placementAt(assignment, now));

    // The same ids in the same order need only a data change, which lets a view keep its
    // delegates; any other difference resets the model. Plan and placements are swapped together
    // before views are told, so data() can index both with one row.
    bool sameRows = plan.size() == m_plan.size();
    for (qsizetype i = 0; sameRows && i < plan.size(); ++i)
        sameRows = plan.at(i).message.id == m_plan.at(i).message.id;
    if (sameRows) {
        m_plan = std::move(plan);
        m_placements = std::move(placements);
        if (!m_plan.isEmpty())
            Q_EMIT dataChanged(index(0), index(int(m_plan.size()) - 1));
    } else {
        beginResetModel();
        m_plan = std::move(plan);
        m_placements = std::move(placements);
        endResetModel();
    }
    if (wasEmpty != isEmpty())
        Q_EMIT isEmptyChanged();
}

std::optional<double> DanmakuTrackModel::progressAfter(const DanmakuLaneAssignment &assignment, double elapsed)
{
    // Written as negated comparisons so that NaN also ends here as not flying.
    if (!(elapsed >= assignment.delay) || !(assignment.cycleDuration > 0))
        return std::nullopt;
    // With a delay of 3.2 and a cycle of 22.4, an elapsed 31.6 gives 28.4, which wraps to 6.0:
    // half of the 12 second flight. An elapsed 20 gives 16.8, past the flight, so the message
    // waits for its next lap.
    const double t = std::fmod(elapsed - assignment.delay, assignment.cycleDuration);
    if (!(t < travelDuration))
        return std::nullopt;
    return std::min(t / travelDuration, 1.0);
}

std::optional<double> DanmakuTrackModel::progress(const DanmakuLaneAssignment &assignment, double at) const
{
    return progressAfter(assignment, at - m_cycleStartedAt);
}

DanmakuTrackModel::Placement DanmakuTrackModel::placementAt(const DanmakuLaneAssignment &assignment,
                                                            double at) const
{
    const double width = m_widths.value(assignment.message.id, 0.0);
    const std::optional<double> flight = progress(assignment, at);
    const double p = flight.value_or(0);
    // The text starts just outside the left edge and ends just past the right one: 100 wide on a
    // track of 800, it goes from -100 through 350 at half way to 800. It stays transparent while
    // it is not flying or its width is still unknown.
    return Placement{(double(m_trackWidth) + width) * p - width, flight && width > 0 ? 1.0 : 0.0};
}

void DanmakuTrackModel::place(double at)
{
    int first = -1;
    int last = -1;
    for (qsizetype i = 0; i < m_plan.size(); ++i) {
        const Placement placement = placementAt(m_plan.at(i), at);
        if (placement == m_placements.at(i))
            continue;
        m_placements[i] = placement;
        if (first < 0)
            first = int(i);
        last = int(i);
    }
    // One signal spans the first to the last moved row, perhaps with unmoved rows between. Time
    // alone changes only these two roles.
    if (first >= 0)
        Q_EMIT dataChanged(index(first), index(last), {XRole, OpacityRole});
}

void DanmakuTrackModel::advance()
{
    const double now = m_clock();
    // A frame that comes a little early (within a millisecond) still counts.
    if (m_lastFrameAt && now - *m_lastFrameAt + 0.001 < 1.0 / framesPerSecond)
        return;
    // Stamped only for frames that count. At 120 calls a second, one after 8.3 ms is skipped and
    // the next, at 16.7 ms, passes; stamping skipped calls too would hold back every later one.
    m_lastFrameAt = now;
    place(now);
}
