/*
 * Turns a browsable region into one directory query, either by state name or by country code, and
 * lists the regions in a fixed table. The table is built once, on the first call, and handed out
 * by reference. Equality and hash both cover the name and the whole filter, so regions can be keys
 * of hashed containers.
 */
#include "OrvaneCore/Radio/ProvinceRadioRegion.h"

#include <QHashFunctions>

ProvinceRadioRegion::DirectoryFilter ProvinceRadioRegion::DirectoryFilter::state(QString name)
{
    return {Kind::state, std::move(name)};
}

ProvinceRadioRegion::DirectoryFilter ProvinceRadioRegion::DirectoryFilter::countryCode(QString code)
{
    return {Kind::countryCode, std::move(code)};
}

const QList<ProvinceRadioRegion> &ProvinceRadioRegion::all()
{
    // The mainland regions are filed by the directory under older
    // romanisations (one in Chinese characters, one in lower case); the texts
    // must stay exactly as the directory spells them.
    static const QList<ProvinceRadioRegion> regions = [] {
        using Filter = DirectoryFilter;
        // The UTF-16 literals are copied into QStrings here, so each entry owns its text. Name and
        // filter are set together, which keeps a row from having a label without a query.
        const auto region = [](const char16_t *name, Filter filter) {
            return ProvinceRadioRegion{QString::fromUtf16(name), std::move(filter)};
        };
        // These two helpers fix the filter kind at the row itself. The last three rows use the
        // country code, so they reach a different directory endpoint from the rows above them.
        const auto state = [](const char16_t *text) { return Filter::state(QString::fromUtf16(text)); };
        const auto country = [](const char16_t *text) { return Filter::countryCode(QString::fromUtf16(text)); };
        return QList<ProvinceRadioRegion>{
            region(u"北京", state(u"Beijing")),
            region(u"天津", state(u"Tientsin")),
            region(u"河北", state(u"Hopei")),
            region(u"山西", state(u"Shansi")),
            region(u"内蒙古", state(u"Inner Mongolia")),
            region(u"辽宁", state(u"Liaoning")),
            region(u"吉林", state(u"Jilin")),
            region(u"黑龙江", state(u"黑龙江")),
            region(u"上海", state(u"Shanghai")),
            region(u"江苏", state(u"Kiangsu")),
            region(u"浙江", state(u"Chekiang")),
            region(u"安徽", state(u"Anhwei")),
            region(u"福建", state(u"Fukien")),
            region(u"江西", state(u"Kiangsi")),
            region(u"山东", state(u"Shantung")),
            region(u"河南", state(u"Honan")),
            region(u"湖北", state(u"Hupei")),
            region(u"湖南", state(u"Hunan")),
            region(u"广东", state(u"Kwangtung")),
            region(u"广西", state(u"Kwangsi")),
            region(u"海南", state(u"Hainan")),
            region(u"重庆", state(u"Chungking")),
            region(u"四川", state(u"Szechuan")),
            region(u"贵州", state(u"Kweichow")),
            region(u"云南", state(u"Yunnan")),
            region(u"西藏", state(u"xizang")),
            region(u"陕西", state(u"Shensi")),
            region(u"甘肃", state(u"Kansu")),
            region(u"青海", state(u"Tsinghai")),
            region(u"宁夏", state(u"Ningsia")),
            region(u"新疆", state(u"Sinkiang")),
            region(u"香港", country(u"HK")),
            region(u"澳门", country(u"MO")),
            region(u"台湾", country(u"TW")),
        };
    }();
    // The list lives in a function-local static, so callers may keep the reference while the
    // program runs. The language makes its first initialisation happen once, even with several
    // threads calling.
    return regions;
}

size_t qHash(const ProvinceRadioRegion &region, size_t seed) noexcept
{
    // There are two kinds, so one flag tells them apart. It makes a state filter "HK" and a
    // country filter "HK" feed different values to the hash, in line with operator==.
    const bool byCountryCode = region.directoryFilter.kind == ProvinceRadioRegion::DirectoryFilter::Kind::countryCode;
    return qHashMulti(seed, region.name, byCountryCode, region.directoryFilter.text);
}
