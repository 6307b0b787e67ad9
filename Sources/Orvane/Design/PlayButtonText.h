#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

// What the round play button shows and says: the pause symbol and "暂停"
// while playing, the play symbol and "播放" otherwise. The play triangle is
// drawn a little right of the centre, where it looks centred.
class PlayButtonText : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;
    Q_INVOKABLE QString symbolName(bool isPlaying) const { return symbol(isPlaying); }
    Q_INVOKABLE QString accessibilityLabel(bool isPlaying) const { return label(isPlaying); }
    Q_INVOKABLE bool nudgesRight(const QString &symbolName) const { return symbolName == symbol(false); }

    static QString symbol(bool isPlaying);
    static QString label(bool isPlaying);
};
