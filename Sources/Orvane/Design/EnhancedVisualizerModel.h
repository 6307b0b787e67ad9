#pragma once

#include <QList>
#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <functional>

// The bar heights of the large playing indicator. While active (the station
// plays and the view is shown) every bar gets a new random height between 5
// and 35 points on every decoration tick, ten times a second (so the bars
// change in the orb's frames when both show); inactive, the bars keep where
// they are.
class EnhancedVisualizerModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool active READ isActive WRITE setActive NOTIFY activeChanged)
    Q_PROPERTY(QList<qreal> heights READ heights NOTIFY heightsChanged)
    Q_PROPERTY(int barCount READ barCountOfView CONSTANT)
    Q_PROPERTY(qreal maximumBarHeight READ maximumBarHeight CONSTANT)
    // How the bars are drawn: width, gap, corner radius, and the glow around
    // each: cyan at half opacity, radius 2 (a five-tap blur, which spreads an
    // edge as a Gaussian of deviation about 1.05 points).
    Q_PROPERTY(qreal barWidth MEMBER m_barWidth CONSTANT)
    Q_PROPERTY(qreal barGap MEMBER m_barGap CONSTANT)
    Q_PROPERTY(qreal barRadius MEMBER m_barRadius CONSTANT)
    Q_PROPERTY(qreal glowRadius MEMBER m_glowRadius CONSTANT)
    Q_PROPERTY(qreal glowDeviation MEMBER m_glowDeviation CONSTANT)
    Q_PROPERTY(qreal glowOpacity MEMBER m_glowOpacity CONSTANT)

public:
    static constexpr int barCount = 30;
    static constexpr qreal minimumHeight = 5;
    static constexpr qreal maximumHeight = 35;

    // `uniform` answers a number in [0, 1]; the default is the system generator.
    explicit EnhancedVisualizerModel(QObject *parent = nullptr, std::function<double()> uniform = {});
    ~EnhancedVisualizerModel() override;

    bool isActive() const;
    void setActive(bool active);
    const QList<qreal> &heights() const { return m_heights; }
    int barCountOfView() const { return barCount; }
    qreal maximumBarHeight() const { return maximumHeight; }

    // One update of every bar.
    void step();

Q_SIGNALS:
    void activeChanged();
    void heightsChanged();

private:
    qreal m_barWidth = 4;
    qreal m_barGap = 3;
    qreal m_barRadius = 2;
    qreal m_glowRadius = 2;
    qreal m_glowDeviation = 1.05;
    qreal m_glowOpacity = 0.5;
    std::function<double()> m_uniform;
    QList<qreal> m_heights;
};
