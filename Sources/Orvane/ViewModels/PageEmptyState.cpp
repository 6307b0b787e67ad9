#include "ViewModels/PageEmptyState.h"

PageEmptyState PageEmptyState::make(MainWindowNavigationSection section, const FavoriteGroupSelection &filter)
{
    using Section = MainWindowNavigationSection;
    switch (section) {
    case Section::discover:
        return {QStringLiteral("radio"), QStringLiteral("暂时没有推荐"),
                QStringLiteral("可以重新发现推荐电台，或进入搜索找一个关键词。"), true};
    case Section::search:
        return {QStringLiteral("magnifyingglass"), QStringLiteral("暂时没有电台"),
                QStringLiteral("输入关键词搜索电台名称、音乐类型或国家。"), false};
    case Section::favorites:
        switch (filter.kind) {
        case FavoriteGroupSelection::Kind::all:
            return {QStringLiteral("heart"), QStringLiteral("还没有收藏"),
                    QStringLiteral("播放详情区和电台行里的爱心会把电台加入这里。"), false};
        case FavoriteGroupSelection::Kind::ungrouped:
            return {QStringLiteral("heart"), QStringLiteral("没有未分组电台"),
                    QStringLiteral("所有收藏都已经归入分组了。"), false};
        case FavoriteGroupSelection::Kind::group:
            return {QStringLiteral("heart"), QStringLiteral("这个分组还没有电台"),
                    QStringLiteral("在收藏列表中右键电台，可以把它移动到这个分组。"), false};
        }
        break;
    case Section::stationHistory:
        return {QStringLiteral("clock"), QStringLiteral("还没有电台历史"),
                QStringLiteral("开始播放后，电台会自动进入历史列表。"), false};
    case Section::recognitionHistory:
        return {QStringLiteral("music.note.list"), QStringLiteral("还没有识别记录"),
                QStringLiteral("在播放界面点击歌曲识别，识别到的歌曲会自动进入这里。"), false};
    case Section::settings:
        break;
    }
    return {};
}

QString pageCountText(qsizetype count, const QString &unit)
{
    return QString::number(count) + QLatin1Char(' ') + unit;
}
