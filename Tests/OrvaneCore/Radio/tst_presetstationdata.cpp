/*
 * Pins the built-in station catalogue: 24 entries in a fixed order, each with complete data, and a
 * map from station id to bundled artwork. Spot checks compare chosen rows in full, and the other
 * tests walk the whole list or check the format of the stream addresses. Rows are counted from 1
 * here, while the list is indexed from 0, so row n is read with at(n - 1).
 */
#include "OrvaneCore/Radio/PresetStationData.h"
#include "Support/TestMain.h"

#include <QSet>
#include <QtTest>

class PresetStationDataTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The names are compared character by character, including the middle dot and the full-width
    // brackets written as escapes, which are easily mistaken for similar characters.
    void rows_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("artwork");

        QTest::newRow("1") << 1 << "94de57d1-542a-46b8-8e18-d97517d93f99" << "清晨音乐台" << "bundle://morning_music_cover";
        QTest::newRow("7") << 7 << "1328e18b-ab1a-4471-a7c4-99bf68d34dbc" << "AsiaFM亚洲音乐台(新)" << "bundle://asiafm_music_cover";
        QTest::newRow("9") << 9 << "d84ba969-f1a3-49ef-830a-bd38e57c8e83" << "AisaFM亚洲粤语台" << "bundle://asiafm_cantonese_cover";
        QTest::newRow("12") << 12 << "28c73396-f7ea-49cf-a201-146bf29b2348" << "CRI中文环球广播\u00B7CRI chinese service" << "bundle://cri_chinese_cover";
        QTest::newRow("19") << 19 << "d646912c-2a33-4bc4-a867-5aa11f822d75" << "CRI劲曲调频 HIT FM\uFF08成都\uFF09" << "bundle://hit_fm_cover";
        QTest::newRow("21") << 21 << "f3638a83-ac26-4b05-b0b9-0245b023ae0f" << "AsiaFM 亚洲粤语台" << "bundle://asiafm_cantonese_cover";
        QTest::newRow("24") << 24 << "951b325b-5b78-45ef-bebf-88f9a0f6c250" << "华语金曲500首" << "bundle://mandarin_hits_500_cover";
    }

    void rows()
    {
        QFETCH(int, row);
        QFETCH(QString, id);
        QFETCH(QString, name);
        QFETCH(QString, artwork);
        const auto &stations = PresetStationData::stations();
        QCOMPARE(stations.size(), 24);
        const Station &station = stations.at(row - 1);
        QCOMPARE(station.id, id);
        QCOMPARE(station.name, name);
        QCOMPARE(station.faviconURL, std::optional<QString>(artwork));
        // The artwork is available in two places, on the station and in the map, and they must
        // agree.
        QCOMPARE(PresetStationData::bundledArtworkByID().value(id), artwork);
    }

    void everyPresetIsComplete()
    {
        QSet<QString> ids;
        for (const Station &station : PresetStationData::stations()) {
            // The message names the station, since a failure inside the loop would not otherwise
            // show which entry is at fault.
            QVERIFY2(station.playableURL().has_value(), qPrintable(station.name));
            // The prefix covers both http and https. Testing the optional first keeps the
            // dereference valid.
            QVERIFY(station.homepageURL && station.homepageURL->startsWith(QLatin1String("http")));
            QVERIFY(station.faviconURL && station.faviconURL->startsWith(QLatin1String("bundle://")));
            QVERIFY(!station.tags.isEmpty());
            QCOMPARE(station.country, std::optional<QString>(QStringLiteral("China")));
            QVERIFY(station.language && !station.language->isEmpty());
            ids.insert(station.id);
        }
        // A set drops repeats, so reaching 24 proves that every id is unique.
        QCOMPARE(ids.size(), 24);
    }

    // Index 17 is row 18. Comparing lists rather than sets makes the order of the tags count.
    void tagsKeepTheirOrder()
    {
        const Station &row18 = PresetStationData::stations().at(17);
        QCOMPARE(row18.tags, (QStringList{QStringLiteral("89.5"), QStringLiteral("895"), QStringLiteral("music"),
                                          QStringLiteral("地方台"), QStringLiteral("怀旧"), QStringLiteral("音乐")}));
    }

    void artworkMapIsKeyedByLowerCaseID()
    {
        const auto &artwork = PresetStationData::bundledArtworkByID();
        QCOMPARE(artwork.size(), 24);
        // Lookup is case-sensitive, so a caller with an id in capitals has to lower it first.
        QVERIFY(!artwork.contains(QStringLiteral("94DE57D1-542A-46B8-8E18-D97517D93F99")));
        QCOMPARE(artwork.value(QStringLiteral("94de57d1-542a-46b8-8e18-d97517d93f99")),
                 QStringLiteral("bundle://morning_music_cover"));
        // Two stations may share one cover, so the artwork does not identify a station.
        QCOMPARE(artwork.value(QStringLiteral("d84ba969-f1a3-49ef-830a-bd38e57c8e83")),
                 artwork.value(QStringLiteral("f3638a83-ac26-4b05-b0b9-0245b023ae0f")));
    }

    void streamKindsMatchTheCatalogue()
    {
        // Recognition and playback depend on the kind of each stream.
        const auto &stations = PresetStationData::stations();
        // Only the path is tested, because an address may carry a query after it. Rows 9 and 24
        // do, as checked below, and their full text need not end in the extension.
        for (int row : {5, 6, 9, 10, 12, 16, 17, 18, 22, 24})
            QVERIFY2(stations.at(row - 1).playableURL()->path().endsWith(QLatin1String(".m3u8")), qPrintable(stations.at(row - 1).name));
        for (int row : {1, 2, 3, 4, 8, 11, 14, 15, 19, 20, 21, 23})
            QVERIFY2(stations.at(row - 1).playableURL()->path().endsWith(QLatin1String(".mp3")), qPrintable(stations.at(row - 1).name));
        QVERIFY(stations.at(8).playableURL()->hasQuery());
        QVERIFY(stations.at(23).playableURL()->hasQuery());
        const QUrl row13 = *stations.at(12).playableURL();
        QCOMPARE(row13.port(), 8000);
        // The last path segment has no dot, so the kind of this stream cannot be read from a file
        // extension.
        QVERIFY(!row13.fileName().contains(QLatin1Char('.')));
    }
};

ORVANE_TEST_GUILESS_MAIN(PresetStationDataTest)
#include "tst_presetstationdata.moc"
