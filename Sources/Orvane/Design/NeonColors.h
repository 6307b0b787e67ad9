#pragma once

#include <QColor>
#include <QObject>
#include <QtQml/qqmlregistration.h>

// The palette of every screen, designed for the dark appearance. Each colour
// is read from its hex text once.
class NeonColors : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QColor cyan MEMBER cyan CONSTANT)
    Q_PROPERTY(QColor magenta MEMBER magenta CONSTANT)
    Q_PROPERTY(QColor purple MEMBER purple CONSTANT)
    Q_PROPERTY(QColor mint MEMBER mint CONSTANT)
    Q_PROPERTY(QColor gold MEMBER gold CONSTANT)
    Q_PROPERTY(QColor red MEMBER red CONSTANT)
    Q_PROPERTY(QColor darkBg MEMBER darkBg CONSTANT)
    Q_PROPERTY(QColor cardBg MEMBER cardBg CONSTANT)
    Q_PROPERTY(QColor surfaceBg MEMBER surfaceBg CONSTANT)
    Q_PROPERTY(QColor ink MEMBER ink CONSTANT)
    // Stands in for the platform's ultra-thin glass material (a blurred
    // backdrop): a neutral dark tone that panels lay over their fill.
    Q_PROPERTY(QColor ultraThinMaterial MEMBER ultraThinMaterial CONSTANT)

public:
    using QObject::QObject;

    const QColor cyan = palette().cyan;
    const QColor magenta = palette().magenta;
    const QColor purple = palette().purple;
    const QColor mint = palette().mint;
    const QColor gold = palette().gold;
    const QColor red = palette().red;
    const QColor darkBg = palette().darkBg;
    const QColor cardBg = palette().cardBg;
    const QColor surfaceBg = palette().surfaceBg;
    const QColor ink = palette().ink;
    const QColor ultraThinMaterial = palette().ultraThinMaterial;

    struct Palette
    {
        QColor cyan, magenta, purple, mint, gold, red, darkBg, cardBg, surfaceBg, ink, ultraThinMaterial;
    };
    // Built once per process, on first use (thread-safe).
    static const Palette &palette();
};
