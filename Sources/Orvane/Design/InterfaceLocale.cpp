/*
 * Builds one fixed locale, so changing Qt's default locale does not affect it.
 */
#include "Design/InterfaceLocale.h"

QLocale InterfaceLocale::locale()
{
    return QLocale(QLocale::Chinese, QLocale::SimplifiedHanScript, QLocale::China);
}
