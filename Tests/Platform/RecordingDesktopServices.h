#pragma once

#include "Platform/DesktopServices.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrl>

// Stands in for the desktop: records every link it is asked to open. Which
// links can be opened, which opens succeed and which clients run are set by
// the test.
class RecordingDesktopServices final : public DesktopServices
{
public:
    bool openWebLink(const QUrl &url) override
    {
        opened.append(url);
        return true;
    }

    bool canOpen(const QString &link, const QString &bundleID) override
    {
        canOpenQueries.append({link, bundleID});
        const std::optional<QString> scheme = linkScheme(link);
        return scheme && !unopenableSchemes.contains(*scheme);
    }

    bool open(const QString &link) override
    {
        openedLinks.append(link);
        const std::optional<QString> scheme = linkScheme(link);
        return scheme && !failingSchemes.contains(*scheme);
    }

    bool isApplicationRunning(const QString &bundleID) override { return runningBundleIDs.contains(bundleID); }

    QList<QUrl> opened;
    QStringList openedLinks;
    QList<std::pair<QString, QString>> canOpenQueries;
    // Schemes (lower case) that canOpen answers false for.
    QSet<QString> unopenableSchemes;
    // Schemes whose open() reports failure (still recorded).
    QSet<QString> failingSchemes;
    QSet<QString> runningBundleIDs;
};
