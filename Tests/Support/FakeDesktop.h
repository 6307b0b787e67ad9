#pragma once

// A desktop of the test's own for the link-opening seam: GIO scheme handlers
// and desktop entries in private XDG folders, and a fake "xdg-open" first on
// PATH. The handler and the opener are the test executable itself, started
// in a recording mode (see runAsRecorder): it writes the argument it was
// given to a new file, byte for byte.

#include "Support/TempFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include <cstring>

namespace TestSupport {

inline const char *const recordArgumentFlag = "--record-argument";
inline const char *const xdgOpenRecordVariable = "ORVANE_TEST_XDG_OPEN_RECORD";

// Writes `argument` as a new file in `folder`, complete or not at all.
inline int recordArgument(const QString &folder, const char *argument)
{
    const QString name = QUuid::createUuid().toString(QUuid::WithoutBraces);
    QFile file(folder + QStringLiteral("/.") + name);
    if (!file.open(QIODevice::WriteOnly))
        return 1;
    file.write(argument, qint64(std::strlen(argument)));
    file.close();
    return file.rename(folder + QLatin1Char('/') + name + QStringLiteral(".arg")) ? 0 : 1;
}

// The folders every GIO look-up of this process reads, made before the first one.
struct DesktopFixture
{
    TempFolder root;
    QString executable;
    QString handlerRecords = root.filePath(QStringLiteral("handler-records"));
    QString browserRecords = root.filePath(QStringLiteral("browser-records"));

    QString desktopEntry(const QString &name, const QString &mimeTypes) const
    {
        return QStringLiteral("[Desktop Entry]\nType=Application\nName=%1\nExec=\"%2\" %3 \"%4\" %u\n"
                              "MimeType=%5\nNoDisplay=true\n")
            .arg(name, executable, QString::fromLatin1(recordArgumentFlag), handlerRecords, mimeTypes);
    }

    void install(const char *argv0)
    {
        executable = QFileInfo(QString::fromLocal8Bit(argv0)).absoluteFilePath();
        QDir().mkpath(handlerRecords);
        QDir().mkpath(browserRecords);
        // A handler for the music clients' schemes and for schemes and files
        // that must never be launched, so that refusing them is the seam's doing.
        root.write(QStringLiteral("data/applications/orvane-test-handler.desktop"),
                   desktopEntry(QStringLiteral("Recording handler"),
                                QStringLiteral("x-scheme-handler/orpheus;x-scheme-handler/qqmusicmac;"
                                               "x-scheme-handler/javascript;x-scheme-handler/data;text/plain;"))
                       .toUtf8());
        // The NetEase client installed, claiming no scheme.
        root.write(QStringLiteral("data/applications/netease-cloud-music.desktop"),
                   desktopEntry(QStringLiteral("NetEase client"), QString()).toUtf8());
        root.write(QStringLiteral("config/mimeapps.list"),
                   "[Default Applications]\n"
                   "x-scheme-handler/orpheus=orvane-test-handler.desktop\n"
                   "x-scheme-handler/qqmusicmac=orvane-test-handler.desktop\n"
                   "x-scheme-handler/javascript=orvane-test-handler.desktop\n"
                   "x-scheme-handler/data=orvane-test-handler.desktop\n"
                   "text/plain=orvane-test-handler.desktop\n");
        root.write(QStringLiteral("system-data/.keep"), QByteArray());
        root.write(QStringLiteral("system-config/.keep"), QByteArray());
        qputenv("XDG_DATA_HOME", root.filePath(QStringLiteral("data")).toLocal8Bit());
        qputenv("XDG_CONFIG_HOME", root.filePath(QStringLiteral("config")).toLocal8Bit());
        qputenv("XDG_DATA_DIRS", root.filePath(QStringLiteral("system-data")).toLocal8Bit());
        qputenv("XDG_CONFIG_DIRS", root.filePath(QStringLiteral("system-config")).toLocal8Bit());

        // This executable as "xdg-open", first on PATH.
        const QString bin = root.filePath(QStringLiteral("bin"));
        QDir().mkpath(bin);
        QFile::link(executable, bin + QStringLiteral("/xdg-open"));
        qputenv("PATH", (bin + QLatin1Char(':')).toLocal8Bit() + qgetenv("PATH"));
        qputenv(xdgOpenRecordVariable, browserRecords.toLocal8Bit());
        // Tell the browser detection it runs on no particular desktop.
        qunsetenv("DEFAULT_BROWSER");
        qunsetenv("BROWSER");
    }
};

inline QStringList recordsIn(const QString &folder)
{
    return QDir(folder).entryList({QStringLiteral("*.arg")}, QDir::Files);
}

inline QByteArray onlyRecord(const QString &folder)
{
    const QStringList records = recordsIn(folder);
    if (records.size() != 1)
        return QByteArray("<" + QByteArray::number(records.size()) + " records>");
    QFile file(folder + QLatin1Char('/') + records.constFirst());
    file.open(QIODevice::ReadOnly);
    return file.readAll();
}

inline void clearRecords(const QString &folder)
{
    for (const QString &name : QDir(folder).entryList(QDir::Files | QDir::Hidden))
        QFile::remove(folder + QLatin1Char('/') + name);
}


// Call first in main(): when the desktop started this executable as the
// recording handler or as "xdg-open", records and gives the exit code;
// otherwise -1.
inline int runAsRecorder(int argc, char **argv)
{
    if (argc == 4 && std::strcmp(argv[1], recordArgumentFlag) == 0)
        return recordArgument(QString::fromLocal8Bit(argv[2]), argv[3]);
    if (QFileInfo(QString::fromLocal8Bit(argv[0])).fileName() == QStringLiteral("xdg-open"))
        return argc == 2 ? recordArgument(qEnvironmentVariable(xdgOpenRecordVariable), argv[1]) : 2;
    return -1;
}

} // namespace TestSupport
