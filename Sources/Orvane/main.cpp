/*
 * Links in the statically built QML plugin and hands control to runApplication().
 */
#include "App/Application.h"

#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(OrvanePlugin)

int main(int argc, char *argv[])
{
    return runApplication(argc, argv);
}
