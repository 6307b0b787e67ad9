/*
 * Builds the path from the running executable's folder as text, without checking that the file
 * exists.
 */
#include "Platform/OnDemandLibrary.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

QString OnDemandLibrary::path(const QString &fileName)
{
    // Command-line tools may run without an application object.
    const QString executableFolder = QCoreApplication::instance()
        ? QCoreApplication::applicationDirPath()
        : QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath().section(u'/', 0, -2);
    // cleanPath folds the "..": /opt/app/bin with x.so gives /opt/app/lib/x.so.
    return QDir::cleanPath(executableFolder + QStringLiteral("/../lib/") + fileName);
}
