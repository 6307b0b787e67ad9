/*
 * Checks how song insight responses and feedback requests are turned from JSON into values and
 * back. Input comes from a fixture file, from small JSON texts built around one payload, or from
 * values put together in code; it passes through fromJson(), and the result is compared field by
 * field or encoded again with toJson(). Optional parts that are absent have to stay absent in both
 * directions, so several tests compare the exact set of keys. A fault in any of the tested parts
 * has to throw DecodingError for the response as a whole. The tests share no state and can run in
 * any order.
 */
#include "OrvaneCore/Billing/SongInsightFeedbackRequest.h"
#include "OrvaneCore/Billing/SongInsightResponse.h"
#include "OrvaneCore/Support/Json.h"
#include "Support/TestMain.h"

#include <QFile>
#include <QtTest>

namespace {

// The path starts at the source folder compiled in through ORVANE_SOURCE_DIR, so the working
// directory doesn't matter. A file that can't be opened ends the whole run through qFatal(),
// because an empty result would look like a decoding error further on.
QByteArray fixture(const char *name)
{
    QFile file(QStringLiteral(ORVANE_SOURCE_DIR "/Tests/OrvaneCore/Billing/Fixtures/") + QString::fromUtf8(name));
    if (!file.open(QIODevice::ReadOnly))
        qFatal("missing fixture %s", name);
    return file.readAll();
}

// Joins parsing and decoding, so a test that expects DecodingError through this helper covers both
// steps.
SongInsightResponse decodeResponse(const QByteArray &json)
{
    return SongInsightResponse::fromJson(Json::parseObject(json));
}

// Sorted so that the comparisons depend on which keys are present and not on the order in which
// they are delivered.
QStringList sortedKeys(const QJsonObject &object)
{
    QStringList keys = object.keys();
    keys.sort();
    return keys;
}

QString text(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

// A valid response built from parts, with one part replaceable by a test row.
QByteArray responseWithPayload(const QByteArray &payload)
{
    // The payload is inserted as it stands and the status is always "ready". When a row with a
    // faulty payload fails, the envelope around it can't be the cause.
    return QByteArray("{\"status\":\"ready\",\"payload\":") + payload + QByteArray("}");
}

} // namespace

class SongInsightTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void decodesCompleteFixture()
    {
        const SongInsightResponse response = decodeResponse(fixture("song-insight-ready.json"));
        QCOMPARE(toString(response.status), QStringLiteral("ready"));
        // Compared as an optional, so an absent key and an empty text would not pass for each
        // other.
        QCOMPARE(response.cacheKey, std::optional<QString>(QStringLiteral("insight:v2:9b1f0c")));
        QCOMPARE(response.message, std::optional<QString>(text("由服务器整理")));
        QVERIFY(response.payload);

        // A reference into response, as are the credits taken from it below; response has to stay
        // alive as long as they are used.
        const SongInsightPayload &payload = *response.payload;
        QCOMPARE(payload.story, text("这首歌写于1986年的一个冬夜。"));
        QCOMPARE(payload.credits.size(), 3);
        const SongInsightCredit &lyrics = payload.credits.at(0);
        // The identity is put together as role::name. Source, excerpt and tier are left out of it,
        // which is why two credits further down can share an id and still be unequal.
        QCOMPARE(lyrics.id(), text("作词::林夕"));
        QVERIFY(lyrics.source);
        QCOMPARE(lyrics.source->url, QUrl(QStringLiteral("https://example.org/liner-notes?id=7&lang=zh")));
        QCOMPARE(lyrics.excerpt, std::optional<QString>(text("词：林夕")));
        QCOMPARE(lyrics.sourceTier, std::optional<QString>(QStringLiteral("primary")));

        // "source": null and no "excerpt" read as absent.
        const SongInsightCredit &music = payload.credits.at(1);
        QVERIFY(!music.source);
        QVERIFY(!music.excerpt);
        QVERIFY(!music.sourceTier);

        // Same role and name, different source: same identity, different value.
        QCOMPARE(payload.credits.at(2).id(), music.id());
        QVERIFY(payload.credits.at(2) != music);

        QCOMPARE(payload.creatorWorks.size(), 2);
        // Here the identity has three parts: creator, title and artist, joined by "::".
        QCOMPARE(payload.creatorWorks.at(0).id(), text("林夕::红豆::王菲"));
        const SongInsightCreatorWork &bare = payload.creatorWorks.at(1);
        // The second work leaves out role and url, which have to read as absent and not as empty
        // values.
        QVERIFY(!bare.role);
        QVERIFY(!bare.url);

        QCOMPARE(payload.sources.size(), 2);
        QCOMPARE(payload.sources.at(0).id(), QStringLiteral("https://example.org/liner-notes?id=7&lang=zh"));
        // A source is identified by its address. The escaped form %E6%AD%8C has to survive, since
        // decoding it to a character would give a different id.
        QCOMPARE(payload.sources.at(1).id(), QStringLiteral("https://zh.example.org/wiki/%E6%AD%8C"));
    }

    void encodingRoundTrips()
    {
        const SongInsightResponse response = decodeResponse(fixture("song-insight-ready.json"));
        const QJsonObject encoded = response.toJson();
        // Unknown keys are not carried over; every known key is.
        QCOMPARE(sortedKeys(encoded),
                 (QStringList{QStringLiteral("cacheKey"), QStringLiteral("message"), QStringLiteral("payload"),
                              QStringLiteral("status")}));
        // Equality covers the whole tree, so a field lost or altered on the way out or back would
        // show here.
        QCOMPARE(SongInsightResponse::fromJson(encoded), response);

        const QJsonArray credits = encoded.value(QStringLiteral("payload")).toObject().value(QStringLiteral("credits")).toArray();
        // This credit had "source": null in the fixture. Encoding leaves the key out instead of
        // writing null, so name and role are what remains.
        QCOMPARE(sortedKeys(credits.at(1).toObject()), (QStringList{QStringLiteral("name"), QStringLiteral("role")}));
        const QJsonArray works = encoded.value(QStringLiteral("payload")).toObject().value(QStringLiteral("creatorWorks")).toArray();
        QCOMPARE(sortedKeys(works.at(1).toObject()),
                 (QStringList{QStringLiteral("artist"), QStringLiteral("creator"), QStringLiteral("title")}));
        // An address that is present has to be written as plain text under its own key.
        QCOMPARE(works.at(0).toObject().value(QStringLiteral("url")).toString(),
                 QStringLiteral("https://example.org/works/hongdou"));
    }

    void processingWithStatusOnly()
    {
        const SongInsightResponse response = decodeResponse("{\"status\":\"processing\"}");
        // The braces set the status alone; the other members keep their defaults, and the decoded
        // value has to equal that.
        QCOMPARE(response, (SongInsightResponse{SongInsightStatus::processing}));
        QCOMPARE(response.toJson(), (QJsonObject{{QStringLiteral("status"), QStringLiteral("processing")}}));
    }

    void statusTexts_data()
    {
        QTest::addColumn<QString>("raw");
        // The enumerators are stored as int so that one column can also hold the -1 of the refused
        // texts.
        QTest::addColumn<int>("expected"); // -1: refused

        QTest::newRow("processing") << "processing" << int(SongInsightStatus::processing);
        QTest::newRow("ready") << "ready" << int(SongInsightStatus::ready);
        QTest::newRow("unavailable") << "unavailable" << int(SongInsightStatus::unavailable);
        QTest::newRow("failed") << "failed" << int(SongInsightStatus::failed);
        // From here on the rows show that the text has to match exactly: no change of case, no
        // trimming and no fallback for unknown words.
        QTest::newRow("capital R") << "Ready" << -1;
        QTest::newRow("upper case") << "FAILED" << -1;
        QTest::newRow("padded") << " ready" << -1;
        QTest::newRow("other word") << "done" << -1;
        QTest::newRow("empty") << "" << -1;
    }

    void statusTexts()
    {
        QFETCH(QString, raw);
        QFETCH(int, expected);
        const QJsonObject object{{QStringLiteral("status"), raw}};
        if (expected < 0) {
            // The same refusal has two forms: the plain conversion returns an empty optional,
            // while decoding a response throws. The text must not be turned into a default status
            // in either.
            QVERIFY(!songInsightStatusFromString(raw));
            QVERIFY_THROWS_EXCEPTION(DecodingError, SongInsightResponse::fromJson(object));
        } else {
            // The cast is valid because non-negative numbers in this table were made from
            // enumerators.
            const auto status = static_cast<SongInsightStatus>(expected);
            // Together the two comparisons check both directions, from the enumerator to its text
            // and from the text through fromJson() back again.
            QCOMPARE(toString(status), raw);
            QCOMPARE(toString(SongInsightResponse::fromJson(object).status), raw);
        }
    }

    // Each row spoils a single point of an otherwise acceptable response, so a row that stops
    // throwing points straight at the check that was lost.
    void faultyPartsFailTheWholeResponse_data()
    {
        QTest::addColumn<QByteArray>("json");

        // A well-formed source, used in two rows. In one it precedes a bad entry, which shows that
        // the list is not judged by its first element; in the other it stands where a list is
        // expected.
        const QByteArray source = "{\"title\":\"t\",\"url\":\"https://example.org/a\"}";
        // A missing status and a null one are separate rows because null counts as absent for
        // optional keys but can't stand in for a required one.
        QTest::newRow("no status") << QByteArray("{\"cacheKey\":\"k\"}");
        QTest::newRow("null status") << QByteArray("{\"status\":null}");
        // An optional key may be missing, but if it is present its type has to be right: the
        // number 7 is neither converted to text nor ignored.
        QTest::newRow("numeric cache key") << QByteArray("{\"status\":\"ready\",\"cacheKey\":7}");
        QTest::newRow("payload not an object") << QByteArray("{\"status\":\"ready\",\"payload\":\"x\"}");
        // The next four rows each drop one required key of the payload. An empty list is accepted
        // elsewhere in these rows, so it is the absence that fails.
        QTest::newRow("payload without sources")
            << responseWithPayload("{\"story\":\"s\",\"credits\":[],\"creatorWorks\":[]}");
        QTest::newRow("payload without credits")
            << responseWithPayload("{\"story\":\"s\",\"creatorWorks\":[],\"sources\":[]}");
        QTest::newRow("payload without creator works")
            << responseWithPayload("{\"story\":\"s\",\"credits\":[],\"sources\":[]}");
        QTest::newRow("payload without story")
            << responseWithPayload("{\"credits\":[],\"creatorWorks\":[],\"sources\":[]}");
        QTest::newRow("null story")
            << responseWithPayload("{\"story\":null,\"credits\":[],\"creatorWorks\":[],\"sources\":[]}");
        QTest::newRow("source URL not a URL")
            << responseWithPayload("{\"story\":\"s\",\"credits\":[],\"creatorWorks\":[],\"sources\":[" + source
                                   + ",{\"title\":\"t\",\"url\":\"not a url\"}]}");
        QTest::newRow("source URL with a space in the host")
            << responseWithPayload("{\"story\":\"s\",\"credits\":[],\"creatorWorks\":[],\"sources\":["
                                   "{\"title\":\"t\",\"url\":\"https://exa mple.org/\"}]}");
        // An empty address is refused rather than read as "no address".
        QTest::newRow("source URL empty")
            << responseWithPayload("{\"story\":\"s\",\"credits\":[],\"creatorWorks\":[],\"sources\":["
                                   "{\"title\":\"t\",\"url\":\"\"}]}");
        // The fault lies two levels down, in the source of a credit, and still has to bring down
        // the response instead of just emptying that source.
        QTest::newRow("credit source with a bad URL")
            << responseWithPayload("{\"story\":\"s\",\"credits\":[{\"role\":\"r\",\"name\":\"n\",\"source\":"
                                   "{\"title\":\"t\",\"url\":\"::\"}}],\"creatorWorks\":[],\"sources\":[]}");
        QTest::newRow("credit without name")
            << responseWithPayload("{\"story\":\"s\",\"credits\":[{\"role\":\"r\"}],\"creatorWorks\":[],\"sources\":[]}");
        QTest::newRow("credit excerpt of wrong type")
            << responseWithPayload("{\"story\":\"s\",\"credits\":[{\"role\":\"r\",\"name\":\"n\",\"excerpt\":1}],"
                                   "\"creatorWorks\":[],\"sources\":[]}");
        // artist is required here, unlike role and url, which the fixture shows may be left out.
        QTest::newRow("creator work without artist")
            << responseWithPayload("{\"story\":\"s\",\"credits\":[],\"creatorWorks\":[{\"creator\":\"c\",\"title\":\"t\"}],"
                                   "\"sources\":[]}");
        // "/works/1" is valid as a relative reference, so this row demands an absolute address and
        // not merely one that parses.
        QTest::newRow("creator work with a relative URL")
            << responseWithPayload("{\"story\":\"s\",\"credits\":[],\"creatorWorks\":[{\"creator\":\"c\",\"title\":\"t\","
                                   "\"artist\":\"a\",\"url\":\"/works/1\"}],\"sources\":[]}");
        QTest::newRow("sources not a list")
            << responseWithPayload("{\"story\":\"s\",\"credits\":[],\"creatorWorks\":[],\"sources\":" + source + "}");
    }

    void faultyPartsFailTheWholeResponse()
    {
        QFETCH(QByteArray, json);
        // The exception has to be a DecodingError; another type, or a partly filled response,
        // fails the row.
        QVERIFY_THROWS_EXCEPTION(DecodingError, decodeResponse(json));
    }

    void rebuiltFromSnapshotParts()
    {
        // Filled by position: story, credits, creator works, sources. The two empty lists have to
        // be encoded as empty lists, since decoding refuses a payload in which they are missing.
        const SongInsightPayload payload{text("故事"), {}, {}, {SongInsightSource{QStringLiteral("s"), QUrl(QStringLiteral("https://example.org/"))}}};
        // Also by position: status, cache key, payload, message. The message is left empty, so the
        // encoded object may have three keys but no "message".
        const SongInsightResponse rebuilt{SongInsightStatus::ready, QStringLiteral("key"), payload, std::nullopt};
        const QJsonObject encoded = rebuilt.toJson();
        QCOMPARE(sortedKeys(encoded),
                 (QStringList{QStringLiteral("cacheKey"), QStringLiteral("payload"), QStringLiteral("status")}));
        QCOMPARE(SongInsightResponse::fromJson(encoded), rebuilt);
        // The two values differ in the message alone, which shows that it takes part in the
        // comparison.
        QVERIFY(rebuilt != (SongInsightResponse{SongInsightStatus::ready, QStringLiteral("key"), payload, text("x")}));
    }

    void feedbackRequestKeys()
    {
        // Description and contact are not given, and the exact comparison below shows that they
        // are then left out of the JSON altogether.
        const SongInsightFeedbackRequest bare{QStringLiteral("k1"), QStringLiteral("incorrect_credits")};
        QCOMPARE(bare.toJson(), (QJsonObject{{QStringLiteral("cacheKey"), QStringLiteral("k1")},
                                             {QStringLiteral("feedbackType"), QStringLiteral("incorrect_credits")}}));
        QCOMPARE(SongInsightFeedbackRequest::fromJson(bare.toJson()), bare);

        const SongInsightFeedbackRequest full{QStringLiteral("k2"), QStringLiteral("other"), text("作曲者写错了"),
                                              QStringLiteral("listener@example.org")};
        const QJsonObject encoded = full.toJson();
        QCOMPARE(encoded.value(QStringLiteral("description")).toString(), text("作曲者写错了"));
        QCOMPARE(encoded.value(QStringLiteral("contact")).toString(), QStringLiteral("listener@example.org"));
        // With both optional texts set, the way back has to restore them too, so the pair of
        // requests covers the absent and the present case.
        QCOMPARE(SongInsightFeedbackRequest::fromJson(encoded), full);

        // The object has a cache key but no feedbackType. That key is required, so decoding throws
        // instead of producing a request with an empty type.
        QVERIFY_THROWS_EXCEPTION(DecodingError, SongInsightFeedbackRequest::fromJson(
                                                    QJsonObject{{QStringLiteral("cacheKey"), QStringLiteral("k")}}));
    }
};

// Nothing here draws or opens a window, so the test starts without a GUI application and needs no
// display.
ORVANE_TEST_GUILESS_MAIN(SongInsightTest)
#include "tst_songinsight.moc"
