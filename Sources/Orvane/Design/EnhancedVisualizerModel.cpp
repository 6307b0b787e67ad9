#include "Design/EnhancedVisualizerModel.h"

#include <QRandomGenerator>

EnhancedVisualizerModel::EnhancedVisualizerModel(QObject *parent, std::function<double()> uniform)
    : QObject(parent)
    , m_uniform(std::move(uniform))
    , m_heights(barCount, minimumHeight)
{
    if (!m_uniform)
        m_uniform = [] { return QRandomGenerator::global()->generateDouble(); };
    m_timer.setInterval(intervalMs);
    connect(&m_timer, &QTimer::timeout, this, &EnhancedVisualizerModel::step);
}

void EnhancedVisualizerModel::setActive(bool active)
{
    if (active == m_timer.isActive())
        return;
    if (active) {
        m_timer.start();
        step(); // the first new heights come at once, not a tick later
    } else {
        m_timer.stop();
    }
    Q_EMIT activeChanged();
}

void EnhancedVisualizerModel::step()
{
    for (qreal &height : m_heights)
        height = minimumHeight + std::clamp(m_uniform(), 0.0, 1.0) * (maximumHeight - minimumHeight);
    Q_EMIT heightsChanged();
}
