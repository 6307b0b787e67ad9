/*
 * Checks the fixed list of 34 regions and the filter each one uses to query the station directory,
 * either a state text or a country code. The table test looks regions up by name and pins their
 * filter texts, and the last test makes sure that the kind of filter takes part in equality and
 * hashing.
 */
#include "OrvaneCore/Radio/ProvinceRadioRegion.h"
#include "Support/TestMain.h"

#include <QSet>
#include <QtTest>

using Kind = ProvinceRadioRegion::DirectoryFilter::Kind;
// Lets the nested enum be used as a table column.
Q_DECLARE_METATYPE(Kind)

class ProvinceRadioRegionTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void catalogueShape()
    {
        const auto &all = ProvinceRadioRegion::all();
        QCOMPARE(all.size(), 34);
        QCOMPARE(all.first().name, QStringLiteral("北京"));
        QCOMPARE(all.last().name, QStringLiteral("台湾"));

        // Ids that repeat would collapse in the set and make it smaller than the list.
        QSet<QString> ids;
        for (const auto &region : all)
            ids.insert(region.id());
        QCOMPARE(ids.size(), all.size());

        // The mainland regions go by state, the last three by country code.
        for (qsizetype i = 0; i < all.size(); ++i)
            QCOMPARE(all.at(i).directoryFilter.kind, i < 31 ? Kind::state : Kind::countryCode);
        // Built once: every call hands out the same list.
        QCOMPARE(&ProvinceRadioRegion::all(), &all);
    }

    // The texts are search values for the directory and have to stay exactly as given: spelling,
    // case, script and inner spaces are not to be tidied up.
    void filterTexts_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<Kind>("kind");
        QTest::addColumn<QString>("text");

        QTest::newRow("space kept") << QStringLiteral("内蒙古") << Kind::state << QStringLiteral("Inner Mongolia");
        QTest::newRow("Chinese characters kept") << QStringLiteral("黑龙江") << Kind::state << QStringLiteral("黑龙江");
        QTest::newRow("lower case kept") << QStringLiteral("西藏") << Kind::state << QStringLiteral("xizang");
        QTest::newRow("old romanisation") << QStringLiteral("天津") << Kind::state << QStringLiteral("Tientsin");
        QTest::newRow("Guangdong") << QStringLiteral("广东") << Kind::state << QStringLiteral("Kwangtung");
        QTest::newRow("Hong Kong") << QStringLiteral("香港") << Kind::countryCode << QStringLiteral("HK");
        QTest::newRow("Macao") << QStringLiteral("澳门") << Kind::countryCode << QStringLiteral("MO");
        QTest::newRow("Taiwan") << QStringLiteral("台湾") << Kind::countryCode << QStringLiteral("TW");
    }

    void filterTexts()
    {
        QFETCH(QString, name);
        QFETCH(Kind, kind);
        QFETCH(QString, text);
        const auto &all = ProvinceRadioRegion::all();
        const auto it = std::find_if(all.cbegin(), all.cend(), [&](const auto &region) { return region.name == name; });
        // A name that is missing from the list must stop the row here, before the iterator is
        // dereferenced.
        QVERIFY(it != all.cend());
        QCOMPARE(it->directoryFilter.kind, kind);
        QCOMPARE(it->directoryFilter.text, text);
    }

    void equalityAndHash()
    {
        using Filter = ProvinceRadioRegion::DirectoryFilter;
        // Name and text equal those of the next region, so only the kind of filter can tell the
        // two apart.
        const ProvinceRadioRegion byState{QStringLiteral("香港"), Filter::state(QStringLiteral("HK"))};
        const ProvinceRadioRegion byCode{QStringLiteral("香港"), Filter::countryCode(QStringLiteral("HK"))};
        const ProvinceRadioRegion sameCode{QStringLiteral("香港"), Filter::countryCode(QStringLiteral("HK"))};

        QVERIFY(byState != byCode);
        QVERIFY(byCode == sameCode);
        QCOMPARE(qHash(byCode), qHash(sameCode));
        // Hashes may collide in general; this one pair shows that the kind is mixed into the hash.
        QVERIFY(qHash(byState) != qHash(byCode));
        // Three values go in and the two equal ones merge, which needs hash and equality to agree.
        QCOMPARE(QSet<ProvinceRadioRegion>({byState, byCode, sameCode}).size(), 2);
    }
};

ORVANE_TEST_GUILESS_MAIN(ProvinceRadioRegionTest)
#include "tst_provinceradioregion.moc"
