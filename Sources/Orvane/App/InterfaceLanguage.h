#pragma once

#include "Design/InterfaceLocale.h"

#include <QLocale>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

// The interface is Simplified Chinese on every desktop, whatever the
// session's locale (LANG unset, C or English): its text is drawn with the
// Simplified Chinese faces of Noto CJK (fontconfig would otherwise take the
// Japanese forms for Han text), dates and times are written as in mainland
// China, and Qt's own texts (the buttons and labels of its dialogs, the
// menus of text fields) come from Qt's Chinese translations.
//
// In QML the singleton gives the faces for text that names a family of its
// own; all other text follows the application font.
class InterfaceLanguage : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

    Q_PROPERTY(QString fontFamily READ fontFamily CONSTANT)
    Q_PROPERTY(QString monospaceFontFamily READ monospaceFontFamily CONSTANT)

public:
    using QObject::QObject;

    // zh_CN: the dates and numbers of the interface.
    static QLocale locale() { return InterfaceLocale::locale(); }
    static QString fontFamily() { return InterfaceLocale::fontFamily(); }
    static QString monospaceFontFamily() { return InterfaceLocale::monospaceFontFamily(); }

    // Makes the locale the default one, the face the application font, and
    // loads Qt's Chinese translations. Needs the application object; once per
    // process (later calls do nothing), before the first view is loaded.
    static void install();
    // The catalogues of Qt's own texts that the interface loads, by prefix
    // ("qtbase" is qtbase_zh_CN.qm in Qt's translations folder).
    static QStringList qtCatalogues();
};
