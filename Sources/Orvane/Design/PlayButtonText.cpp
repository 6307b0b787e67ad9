/*
 * Maps the playing state to a label and a symbol name found in SymbolIcons.
 */
#include "Design/PlayButtonText.h"

QString PlayButtonText::symbol(bool isPlaying)
{
    return isPlaying ? QStringLiteral("pause.fill") : QStringLiteral("play.fill");
}

QString PlayButtonText::label(bool isPlaying)
{
    return isPlaying ? QStringLiteral("暂停") : QStringLiteral("播放");
}
