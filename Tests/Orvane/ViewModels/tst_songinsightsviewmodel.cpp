// The song-insight panel's decisions, its feedback sheet and the
// recognition-history detail page, without the views.

#include "Billing/BillingClientError.h"
#include "OrvaneCore/Support/Async.h"
#include "Platform/DesktopServices.h"
#include "ViewModels/FeedbackSheetModel.h"
#include "ViewModels/RecognitionHistorySongInsightDetailViewModel.h"
#include "ViewModels/SongInsightsViewModel.h"

#include "Platform/RecordingDesktopServices.h"
#include "Support/RunTask.h"
#include "Support/TestMain.h"

#include <QtTest>

using OptionalResponse = std::optional<SongInsightResponse>;
using OptionalText = std::optional<QString>;
// The data tables use these optionals as columns, and QtTest stores and fetches column values by
// their meta type.
Q_DECLARE_METATYPE(OptionalResponse)
Q_DECLARE_METATYPE(OptionalText)

using TestSupport::waitUntil;

namespace {

// One credited lyricist with a web source, but no creator works and no source list. Tests rely on
// those gaps: the single group has no works to show, and showsSources() starts out false.
SongInsightPayload payload(const QString &story = QStringLiteral("写于一个冬夜。"))
{
    SongInsightPayload payload;
    payload.story = story;
    payload.credits = {SongInsightCredit{QStringLiteral("作词"), QStringLiteral("林夕"),
                                         SongInsightSource{QStringLiteral("专辑内页"),
                                                           QUrl(QStringLiteral("https://example.org/liner"))}}};
    return payload;
}

// The cache key is present unless a caller passes an empty optional, so the feedback conditions
// are met by default as far as the response is concerned.
SongInsightResponse response(SongInsightStatus status, bool withPayload, OptionalText message = std::nullopt,
                             OptionalText cacheKey = QStringLiteral("insight:v2:1"))
{
    return SongInsightResponse{status, cacheKey, withPayload ? std::optional(payload()) : std::nullopt, message};
}

// An index past the end gives an empty map, so a missing row fails a comparison instead of
// crashing the run. A missing row would also match an expected empty string, so check the list
// size first where that matters. The index must not be negative.
QVariantMap at(const QVariantList &list, int index)
{
    return index < list.size() ? list.at(index).toMap() : QVariantMap();
}

// One feedback submission the test answers.
struct HeldSubmission
{
    QString type;
    OptionalText description;
    OptionalText contact;
    // The submission coroutine stays suspended here until the test calls set().
    AsyncEvent answered;
    // An empty exception pointer means success. The coroutine reads it right after the wait, so a
    // test has to store the failure before it sets answered.
    std::shared_ptr<std::exception_ptr> failure = std::make_shared<std::exception_ptr>();
};

// The id and times are constants, so two entries made from the same arguments compare equal.
// Without a snapshot the cacheKey argument is ignored.
RecognizedSongHistoryEntry historyEntry(OptionalText stationName, bool withSnapshot, OptionalText cacheKey)
{
    RecognizedSongHistoryEntry entry;
    entry.id = QUuid::fromString(QStringLiteral("{5C2E1A34-7B9B-4C19-8E08-3F0D4B6E9A11}"));
    entry.title = QStringLiteral("红豆");
    entry.artist = QStringLiteral("王菲");
    entry.stationName = std::move(stationName);
    // 2026-01-05 08:29:00 UTC, 16:29 in Shanghai.
    entry.recognizedAt = Timestamp::fromUnixSeconds(1767601740);
    entry.source = QStringLiteral("Shazam");
    if (withSnapshot)
        entry.songInsightSnapshot = SongInsightHistorySnapshot{payload(), std::move(cacheKey),
                                                               Timestamp::fromUnixSeconds(1767601800)};
    return entry;
}

} // namespace

// Most slots come in pairs, a _data table and the test that runs once per row. Each run builds a
// fresh model, feeds it a response and actions, and reads back the values the views would bind to.
class SongInsightsViewModelTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The first three columns are inputs, the rest are expected. A payload wins over everything
    // and gives "content"; next an error gives "state"; next loading gives "loading" if there is
    // no response or it is still processing; whatever remains is "state" with the server's text or
    // the default line.
    void body_data()
    {
        QTest::addColumn<OptionalResponse>("response");
        QTest::addColumn<OptionalText>("error");
        QTest::addColumn<bool>("loading");
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("icon");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("retry");
        using S = SongInsightStatus;
        const QString search = QStringLiteral("text.magnifyingglass");
        const QString failure = QStringLiteral("exclamationmark.arrow.triangle.2.circlepath");
        const QString nothing = QStringLiteral("暂未找到可靠的创作资料");
        const OptionalText serverText = QStringLiteral("这首歌暂无资料");
        const OptionalText error = QStringLiteral("服务器错误 (500)");

        QTest::newRow("nothing yet, loading") << OptionalResponse() << OptionalText() << true << "loading" << ""
                                              << "" << false;
        QTest::newRow("nothing, idle") << OptionalResponse() << OptionalText() << false << "state" << search << nothing
                                       << true;
        // The loading flag is still true here, so the row shows that the error is checked before
        // it.
        QTest::newRow("an error replaces the loading view")
            << OptionalResponse() << error << true << "state" << failure << *error << true;
        // On its own, unavailable offers no retry (see the row below); the error brings the button
        // back along with its own icon and text.
        QTest::newRow("an error replaces the server's text")
            << OptionalResponse(response(S::unavailable, false, serverText)) << error << false << "state" << failure
            << *error << true;
        QTest::newRow("an error beside a payload is not shown")
            << OptionalResponse(response(S::ready, true)) << error << false << "content" << "" << "" << false;
        QTest::newRow("processing without payload, loading")
            << OptionalResponse(response(S::processing, false, serverText)) << OptionalText() << true << "loading"
            << "" << "" << false;
        QTest::newRow("processing without payload, stopped")
            << OptionalResponse(response(S::processing, false, serverText)) << OptionalText() << false << "state"
            << search << *serverText << true;
        QTest::newRow("processing without payload or text, stopped")
            << OptionalResponse(response(S::processing, false)) << OptionalText() << false << "state" << search
            << nothing << true;
        // A failed response is final, so the loading flag does not bring the loading view back.
        // Compare the processing row with the same flag.
        QTest::newRow("failed without payload, loading")
            << OptionalResponse(response(S::failed, false, serverText)) << OptionalText() << true << "state" << search
            << *serverText << true;
        QTest::newRow("unavailable: no retry") << OptionalResponse(response(S::unavailable, false, serverText))
                                               << OptionalText() << false << "state" << search << *serverText << false;
        // Ready and unavailable are finished answers: without a payload they show a message but
        // offer no retry, unlike processing and failed.
        QTest::newRow("ready without payload: no retry")
            << OptionalResponse(response(S::ready, false)) << OptionalText() << false << "state" << search << nothing
            << false;
        QTest::newRow("a processing payload is content")
            << OptionalResponse(response(S::processing, true)) << OptionalText() << true << "content" << "" << ""
            << false;
        QTest::newRow("an unknown status with payload is content")
            << OptionalResponse(response(S::unavailable, true)) << OptionalText() << false << "content" << "" << ""
            << false;
    }

    // Applies one row's inputs and reads the four state values, then checks retry() and the effect
    // of removing its action.
    void body()
    {
        QFETCH(OptionalResponse, response);
        QFETCH(OptionalText, error);
        QFETCH(bool, loading);
        QFETCH(QString, body);
        QFETCH(QString, icon);
        QFETCH(QString, message);
        QFETCH(bool, retry);

        SongInsightsViewModel model;
        int retries = 0;
        // Needed before the checks below, because stateShowsRetry() is false for every row while
        // no action is set.
        model.setRetryAction([&] { ++retries; });
        model.setResponse(response);
        model.setErrorMessage(error);
        model.setLoading(loading);
        QCOMPARE(model.bodyKind(), body);
        QCOMPARE(model.stateIcon(), icon);
        QCOMPARE(model.stateMessage(), message);
        QCOMPARE(model.stateShowsRetry(), retry);
        // The action runs in every row, including those that show no button; the button's
        // visibility does not guard the call.
        model.retry();
        QCOMPARE(retries, 1);

        // Without a retry action there is no retry button.
        model.setRetryAction(nullptr);
        // Holds even for the rows that expected a retry button a moment ago, so the action's
        // presence is looked up again after the change.
        QCOMPARE(model.stateShowsRetry(), false);
        QCOMPARE(model.storyShowsRetry(), false);
    }

    // Every row has a payload, so the status and the loading flag decide the phase. Processing
    // splits on the flag into storyLoading and storyStalled, while failed, ready and the other
    // status ignore it.
    void storyAndEmptyGroups_data()
    {
        QTest::addColumn<OptionalResponse>("response");
        QTest::addColumn<bool>("loading");
        QTest::addColumn<QString>("phase");
        QTest::addColumn<QString>("story");
        QTest::addColumn<QString>("icon");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("groupLine");
        using S = SongInsightStatus;
        const QString failure = QStringLiteral("exclamationmark.arrow.triangle.2.circlepath");
        const QString notFinished = QStringLiteral("其他作品尚未查找完成，请稍后重试");
        QTest::newRow("story loading") << OptionalResponse(response(S::processing, true)) << true << "storyLoading"
                                       << "loading" << "" << "词曲资料已找到，正在整理作品缘起…" << "正在查找其他作品…";
        // Same response as the row above with loading off: the spinner becomes a status message,
        // and the group line changes from searching to not finished.
        QTest::newRow("story stalled") << OptionalResponse(response(S::processing, true)) << false << "storyStalled"
                                       << "status" << "clock.arrow.circlepath" << "作品缘起仍在整理，可以稍后重试"
                                       << notFinished;
        // The server's text replaces the default failure message in the story, but the group line
        // keeps its own wording. Loading is true here and has no effect.
        QTest::newRow("story failed with a text")
            << OptionalResponse(response(S::failed, true, QStringLiteral("资料整理失败"))) << true << "storyFailed"
            << "status" << failure << "资料整理失败" << notFinished;
        QTest::newRow("story failed without a text") << OptionalResponse(response(S::failed, true)) << false
                                                     << "storyFailed" << "status" << failure
                                                     << "作品缘起暂未整理完成，请稍后重试" << notFinished;
        QTest::newRow("ready") << OptionalResponse(response(S::ready, true)) << false << "ready" << "text" << ""
                               << "写于一个冬夜。" << "暂未找到其他已核验作品";
        // The phase has its own name, "terminal", yet the story and the group line match those of
        // the ready row.
        QTest::newRow("an unknown status reads like ready")
            << OptionalResponse(response(S::unavailable, true)) << true << "terminal" << "text" << ""
            << "写于一个冬夜。" << "暂未找到其他已核验作品";
        // An empty story in a ready response gets its own kind, "empty". Its message leaves out
        // the advice to try again later, and no retry is offered.
        SongInsightResponse emptyStory = response(S::ready, true);
        emptyStory.payload->story.clear();
        QTest::newRow("ready, empty story") << OptionalResponse(emptyStory) << false << "ready" << "empty" << ""
                                            << "作品缘起暂未整理完成" << "暂未找到其他已核验作品";
    }

    void storyAndEmptyGroups()
    {
        QFETCH(OptionalResponse, response);
        QFETCH(bool, loading);
        QFETCH(QString, phase);
        QFETCH(QString, story);
        QFETCH(QString, icon);
        QFETCH(QString, message);
        QFETCH(QString, groupLine);

        SongInsightsViewModel model;
        // An action that does nothing is enough: with one set, storyShowsRetry() depends only on
        // the story's state.
        model.setRetryAction([] {});
        model.setResponse(response);
        model.setLoading(loading);
        QCOMPARE(model.phaseName(), phase);
        QCOMPARE(model.storyKind(), story);
        QCOMPARE(model.storyIcon(), icon);
        QCOMPARE(model.storyMessage(), message);
        // Only the "status" kind, used by the stalled and failed rows, offers a retry.
        QCOMPARE(model.storyShowsRetry(), story == QStringLiteral("status"));
        // The one credited lyricist has no works: its card shows the line.
        QCOMPARE(model.groupCount(), 1);
        QCOMPARE(at(model.groups(), 0).value(QStringLiteral("statusLine")).toString(), groupLine);
        QCOMPARE(model.groupsTitle(), QStringLiteral("他们还写过"));
    }

    // The story goes to a rich-text item: the server's text is never markup.
    void theStoryIsShownAsWritten()
    {
        // The story contains a tag, an ampersand, quotes and a line break, the characters that
        // would change meaning or vanish if the text were taken as HTML.
        SongInsightResponse answer = response(SongInsightStatus::ready, true);
        answer.payload->story = QStringLiteral("<b>1986</b> & \"冬夜\"\n第二段");
        SongInsightsViewModel model;
        model.setResponse(answer);
        const QString rich = model.storyRichText();
        // The line break is expected as a plain newline, not as a tag. HTML would fold it into a
        // space, which is why the pre-wrap style checked below is needed.
        QVERIFY(rich.contains(QStringLiteral("&lt;b&gt;1986&lt;/b&gt; &amp; &quot;冬夜&quot;\n第二段")));
        // This searches the whole string, so the markup wrapped around the story must not use this
        // tag either.
        QVERIFY(!rich.contains(QStringLiteral("<b>")));
        QVERIFY(rich.contains(QStringLiteral("white-space:pre-wrap")));
    }

    // Follows one response through credit rows, work groups and sources, covering a credit without
    // a web link, a work without a URL and a role written in short form.
    void creditsGroupsAndSources()
    {
        SongInsightResponse answer = response(SongInsightStatus::ready, true);
        // A reference into answer, so the sources added near the end of the test become part of
        // it, and answer can then be handed to the model again.
        SongInsightPayload &content = *answer.payload;
        content.credits.append(SongInsightCredit{QStringLiteral("编曲"), QStringLiteral("钟兴民"),
                                                 SongInsightSource{QStringLiteral("本地"),
                                                                   QUrl(QStringLiteral("file:///etc/passwd"))}});
        // The first work belongs to the credited lyricist. The second names a composer who appears
        // in no credit and uses the short role 曲, yet it still gets a group of its own, titled
        // 作曲作品.
        content.creatorWorks = {
            SongInsightCreatorWork{QStringLiteral("作词"), QStringLiteral("林夕"), QStringLiteral("红豆"),
                                   QStringLiteral("王菲"), QUrl(QStringLiteral("https://example.org/hongdou"))},
            SongInsightCreatorWork{QStringLiteral("曲"), QStringLiteral("陈小霞"), QStringLiteral("你是我的眼"),
                                   QStringLiteral("萧煌奇"), std::nullopt},
        };
        SongInsightsViewModel model;
        model.setResponse(answer);

        const QVariantList rows = model.creditRows();
        // Two credits give three rows: the last one is a placeholder with a fainter name and no
        // badge, for a role without a credit.
        QCOMPARE(rows.size(), 3);
        QCOMPARE(at(rows, 0).value(QStringLiteral("role")).toString(), QStringLiteral("作词"));
        QCOMPARE(at(rows, 0).value(QStringLiteral("nameOpacity")).toDouble(), 0.8);
        QCOMPARE(at(rows, 0).value(QStringLiteral("hasBadge")).toBool(), true);
        QCOMPARE(at(rows, 0).value(QStringLiteral("badgeLink")).toString(), QStringLiteral("https://example.org/liner"));
        QCOMPARE(at(rows, 0).value(QStringLiteral("badgeTooltip")).toString(), QStringLiteral("专辑内页"));
        // A badge whose source is no web link is shown, but is no link.
        QCOMPARE(at(rows, 1).value(QStringLiteral("hasBadge")).toBool(), true);
        QCOMPARE(at(rows, 1).value(QStringLiteral("badgeLink")).toString(), QString());
        QCOMPARE(at(rows, 2).value(QStringLiteral("name")).toString(), QStringLiteral("暂未找到可靠资料"));
        QCOMPARE(at(rows, 2).value(QStringLiteral("nameOpacity")).toDouble(), 0.42);
        QCOMPARE(at(rows, 2).value(QStringLiteral("hasBadge")).toBool(), false);

        const QVariantList groups = model.groups();
        // The groups are the lyricist's and the composer's. The arranger has a credit but no
        // works, and gets no group.
        QCOMPARE(groups.size(), 2);
        QCOMPARE(at(groups, 0).value(QStringLiteral("title")).toString(), QStringLiteral("作词作品"));
        QCOMPARE(at(groups, 0).value(QStringLiteral("accent")).value<QColor>(), QColor(0x00, 0xD9, 0xFF));
        // The status line is only for a group without works, so it is empty here.
        QCOMPARE(at(groups, 0).value(QStringLiteral("statusLine")).toString(), QString());
        const QVariantMap hongdou = at(at(groups, 0).value(QStringLiteral("works")).toList(), 0);
        QCOMPARE(hongdou.value(QStringLiteral("isLink")).toBool(), true);
        QCOMPARE(at(groups, 1).value(QStringLiteral("title")).toString(), QStringLiteral("作曲作品"));
        // Built from fractions because QColor compares more than 8 bits per channel: 0.69 * 255 is
        // 175.95, so a hexadecimal colour would not be equal.
        QCOMPARE(at(groups, 1).value(QStringLiteral("accent")).value<QColor>(), QColor::fromRgbF(0.69f, 0.36f, 1.0f));
        const QVariantMap eyes = at(at(groups, 1).value(QStringLiteral("works")).toList(), 0);
        QCOMPARE(eyes.value(QStringLiteral("title")).toString(), QStringLiteral("你是我的眼"));
        QCOMPARE(eyes.value(QStringLiteral("isLink")).toBool(), false);

        // The payload so far has an empty source list. The section appears only after the response
        // with a source is set below.
        QCOMPARE(model.showsSources(), false);
        content.sources = {SongInsightSource{QStringLiteral("百科"), QUrl(QStringLiteral("https://zh.example.org/a"))}};
        model.setResponse(answer);
        QCOMPARE(model.showsSources(), true);
        QCOMPARE(at(model.sources(), 0).value(QStringLiteral("isLink")).toBool(), true);
    }

    // Only http and https links are drawn as links or handed to the desktop.
    void theLinkRule_data()
    {
        // An address needs both an http or https scheme and a host to count as a link. Each row
        // breaks or keeps one part of that rule.
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("isLink");
        QTest::newRow("https") << "https://example.org/a?b=1" << true;
        QTest::newRow("http") << "http://example.org/a" << true;
        // QUrl holds schemes in lower case, so the spelling in the address makes no difference.
        QTest::newRow("upper-case scheme") << "HTTPS://example.org/a" << true;
        QTest::newRow("file") << "file:///home/listener/.ssh/id_ed25519" << false;
        QTest::newRow("javascript") << "javascript:alert(1)" << false;
        QTest::newRow("mailto") << "mailto:editor@example.org" << false;
        // The scheme is right but the host is empty, which shows that a check of the scheme alone
        // would not do.
        QTest::newRow("no host") << "https:///path" << false;
    }

    // Puts the same address in a source, a credit badge and a work, so all three places are held
    // to one rule, and then tries to open it.
    void theLinkRule()
    {
        QFETCH(QString, url);
        QFETCH(bool, isLink);
        const QUrl address(url);
        SongInsightResponse answer = response(SongInsightStatus::ready, true);
        answer.payload->sources = {SongInsightSource{QStringLiteral("来源"), address}};
        answer.payload->credits = {
            SongInsightCredit{QStringLiteral("作词"), QStringLiteral("林夕"), SongInsightSource{QStringLiteral("来源"), address}}};
        answer.payload->creatorWorks = {SongInsightCreatorWork{QStringLiteral("作词"), QStringLiteral("林夕"),
                                                               QStringLiteral("红豆"), QStringLiteral("王菲"), address}};
        // The test keeps its own pointer to the recorder, so it can count what the model passed
        // on.
        auto desktop = std::make_shared<RecordingDesktopServices>();
        SongInsightsViewModel model(desktop);
        model.setResponse(answer);

        const QVariantMap source = at(model.sources(), 0);
        QCOMPARE(source.value(QStringLiteral("isLink")).toBool(), isLink);
        QCOMPARE(source.value(QStringLiteral("link")).toString().isEmpty(), !isLink);
        // rgb() leaves the opacity out, so the check is on the link colour itself, however
        // transparent it is drawn.
        QCOMPARE(source.value(QStringLiteral("color")).value<QColor>().rgb() == QColor(0x00, 0xD9, 0xFF).rgb(), isLink);
        QCOMPARE(at(model.creditRows(), 0).value(QStringLiteral("badgeLink")).toString().isEmpty(), !isLink);
        const QVariantMap work = at(at(model.groups(), 0).value(QStringLiteral("works")).toList(), 0);
        QCOMPARE(work.value(QStringLiteral("isLink")).toBool(), isLink);

        // Even handed the raw address, the panel gives the desktop only web links.
        QCOMPARE(model.openLink(url), isLink);
        QCOMPARE(desktop->opened.size(), isLink ? 1 : 0);
        // The real desktop service is tried only with addresses it has to refuse, so running the
        // test never opens a browser.
        SystemDesktopServices system;
        if (!isLink)
            QCOMPARE(system.openWebLink(address), false);
    }

    // The share button needs only a share action, and the feedback button needs a cache key and a
    // feedback action. The footer shows if either button does. The tooltip appears only when both
    // buttons do, so of these rows only "everything" has one.
    void footer_data()
    {
        QTest::addColumn<bool>("cacheKey");
        QTest::addColumn<bool>("share");
        QTest::addColumn<bool>("feedback");
        QTest::addColumn<bool>("footer");
        QTest::addColumn<bool>("shareButton");
        QTest::addColumn<QString>("shareTooltip");
        QTest::addColumn<bool>("feedbackButton");
        const QString tooltip = QStringLiteral("把关于这首歌分享成图片");
        QTest::newRow("everything") << true << true << true << true << true << tooltip << true;
        QTest::newRow("feedback only") << true << false << true << true << false << "" << true;
        QTest::newRow("no cache key: share without tooltip") << false << true << true << true << true << "" << false;
        QTest::newRow("no feedback action: share without tooltip") << true << true << false << true << true << ""
                                                                   << false;
        QTest::newRow("neither: no footer") << true << false << false << false << false << "" << false;
    }

    // Sets only the actions the row asks for, then checks the buttons, a share press and the
    // feedback sheet.
    void footer()
    {
        QFETCH(bool, cacheKey);
        QFETCH(bool, share);
        QFETCH(bool, feedback);
        QFETCH(bool, footer);
        QFETCH(bool, shareButton);
        QFETCH(QString, shareTooltip);
        QFETCH(bool, feedbackButton);

        SongInsightsViewModel model;
        model.setResponse(response(SongInsightStatus::ready, true, std::nullopt,
                                   cacheKey ? OptionalText(QStringLiteral("k")) : OptionalText()));
        int shares = 0;
        if (share)
            model.setShareImageAction([&] { ++shares; });
        if (feedback)
            model.setSubmitFeedbackAction([](QString, QString, OptionalText, OptionalText) -> QCoro::Task<void> {
                // This makes the lambda a coroutine, as its return type requires. No submission is
                // made in this test, so the body never runs.
                co_return;
            });
        QCOMPARE(model.showsFooter(), footer);
        QCOMPARE(model.showsShareButton(), shareButton);
        QCOMPARE(model.shareTooltip(), shareTooltip);
        QCOMPARE(model.showsFeedbackButton(), feedbackButton);
        // Called without checking for the button: with no share action it must do nothing, and the
        // count stays 0.
        model.shareImage();
        QCOMPARE(shares, share ? 1 : 0);

        // The sheet opens in every case; it has content only with both a key and an action.
        model.openFeedbackSheet();
        QCOMPARE(model.showingFeedbackSheet(), true);
        QCOMPARE(model.feedbackSheet() != nullptr, feedbackButton);
        model.closeFeedbackSheet();
        QCOMPARE(model.showingFeedbackSheet(), false);
        // Closing drops the sheet model as well as the flag, so the next opening has to create a
        // new one.
        QCOMPARE(model.feedbackSheet(), nullptr);
    }

    // A card needs 190 and each gap between cards 14: two cards take 2 * 190 + 14 = 394, three
    // take 3 * 190 + 2 * 14 = 598. An exact fit still counts, and the rows just below it must not.
    void cardLayout_data()
    {
        QTest::addColumn<int>("cards");
        QTest::addColumn<qreal>("width");
        QTest::addColumn<bool>("sideBySide");
        QTest::newRow("one card, 190") << 1 << 190.0 << true;
        QTest::newRow("one card, 189") << 1 << 189.0 << false;
        QTest::newRow("two cards, 394") << 2 << 394.0 << true;
        QTest::newRow("two cards, 393.5") << 2 << 393.5 << false;
        QTest::newRow("three cards, 598") << 3 << 598.0 << true;
        QTest::newRow("three cards, 597") << 3 << 597.0 << false;
    }

    void cardLayout()
    {
        QFETCH(int, cards);
        QFETCH(qreal, width);
        QFETCH(bool, sideBySide);
        SongInsightResponse answer = response(SongInsightStatus::ready, true);
        QStringList names;
        for (int index = 0; index < cards; ++index)
            names << QStringLiteral("作者%1").arg(index);
        // One credit holds all the names, joined with the Chinese enumeration comma. The model has
        // to split them into one group per person, which the count below confirms before the width
        // is tested.
        answer.payload->credits = {SongInsightCredit{QStringLiteral("作词"), names.join(QStringLiteral("、"))}};
        SongInsightsViewModel model;
        model.setResponse(answer);
        QCOMPARE(model.groupCount(), cards);
        QCOMPARE(model.groupsFitSideBySide(width), sideBySide);
    }

    // --- the feedback sheet --------------------------------------------------------

    void feedbackSheetSubmissions()
    {
        // Each coroutine keeps a shared pointer to its own entry, so the list can grow while
        // earlier submissions are suspended. It is declared before the sheet, whose callback
        // refers to it.
        QList<std::shared_ptr<HeldSubmission>> submissions;
        FeedbackSheetModel sheet(QStringLiteral("insight:v2:1"),
                                 [&](QString type, OptionalText description, OptionalText contact) -> QCoro::Task<void> {
                                     auto held = std::make_shared<HeldSubmission>();
                                     held->type = type;
                                     held->description = description;
                                     held->contact = contact;
                                     submissions.append(held);
                                     // Everything the test inspects is stored before this point,
                                     // so it can be read as soon as submit() returns.
                                     co_await held->answered.wait();
                                     if (*held->failure)
                                         std::rethrow_exception(*held->failure);
                                 });
        QCOMPARE(sheet.selectedType(), QStringLiteral("incorrect_credits"));
        QCOMPARE(sheet.buttonText(), QStringLiteral("提交反馈"));
        QCOMPARE(sheet.feedbackTypes().size(), 4);
        // A type outside the four offered is ignored, and the previous selection stays.
        sheet.setSelectedType(QStringLiteral("no_such_type"));
        QCOMPARE(sheet.selectedType(), QStringLiteral("incorrect_credits"));

        // Untouched: the default type, no description, no contact.
        sheet.submit();
        // Read without running the event loop: submit() has already called the callback by the
        // time it returns.
        QCOMPARE(submissions.size(), 1);
        QCOMPARE(submissions[0]->type, QStringLiteral("incorrect_credits"));
        // Fields left empty go out as absent values, not as empty strings.
        QCOMPARE(submissions[0]->description, OptionalText());
        QCOMPARE(submissions[0]->contact, OptionalText());
        QCOMPARE(sheet.isSubmitting(), true);
        QCOMPARE(sheet.buttonEnabled(), false);
        // The label is blank while the submission runs.
        QCOMPARE(sheet.buttonText(), QString());
        // A second press while one runs does nothing.
        sheet.pressButton();
        QCOMPARE(submissions.size(), 1);

        *submissions[0]->failure = std::make_exception_ptr(BillingClientError::httpError(500, QStringLiteral("维护中")));
        // The failure has been stored by now; setting the event first could let the coroutine
        // finish as a success.
        submissions[0]->answered.set();
        // Polls because the sheet may finish its part in a later pass of the event loop.
        QVERIFY(waitUntil([&] { return !sheet.isSubmitting(); }));
        const QString failureText =
            QStringLiteral("提交失败：") + BillingClientError::httpError(500, QStringLiteral("维护中")).description();
        QCOMPARE(sheet.errorMessage(), OptionalText(failureText));
        QCOMPARE(sheet.success(), false);

        // Blanks are sent as typed; the old message goes as the new submission starts.
        sheet.setSelectedType(QStringLiteral("incorrect_story"));
        // Three spaces are text, so they are sent untrimmed; only an untouched field becomes an
        // absent value. The contact's outer spaces are kept in the same way.
        sheet.setDescription(QStringLiteral("   "));
        sheet.setContact(QStringLiteral(" wx: listener "));
        sheet.pressButton();
        QCOMPARE(submissions.size(), 2);
        // The second submission is still waiting for its answer, so it is the start, not the
        // result, that clears the message.
        QCOMPARE(sheet.errorMessage(), OptionalText());
        QCOMPARE(submissions[1]->type, QStringLiteral("incorrect_story"));
        QCOMPARE(submissions[1]->description, OptionalText(QStringLiteral("   ")));
        QCOMPARE(submissions[1]->contact, OptionalText(QStringLiteral(" wx: listener ")));
        submissions[1]->answered.set();
        QVERIFY(waitUntil([&] { return sheet.success(); }));
        QCOMPARE(sheet.isSubmitting(), false);
        QCOMPARE(sheet.buttonText(), QStringLiteral("完成"));
        // Success does not clear what the listener typed.
        QCOMPARE(sheet.description(), QStringLiteral("   "));

        // "完成" closes the sheet and sends nothing.
        QSignalSpy dismissed(&sheet, &FeedbackSheetModel::dismissRequested);
        sheet.pressButton();
        QCOMPARE(dismissed.size(), 1);
        QCOMPARE(submissions.size(), 2);
    }

    // The panel binds the cache key; a report that ends after the sheet was
    // closed changes nothing and touches nothing that is gone.
    void aSubmissionEndingAfterTheSheetClosed()
    {
        struct Sent
        {
            QString cacheKey, type;
        };
        // The list and the event are declared before the model because the feedback callback
        // refers to them; the model is destroyed first.
        QList<Sent> sent;
        AsyncEvent answer;
        SongInsightsViewModel model;
        model.setResponse(response(SongInsightStatus::ready, true, std::nullopt, QStringLiteral("insight:v2:9")));
        model.setSubmitFeedbackAction(
            [&](QString cacheKey, QString type, OptionalText, OptionalText) -> QCoro::Task<void> {
                sent.append({cacheKey, type});
                co_await answer.wait();
                // The late answer is a failure, the case in which a sheet that was still open
                // would store an error message.
                throw BillingClientError::httpError(500, QString());
            });
        model.openFeedbackSheet();
        // A QPointer turns null when its object is destroyed, so the test can watch the sheet
        // disappear without keeping it alive.
        QPointer<FeedbackSheetModel> sheet = model.feedbackSheet();
        QVERIFY(sheet);
        sheet->setSelectedType(QStringLiteral("other"));
        sheet->submit();
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent[0].cacheKey, QStringLiteral("insight:v2:9"));
        QCOMPARE(sent[0].type, QStringLiteral("other"));

        // Dismissing the sheet itself has to reach the panel, which then reports it as closed.
        sheet->dismiss();
        QCOMPARE(model.showingFeedbackSheet(), false);
        // Waits for the sheet to be really gone before the answer arrives; otherwise the late
        // result would find a live object and the test would prove nothing.
        QVERIFY(waitUntil([&] { return sheet.isNull(); }));
        answer.set();
        // No signal marks the end of an abandoned submission, so the event loop is simply run for
        // a short while to let any late effect happen.
        QTest::qWait(20);
        QCOMPARE(model.showingFeedbackSheet(), false);

        // A new presentation starts afresh.
        model.openFeedbackSheet();
        // The closed sheet had "other" selected, so the default type shows that this one is new.
        QCOMPARE(model.feedbackSheet()->selectedType(), QStringLiteral("incorrect_credits"));
        QCOMPARE(model.feedbackSheet()->errorMessage(), OptionalText());
    }

    // --- the recognition-history detail page ------------------------------------------

    void detailModel()
    {
        // An entry without a stored snapshot has nothing to show, so make() returns an empty
        // optional and callers must check it.
        QCOMPARE(RecognitionHistorySongInsightDetailModel::make(historyEntry(std::nullopt, false, std::nullopt)),
                 std::optional<RecognitionHistorySongInsightDetailModel>());

        const RecognizedSongHistoryEntry withoutKey = historyEntry(std::nullopt, true, std::nullopt);
        const auto model = RecognitionHistorySongInsightDetailModel::make(withoutKey);
        QVERIFY(model);
        QCOMPARE(model->entry, withoutKey);
        // The response is rebuilt from the snapshot: its status is ready, there is no message, and
        // a missing cache key stays missing.
        QCOMPARE(model->response, (SongInsightResponse{SongInsightStatus::ready, std::nullopt, payload(), std::nullopt}));

        const RecognizedSongHistoryEntry withKey = historyEntry(QStringLiteral("城市之声"), true, QStringLiteral("k:1"));
        QCOMPARE(RecognitionHistorySongInsightDetailModel::make(withKey)->response.cacheKey, OptionalText(QStringLiteral("k:1")));
        // Equality is by value: two models made separately from one entry are the same, while
        // another station and key make them differ.
        QCOMPARE(RecognitionHistorySongInsightDetailModel::make(withKey), RecognitionHistorySongInsightDetailModel::make(withKey));
        QVERIFY(RecognitionHistorySongInsightDetailModel::make(withKey) != model);
    }

    // The station name is trimmed. If nothing is left, the separator goes too and the line is only
    // the time. The entry's 08:29 UTC is shown as 16:29 because Shanghai is eight hours ahead.
    void metadataLine_data()
    {
        QTest::addColumn<OptionalText>("station");
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("line");
        const QString zhTime = QStringLiteral("2026年1月5日 16:29");
        // The locale data puts a narrow no-break space, U+202F, before PM; an ordinary space would
        // not match.
        const QString enTime = QStringLiteral("Jan 5, 2026, 4:29\u202fPM");
        QTest::newRow("zh, station") << OptionalText(QStringLiteral("城市之声")) << "zh_CN" << QStringLiteral("城市之声 · ") + zhTime;
        QTest::newRow("zh, padded station") << OptionalText(QStringLiteral("  城市之声\n")) << "zh_CN"
                                            << QStringLiteral("城市之声 · ") + zhTime;
        QTest::newRow("zh, blank station") << OptionalText(QStringLiteral(" \t ")) << "zh_CN" << zhTime;
        QTest::newRow("zh, no station") << OptionalText() << "zh_CN" << zhTime;
        QTest::newRow("en, padded station") << OptionalText(QStringLiteral(" Radio One ")) << "en_US"
                                            << QStringLiteral("Radio One · ") + enTime;
        QTest::newRow("en, no station") << OptionalText() << "en_US" << enTime;
    }

    void metadataLine()
    {
        QFETCH(OptionalText, station);
        QFETCH(QString, locale);
        QFETCH(QString, line);
        const auto model = RecognitionHistorySongInsightDetailModel::make(historyEntry(station, true, std::nullopt));
        QVERIFY(model);
        // The locale and time zone are passed in, so the result does not depend on the settings of
        // the machine running the test.
        QCOMPARE(model->metadataLine(QLocale(locale), QTimeZone("Asia/Shanghai")), line);
    }

    // Builds the page from an entry with a snapshot and a key, then checks its header, its back
    // action and the insight panel inside it.
    void detailPage()
    {
        const auto model =
            RecognitionHistorySongInsightDetailModel::make(historyEntry(QStringLiteral("城市之声"), true, QStringLiteral("k:1")));
        int backs = 0;
        int shares = 0;
        RecognitionHistorySongInsightDetailViewModel page(
            *model, [&] { ++backs; }, [&] { ++shares; }, nullptr, QLocale(QStringLiteral("zh_CN")),
            QTimeZone("Asia/Shanghai"));
        QCOMPARE(page.backText(), QStringLiteral("返回识别历史"));
        QCOMPARE(page.title(), QStringLiteral("红豆"));
        QCOMPARE(page.metadataLine(), QStringLiteral("城市之声 · 2026年1月5日 16:29"));
        // The entry has no artwork address, which the page reports as an empty URL.
        QCOMPARE(page.artworkURL(), QUrl());
        page.back();
        QCOMPARE(backs, 1);

        SongInsightsViewModel &panel = *page.insights();
        QCOMPARE(panel.response(), std::optional(model->response));
        QCOMPARE(panel.phaseName(), QStringLiteral("ready"));
        QCOMPARE(panel.bodyKind(), QStringLiteral("content"));
        // The snapshot has a cache key, so the missing button shows that the page sets no feedback
        // action. By the footer rules the share button then has no tooltip either.
        QCOMPARE(panel.showsFeedbackButton(), false);
        QCOMPARE(panel.showsShareButton(), true);
        QCOMPARE(panel.shareTooltip(), QString());
        panel.shareImage();
        // The panel's share button runs the share callback given to the page.
        QCOMPARE(shares, 1);
        panel.retry(); // does nothing
        QCOMPARE(panel.response(), std::optional(model->response));
    }
};

// The moc file is included below because the Q_OBJECT class is defined in this source file and not
// in a header.
ORVANE_TEST_MAIN(SongInsightsViewModelTest)
#include "tst_songinsightsviewmodel.moc"
