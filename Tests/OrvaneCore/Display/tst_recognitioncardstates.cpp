/*
 * Checks the text that the recognition cards show for a found song, a failed attempt and a running
 * one. Each test pairs a _data slot, which fills a table, with a slot of the same name that Qt
 * Test runs once per row. The result card tests build a display model with song(), pass it to
 * make() with a fixed clock and an explicit time zone, and compare the fields of the card. The
 * failure and progress tests call the static factories and compare their cards with ones written
 * out in full. Except for the home folder, the expectations depend on nothing from the machine's
 * current state.
 */
#include "OrvaneCore/Display/FullPlayerRecognitionCardState.h"
#include "Support/TestMain.h"

#include <QDir>
#include <QtTest>

using OptionalText = std::optional<QString>;
// Qt Test stores each table cell through the meta-type system, so types Qt does not know are
// declared here before addColumn and QFETCH use them.
Q_DECLARE_METATYPE(OptionalText)
Q_DECLARE_METATYPE(FullPlayerRecognitionFailureCardState)
Q_DECLARE_METATYPE(FullPlayerRecognitionProgressCardState)

namespace {

// The result always holds a value, even for a blank literal. An absent field has to be written as
// OptionalText() or std::nullopt, and the tests rely on that difference.
OptionalText text(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

// The literal has to be a complete ISO 8601 time with its offset. A typing error in a table then
// stops a debug build at the assertion instead of surfacing as a wrong status line.
Timestamp at(const char *iso)
{
    const auto timestamp = Timestamp::fromIso8601(QString::fromLatin1(iso));
    Q_ASSERT(timestamp);
    return *timestamp;
}

// The station comes last here so that it can have a default, yet it is the first member of the
// model. The initialiser goes by position, so a member added to or moved within
// NowPlayingDisplayModel must be followed here. Tests that need the source, the release date or
// the link set them by name afterwards.
NowPlayingDisplayModel song(OptionalText title, OptionalText artist, OptionalText album, QString station = QStringLiteral("怀旧音乐广播"))
{
    return NowPlayingDisplayModel{std::move(station), std::move(title), std::move(artist), std::move(album),
                                  std::nullopt, std::nullopt, std::nullopt, std::nullopt, false};
}

// Passed explicitly so that the year of a date never depends on the time zone set on the machine
// that runs the tests.
const QTimeZone utc = QTimeZone::utc();

} // namespace

class RecognitionCardStatesTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // A title can be missing in more than one way: not there at all, or there with nothing visible
    // in it. All of them must lead to the same outcome.
    void noCardWithoutTitle_data()
    {
        QTest::addColumn<OptionalText>("title");
        QTest::newRow("absent") << OptionalText();
        QTest::newRow("empty") << text("");
        // U+3000 is the ideographic space common in Chinese text. A check for ASCII blanks alone
        // would take this title as real and make a card.
        QTest::newRow("blanks and line breaks") << text(" \n\t\u3000");
    }

    void noCardWithoutTitle()
    {
        QFETCH(OptionalText, title);
        const FixedClock clock(at("2025-06-01T00:00:00Z"));
        // Artist and album are both filled in, so the title alone can be the reason that no card
        // is made.
        QVERIFY(!FullPlayerRecognitionCardState::make(song(title, text("周杰伦"), text("叶惠美")), clock, utc));
    }

    // The first four columns are input and the last four are the expected card. The title, artist
    // and album are trimmed, while the station, which stands in for a missing artist, is not.
    void resultCardFields_data()
    {
        QTest::addColumn<OptionalText>("title");
        QTest::addColumn<OptionalText>("artist");
        QTest::addColumn<OptionalText>("album");
        QTest::addColumn<QString>("station");
        QTest::addColumn<QString>("expectedTitle");
        QTest::addColumn<QString>("expectedArtist");
        QTest::addColumn<QString>("displayArtist");
        QTest::addColumn<QString>("shareText");

        // After trimming, the artist and album are joined with " | " for display. The text to
        // share leaves the album out and joins the title and artist with " - ".
        QTest::newRow("artist and album, trimmed")
            << text(" 晴天\n") << text(" 周杰伦 ") << text("\t叶惠美 ") << "怀旧音乐广播"
            << "晴天" << "周杰伦" << "周杰伦 | 叶惠美" << "晴天 - 周杰伦";
        // The two leading blanks and the trailing one survive in all three fields. In the shared
        // text they follow the blank of " - ", which is why three blanks stand after the hyphen.
        QTest::newRow("no artist, no album: the station exactly as named")
            << text("晴天") << OptionalText() << OptionalText() << "  怀旧音乐广播 "
            << "晴天" << "  怀旧音乐广播 " << "  怀旧音乐广播 " << "晴天 -   怀旧音乐广播 ";
        // The test for a missing artist comes after trimming, so three blanks fall back to the
        // station. The album is still appended to whatever name was chosen.
        QTest::newRow("blank artist counts as none")
            << text("晴天") << text("   ") << text("叶惠美") << "怀旧音乐广播"
            << "晴天" << "怀旧音乐广播" << "怀旧音乐广播 | 叶惠美" << "晴天 - 怀旧音乐广播";
        // A blank album must drop the separator too, otherwise the line would end in a dangling "
        // | ".
        QTest::newRow("blank album leaves the artist alone")
            << text("晴天") << text("周杰伦") << text("  ") << "怀旧音乐广播"
            << "晴天" << "周杰伦" << "周杰伦" << "晴天 - 周杰伦";
    }

    void resultCardFields()
    {
        QFETCH(OptionalText, title);
        QFETCH(OptionalText, artist);
        QFETCH(OptionalText, album);
        QFETCH(QString, station);
        QFETCH(QString, expectedTitle);
        QFETCH(QString, expectedArtist);
        QFETCH(QString, displayArtist);
        QFETCH(QString, shareText);

        auto model = song(title, artist, album, station);
        // The link is not derived from anything. It only has to reach the card unchanged, so one
        // value serves for every row.
        model.songAppleMusicURL = QUrl(QStringLiteral("https://music.apple.com/cn/song/1440857781"));
        const FixedClock clock(at("2025-06-01T00:00:00Z"));
        const auto card = FullPlayerRecognitionCardState::make(model, clock, utc);
        // QVERIFY leaves the test on failure, so the lines below never dereference a card that was
        // not made.
        QVERIFY(card);
        QCOMPARE(card->title, expectedTitle);
        // The subtitle and artistName share one expected value: the trimmed artist or, failing
        // that, the station. Only displayArtist adds the album.
        QCOMPARE(card->subtitle, expectedArtist);
        QCOMPARE(card->artistName, expectedArtist);
        QCOMPARE(card->displayArtist, displayArtist);
        QCOMPARE(card->shareText, shareText);
        QCOMPARE(card->appleMusicURL, model.songAppleMusicURL);
        // With neither a source nor a release date in the model, the status line falls through to
        // its plain form in every row.
        QCOMPARE(card->statusLine, QStringLiteral("识别完成"));
    }

    // The rows fix an order of precedence. A release year after 1970 decides the line first, then
    // a source other than the two AI labels, and the plain completion text is what remains.
    void statusLine_data()
    {
        QTest::addColumn<OptionalText>("source");
        QTest::addColumn<QString>("release"); // empty: no release date
        QTest::addColumn<QString>("now");
        QTest::addColumn<QString>("zone");
        QTest::addColumn<QString>("expected");

        // Noon in the middle of the year lies in 2025 in all the zones used below, so rows with
        // this time vary only the release date.
        const QString now = QStringLiteral("2025-06-01T12:00:00Z");
        QTest::newRow("AI 识别 without date") << text("AI 识别") << "" << now << "UTC" << "识别完成";
        QTest::newRow("AI 歌词识曲 without date") << text("AI 歌词识曲") << "" << now << "UTC" << "识别完成";
        // Trimming has to come before the comparison with the AI labels, or this one would be
        // reported as a source of its own.
        QTest::newRow("AI source with blanks, trimmed first") << text(" AI 识别\n") << "" << now << "UTC" << "识别完成";
        QTest::newRow("blank source") << text("  ") << "" << now << "UTC" << "识别完成";
        QTest::newRow("absent source") << OptionalText() << "" << now << "UTC" << "识别完成";
        QTest::newRow("other source, trimmed") << text(" Shazam ") << "" << now << "UTC" << "来自 Shazam";
        // The label is matched exactly. Without the blank after "AI" it is treated like any other
        // source name.
        QTest::newRow("similar to the AI label is still a source")
            << text("AI识别") << "" << now << "UTC" << "来自 AI识别";
        // Years up to and including 1970 count as no date at all, so the line falls back to the
        // source, here and in the next row.
        QTest::newRow("release in 1970 is ignored")
            << text("Shazam") << "1970-06-01T00:00:00Z" << now << "UTC" << "来自 Shazam";
        QTest::newRow("release before 1970 is ignored")
            << text("AI 识别") << "1965-03-01T00:00:00Z" << now << "UTC" << "识别完成";
        // From here on a usable date wins over the source, which no longer appears in the text.
        QTest::newRow("this year") << text("Shazam") << "2025-01-10T00:00:00Z" << now << "UTC" << "2025 年发行的新歌";
        // The difference is 2025 - 2027 = -2. A negative count of years must not reach the text,
        // so later years share the wording for the current one.
        QTest::newRow("a future year") << text("Shazam") << "2027-01-10T00:00:00Z" << now << "UTC" << "2027 年发行的新歌";
        // Calendar years are subtracted, not elapsed time: December 2024 to June 2025 is about six
        // months, but 2025 - 2024 = 1.
        QTest::newRow("last year") << text("Shazam") << "2024-12-01T00:00:00Z" << now << "UTC" << "去年发行";
        // From a difference of two years on, the line names both the year and the count, here 2025
        // - 2023 = 2.
        QTest::newRow("two years") << text("Shazam") << "2023-01-01T00:00:00Z" << now << "UTC"
                                   << "发行于 2023 年，已经 2 年了";
        // The year has to read 1999, not 1,999 as a number formatted for a locale might.
        QTest::newRow("years without grouping") << text("Shazam") << "1999-07-01T00:00:00Z" << now << "UTC"
                                                << "发行于 1999 年，已经 26 年了";
        QTest::newRow("first year counted") << OptionalText() << "1971-06-01T00:00:00Z" << now << "UTC"
                                            << "发行于 1971 年，已经 54 年了";

        // 31 December 20:00 UTC is already 1 January in Shanghai.
        QTest::newRow("release on New Year's Eve, UTC")
            << text("Shazam") << "2024-12-31T20:00:00Z" << now << "UTC" << "去年发行";
        // The same instant as in the row before, but read eight hours ahead it falls in 2025, so
        // the difference drops from 1 to 0.
        QTest::newRow("release on New Year's Eve, Shanghai")
            << text("Shazam") << "2024-12-31T20:00:00Z" << now << "Asia/Shanghai" << "2025 年发行的新歌";
        QTest::newRow("present on New Year's Eve, UTC")
            << text("Shazam") << "2025-03-01T00:00:00Z" << "2025-12-31T20:00:00Z" << "UTC" << "2025 年发行的新歌";
        // Here it is the present that crosses into the next year: 2026 - 2025 = 1. Both dates
        // therefore have to be converted with the zone passed in.
        QTest::newRow("present on New Year's Eve, Shanghai")
            << text("Shazam") << "2025-03-01T00:00:00Z" << "2025-12-31T20:00:00Z" << "Asia/Shanghai" << "去年发行";
        // 1 January 1971 00:00 UTC is still 1970 in New York.
        QTest::newRow("start of 1971, UTC")
            << text("Shazam") << "1971-01-01T00:00:00Z" << now << "UTC" << "发行于 1971 年，已经 54 年了";
        // The local year is 1970, which is ignored, so the source shows. The cut-off is applied to
        // the year in the zone, not to the UTC instant.
        QTest::newRow("start of 1971, New York")
            << text("Shazam") << "1971-01-01T00:00:00Z" << now << "America/New_York" << "来自 Shazam";
    }

    void statusLine()
    {
        QFETCH(OptionalText, source);
        QFETCH(QString, release);
        QFETCH(QString, now);
        QFETCH(QString, zone);
        QFETCH(QString, expected);

        auto model = song(text("晴天"), text("周杰伦"), std::nullopt);
        model.songRecognitionSource = source;
        // An empty cell skips the assignment, and the model keeps the absent date that song() gave
        // it.
        if (!release.isEmpty())
            model.songReleaseDate = at(release.toLatin1().constData());
        const FixedClock clock(at(now.toLatin1().constData()));
        const QTimeZone timeZone(zone.toLatin1());
        // QTimeZone accepts an unknown id and becomes invalid. Checking it here makes a system
        // without time zone data fail at this point instead of at a puzzling text below.
        QVERIFY(timeZone.isValid());

        const auto card = FullPlayerRecognitionCardState::make(model, clock, timeZone);
        QVERIFY(card);
        QCOMPARE(card->statusLine, expected);
    }

    void failureCards_data()
    {
        QTest::addColumn<FullPlayerRecognitionFailureCardState>("card");
        QTest::addColumn<FullPlayerRecognitionFailureCardState>("expected");

        // The second argument of divedEziNoMatch decides between this card and the next. Offering
        // AI changes two fields together: the AI button gets a title, and the dismiss button reads
        // "暂不" instead of "关闭".
        const FullPlayerRecognitionFailureCardState catalogueWithAI{
            QStringLiteral("本次未能识别"), QStringLiteral("可能是曲库尚未收录"), QStringLiteral("再试一次"),
            QStringLiteral("暂不"), QStringLiteral("music.note.list"), QStringLiteral("使用 AI 识别"), std::nullopt};
        const FullPlayerRecognitionFailureCardState catalogueWithoutAI{
            QStringLiteral("本次未能识别"), QStringLiteral("可能是曲库尚未收录"), QStringLiteral("再试一次"),
            QStringLiteral("关闭"), QStringLiteral("music.note.list"), std::nullopt, std::nullopt};

        QTest::newRow("catalogue, offers AI")
            << FullPlayerRecognitionFailureCardState::divedEziNoMatch(false, true) << catalogueWithAI;
        // Compared with the row before, only the first argument differs, and the expected card is
        // the same: the advanced flag must not alter the text.
        QTest::newRow("catalogue, advanced, offers AI")
            << FullPlayerRecognitionFailureCardState::divedEziNoMatch(true, true) << catalogueWithAI;
        QTest::newRow("catalogue, no AI")
            << FullPlayerRecognitionFailureCardState::divedEziNoMatch(false, false) << catalogueWithoutAI;
        QTest::newRow("catalogue, advanced, no AI")
            << FullPlayerRecognitionFailureCardState::divedEziNoMatch(true, false) << catalogueWithoutAI;
        QTest::newRow("automatic")
            << FullPlayerRecognitionFailureCardState::automaticRecognitionNoMatch()
            << FullPlayerRecognitionFailureCardState{
                   QStringLiteral("这段暂时没认出来"),
                   QStringLiteral("自动识别暂未找到结果，可能正遇到讲话、广告或不清晰的片段。稍后会自动重试，也可以手动再试一次。"),
                   QStringLiteral("再试一次"), QStringLiteral("关闭"), QStringLiteral("music.note.list"), std::nullopt,
                   std::nullopt};
        // After an AI attempt the retry button leads to the catalogue and the other button repeats
        // the AI. This card and the next differ in title, message and icon, not in their buttons.
        QTest::newRow("AI unavailable")
            << FullPlayerRecognitionFailureCardState::aiRecognitionUnavailable()
            << FullPlayerRecognitionFailureCardState{
                   QStringLiteral("AI 识别暂时不可用"), QStringLiteral("识别过程未完成，请稍后重试"),
                   QStringLiteral("曲库识别"), QStringLiteral("关闭"), QStringLiteral("exclamationmark.triangle"),
                   QStringLiteral("再次使用 AI 识别"), std::nullopt};
        QTest::newRow("AI no match")
            << FullPlayerRecognitionFailureCardState::aiRecognitionNoMatch()
            << FullPlayerRecognitionFailureCardState{
                   QStringLiteral("未能识别歌曲"), QStringLiteral("AI 没有找到有足够歌词证据的歌曲"),
                   QStringLiteral("曲库识别"), QStringLiteral("关闭"), QStringLiteral("music.note.list"),
                   QStringLiteral("再次使用 AI 识别"), std::nullopt};
    }

    void failureCards()
    {
        QFETCH(FullPlayerRecognitionFailureCardState, card);
        QFETCH(FullPlayerRecognitionFailureCardState, expected);
        // Comparing field by field makes a failure name the field that differs. The guidance is
        // not compared here; catalogueCards covers it.
        QCOMPARE(card.title, expected.title);
        QCOMPARE(card.message, expected.message);
        QCOMPARE(card.retryTitle, expected.retryTitle);
        QCOMPARE(card.dismissTitle, expected.dismissTitle);
        QCOMPARE(card.iconName, expected.iconName);
        QCOMPARE(card.aiRecognitionTitle, expected.aiRecognitionTitle);
        QCOMPARE(card.privacyMessage, expected.privacyMessage);
    }

    // Without a usable catalogue another try cannot help: no retry, and
    // guidance naming the catalogue file (home as "~") and the tool.
    void catalogueCards_data()
    {
        QTest::addColumn<bool>("missing");
        QTest::addColumn<bool>("offersAI");
        QTest::newRow("missing") << true << false;
        QTest::newRow("missing, offers AI") << true << true;
        QTest::newRow("unusable") << false << false;
        QTest::newRow("unusable, offers AI") << false << true;
    }

    void catalogueCards()
    {
        QFETCH(bool, missing);
        QFETCH(bool, offersAI);
        // Built from the real home folder, since that is the prefix which the guidance has to
        // shorten to "~".
        const QString path = QDir::homePath() + QStringLiteral("/.local/share/Orvane/catalogue.sig");
        const FullPlayerRecognitionFailureCardState card =
            missing ? FullPlayerRecognitionFailureCardState::catalogueMissing(path, offersAI)
                    : FullPlayerRecognitionFailureCardState::catalogueUnusable(path, QStringLiteral("识歌目录文件已损坏"),
                                                                               offersAI);
        QCOMPARE(card.title, missing ? QStringLiteral("还没有曲库") : QStringLiteral("曲库无法使用"));
        // The unusable card passes on the reason it was given as its message, while the missing
        // card brings its own.
        QCOMPARE(card.message, missing ? QStringLiteral("识别歌曲需要先建立曲库") : QStringLiteral("识歌目录文件已损坏"));
        // retryTitle is a plain string and not an optional, so "no retry" is expressed by leaving
        // it empty.
        QVERIFY(card.retryTitle.isEmpty());
        QCOMPARE(card.dismissTitle, offersAI ? QStringLiteral("暂不") : QStringLiteral("关闭"));
        QCOMPARE(card.aiRecognitionTitle, offersAI ? std::optional<QString>(QStringLiteral("使用 AI 识别")) : std::nullopt);
        QVERIFY(card.guidance);
        QVERIFY(card.guidance->contains(QStringLiteral("~/.local/share/Orvane/catalogue.sig")));
        // The slash ties the check to paths inside the home folder. With /home/a as home, the text
        // has to hold "~/.local/..." and nowhere "/home/a/".
        QVERIFY(!card.guidance->contains(QDir::homePath() + u'/'));
        QVERIFY(card.guidance->contains(QStringLiteral("build/bin/orvane-catalogue add ")));
        // A catalogue is read once per run: an unusable one needs a restart.
        QCOMPARE(card.guidance->contains(QStringLiteral("重新启动")), !missing);

        // A path outside the home folder is shown whole.
        const auto elsewhere = FullPlayerRecognitionFailureCardState::catalogueMissing(QStringLiteral("/srv/c.sig"), false);
        QVERIFY(elsewhere.guidance->contains(QStringLiteral("/srv/c.sig")));
    }

    // These cards have no buttons to check. What tells the two apart, besides their text and icon,
    // is the flag at the end, which is true for AI lyrics matching only.
    void progressCards_data()
    {
        QTest::addColumn<FullPlayerRecognitionProgressCardState>("card");
        QTest::addColumn<FullPlayerRecognitionProgressCardState>("expected");

        QTest::newRow("deep matching")
            << FullPlayerRecognitionProgressCardState::deepMatching()
            << FullPlayerRecognitionProgressCardState{
                   QStringLiteral("深度识别中"), QStringLiteral("第一次识别失败，正在使用更长的连续音频深度识别，请稍等"),
                   QStringLiteral("waveform.badge.magnifyingglass"), QStringLiteral("深度识别中"), false};
        QTest::newRow("AI lyrics matching")
            << FullPlayerRecognitionProgressCardState::aiLyricsMatching()
            << FullPlayerRecognitionProgressCardState{
                   QStringLiteral("AI 正在听歌词"), QStringLiteral("正在根据歌词搜索歌曲和不同版本，请稍等"),
                   QStringLiteral("sparkles"), QStringLiteral("AI 歌词识别中"), true};
    }

    void progressCards()
    {
        QFETCH(FullPlayerRecognitionProgressCardState, card);
        QFETCH(FullPlayerRecognitionProgressCardState, expected);
        QCOMPARE(card.title, expected.title);
        QCOMPARE(card.message, expected.message);
        QCOMPARE(card.iconName, expected.iconName);
        QCOMPARE(card.activityTitle, expected.activityTitle);
        QCOMPARE(card.showsAILiquidOrb, expected.showsAILiquidOrb);
    }
};

// The class with Q_OBJECT is defined in a .cpp file, so the moc output has to be included after
// it. Without that include the meta-object would be missing when linking.
ORVANE_TEST_GUILESS_MAIN(RecognitionCardStatesTest)
#include "tst_recognitioncardstates.moc"
