#pragma once

#include "OrvaneCore/Playback/MainWindowNavigationSection.h"
#include "ViewModels/MainWindowNavigation.h"

#include <QString>

// The card a page shows in place of an empty list: its symbol and texts by
// page and, on the favourites page, by group filter; the discover page's
// card also offers to discover again.
struct PageEmptyState
{
    QString symbol;
    QString title;
    QString message;
    bool offersRediscover = false;

    static PageEmptyState make(MainWindowNavigationSection section, const FavoriteGroupSelection &filter);

    bool operator==(const PageEmptyState &) const = default;
};

// The header's count badge: "12 个电台".
QString pageCountText(qsizetype count, const QString &unit);
