#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

// What the round play button shows and says: the pause symbol and "暂停"
// while playing, the play symbol and "播放" otherwise.
class PlayButtonText : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;
    Q_INVOKABLE QString symbolName(bool isPlaying) const { return symbol(isPlaying); }
    Q_INVOKABLE QString accessibilityLabel(bool isPlaying) const { return label(isPlaying); }

    static QString symbol(bool isPlaying);
    static QString label(bool isPlaying);
};
