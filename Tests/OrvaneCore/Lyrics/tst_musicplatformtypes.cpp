/*
 * Checks the value types of the lyric code without a service or network: conversion to and from
 * strings and JSON, equality, hashing and a few fixed constants. Two tests are driven by tables,
 * where a _data slot supplies rows and the slot of the same name runs once for each. Failed
 * parsing is reduced to a missing value, so accepted and rejected inputs go through the same
 * assertions. The tests share no state and can run in any order.
 */
#include "OrvaneCore/Lyrics/MusicPlatformTypes.h"
#include "OrvaneCore/Lyrics/MusicSearchTypes.h"
#include "OrvaneCore/Support/Json.h"
#include "Support/TestMain.h"

#include <QtTest>

class MusicPlatformTypesTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Matching is case-sensitive: "QQ" and "NetEase" are rejected although their lower-case forms
    // are valid.
    void platformRawValues_data()
    {
        QTest::addColumn<QString>("raw");
        QTest::addColumn<int>("platform"); // -1: no value
        QTest::newRow("qq") << "qq" << int(LyricPlatform::qqMusic);
        QTest::newRow("netease") << "netease" << int(LyricPlatform::netEase);
        QTest::newRow("QQ") << "QQ" << -1;
        QTest::newRow("NetEase") << "NetEase" << -1;
        QTest::newRow("empty") << "" << -1;
    }

    void platformRawValues()
    {
        QFETCH(QString, raw);
        QFETCH(int, platform);
        const auto parsed = lyricPlatformFromString(raw);
        QCOMPARE(parsed ? int(*parsed) : -1, platform);
        // A parsed value must turn back into the very string it came from, so the two conversions
        // can't drift apart.
        if (parsed)
            QCOMPARE(toString(*parsed), raw);
    }

    // Unknown keys are tolerated, but both known ones must be present as strings. The number 1 is
    // not converted to "1", and null counts as a failure.
    void sourceReferenceDecoding_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("decodes");
        QTest::newRow("netease digits") << QByteArray(R"({"platform":"netease","songID":"186016"})") << true;
        QTest::newRow("extra key ignored") << QByteArray(R"({"platform":"qq","songID":"001x","x":1})") << true;
        QTest::newRow("other platform") << QByteArray(R"({"platform":"spotify","songID":"1"})") << false;
        QTest::newRow("no songID") << QByteArray(R"({"platform":"qq"})") << false;
        QTest::newRow("numeric songID") << QByteArray(R"({"platform":"qq","songID":1})") << false;
        QTest::newRow("null platform") << QByteArray(R"({"platform":null,"songID":"1"})") << false;
    }

    void sourceReferenceDecoding()
    {
        QFETCH(QByteArray, json);
        QFETCH(bool, decodes);
        std::optional<LyricSourceReference> reference;
        // Only DecodingError means rejection and leaves the optional empty. An exception of
        // another type would escape and fail the test.
        try {
            reference = LyricSourceReference::fromJson(Json::parseObject(json));
        } catch (const DecodingError &) {
        }
        QCOMPARE(reference.has_value(), decodes);
        // Only the "netease digits" row contains this id, so the other accepted row is checked for
        // decoding alone.
        if (reference && json.contains("186016"))
            QCOMPARE(*reference, (LyricSourceReference{LyricPlatform::netEase, QStringLiteral("186016")}));
    }

    void sourceReferenceEncodesExactlyTwoKeys()
    {
        const QJsonObject object = LyricSourceReference{LyricPlatform::qqMusic, QStringLiteral("0039MnYb0qxYhV")}.toJson();
        // Whole objects are compared, so an additional key would fail as surely as a missing one.
        QCOMPARE(object, (QJsonObject{{QStringLiteral("platform"), QStringLiteral("qq")},
                                      {QStringLiteral("songID"), QStringLiteral("0039MnYb0qxYhV")}}));
    }

    // A preview counts as openable; only unavailable does not.
    void availabilityCanOpen()
    {
        QVERIFY(canOpen(MusicPlatformPlaybackAvailability::playable));
        QVERIFY(canOpen(MusicPlatformPlaybackAvailability::preview));
        QVERIFY(!canOpen(MusicPlatformPlaybackAvailability::unavailable));
    }

    void equalityAndHashing()
    {
        const LyricFetchResult a{QStringLiteral("[00:01.00]歌词"), std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt};
        LyricFetchResult b = a;
        b.rulesetVersion = 1;
        QVERIFY(a != b);

        const MusicPlatformResolvedSongMetadata empty1, empty2;
        QCOMPARE(empty1, empty2);
        QCOMPARE(qHash(empty1), qHash(empty2));
        // An optional holding a null QString is still set, so this differs from the default value,
        // whose album is absent. The hash has to reflect that difference too.
        const MusicPlatformResolvedSongMetadata emptyAlbum{QString(), std::nullopt, std::nullopt};
        QVERIFY(emptyAlbum != empty1);
        QVERIFY(qHash(emptyAlbum) != qHash(empty1));

        const MusicPlatformPlaybackMatch playable{QStringLiteral("1"), MusicPlatformPlaybackAvailability::playable};
        const MusicPlatformPlaybackMatch preview{QStringLiteral("1"), MusicPlatformPlaybackAvailability::preview};
        QVERIFY(playable != preview);
        // Three insertions leave two entries: the repeated value collapses, while the same id with
        // another availability stays separate.
        QSet<MusicPlatformPlaybackMatch> set{playable, preview, playable};
        QCOMPARE(set.size(), 2);
    }

    // isSameHit() looks past the title, whereas operator== does not. With the id still "42",
    // changing the platform alone makes it a different hit.
    void searchCandidatesAreTheSameHitByPlatformAndID()
    {
        MusicSearchCandidate a;
        a.platform = MusicSearchPlatform::netEase;
        a.id = QStringLiteral("42");
        a.title = QStringLiteral("晴天");
        MusicSearchCandidate b = a;
        b.title = QStringLiteral("晴天 (Live)");
        QVERIFY(a.isSameHit(b));
        QVERIFY(a != b);
        b.platform = MusicSearchPlatform::qqMusic;
        QVERIFY(!a.isSameHit(b));
        // This spelling differs from the "qq" that LyricPlatform uses, so the two strings are not
        // interchangeable.
        QCOMPARE(toString(MusicSearchPlatform::qqMusic), QStringLiteral("QQMusic"));
        QVERIFY(toLyricPlatform(MusicSearchPlatform::netEase) == LyricPlatform::netEase);
        QCOMPARE(logLabel(MatchStrictness::titleOnly), QStringLiteral("仅歌名匹配"));
    }

    // The size and both ends of the list are pinned, so adding, removing or moving a case at
    // either end must be matched here. The six ids between are not compared.
    void matchingRules()
    {
        QCOMPARE(CrossPlatformMatchingRules::version, 1);
        const QStringList &ids = CrossPlatformMatchingRules::parityCaseIDs();
        QCOMPARE(ids.size(), 8);
        QCOMPARE(ids.first(), QStringLiteral("title-pinyin-equivalence"));
        QCOMPARE(ids.last(), QStringLiteral("server-first-translated-title"));
    }
};

// The Q_OBJECT class is defined in this source file, so its moc output has to be included after
// it.
ORVANE_TEST_GUILESS_MAIN(MusicPlatformTypesTest)
#include "tst_musicplatformtypes.moc"
