/*
 * Supplies random bar heights, driven by the shared decoration clock. Membership in that clock is
 * itself the active state, so no separate flag can disagree with it.
 */
#include "Design/EnhancedVisualizerModel.h"

#include "Design/DecorationTicks.h"

#include <QRandomGenerator>

EnhancedVisualizerModel::EnhancedVisualizerModel(QObject *parent, std::function<double()> uniform)
    : QObject(parent)
    , m_uniform(std::move(uniform))
    , m_heights(barCount, minimumHeight)
{
    if (!m_uniform)
        m_uniform = [] { return QRandomGenerator::global()->generateDouble(); };
}

EnhancedVisualizerModel::~EnhancedVisualizerModel()
{
    // The clock's call-back captures this object, so it must be gone before the object is. Leaving
    // while inactive removes nothing.
    DecorationTicks::shared().leave(this);
}

bool EnhancedVisualizerModel::isActive() const
{
    return DecorationTicks::shared().isMember(this);
}

void EnhancedVisualizerModel::setActive(bool active)
{
    if (active == isActive())
        return;
    if (active) {
        DecorationTicks::shared().join(this, [this] { step(); });
        step(); // the first new heights come at once, not a tick later
    } else {
        DecorationTicks::shared().leave(this);
    }
    Q_EMIT activeChanged();
}

void EnhancedVisualizerModel::step()
{
    // A draw of 0.5 gives 20; clamping keeps a supplied generator's stray values within the bar's
    // range.
    for (qreal &height : m_heights)
        height = minimumHeight + std::clamp(m_uniform(), 0.0, 1.0) * (maximumHeight - minimumHeight);
    Q_EMIT heightsChanged();
}
