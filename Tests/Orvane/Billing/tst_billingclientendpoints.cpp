// The product server's endpoints as the client uses them: what reaches the
// server (method, path, query, headers, body, time-out) and how each answer
// is read.

#include "Billing/BillingClient.h"
#include "Orvane/Billing/BillingTestSupport.h"
#include "OrvaneCore/Support/Json.h"
#include "Support/FakeHttpServer.h"
#include "Support/RunTask.h"
#include "Support/TestMain.h"

#include <QJsonArray>
#include <QTest>

using namespace std::chrono_literals;
using BillingTestSupport::Outcome;
using BillingTestSupport::RecordingSession;
using TestSupport::FakeHttpServer;
using TestSupport::FakeResponse;
using TestSupport::RecordedRequest;
using TestSupport::runTask;

namespace {

// Decodes the bytes as UTF-8 whatever the locale of the machine, so the Chinese titles in this
// file compare the same everywhere.
QString text(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

// Flattens decoded query items into "name=value" texts, keeping their order and any duplicates. A
// comparison with the result therefore also fails when the right items arrive in the wrong order
// or twice.
QStringList itemTexts(const QList<std::pair<QString, QString>> &items)
{
    QStringList texts;
    for (const auto &[name, value] : items)
        texts.append(name + u'=' + value);
    return texts;
}

// Expected key lists have to be written alphabetically for this to match, for example cacheKey,
// contact, description, feedbackType. The order of keys in a JSON object carries no meaning.
QStringList sortedKeys(const QJsonObject &object)
{
    QStringList keys = object.keys();
    keys.sort();
    return keys;
}

// Replaces (or, with an undefined value, removes) one key of an object.
QJsonObject with(QJsonObject object, const QString &key, const QJsonValue &value)
{
    if (value.isUndefined())
        object.remove(key);
    else
        object.insert(key, value);
    // The object was taken by value, so the caller's copy stays as it was. That lets test rows
    // share one base answer and nest calls to change two keys at once.
    return object;
}

const QString removed = QStringLiteral("<removed>");

// A complete "matched" answer, which the rows below spoil one or two keys at a time. The values
// asserted in the lyric tests repeat these literals, so a change here has to be made there as
// well.
QJsonObject matchedLyricsEnvelope()
{
    return QJsonObject{
        {QStringLiteral("status"), QStringLiteral("matched")},
        {QStringLiteral("schemaVersion"), 1},
        {QStringLiteral("rulesetVersion"), 3},
        {QStringLiteral("title"), text("晴天")},
        {QStringLiteral("artist"), text("周杰伦")},
        {QStringLiteral("album"), text("叶惠美")},
        {QStringLiteral("lyrics"), text("[00:29.50]故事的小黄花")},
        {QStringLiteral("source"),
         QJsonObject{{QStringLiteral("platform"), QStringLiteral("qq")}, {QStringLiteral("songID"), QStringLiteral("0039MnYb0qxYhV")}}},
        {QStringLiteral("confidence"), 0.93},
        {QStringLiteral("reasonCodes"), QJsonArray{QStringLiteral("TITLE_MATCH"), QStringLiteral("LYRIC_VERIFIED")}},
    };
}

// Unlike the lyric answer, this one carries platform and songID at the top level instead of inside
// a "source" object. The client is expected to gather the two into one LyricSourceReference.
QJsonObject matchedMetadataAnswer()
{
    return QJsonObject{
        {QStringLiteral("status"), QStringLiteral("matched")},
        {QStringLiteral("title"), text("晴天")},
        {QStringLiteral("artist"), text("周杰伦")},
        {QStringLiteral("platform"), QStringLiteral("netease")},
        {QStringLiteral("songID"), QStringLiteral("186016")},
    };
}

// Kept as raw bytes so that the server sends exactly this text. The tests parse the same bytes
// themselves to get the value they expect.
const QByteArray readyInsight("{\"status\":\"ready\",\"cacheKey\":\"insight:v2:9b1f\",\"payload\":{\"story\":\"写于冬夜。\","
                              "\"credits\":[],\"creatorWorks\":[],\"sources\":[]},\"message\":\"ok\"}");

// Asserts the headers that every JSON POST carries and the absence of the
// account token.
void verifyJsonPost(const RecordedRequest &request, const QByteArray &path)
{
    // A QCOMPARE that fails here returns from this helper, not from the test that called it. The
    // test is still reported as failed, but its later checks run too.
    QCOMPARE(request.method, QByteArray("POST"));
    QCOMPARE(request.target, path);
    QCOMPARE(request.header("Content-Type"), std::optional<QByteArray>("application/json"));
    QCOMPARE(request.header("Authorization"), std::optional<QByteArray>());
}

} // namespace

// Qt Test finds the slots by name: a slot ending in _data fills the table for the slot without
// that ending, which then runs once for each row. init and cleanup surround each of those runs, so
// a test starts with an empty request list and an empty list of time-outs. That is why the tests
// can take the first recorded request and compare the whole time-out list with a single value.
class TestBillingClientEndpoints : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void resolveLyricsSendsTheSongAndReadsAMatch();
    void resolveLyricsChecksTheAnswer_data();
    void resolveLyricsChecksTheAnswer();
    void reconcileSendsTheSong();
    void reconcileReadsTheAnswer_data();
    void reconcileReadsTheAnswer();

    void songInsightQuery_data();
    void songInsightQuery();
    void songInsightEncodesEveryReservedCharacter();
    void songInsightAnswerIsHandedBackWhateverItsStatus_data();
    void songInsightAnswerIsHandedBackWhateverItsStatus();
    void songInsightGivesUpAfterItsOwnTimeOut();
    void feedbackBody_data();
    void feedbackBody();

    void recognitionByLyricsSendsTokenOrIdentity_data();
    void recognitionByLyricsSendsTokenOrIdentity();
    void recognitionByLyricsChecksTheAnswer_data();
    void recognitionByLyricsChecksTheAnswer();
    void recognitionByLyricsReadsEveryField();

private:
    // The client is declared last because it holds a plain pointer to the session. Members are
    // destroyed in reverse order, so the client goes first even if cleanup has not run.
    std::unique_ptr<FakeHttpServer> m_server;
    std::unique_ptr<RecordingSession> m_session;
    std::unique_ptr<BillingClient> m_client;
};

// Builds a fresh server, session and client for each run. The session must exist before the
// client, which is given its address; m_session keeps the ownership.
void TestBillingClientEndpoints::init()
{
    m_server = std::make_unique<FakeHttpServer>();
    m_session = std::make_unique<RecordingSession>();
    // The base address has a path of its own, and the routes in the tests include it. A client
    // that dropped "/api/" would ask for /v1/lyrics/resolve and miss the route
    // /api/v1/lyrics/resolve.
    m_client = std::make_unique<BillingClient>(QUrl(m_server->baseUrl() + QStringLiteral("/api/")), m_session.get());
}

// The client is released first, while the session it points to and the server it talks to still
// exist.
void TestBillingClientEndpoints::cleanup()
{
    m_client.reset();
    m_server.reset();
    m_session.reset();
}

// --- lyric resolution ------------------------------------------------------------------

void TestBillingClientEndpoints::resolveLyricsSendsTheSongAndReadsAMatch()
{
    // The route has to be in place before the task runs, since the request is sent and answered
    // within runTask.
    m_server->route("POST", QStringLiteral("/api/v1/lyrics/resolve"),
                    FakeResponse::json(Json::serialize(matchedLyricsEnvelope())));
    // The fields are positional; the body expected below shows where each one ends up. Album and
    // netEaseID are left empty on purpose, to see how the client sends values it does not have.
    const ServerLyricsRequest request{1, text("晴天"), text("周杰伦"), QString(), QStringLiteral("0039MnYb0qxYhV"),
                                      QString(), QStringLiteral("linux")};

    const std::optional<ServerLyricsResolution> resolution = runTask(m_client->resolveLyrics(request));

    const RecordedRequest sent = m_server->requests().first();
    verifyJsonPost(sent, "/api/v1/lyrics/resolve");
    // Parsed objects are compared, so key order is free but an extra or missing key fails. The
    // unknown album and netEaseID must be present as empty strings, not left out or sent as null.
    QCOMPARE(Json::parseObject(sent.body),
             (QJsonObject{{QStringLiteral("schemaVersion"), 1},
                          {QStringLiteral("title"), text("晴天")},
                          {QStringLiteral("artist"), text("周杰伦")},
                          {QStringLiteral("album"), QString()},
                          {QStringLiteral("qqMusicID"), QStringLiteral("0039MnYb0qxYhV")},
                          {QStringLiteral("netEaseID"), QString()},
                          {QStringLiteral("clientPlatform"), QStringLiteral("linux")}}));
    // The list holds one entry per time-out the session recorded, in milliseconds. Comparing the
    // whole list checks both the 2.5 s limit and that it was recorded just once.
    QCOMPARE(m_session->timeouts, QList<int>{2500});

    // The leading numbers are the schema version 1 and the ruleset version 3 of the answer. The
    // platform text "qq" has to come back as LyricPlatform::qqMusic.
    const ServerLyricsResolution expected{
        1, 3, text("晴天"), text("周杰伦"), text("叶惠美"), text("[00:29.50]故事的小黄花"),
        LyricSourceReference{LyricPlatform::qqMusic, QStringLiteral("0039MnYb0qxYhV")}, 0.93,
        QStringList{QStringLiteral("TITLE_MATCH"), QStringLiteral("LYRIC_VERIFIED")}};
    // Stops the test when there is no resolution, before the next line dereferences it.
    QVERIFY(resolution);
    QVERIFY(*resolution == expected);
}

// The rows separate four endings: a usable match, a readable answer without a match (nothing), a
// decoded answer that breaks a rule (invalidResponse), and one that cannot be decoded at all
// (decodingError). Album and confidence matter just for the first; the other rows fill them with
// placeholders.
void TestBillingClientEndpoints::resolveLyricsChecksTheAnswer_data()
{
    QTest::addColumn<QJsonObject>("answer");
    QTest::addColumn<Outcome>("outcome"); // value: a resolution; nothing: an empty answer
    QTest::addColumn<QString>("album");
    QTest::addColumn<double>("confidence");

    const QJsonObject matched = matchedLyricsEnvelope();
    // Undefined is different from JSON null: with() removes the key for undefined, whereas a null
    // value would be inserted and sent.
    const QJsonValue gone(QJsonValue::Undefined);
    const QJsonObject kugou{{QStringLiteral("platform"), QStringLiteral("kugou")}, {QStringLiteral("songID"), QStringLiteral("1")}};

    QTest::newRow("complete") << matched << Outcome::value << text("叶惠美") << 0.93;
    // Album and confidence are optional even in a match. Their absence is read as an empty text
    // and 0.0 instead of making the answer invalid.
    QTest::newRow("no album, no confidence")
        << with(with(matched, QStringLiteral("album"), gone), QStringLiteral("confidence"), gone) << Outcome::value
        << QString() << 0.0;
    // The client refuses an empty title but does not trim, so two spaces pass and come back
    // unchanged.
    QTest::newRow("title of spaces counts as a title")
        << with(matched, QStringLiteral("title"), QStringLiteral("  ")) << Outcome::value << text("叶惠美") << 0.93;
    // These keys are needed for a match but not for decoding, because no_match may come without
    // them. Their absence is therefore an invalidResponse and not a decodingError.
    for (const char *key : {"title", "artist", "lyrics", "source"}) {
        QTest::addRow("matched without %s", key)
            << with(matched, QString::fromLatin1(key), gone) << Outcome::invalidResponse << QString() << 0.0;
    }
    // An empty text is treated like a missing one. "source" is not in this list because it is an
    // object, not a text.
    for (const char *key : {"title", "artist", "lyrics"}) {
        QTest::addRow("matched with an empty %s", key)
            << with(matched, QString::fromLatin1(key), QString()) << Outcome::invalidResponse << QString() << 0.0;
    }
    QTest::newRow("schema version 2") << with(matched, QStringLiteral("schemaVersion"), 2) << Outcome::invalidResponse
                                      << QString() << 0.0;
    QTest::newRow("ruleset version 0") << with(matched, QStringLiteral("rulesetVersion"), 0)
                                       << Outcome::invalidResponse << QString() << 0.0;
    // Just these four keys are enough for a no_match answer, which ends as an empty optional and
    // not as an error.
    QTest::newRow("no_match with only the required keys")
        << QJsonObject{{QStringLiteral("status"), QStringLiteral("no_match")},
                       {QStringLiteral("schemaVersion"), 1},
                       {QStringLiteral("rulesetVersion"), 3},
                       {QStringLiteral("reasonCodes"), QJsonArray{QStringLiteral("NO_CANDIDATE")}}}
        << Outcome::nothing << QString() << 0.0;
    // The comparison is case-sensitive, and a status that is not exactly "matched" counts as no
    // match. A new status on the server would thus be read as "nothing found".
    QTest::newRow("status compared exactly") << with(matched, QStringLiteral("status"), QStringLiteral("Matched"))
                                             << Outcome::nothing << QString() << 0.0;
    // Reason codes belong to the required shape of the answer, whatever the status. Decoding fails
    // here before the rules for a match are applied, and the next row shows the same for no_match.
    QTest::newRow("matched without reason codes") << with(matched, QStringLiteral("reasonCodes"), gone)
                                                  << Outcome::decodingError << QString() << 0.0;
    QTest::newRow("no_match without reason codes")
        << with(with(matched, QStringLiteral("status"), QStringLiteral("no_match")), QStringLiteral("reasonCodes"), gone)
        << Outcome::decodingError << QString() << 0.0;
    // An unknown platform makes the whole answer undecodable, even with a status that has no use
    // for the source, as the next row shows. Metadata reconciliation treats the same "kugou" more
    // mildly and reports nothing.
    QTest::newRow("source on another platform") << with(matched, QStringLiteral("source"), kugou)
                                                << Outcome::decodingError << QString() << 0.0;
    QTest::newRow("no_match with a source on another platform")
        << with(with(matched, QStringLiteral("status"), QStringLiteral("no_match")), QStringLiteral("source"), kugou)
        << Outcome::decodingError << QString() << 0.0;
}

void TestBillingClientEndpoints::resolveLyricsChecksTheAnswer()
{
    QFETCH(QJsonObject, answer);
    QFETCH(Outcome, outcome);
    QFETCH(QString, album);
    QFETCH(double, confidence);

    m_server->route("POST", QStringLiteral("/api/v1/lyrics/resolve"), FakeResponse::json(Json::serialize(answer)));
    // The request is left at its defaults because its content plays no part here; the server
    // replies with the row's answer whatever is asked.
    const auto [ended, result] = BillingTestSupport::outcomeOf(m_client->resolveLyrics(ServerLyricsRequest{}));

    // A successful call may still hold an empty optional, and this turns that case into
    // Outcome::nothing. The test on ended comes first because result may be dereferenced only when
    // the call gave a value.
    const Outcome actual = ended == Outcome::value && !*result ? Outcome::nothing : ended;
    QCOMPARE(actual, outcome);
    if (outcome == Outcome::value) {
        const ServerLyricsResolution &resolution = **result;
        QCOMPARE(resolution.album, album);
        // QCOMPARE compares doubles with a relative tolerance. Next to an expected 0.0 that
        // tolerance is nil, so an absent confidence has to be read as exactly zero.
        QCOMPARE(resolution.confidence, confidence);
        QCOMPARE(resolution.schemaVersion, 1);
        // The title is compared with the row's own answer, so the title of spaces must arrive
        // untrimmed.
        QCOMPARE(resolution.title, answer.value(u"title").toString());
    }
}

void TestBillingClientEndpoints::reconcileSendsTheSong()
{
    m_server->route("POST", QStringLiteral("/api/recognition/metadata/reconcile"),
                    FakeResponse::json(Json::serialize(matchedMetadataAnswer())));

    const auto metadata = runTask(m_client->reconcileRecognitionMetadata(
        QStringLiteral("0f8fad5b-d9cb-469f-a165-70867728950e"), QStringLiteral("7c9e6679-7425-40de-944b-e07fc1f90ae7"),
        text("晴天 (Live)"), text("周杰伦")));

    const RecordedRequest sent = m_server->requests().first();
    verifyJsonPost(sent, "/api/recognition/metadata/reconcile");
    // The caller passes four texts; the client adds rulesetVersion 1 itself. It is independent of
    // the ruleset version 3 in the lyric answer above. The user and device travel in the body, as
    // this call sends no Authorization header.
    QCOMPARE(Json::parseObject(sent.body),
             (QJsonObject{{QStringLiteral("appUserID"), QStringLiteral("0f8fad5b-d9cb-469f-a165-70867728950e")},
                          {QStringLiteral("deviceID"), QStringLiteral("7c9e6679-7425-40de-944b-e07fc1f90ae7")},
                          {QStringLiteral("title"), text("晴天 (Live)")},
                          {QStringLiteral("artist"), text("周杰伦")},
                          {QStringLiteral("rulesetVersion"), 1}}));
    QCOMPARE(m_session->timeouts, QList<int>{10000});
    // The title asked for was "晴天 (Live)" and the one expected is "晴天", which proves that the
    // result comes from the answer and does not echo the request.
    const BillingClient::ReconciledRecognitionMetadata expected{
        text("晴天"), text("周杰伦"), LyricSourceReference{LyricPlatform::netEase, QStringLiteral("186016")}};
    QVERIFY(metadata == std::optional(expected));
}

// This call is more lenient than lyric resolution. A matched answer that lacks a piece or names an
// unsupported platform yields nothing, and an error is left for answers without a status or with a
// value of the wrong type.
void TestBillingClientEndpoints::reconcileReadsTheAnswer_data()
{
    QTest::addColumn<QJsonObject>("answer");
    QTest::addColumn<Outcome>("outcome");
    QTest::addColumn<QString>("platform");
    QTest::addColumn<QString>("songID");

    const QJsonObject matched = matchedMetadataAnswer();
    const QJsonValue gone(QJsonValue::Undefined);

    QTest::newRow("QQ Music") << with(with(matched, QStringLiteral("platform"), QStringLiteral("qq")),
                                      QStringLiteral("songID"), QStringLiteral("0039MnYb0qxYhV"))
                              << Outcome::value << QStringLiteral("qq") << QStringLiteral("0039MnYb0qxYhV");
    // Presence is what counts here, not content: an empty song ID, or an empty title in the next
    // row, still gives a result. In lyric resolution an empty title is refused.
    QTest::newRow("NetEase with an empty song ID") << with(matched, QStringLiteral("songID"), QString())
                                                   << Outcome::value << QStringLiteral("netease") << QString();
    QTest::newRow("empty title counts as present") << with(matched, QStringLiteral("title"), QString())
                                                   << Outcome::value << QStringLiteral("netease")
                                                   << QStringLiteral("186016");
    // Platform names are compared exactly, so "QQ" is as unknown as "kugou".
    QTest::newRow("QQ in capitals") << with(matched, QStringLiteral("platform"), QStringLiteral("QQ"))
                                    << Outcome::nothing << QString() << QString();
    QTest::newRow("another platform") << with(matched, QStringLiteral("platform"), QStringLiteral("kugou"))
                                      << Outcome::nothing << QString() << QString();
    QTest::newRow("not matched") << with(matched, QStringLiteral("status"), QStringLiteral("no_match"))
                                 << Outcome::nothing << QString() << QString();
    for (const char *key : {"title", "artist", "platform", "songID"}) {
        QTest::addRow("matched without %s", key)
            << with(matched, QString::fromLatin1(key), gone) << Outcome::nothing << QString() << QString();
    }
    QTest::newRow("no status") << with(matched, QStringLiteral("status"), gone) << Outcome::decodingError
                               << QString() << QString();
    // A wrong type is not the same as a missing key: the number 7 as title fails the decoding,
    // while leaving the title out merely gives nothing.
    QTest::newRow("a title that is not text") << with(matched, QStringLiteral("title"), 7) << Outcome::decodingError
                                              << QString() << QString();
}

void TestBillingClientEndpoints::reconcileReadsTheAnswer()
{
    QFETCH(QJsonObject, answer);
    QFETCH(Outcome, outcome);
    QFETCH(QString, platform);
    QFETCH(QString, songID);

    m_server->route("POST", QStringLiteral("/api/recognition/metadata/reconcile"),
                    FakeResponse::json(Json::serialize(answer)));
    // The short IDs are fillers; the test that checks the request body covers how they are sent.
    const auto [ended, result] = BillingTestSupport::outcomeOf(
        m_client->reconcileRecognitionMetadata(QStringLiteral("a"), QStringLiteral("d"), text("晴天"), text("周杰伦")));

    // As in the lyric test, an empty optional from a successful call becomes Outcome::nothing.
    const Outcome actual = ended == Outcome::value && !*result ? Outcome::nothing : ended;
    QCOMPARE(actual, outcome);
    if (outcome == Outcome::value) {
        const BillingClient::ReconciledRecognitionMetadata &metadata = **result;
        // Turning the platform back into text checks the mapping in both directions: "netease" is
        // read as an enumerator and must be written as "netease" again.
        QCOMPARE(toString(metadata.lyricSource.platform), platform);
        QCOMPARE(metadata.lyricSource.songID, songID);
        QCOMPARE(metadata.title, answer.value(u"title").toString());
    }
}

// --- song insights -------------------------------------------------------------------------

void TestBillingClientEndpoints::songInsightQuery_data()
{
    // Absent optionals are null texts / an invalid duration; a source is
    // "platform:id".
    QTest::addColumn<QString>("trackID");
    QTest::addColumn<QString>("album");
    // A QVariant can be invalid, which keeps "no duration" apart from a duration of 0.
    QTest::addColumn<QVariant>("duration");
    QTest::addColumn<QString>("lyricSource");
    QTest::addColumn<bool>("retry");
    QTest::addColumn<QStringList>("items");

    // These four items open the query in each row, in this order. The row's own items follow them.
    const QStringList identity{QStringLiteral("app_user_id=user-1"), QStringLiteral("device_id=device-1"),
                               text("title=晴天"), text("artist=周杰伦")};

    QTest::newRow("track ID and a QQ Music source")
        << QStringLiteral("T-9") << text("叶惠美") << QVariant() << QStringLiteral("qq:0039Mn") << false
        << identity + QStringList{QStringLiteral("track_id=T-9"), text("album=叶惠美"), QStringLiteral("lyric_platform=qq"),
                                  QStringLiteral("lyric_song_id=0039Mn")};
    // An empty track ID counts as absent, and the client then builds one from the lyric source:
    // platform netease and song 456 give "netease:456". In the row before, the explicit T-9 wins
    // over the source.
    QTest::newRow("empty track ID and a NetEase source")
        << QStringLiteral("") << QString() << QVariant() << QStringLiteral("netease:456") << false
        << identity + QStringList{QStringLiteral("track_id=netease:456"), QStringLiteral("lyric_platform=netease"),
                                  QStringLiteral("lyric_song_id=456")};
    // With nothing to build a track ID from, the item is left out completely instead of being sent
    // empty.
    QTest::newRow("neither track ID nor source") << QString() << QString() << QVariant() << QString() << false
                                                 << identity;
    QTest::newRow("empty album left out") << QString() << QStringLiteral("") << QVariant() << QString() << false
                                          << identity;
    // Only an empty album is dropped. Spaces are not trimmed away, so they reach the server as
    // they are.
    QTest::newRow("album of spaces sent as it is")
        << QString() << QStringLiteral("  ") << QVariant() << QString() << false
        << identity + QStringList{QStringLiteral("album=  ")};
    // A whole number keeps its decimal part: 215 seconds travel as "215.0", where QString::number
    // would write "215".
    QTest::newRow("whole-second duration") << QString() << QString() << QVariant(215.0) << QString() << false
                                           << identity + QStringList{QStringLiteral("duration=215.0")};
    QTest::newRow("fractional duration") << QString() << QString() << QVariant(215.5) << QString() << false
                                         << identity + QStringList{QStringLiteral("duration=215.5")};
    // 0.1 has no exact binary form. The text must be the shortest one that reads back as the same
    // number, not a long row of digits.
    QTest::newRow("tenth of a second") << QString() << QString() << QVariant(0.1) << QString() << false
                                       << identity + QStringList{QStringLiteral("duration=0.1")};
    // The retry item appears only when the flag is set; the rows with false expect no "retry=0".
    QTest::newRow("retry") << QString() << QString() << QVariant() << QString() << true
                           << identity + QStringList{QStringLiteral("retry=1")};
    // Fixes the full order: track ID, album, duration, platform, song ID, retry. Because the lists
    // are compared item by item, reordering the client's code would fail here.
    QTest::newRow("everything, in order")
        << QStringLiteral("T-1") << QStringLiteral("A") << QVariant(180.25) << QStringLiteral("netease:7") << true
        << identity + QStringList{QStringLiteral("track_id=T-1"), QStringLiteral("album=A"), QStringLiteral("duration=180.25"),
                                  QStringLiteral("lyric_platform=netease"), QStringLiteral("lyric_song_id=7"),
                                  QStringLiteral("retry=1")};
}

void TestBillingClientEndpoints::songInsightQuery()
{
    QFETCH(QString, trackID);
    QFETCH(QString, album);
    QFETCH(QVariant, duration);
    QFETCH(QString, lyricSource);
    QFETCH(bool, retry);
    QFETCH(QStringList, items);

    m_server->route("GET", QStringLiteral("/api/song-insights"), FakeResponse::json(readyInsight));
    std::optional<LyricSourceReference> source;
    // Splits at the first colon, so "netease:456" gives the platform "netease" and the song ID
    // "456". The platform is dereferenced without a check, so rows must use a name that
    // lyricPlatformFromString knows.
    if (!lyricSource.isNull())
        source = LyricSourceReference{*lyricPlatformFromString(lyricSource.section(u':', 0, 0)), lyricSource.section(u':', 1)};
    // Null and empty are kept apart: QString() becomes an absent optional, while an empty literal
    // becomes a present but empty text. The rows with an empty track ID or album depend on this.
    const auto optionalText = [](const QString &value) { return value.isNull() ? std::nullopt : std::optional(value); };

    const SongInsightResponse answer = runTask(m_client->fetchSongInsight(
        QStringLiteral("user-1"), QStringLiteral("device-1"), optionalText(trackID), text("晴天"), text("周杰伦"),
        optionalText(album), duration.isValid() ? std::optional(duration.toDouble()) : std::nullopt, source, retry));

    const RecordedRequest sent = m_server->requests().first();
    QCOMPARE(sent.method, QByteArray("GET"));
    QCOMPARE(sent.path, QByteArray("/api/song-insights"));
    // These are the decoded items, so the expected texts are written plainly. The next test looks
    // at the encoding itself.
    QCOMPARE(itemTexts(sent.queryItems), items);
    QVERIFY(sent.body.isEmpty());
    // A GET without a body must not announce a content type either.
    QCOMPARE(sent.header("Content-Type"), std::optional<QByteArray>());
    QCOMPARE(sent.header("Authorization"), std::optional<QByteArray>());
    QCOMPARE(m_session->timeouts, QList<int>{2500});
    // The expected value comes from the same bytes through fromJson, so this checks that the
    // client passes the answer on unchanged, not how fromJson reads its fields.
    QVERIFY(answer == SongInsightResponse::fromJson(Json::parseObject(readyInsight)));
}

void TestBillingClientEndpoints::songInsightEncodesEveryReservedCharacter()
{
    m_server->route("GET", QStringLiteral("/api/song-insights"), FakeResponse::json(readyInsight));
    // Holds characters with a meaning of their own in a query: & and = separate items, # would end
    // the query, and + is often read as a space. The space at the end shows whether anything trims
    // the title.
    const QString title = text("A+B & C=D #1 晴天?/ ");

    runTask(m_client->fetchSongInsight(QStringLiteral("u"), QStringLiteral("d"), std::nullopt, title,
                                       QStringLiteral("x%y"), std::nullopt, std::nullopt, std::nullopt, false));

    const RecordedRequest sent = m_server->requests().first();
    // The decoded value must equal the original, which shows that nothing was encoded twice. The
    // percent sign in "x%y" is the delicate case: it has to travel as %25 or "%y" would look like
    // a broken escape.
    QCOMPARE(sent.queryValue(QStringLiteral("title")), std::optional(title));
    QCOMPARE(sent.queryValue(QStringLiteral("artist")), std::optional(QStringLiteral("x%y")));
    // Nothing reserved travels literally, or a server would read "+" as a space.
    QCOMPARE(sent.rawQuery,
             QByteArray("app_user_id=u&device_id=d&title=A%2BB%20%26%20C%3DD%20%231%20%E6%99%B4%E5%A4%A9%3F%2F%20"
                        "&artist=x%25y"));
}

// An insight that is not ready is still an ordinary result, and the caller has to look at its
// status. Unlike in lyric resolution, an unknown status is a decoding error.
void TestBillingClientEndpoints::songInsightAnswerIsHandedBackWhateverItsStatus_data()
{
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<Outcome>("outcome");

    // The status alone is enough; the payload, cache key and message may be missing.
    QTest::newRow("processing") << QByteArray("{\"status\":\"processing\"}") << Outcome::value;
    QTest::newRow("failed with a message") << QByteArray("{\"status\":\"failed\",\"message\":\"稍后再试\"}")
                                           << Outcome::value;
    QTest::newRow("unknown status") << QByteArray("{\"status\":\"queued\"}") << Outcome::decodingError;
    QTest::newRow("not JSON") << QByteArray("OK") << Outcome::decodingError;
}

void TestBillingClientEndpoints::songInsightAnswerIsHandedBackWhateverItsStatus()
{
    QFETCH(QByteArray, answer);
    QFETCH(Outcome, outcome);

    m_server->route("GET", QStringLiteral("/api/song-insights"), FakeResponse::json(answer));
    const auto [ended, result] = BillingTestSupport::outcomeOf(
        m_client->fetchSongInsight(QStringLiteral("u"), QStringLiteral("d"), std::nullopt, QStringLiteral("t"),
                                   QStringLiteral("a"), std::nullopt, std::nullopt, std::nullopt, false));
    // The outcome needs no mapping to nothing here, because this call returns a response directly
    // and not an optional one.
    QCOMPARE(ended, outcome);
    if (outcome == Outcome::value)
        QVERIFY(*result == SongInsightResponse::fromJson(Json::parseObject(answer)));
}

void TestBillingClientEndpoints::songInsightGivesUpAfterItsOwnTimeOut()
{
    // The server holds the request until it stops: only the 2.5 s time-out
    // of the request itself can end it.
    m_server->route("GET", QStringLiteral("/api/song-insights"), FakeResponse::hold());

    // This call really waits for the time-out, so the test takes about two and a half seconds.
    const std::optional<BillingClientError> error = BillingTestSupport::billingErrorOf(
        m_client->fetchSongInsight(QStringLiteral("secret-user"), QStringLiteral("secret-device"), std::nullopt,
                                   QStringLiteral("t"), QStringLiteral("a"), std::nullopt, std::nullopt, std::nullopt, false));

    QVERIFY(error);
    // The error is layered: the outer kind says that the network failed, and the failure inside it
    // says why. Callers that want to tell a time-out from other network trouble need the inner
    // kind.
    QCOMPARE(error->kind(), BillingClientError::Kind::networkError);
    QCOMPARE(error->networkFailure()->kind, BillingNetworkFailure::Kind::timedOut);
    // The reason, and no address, in the listener's text.
    QCOMPARE(error->description(), text("网络请求失败：请求超时。"));
    // The request's address stays in the error for the log.
    QCOMPARE(error->url()->adjusted(QUrl::RemoveQuery).toString(), m_server->baseUrl() + text("/api/song-insights"));
}

// The keys column lists exactly what the body may contain, so a row fails for an unexpected key as
// well as for a missing one.
void TestBillingClientEndpoints::feedbackBody_data()
{
    QTest::addColumn<QString>("description");
    QTest::addColumn<QString>("contact");
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<QStringList>("keys");

    // Absent optionals leave their keys out instead of sending null or an empty text. The empty
    // reply shows that the client needs no body in the answer.
    QTest::newRow("only the required keys") << QString() << QString() << QByteArray()
                                            << QStringList{QStringLiteral("cacheKey"), QStringLiteral("feedbackType")};
    // A reply that is not JSON must not turn a delivered feedback into an error.
    QTest::newRow("with description and contact, answer ignored")
        << text("作词人写错了") << QStringLiteral("me@example.com") << QByteArray("not JSON at all")
        << QStringList{QStringLiteral("cacheKey"), QStringLiteral("contact"), QStringLiteral("description"),
                       QStringLiteral("feedbackType")};
    // Here an empty text is kept, in contrast to the album of an insight request, which is dropped
    // when empty.
    QTest::newRow("empty description is still sent") << QStringLiteral("") << QString() << QByteArray("{}")
                                                     << QStringList{QStringLiteral("cacheKey"), QStringLiteral("description"),
                                                                    QStringLiteral("feedbackType")};
}

void TestBillingClientEndpoints::feedbackBody()
{
    QFETCH(QString, description);
    QFETCH(QString, contact);
    QFETCH(QByteArray, answer);
    QFETCH(QStringList, keys);

    // The status is 200 in each row, so nothing but the body of the reply varies.
    m_server->route("POST", QStringLiteral("/api/song-insights/feedback"), FakeResponse::text(answer, 200));
    const auto optionalText = [](const QString &value) { return value.isNull() ? std::nullopt : std::optional(value); };

    runTask(m_client->submitFeedback(QStringLiteral("insight:v2:9b1f"), QStringLiteral("incorrect_credits"),
                                     optionalText(description), optionalText(contact)));

    const RecordedRequest sent = m_server->requests().first();
    verifyJsonPost(sent, "/api/song-insights/feedback");
    const QJsonObject body = Json::parseObject(sent.body);
    QCOMPARE(sortedKeys(body), keys);
    QCOMPARE(body.value(u"cacheKey").toString(), QStringLiteral("insight:v2:9b1f"));
    QCOMPARE(body.value(u"feedbackType").toString(), QStringLiteral("incorrect_credits"));
    // The value is checked only when the row supplies one; that the key is absent otherwise has
    // already been checked by the key list.
    if (!description.isNull())
        QCOMPARE(body.value(u"description").toString(), description);
    if (!contact.isNull())
        QCOMPARE(body.value(u"contact").toString(), contact);
    // Feedback is given a full minute, against 2.5 s for lyrics and insights and 10 s for
    // reconciliation.
    QCOMPARE(m_session->timeouts, QList<int>{60000});
}

// --- recognition by lyrics -------------------------------------------------------------------

void TestBillingClientEndpoints::recognitionByLyricsSendsTokenOrIdentity_data()
{
    QTest::addColumn<QString>("token"); // null: none stored
    QTest::addColumn<QByteArray>("authorization");

    // White space around the token is removed before it goes into the header; a line break left
    // inside would spoil the header line.
    QTest::newRow("token, trimmed") << QStringLiteral(" \tsession-token-123\n") << QByteArray("Bearer session-token-123");
    QTest::newRow("no token") << QString() << QByteArray();
    QTest::newRow("token of spaces") << QStringLiteral("  \n ") << QByteArray();
    QTest::newRow("empty token") << QStringLiteral("") << QByteArray();
}

void TestBillingClientEndpoints::recognitionByLyricsSendsTokenOrIdentity()
{
    QFETCH(QString, token);
    QFETCH(QByteArray, authorization);

    m_server->route("POST", QStringLiteral("/api/v1/recognition/ai"),
                    FakeResponse::json(BillingTestSupport::fixture("ai-recognition-matched.json")));
    // The length is given because the text contains zero bytes. Without it QByteArray would stop
    // at the first one and keep 5 of the 16 bytes.
    QByteArray wav("RIFF\x24\x00\x00\x00WAVEfmt ", 16);
    // The 3016 bytes become 4024 base64 characters, far more than the 76 at which MIME encoders
    // break a line.
    wav += QByteArray(3000, '\x7f'); // long enough that a line-wrapping encoder would wrap
    // The identity is passed in each row, even beside a token, so the choice between the two is
    // the client's own.
    BillingClient::AILyricsUpload upload{
        wav,
        BillingIdentity{QStringLiteral("0f8fad5b-d9cb-469f-a165-70867728950e"), QStringLiteral("7c9e6679-7425-40de-944b-e07fc1f90ae7")},
        token.isNull() ? std::nullopt : std::optional(token)};

    runTask(m_client->recognizeAILyrics(upload));

    const RecordedRequest sent = m_server->requests().first();
    QCOMPARE(sent.method, QByteArray("POST"));
    QCOMPARE(sent.target, QByteArray("/api/v1/recognition/ai"));
    QCOMPARE(sent.header("Content-Type"), std::optional<QByteArray>("application/json"));
    QCOMPARE(sent.header("Authorization"),
             authorization.isEmpty() ? std::optional<QByteArray>() : std::optional(authorization));
    QCOMPARE(m_session->timeouts, QList<int>{45000});

    const QJsonObject body = Json::parseObject(sent.body);
    // The schema version, MIME type and language hint are not part of the upload; the client adds
    // them itself.
    QCOMPARE(body.value(u"schemaVersion"), QJsonValue(1));
    QCOMPARE(body.value(u"mimeType"), QJsonValue(QStringLiteral("audio/wav")));
    QCOMPARE(body.value(u"languageHint"), QJsonValue(QStringLiteral("zh")));
    const QString base64 = body.value(u"audioBase64").toString();
    QVERIFY(!base64.contains(u'\n'));
    // With this option the decoder gives an empty result at the first invalid character. By
    // default it would skip such characters and a malformed text could still match.
    QCOMPARE(QByteArray::fromBase64(base64.toLatin1(), QByteArray::AbortOnBase64DecodingErrors), wav);
    // Exactly one way of naming the user is sent. With a token, the two IDs must be missing from
    // the body altogether, not just empty.
    if (authorization.isEmpty()) {
        QCOMPARE(body.value(u"appUserID").toString(), QStringLiteral("0f8fad5b-d9cb-469f-a165-70867728950e"));
        QCOMPARE(body.value(u"deviceID").toString(), QStringLiteral("7c9e6679-7425-40de-944b-e07fc1f90ae7"));
    } else {
        QVERIFY(!body.contains(u"appUserID"));
        QVERIFY(!body.contains(u"deviceID"));
    }
}

// Each row changes one key of the stored matched answer. Values that cannot be decoded end as
// decodingError; a readable answer with the wrong method or schema version ends as
// invalidResponse.
void TestBillingClientEndpoints::recognitionByLyricsChecksTheAnswer_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QJsonValue>("value"); // undefined: the key is removed
    QTest::addColumn<Outcome>("outcome");

    const QJsonValue gone(QJsonValue::Undefined);
    QTest::newRow("matched") << QStringLiteral("status") << QJsonValue(QStringLiteral("matched")) << Outcome::value;
    // Here no_match and unavailable are handed back as full responses, whereas lyric resolution
    // turns a missing match into an empty optional.
    QTest::newRow("no_match") << QStringLiteral("status") << QJsonValue(QStringLiteral("no_match")) << Outcome::value;
    QTest::newRow("unavailable") << QStringLiteral("status") << QJsonValue(QStringLiteral("unavailable"))
                                 << Outcome::value;
    QTest::newRow("unknown status") << QStringLiteral("status") << QJsonValue(QStringLiteral("partial"))
                                    << Outcome::decodingError;
    // The status stays "matched" in this row, so the method is checked in its own right. The
    // comparison is exact, as the next row shows with capitals.
    QTest::newRow("another method, even when matched")
        << QStringLiteral("method") << QJsonValue(QStringLiteral("fingerprint")) << Outcome::invalidResponse;
    QTest::newRow("method in capitals") << QStringLiteral("method") << QJsonValue(QStringLiteral("LYRICS_ASR"))
                                        << Outcome::invalidResponse;
    QTest::newRow("schema version 2") << QStringLiteral("schemaVersion") << QJsonValue(2) << Outcome::invalidResponse;
    QTest::newRow("no transcript") << QStringLiteral("transcript") << gone << Outcome::decodingError;
    QTest::newRow("no reason codes") << QStringLiteral("reasonCodes") << gone << Outcome::decodingError;
    // The selected version is optional, even while the status says matched.
    QTest::newRow("no selected version") << QStringLiteral("selectedVersionId") << gone << Outcome::value;
    // An unreadable diagnostics block fails the whole answer; it is not dropped silently, although
    // the rest of the answer is fine.
    QTest::newRow("candidate counts under \"netEase\"")
        << QStringLiteral("diagnostics")
        << QJsonValue(QJsonObject{{QStringLiteral("failureStage"), QStringLiteral("candidate_search")},
                                  {QStringLiteral("searchQueries"), QJsonArray{}},
                                  {QStringLiteral("candidateCounts"), QJsonObject{{QStringLiteral("qq"), 0}, {QStringLiteral("netEase"), 0}}},
                                  {QStringLiteral("candidates"), QJsonArray{}}})
        << Outcome::decodingError;
}

void TestBillingClientEndpoints::recognitionByLyricsChecksTheAnswer()
{
    QFETCH(QString, key);
    QFETCH(QJsonValue, value);
    QFETCH(Outcome, outcome);

    // The altered object is kept, so that it can be both sent and used to work out the expected
    // response.
    const QJsonObject answer = with(Json::parseObject(BillingTestSupport::fixture("ai-recognition-matched.json")), key, value);
    m_server->route("POST", QStringLiteral("/api/v1/recognition/ai"), FakeResponse::json(Json::serialize(answer)));

    // The four bytes of audio and the empty identity are enough, because the reply does not depend
    // on what is uploaded.
    const auto [ended, result] = BillingTestSupport::outcomeOf(
        m_client->recognizeAILyrics(BillingClient::AILyricsUpload{QByteArray("RIFF"), BillingIdentity{}, std::nullopt}));
    QCOMPARE(ended, outcome);
    if (outcome == Outcome::value)
        QVERIFY(*result == AILyricsRecognitionResponse::fromJson(answer));
}

// The expected values are written out here instead of being computed with fromJson, so a field
// that is misread or swapped shows up. They mirror the stored answer and have to be changed
// together with it.
void TestBillingClientEndpoints::recognitionByLyricsReadsEveryField()
{
    m_server->route("POST", QStringLiteral("/api/v1/recognition/ai"),
                    FakeResponse::json(BillingTestSupport::fixture("ai-recognition-matched.json")));

    const AILyricsRecognitionResponse response = runTask(
        m_client->recognizeAILyrics(BillingClient::AILyricsUpload{QByteArray("RIFF"), BillingIdentity{}, std::nullopt}));

    QVERIFY(response.status == AILyricsRecognitionStatus::matched);
    QCOMPARE(response.transcript, text("故事的小黄花 从出生那年就飘着"));
    QCOMPARE(response.selectedVersionID, std::optional(QStringLiteral("qq:0039MnYb0qxYhV")));
    QCOMPARE(response.reasonCodes, QStringList{QStringLiteral("LYRIC_MATCH_VERIFIED")});
    // The stored answer has no diagnostics, which must leave the field empty and not filled with
    // defaults.
    QVERIFY(!response.diagnostics);
    QCOMPARE(response.snippets.size(), 2);
    QVERIFY(response.snippets.at(0) == (AILyricsRecognitionSnippet{text("故事的小黄花"), 1.5, 3.25, 0.92}));
    // The second snippet has no start or end time. Both must stay absent, since 0 would be a real
    // position at the beginning of the recording.
    QVERIFY(response.snippets.at(1) == (AILyricsRecognitionSnippet{text("从出生那年就飘着"), std::nullopt, std::nullopt, 0.8}));
    QCOMPARE(response.versions.size(), 2);
    const AILyricsRecognitionVersion expectedFirst{
        QStringLiteral("qq:0039MnYb0qxYhV"), QStringLiteral("qq"), QStringLiteral("0039MnYb0qxYhV"), text("晴天"),
        text("周杰伦"), text("叶惠美"), QUrl(QStringLiteral("https://y.qq.example/music/photo_new/T002R300x300M000.jpg")),
        text("[00:29.50]故事的小黄花\n[00:33.10]从出生那年就飘着"), 28.0, 0.87,
        QStringList{QStringLiteral("LYRIC_MATCH_VERIFIED")}};
    QVERIFY(response.versions.at(0) == expectedFirst);
    // The ID of a version has the same form as selectedVersionID, platform and song joined by a
    // colon, so the two can be compared to find the chosen version.
    QCOMPARE(response.versions.at(0).id(), QStringLiteral("qq:0039MnYb0qxYhV"));
    // The second version covers the optional fields: a missing artwork address must be an absent
    // optional, not a present but empty QUrl.
    QCOMPARE(response.versions.at(1).artworkURL, std::optional<QUrl>());
    QCOMPARE(response.versions.at(1).estimatedOffsetSeconds, std::optional<double>());
}

// The class with Q_OBJECT is defined in this .cpp, so its moc output has to be included here,
// after the definition it refers to. Without that include the test would not link.
ORVANE_TEST_GUILESS_MAIN(TestBillingClientEndpoints)
#include "tst_billingclientendpoints.moc"
