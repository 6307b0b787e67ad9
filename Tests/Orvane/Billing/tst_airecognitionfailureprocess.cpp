// The account of a recognition by lyrics that found nothing, and the answer
// it is built from.

#include "Billing/AIRecognitionFailureProcess.h"
#include "Orvane/Billing/BillingTestSupport.h"
#include "OrvaneCore/Support/Json.h"
#include "Support/TestMain.h"

#include <QJsonArray>
#include <QTest>

// Checks how a lyrics recognition answer without a match is turned into the account shown for it:
// stage title, explanation, transcript, search queries, counts and candidates. Most answers are
// built by noMatch and diagnosticsAt and run through tables, each row pairing a response with the
// expected text. Two tests decode JSON fixtures instead, so that they cover the parsing as well.
// The response is declared as a metatype because it travels through the tables' columns.
Q_DECLARE_METATYPE(AILyricsRecognitionResponse)

namespace {

QString text(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

// Builds an answer with status noMatch whose transcript is only whitespace, so a test expecting an
// empty transcript also proves that it is trimmed. Leaving out the diagnostics gives an answer
// that has none, which is different from diagnostics with an unknown stage.
AILyricsRecognitionResponse noMatch(const QStringList &reasonCodes, const QStringList &snippetTexts,
                                    std::optional<AILyricsRecognitionDiagnostics> diagnostics = std::nullopt)
{
    AILyricsRecognitionResponse response;
    response.status = AILyricsRecognitionStatus::noMatch;
    response.method = QStringLiteral("lyrics_asr");
    response.transcript = QStringLiteral(" \n");
    for (const QString &snippet : snippetTexts)
        response.snippets.append(AILyricsRecognitionSnippet{snippet, std::nullopt, std::nullopt, 0.5});
    response.reasonCodes = reasonCodes;
    response.diagnostics = std::move(diagnostics);
    return response;
}

// Carries the single query "q", no candidates and zero counts. A test that looks at queries sees
// "q" unless it replaces the list.
AILyricsRecognitionDiagnostics diagnosticsAt(const QString &stage)
{
    return AILyricsRecognitionDiagnostics{stage, {QStringLiteral("q")}, {0, 0}, {}};
}

// The spelling matters: the table below expects a lower-case variant of the second code to count
// as unknown.
const QString transcription = QStringLiteral("NO_USABLE_LYRIC_SNIPPETS");
const QString verification = QStringLiteral("NO_VERIFIED_LYRIC_MATCH");

} // namespace

class TestAIRecognitionFailureProcess : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void namesTheStageWhereItStopped_data();
    void namesTheStageWhereItStopped();
    void searchQueriesAreTrimmedAndBlanksDropped_data();
    void searchQueriesAreTrimmedAndBlanksDropped();
    void accountOfADiagnosedAnswer();
    void emptyAnswerGivesAnEmptyAccount();
    void readsTheSelectedVersionOnlyUnderItsOwnKey();
};

// The rows fix an order of precedence. A diagnosed stage decides alone, even when it is unknown;
// reason codes count only without diagnostics; and with neither, the general title and text apply.
void TestAIRecognitionFailureProcess::namesTheStageWhereItStopped_data()
{
    QTest::addColumn<AILyricsRecognitionResponse>("response");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("explanation");

    const QString asrTitle = text("歌词转写");
    const QString asrText = text("没有听到可用于搜索的清晰歌词。");
    const QString searchTitle = text("歌曲搜索");
    const QString searchText = text("QQ 音乐和网易云音乐均未找到候选歌曲。");
    const QString matchTitle = text("歌词匹配");
    const QString matchText = text("找到了候选歌曲，但歌词匹配分数未达到识别阈值。");
    const QString otherTitle = text("识别结果");
    const QString otherText = text("未找到足够证据确认歌曲。");

    // Both reason codes are present and each would name another stage, so the search title can
    // only come from the diagnostics.
    QTest::newRow("diagnosed search stage wins over reason codes")
        << noMatch({transcription, verification}, {}, diagnosticsAt(QStringLiteral("candidate_search"))) << searchTitle
        << searchText;
    QTest::newRow("diagnosed transcription stage") << noMatch({}, {}, diagnosticsAt(QStringLiteral("asr_transcription")))
                                                   << asrTitle << asrText;
    QTest::newRow("diagnosed verification stage")
        << noMatch({transcription}, {}, diagnosticsAt(QStringLiteral("lyric_verification"))) << matchTitle << matchText;
    QTest::newRow("diagnosed stage compared exactly")
        << noMatch({}, {}, diagnosticsAt(QStringLiteral("Candidate_Search"))) << otherTitle << otherText;
    // The transcription code would give the lyrics transcription title if it were consulted, but
    // an unknown stage goes straight to the general text.
    QTest::newRow("diagnosed unknown stage, reason codes not consulted")
        << noMatch({transcription}, {}, diagnosticsAt(QStringLiteral("provider_outage"))) << otherTitle << otherText;
    // The verification code comes first in the list and still loses, so the choice follows a fixed
    // priority and not the list's order.
    QTest::newRow("no diagnostics: snippets code before verification code")
        << noMatch({verification, transcription}, {}) << asrTitle << asrText;
    // The unknown code "X" in front is passed over and does not end the search.
    QTest::newRow("no diagnostics: verification code") << noMatch({QStringLiteral("X"), verification}, {}) << matchTitle
                                                       << matchText;
    QTest::newRow("no diagnostics, no known code") << noMatch({QStringLiteral("no_verified_lyric_match")}, {})
                                                   << otherTitle << otherText;
}

void TestAIRecognitionFailureProcess::namesTheStageWhereItStopped()
{
    QFETCH(AILyricsRecognitionResponse, response);
    QFETCH(QString, title);
    QFETCH(QString, explanation);

    const AIRecognitionFailureProcess process(response);
    QCOMPARE(process.failureStageTitle, title);
    QCOMPARE(process.failureExplanation, explanation);
}

void TestAIRecognitionFailureProcess::searchQueriesAreTrimmedAndBlanksDropped_data()
{
    QTest::addColumn<AILyricsRecognitionResponse>("response");
    QTest::addColumn<QStringList>("queries");

    AILyricsRecognitionDiagnostics diagnostics = diagnosticsAt(QStringLiteral("candidate_search"));
    // Replaces the "q" from diagnosticsAt. The first entry loses its leading space and line break,
    // the tab is dropped as blank, and two queries remain in their order.
    diagnostics.searchQueries = {text(" 故事的小黄花\n"), QStringLiteral("\t"), text("从出生那年")};

    // Without diagnostics the snippets serve as queries. Of the four, the whitespace one and the
    // null string are dropped and the other two are trimmed.
    QTest::newRow("snippets without diagnostics")
        << noMatch({}, {text("  我在等风 "), QStringLiteral(" \n "), QString(), text("也等你")})
        << QStringList{text("我在等风"), text("也等你")};
    QTest::newRow("diagnostics' queries, not the snippets")
        << noMatch({}, {text("片段")}, diagnostics) << QStringList{text("故事的小黄花"), text("从出生那年")};
    QTest::newRow("diagnostics with no queries") << noMatch({}, {text("片段")}, diagnosticsAt(QStringLiteral("x")))
                                                 << QStringList{QStringLiteral("q")};
}

void TestAIRecognitionFailureProcess::searchQueriesAreTrimmedAndBlanksDropped()
{
    QFETCH(AILyricsRecognitionResponse, response);
    QFETCH(QStringList, queries);

    QCOMPARE(AIRecognitionFailureProcess(response).searchQueries, queries);
}

void TestAIRecognitionFailureProcess::accountOfADiagnosedAnswer()
{
    // Goes through the JSON decoding, so a key that is read wrongly shows up here as a difference
    // in the account.
    const AILyricsRecognitionResponse response = AILyricsRecognitionResponse::fromJson(
        Json::parseObject(BillingTestSupport::fixture("ai-recognition-no-match.json")));

    AIRecognitionFailureProcess expected;
    expected.transcript = text("我在等风也等你");
    expected.searchQueries = {text("我在等风"), text("也等你")};
    expected.failureStageTitle = text("歌词匹配");
    expected.failureExplanation = text("找到了候选歌曲，但歌词匹配分数未达到识别阈值。");
    // The counts add up to five while the list below holds three candidates, so they cannot be
    // worked out from the list.
    expected.qqCandidateCount = 3;
    expected.netEaseCandidateCount = 2;
    // The qq and netease sources are expected under their Chinese names, while kugou keeps its raw
    // identifier as its label. The second candidate expects an empty album and no reason codes.
    expected.candidates = {
        {QStringLiteral("qq:002abc"), text("QQ 音乐"), text("等风"), text("某歌手"), text("专辑一"), 0.41,
         {QStringLiteral("LOW_LYRIC_SCORE")}},
        {QStringLiteral("netease:777"), text("网易云音乐"), text("等你"), text("另一位"), QString(), 0.2, {}},
        {QStringLiteral("kugou:k-9"), QStringLiteral("kugou"), text("风"), text("无名"), text("单曲"), 0.1,
         {QStringLiteral("OTHER_SOURCE")}},
    };

    const AIRecognitionFailureProcess process(response);
    // These two comparisons print the differing values when they fail, whereas the whole
    // comparison after them only reports that something differs.
    QCOMPARE(process.transcript, expected.transcript);
    QCOMPARE(process.candidates.size(), expected.candidates.size());
    QVERIFY(process == expected);
}

// With no stage, code, snippet or candidate, only the general title and text are set. The answer's
// transcript is " \n", so equality also needs it to come out empty.
void TestAIRecognitionFailureProcess::emptyAnswerGivesAnEmptyAccount()
{
    AIRecognitionFailureProcess expected;
    expected.failureStageTitle = text("识别结果");
    expected.failureExplanation = text("未找到足够证据确认歌曲。");

    QVERIFY(AIRecognitionFailureProcess(noMatch({}, {})) == expected);
}

void TestAIRecognitionFailureProcess::readsTheSelectedVersionOnlyUnderItsOwnKey()
{
    QJsonObject answer = Json::parseObject(BillingTestSupport::fixture("ai-recognition-matched.json"));
    // take removes the entry as it returns it, so the value is left only under the key ending in
    // "ID". The decoded field must then be unset, which shows that this spelling is not accepted
    // as a substitute.
    const QJsonValue selected = answer.take(QStringLiteral("selectedVersionId"));
    answer.insert(QStringLiteral("selectedVersionID"), selected);

    QCOMPARE(AILyricsRecognitionResponse::fromJson(answer).selectedVersionID, std::optional<QString>());
}

ORVANE_TEST_GUILESS_MAIN(TestAIRecognitionFailureProcess)
#include "tst_airecognitionfailureprocess.moc"
