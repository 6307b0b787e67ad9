/*
 * Builds the sidebar's entries from the selected section and three counts. A local lambda fills
 * each entry, so selection is decided in one place, by comparing sections. Nothing is kept between
 * calls: a changed selection or count shows only in a newly built list.
 */
#include "OrvaneCore/Display/MainWindowNavigationItem.h"

QList<MainWindowNavigationItem> MainWindowNavigationItem::items(MainWindowNavigationSection selected,
                                                                qint64 favoriteCount, qint64 stationHistoryCount,
                                                                qint64 recognitionHistoryCount)
{
    using Section = MainWindowNavigationSection;
    // Captures the selection by value. Passing std::nullopt as the count leaves an entry without a
    // number, which differs from a count of "0".
    auto item = [selected](Section section, const QString &title, const QString &image,
                           std::optional<QString> count) {
        return MainWindowNavigationItem{section, title, image, std::move(count), section == selected};
    };
    // The order here is the order of the returned list, and each section stands in it once, so at
    // most one entry is selected.
    return {
        item(Section::discover, QStringLiteral("发现"), QStringLiteral("radio"), std::nullopt),
        item(Section::search, QStringLiteral("搜索"), QStringLiteral("magnifyingglass"), std::nullopt),
        item(Section::favorites, QStringLiteral("我的收藏"), QStringLiteral("heart"), QString::number(favoriteCount)),
        item(Section::stationHistory, QStringLiteral("电台历史"), QStringLiteral("clock"), QString::number(stationHistoryCount)),
        item(Section::recognitionHistory, QStringLiteral("识别历史"), QStringLiteral("music.note.list"),
             QString::number(recognitionHistoryCount)),
        item(Section::settings, QStringLiteral("设置"), QStringLiteral("gearshape"), std::nullopt),
    };
}
