#pragma once

#include "Platform/DesktopServices.h"

#include <QList>
#include <QUrl>

// Stands in for the desktop: records every link it is asked to open.
class RecordingDesktopServices final : public DesktopServices
{
public:
    bool openWebLink(const QUrl &url) override
    {
        opened.append(url);
        return true;
    }

    QList<QUrl> opened;
};
