#pragma once

#include "OrvaneCore/Lyrics/LyricLine.h"

#include <QList>
#include <QString>
#include <QStringList>

// Reads LRC lyric text. Pure functions: no state, no failure reported.
namespace LRCParser {

// The timed lines, sorted by time (stable: equal times keep their text
// order). Only the first stamp of a line is read; further stamps stay in its
// text. Tag lines such as "[offset:...]" give no line and are not applied.
QList<LyricLine> parse(const QString &lrc);

// The lines to show: the texts of the timed lines when there are any,
// otherwise the plain lines without tags, credit lines and leading stamps.
QStringList displayTextLines(const QString &lyrics);

// A credit line such as "作词：某人" or "OP: ...": the text before its first
// colon (ASCII or full-width), trimmed, is one of the credit words.
bool isLyricCreditLine(const QString &line);

} // namespace LRCParser
