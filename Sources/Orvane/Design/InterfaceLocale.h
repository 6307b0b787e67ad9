#pragma once

#include <QLocale>
#include <QString>

// The interface's language whatever the session's locale: dates and numbers
// as written in mainland China, and the Simplified Chinese faces of Noto CJK
// (fontconfig would otherwise take the Japanese forms for Han text). The
// application entry installs them (InterfaceLanguage); view models and
// renderers read them here.
namespace InterfaceLocale {

// zh_CN.
QLocale locale();
inline QString fontFamily() { return QStringLiteral("Noto Sans CJK SC"); }
inline QString monospaceFontFamily() { return QStringLiteral("Noto Sans Mono CJK SC"); }

} // namespace InterfaceLocale
