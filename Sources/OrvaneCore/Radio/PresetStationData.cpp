/*
 * Builds the built-in station list in code, and from it a lookup from station id to artwork
 * address. The rows are written through one helper that fills in the parts they share, and the
 * finished list and map are each kept in a function-local static. Nothing is built before the
 * first call, and asking for the artwork first builds the station list on the way. Callers receive
 * const references to these two shared objects, so a change to a row reaches both of them.
 */
#include "OrvaneCore/Radio/PresetStationData.h"

namespace PresetStationData {
namespace {

// Turns one row of literals into a Station. A row gives language, artwork, stream and homepage in
// that order, while the constructor call below passes stream, homepage, artwork, tags and
// language, so check both orders before moving an argument. Six of the seven parameters have the
// same pointer type, and two swapped texts would still compile. The tags are taken by value so
// that they can be moved into the station.
Station preset(const char16_t *id, const char16_t *name, QStringList tags, const char16_t *language,
              const char16_t *artwork, const char16_t *stream, const char16_t *homepage)
{
    return Station(QString::fromUtf16(id), QString::fromUtf16(name), QString::fromUtf16(stream),
                   QString::fromUtf16(homepage), QStringLiteral("bundle://") + QString::fromUtf16(artwork),
                   std::move(tags), QStringLiteral("China"), QString::fromUtf16(language));
}

QList<Station> makeStations()
{
    // The order of the rows is the order of the list; the numbers above them are comments that
    // must be kept in step by hand. Only the id tells rows apart: rows 7 and 8 share a stream, so
    // a new address for one has to be entered in the other too, and rows 9 and 21 share an artwork
    // name. The language is a single text even when it names two, as "cantonese,chinese" in row 2,
    // whereas tags are separate list entries. Stream addresses may end in a query or have no file
    // extension, as in rows 9 and 13.
    return {
        // 1
        preset(u"94de57d1-542a-46b8-8e18-d97517d93f99", u"清晨音乐台",
               {QStringLiteral("music"), QStringLiteral("pop music")},
               u"chinese", u"morning_music_cover",
               u"http://lhttp.qingting.fm/live/4915/64k.mp3",
               u"https://www.qingting.fm/radios/4915"),
        // 2
        preset(u"a9354e1c-92fc-4a7a-9650-fa2d5c208196", u"动听音乐台",
               {QStringLiteral("music")},
               u"cantonese,chinese", u"dongting_cover",
               u"https://lhttp-hw.qtfm.cn/live/5022107/64k.mp3",
               u"https://www.qingting.fm/radios/5022107"),
        // 3
        preset(u"24711f7f-8ff5-4141-8e0f-ab17f3da1b89", u"怀集音乐之声",
               {QStringLiteral("music")},
               u"chinese", u"huaiji_cover",
               u"https://lhttp.qingting.fm/live/4804/64k.mp3",
               u"http://www.hj0758.cn/"),
        // 4
        preset(u"85bd17c9-e8ef-436f-9699-5de0d180a56f", u"星空电台 STAR RADIO",
               {QStringLiteral("music")},
               u"cantonese", u"star_radio_cover",
               u"https://lhttp-hw.qtfm.cn/live/5022379/64k.mp3",
               u"https://www.qingting.fm/radios/5022379"),
        // 5
        preset(u"9aebbdea-d291-11e9-a861-52543be04c81", u"80后音悦台",
               {QStringLiteral("music")},
               u"chinese", u"eighties_music_cover",
               u"http://stream3.hndt.com/now/SFZeH2cb/playlist.m3u8",
               u"http://www.hndt.com/"),
        // 6
        preset(u"a09db942-832d-4932-8c05-494e17dc37e0", u"CNR-3 音乐之声",
               {QStringLiteral("music")},
               u"chinese", u"cnr3_cover_v2",
               u"https://ngcdn001.cnr.cn/live/yyzs/index.m3u8",
               u"http://www.cnr.cn/"),
        // 7: no address of its own is known; it plays the stream of row 8
        preset(u"1328e18b-ab1a-4471-a7c4-99bf68d34dbc", u"AsiaFM亚洲音乐台(新)",
               {QStringLiteral("music"), QStringLiteral("pop")},
               u"chinese", u"asiafm_music_cover",
               u"https://lhttp.qtfm.cn/live/5022405/64k.mp3",
               u"https://www.qingting.fm/radios/5022405"),
        // 8
        preset(u"e4599290-f353-478d-b920-7e057d049dd5", u"AsiaFM高清音乐台",
               {QStringLiteral("64kbps"), QStringLiteral("hd"), QStringLiteral("music")},
               u"chinese", u"asiafm_hd_cover",
               u"https://lhttp.qtfm.cn/live/5022405/64k.mp3",
               u"http://www.asiafm.hk/"),
        // 9
        preset(u"d84ba969-f1a3-49ef-830a-bd38e57c8e83", u"AisaFM亚洲粤语台",
               {QStringLiteral("music")},
               u"cantonese", u"asiafm_cantonese_cover",
               u"https://live.ximalaya.com/radio-first-page-app/live/999/64.m3u8?transcode=ts",
               u"http://www.asiafm.hk/"),
        // 10
        preset(u"aae8f50a-34a1-474c-9b5b-418a82c5cab4", u"天籁之音 - 经典正流行",
               {QStringLiteral("music"), QStringLiteral("oldies")},
               u"chinese", u"tianlai_pop_cover",
               u"http://play-radio-stream3.hndt.com/now/WUBA5hW2/chunklist.m3u8",
               u"http://www.hndt.com/"),
        // 11
        preset(u"1bc7f31f-da6b-424e-82a4-4d14c1d48699", u"CityFM城市音乐台",
               {QStringLiteral("internet radio"), QStringLiteral("music")},
               u"chinese", u"cityfm_cover",
               u"https://lhttp.qtfm.cn/live/20500153/64k.mp3",
               u"https://www.qingting.fm/radios/20500153"),
        // 12
        preset(u"28c73396-f7ea-49cf-a201-146bf29b2348", u"CRI中文环球广播·CRI chinese service",
               {QStringLiteral("international"), QStringLiteral("music"), QStringLiteral("news")},
               u"chinese", u"cri_chinese_cover",
               u"http://sk.cri.cn/hyhq.m3u8",
               u"http://www.cri.cn/"),
        // 13
        preset(u"94b627b7-7b61-4478-b797-bcb21973c4bf", u"AsiaFM亚洲经典台",
               {QStringLiteral("classic hits"), QStringLiteral("hd"), QStringLiteral("music"), QStringLiteral("oldies")},
               u"chinese", u"asiafm_classic_cover",
               u"http://goldfm.cn:8000/goldfm",
               u"http://www.asiafm.hk/"),
        // 14
        preset(u"63b86021-7d2a-42cd-aff8-96860a0bc8d5", u"云梦音乐台",
               {QStringLiteral("internet radio"), QStringLiteral("music")},
               u"chinese", u"yunmeng_cover",
               u"https://lhttp.qtfm.cn/live/20500187/64k.mp3",
               u"http://www.qingting.fm/radios/20500187"),
        // 15
        preset(u"b09047c9-8d8c-4a68-aee0-c04aa22944c1", u"Fm891线上音乐台",
               {QStringLiteral("internet radio"), QStringLiteral("music"), QStringLiteral("pop music")},
               u"chinese", u"fm891_cover",
               u"https://lhttp-hw.qtfm.cn/live/20500215/64k.mp3",
               u"https://www.qingting.fm/radios/20500215"),
        // 16
        preset(u"9d277131-2267-46d4-ac53-eb46ed3d78e4", u"CCTV-15音乐伴音",
               {QStringLiteral("music")},
               u"chinese", u"cctv15_cover",
               u"https://piccpndali.v.myalicdn.com/audio/cctv15_2.m3u8",
               u"https://tv.cctv.com/live/cctv15/"),
        // 17
        preset(u"ecbe92bf-a35b-439f-8bcf-55da0ece14ee", u"BRTV北京音乐广播",
               {QStringLiteral("music")},
               u"chinese", u"beijing_music_cover",
               u"https://brtv-radiolive.rbc.cn/alive/fm974.m3u8",
               u"https://www.rbc.cn/"),
        // 18
        preset(u"7f0d6d5c-7707-4812-bbc1-a44eb9ccc74a", u"怀旧音乐广播",
               {QStringLiteral("89.5"), QStringLiteral("895"), QStringLiteral("music"), QStringLiteral("地方台"), QStringLiteral("怀旧"), QStringLiteral("音乐")},
               u"chinese", u"nostalgia_music_cover",
               u"https://live.ximalaya.com/radio-first-page-app/live/2629/64.m3u8",
               u"https://superradio.cc/"),
        // 19
        preset(u"d646912c-2a33-4bc4-a867-5aa11f822d75", u"CRI劲曲调频 HIT FM（成都）",
               {QStringLiteral("music")},
               u"chinese", u"hit_fm_cover",
               u"http://lhttp.qingting.fm/live/15318703/64k.mp3",
               u"http://www.hitfm.cn/"),
        // 20
        preset(u"6d83cb72-52aa-4b26-83ee-010d44e8ad2d", u"北京交通广播",
               {QStringLiteral("103.9"), QStringLiteral("103.9 fm"), QStringLiteral("entertainment"), QStringLiteral("music"), QStringLiteral("traffic radio broadcast")},
               u"chinese", u"beijing_traffic_cover",
               u"https://lhttp.qingting.fm/live/336/64k.mp3",
               u"https://www.qingting.fm/radios/336"),
        // 21
        preset(u"f3638a83-ac26-4b05-b0b9-0245b023ae0f", u"AsiaFM 亚洲粤语台",
               {QStringLiteral("地方台"), QStringLiteral("粤语"), QStringLiteral("音乐")},
               u"chinese", u"asiafm_cantonese_cover",
               u"https://lhttp.qtfm.cn/live/15318569/64k.mp3",
               u"https://superradio.cc/"),
        // 22
        preset(u"7d5c9a41-e87f-43b9-a292-2dfa61cb407f", u"格莱美音乐台",
               {QStringLiteral("music"), QStringLiteral("pop")},
               u"chinese", u"grammy_music_cover",
               u"http://play-radio-stream3.hndt.com/now/yorSd1X2/chunklist.m3u8",
               u"http://www.hndt.com/"),
        // 23
        preset(u"815f20d0-3ecd-49d2-8449-9725e82b5f64", u"500首华语经典",
               {QStringLiteral("music"), QStringLiteral("oldies")},
               u"chinese", u"chinese_classics_500_cover",
               u"https://lhttp.qtfm.cn/live/5022308/64k.mp3",
               u"https://www.qingting.fm/radios/5022308"),
        // 24
        preset(u"951b325b-5b78-45ef-bebf-88f9a0f6c250", u"华语金曲500首",
               {QStringLiteral("golden music")},
               u"chinese", u"mandarin_hits_500_cover",
               u"http://ls.qingting.fm/live/3412131.m3u8?bitrate=64",
               u"https://m.qingting.fm/"),
    };
}

} // namespace

const QList<Station> &stations()
{
    // Initialised once, on the first call; C++ makes other threads that arrive meanwhile wait. The
    // returned reference therefore stays valid until the statics are destroyed at exit.
    static const QList<Station> list = makeStations();
    return list;
}

// The keys are lower-case ids, so a caller has to lower-case an id before looking it up:
// "94DE57D1-..." is not found as it stands, although the station is in the list.
const QHash<QString, QString> &bundledArtworkByID()
{
    // The lambda lets the map be filled step by step and still be const afterwards. The dependency
    // must stay one-way: if building the stations called this function, it would re-enter the
    // initialisation of this static, which is undefined behaviour.
    static const QHash<QString, QString> artwork = [] {
        QHash<QString, QString> map;
        for (const Station &station : stations()) {
            // faviconURL is optional and is dereferenced only after this test; a station without
            // one gets no entry. If two ids differed only in case, insert would keep the artwork
            // of the later row.
            if (station.faviconURL)
                map.insert(station.id.toLower(), *station.faviconURL);
        }
        return map;
    }();
    return artwork;
}

} // namespace PresetStationData
