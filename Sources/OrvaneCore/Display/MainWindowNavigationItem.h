#pragma once

#include "OrvaneCore/Playback/MainWindowNavigationSection.h"

#include <QList>
#include <QString>

#include <optional>

// One sidebar entry, identified by its section.
struct MainWindowNavigationItem
{
    MainWindowNavigationSection section = MainWindowNavigationSection::discover;
    QString title;
    QString systemImageName; // the symbol drawn beside the label
    std::optional<QString> countText;
    bool isSelected = false;

    // The six entries in sidebar order. Favourites and the two histories show
    // their counts (decimal, no grouping, "0" included); only the entry of
    // `selected` is selected.
    static QList<MainWindowNavigationItem> items(MainWindowNavigationSection selected, qint64 favoriteCount,
                                                 qint64 stationHistoryCount, qint64 recognitionHistoryCount);

    bool operator==(const MainWindowNavigationItem &) const = default;
};
