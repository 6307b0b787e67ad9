/*
 * Offers QML one fixed set of colours through a singleton, each property reading a const member
 * directly, so bindings to them never need a change signal.
 */
#pragma once

#include <QColor>
#include <QObject>
#include <QtQml/qqmlregistration.h>

// The palette of every screen, designed for the dark appearance.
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

public:
    using QObject::QObject;

    // Red, green and blue are given without alpha, which makes each colour fully opaque.
    const QColor cyan{0x00, 0xD9, 0xFF};
    const QColor magenta{0xFF, 0x00, 0x6E};
    const QColor purple{0x83, 0x38, 0xEC};
    const QColor mint{0x00, 0xF5, 0xD4};
    const QColor gold{0xFF, 0xD2, 0x3F};
    const QColor red{0xFF, 0x3B, 0x30};
    // The dark tones brighten from ink (5, 5, 9) through darkBg (10, 10, 15) and cardBg (21, 21,
    // 32) to surfaceBg (26, 26, 46).
    const QColor darkBg{0x0A, 0x0A, 0x0F};
    const QColor cardBg{0x15, 0x15, 0x20};
    const QColor surfaceBg{0x1A, 0x1A, 0x2E};
    const QColor ink{0x05, 0x05, 0x09};
};
