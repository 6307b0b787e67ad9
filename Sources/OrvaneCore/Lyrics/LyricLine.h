#pragma once

#include <QString>
#include <QUuid>

// One timed lyric line. Equality includes the id, so the lines of two parses
// of the same text never compare equal: compare the source texts instead.
struct LyricLine
{
    QUuid id;         // identity for lists and scrolling
    double time = 0;  // start in seconds from the start of the song
    QString text;     // trimmed; never empty when made by LRCParser

    bool operator==(const LyricLine &) const = default;
};
