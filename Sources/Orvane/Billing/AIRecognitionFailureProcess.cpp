/*
 * Builds the account of a failed recognition that is shown to the listener. The constructor copies
 * queries, counts and candidates from the server's diagnostics if there are any, and otherwise
 * makes do with the heard phrases. It then reduces the answer to one stage name, which selects the
 * title and the explanation.
 */
#include "Billing/AIRecognitionFailureProcess.h"

#include "OrvaneCore/Support/Text.h"

namespace {

// Keeps the order and any duplicates: " a ", "  " and "b" become "a" and "b".
QStringList trimmedNonEmpty(const QStringList &texts)
{
    QStringList result;
    for (const QString &text : texts) {
        const QString trimmed = Text::trimmed(text);
        if (!trimmed.isEmpty())
            result.append(trimmed);
    }
    return result;
}

QString sourceName(const QString &source)
{
    if (source == u"qq")
        return QStringLiteral("QQ 音乐");
    if (source == u"netease")
        return QStringLiteral("网易云音乐");
    // A platform without a display name here is shown by its raw code.
    return source;
}

QString failureStage(const AILyricsRecognitionResponse &response)
{
    // The server's own stage wins even when it is empty or unfamiliar; such a stage ends in the
    // general text of the constructor's last branch.
    if (response.diagnostics)
        return response.diagnostics->failureStage;
    // With both codes present the earlier stage is reported, since nothing could be verified
    // without usable lyrics.
    if (response.reasonCodes.contains(QStringLiteral("NO_USABLE_LYRIC_SNIPPETS")))
        return QStringLiteral("asr_transcription");
    if (response.reasonCodes.contains(QStringLiteral("NO_VERIFIED_LYRIC_MATCH")))
        return QStringLiteral("lyric_verification");
    return QStringLiteral("unknown");
}

} // namespace

AIRecognitionFailureProcess::AIRecognitionFailureProcess(const AILyricsRecognitionResponse &response)
{
    transcript = Text::trimmed(response.transcript);

    if (response.diagnostics) {
        searchQueries = trimmedNonEmpty(response.diagnostics->searchQueries);
        qqCandidateCount = response.diagnostics->candidateCounts.qq;
        netEaseCandidateCount = response.diagnostics->candidateCounts.netEase;
        for (const AILyricsRecognitionCandidateDiagnostic &candidate : response.diagnostics->candidates) {
            // The ID keeps the raw source code while the display name is translated. The values
            // follow the field order of the struct.
            candidates.append(AIRecognitionFailureCandidate{
                candidate.id(),
                sourceName(candidate.source),
                candidate.title,
                candidate.artist,
                candidate.album,
                candidate.lyricMatchScore,
                candidate.reasonCodes,
            });
        }
    } else {
        // The heard phrases stand in for the search queries here; the counts stay 0 and the
        // candidate list stays empty.
        QStringList snippetTexts;
        for (const AILyricsRecognitionSnippet &snippet : response.snippets)
            snippetTexts.append(snippet.text);
        searchQueries = trimmedNonEmpty(snippetTexts);
    }

    const QString stage = failureStage(response);
    if (stage == u"asr_transcription") {
        failureStageTitle = QStringLiteral("歌词转写");
        failureExplanation = QStringLiteral("没有听到可用于搜索的清晰歌词。");
    } else if (stage == u"candidate_search") {
        failureStageTitle = QStringLiteral("歌曲搜索");
        failureExplanation = QStringLiteral("QQ 音乐和网易云音乐均未找到候选歌曲。");
    } else if (stage == u"lyric_verification") {
        failureStageTitle = QStringLiteral("歌词匹配");
        failureExplanation = QStringLiteral("找到了候选歌曲，但歌词匹配分数未达到识别阈值。");
    } else {
        failureStageTitle = QStringLiteral("识别结果");
        failureExplanation = QStringLiteral("未找到足够证据确认歌曲。");
    }
}
