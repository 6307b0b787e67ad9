/*
 * Checks how an answer about a song's background is turned into a loading phase, credit rows and
 * groups of works by the same creators. Small builders fill in the fields that a case does not
 * care about, so the tables show only what decides the result. Rows and groups are flattened to
 * short strings before they are compared, which keeps order, duplicates and empty groups visible
 * in a failure message. Two tests without tables then compare a whole row and a whole group,
 * covering the source and the link that the strings leave out.
 */
#include "OrvaneCore/Display/SongInsightDisplayRows.h"
#include "Support/TestMain.h"

#include <QtTest>

using OptionalResponse = std::optional<SongInsightResponse>;
using Phase = SongInsightPresentationPhase;
using Credits = QList<SongInsightCredit>;
using OptionalCredits = std::optional<Credits>;
using Works = QList<SongInsightCreatorWork>;
// The columns use the short aliases above. An alias is the same type, so a declaration made under
// either name serves both.
Q_DECLARE_METATYPE(OptionalResponse)
Q_DECLARE_METATYPE(SongInsightPresentationPhase)
Q_DECLARE_METATYPE(OptionalCredits)
Q_DECLARE_METATYPE(Works)

namespace {

// The full role names. Credits are matched against exactly these, while works may also carry the
// short forms "词" and "曲".
const QString lyricist = QStringLiteral("作词");
const QString composer = QStringLiteral("作曲");

// The last two members are fixed because no expectation in these tests depends on them. A source
// is given only where it matters that it is carried along.
SongInsightCredit credit(const QString &role, const QString &name, std::optional<SongInsightSource> source = {})
{
    return SongInsightCredit{role, name, std::move(source), QStringLiteral("摘录"), QStringLiteral("primary")};
}

// The role is optional since a work without one is a case of its own: it is assigned by the
// creator's name alone.
SongInsightCreatorWork work(std::optional<QString> role, const QString &creator, const QString &title)
{
    return SongInsightCreatorWork{std::move(role), creator, title, QStringLiteral("歌手"), std::nullopt};
}

// For the phase only the presence of a payload counts, so a default one is enough.
SongInsightResponse response(SongInsightStatus status, bool withPayload)
{
    SongInsightResponse answer;
    answer.status = status;
    if (withPayload)
        answer.payload = SongInsightPayload{};
    return answer;
}

// "role:name=title,title" per group, groups joined by " | ".
QString describe(const QList<SongInsightCreatorWorkGroup> &groups)
{
    // The id already has the form "role:name", so only the titles are added. A group without works
    // ends in "=", which sets it apart from a missing group, and no groups at all give an empty
    // string.
    QStringList parts;
    for (const SongInsightCreatorWorkGroup &group : groups) {
        QStringList titles;
        for (const SongInsightCreatorWork &work : group.works)
            titles << work.title;
        parts << group.id + QLatin1Char('=') + titles.join(QLatin1Char(','));
    }
    return parts.join(QStringLiteral(" | "));
}

QStringList textList(std::initializer_list<const char *> texts)
{
    QStringList list;
    for (const char *text : texts)
        list << QString::fromUtf8(text);
    return list;
}

} // namespace

class SongInsightDisplayRowsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Three things decide the phase: the status, whether a payload is there, and whether a request
    // is running. The table goes through their combinations.
    void phase_data()
    {
        QTest::addColumn<OptionalResponse>("response");
        QTest::addColumn<bool>("isLoading");
        QTest::addColumn<Phase>("phase");
        // Without a response only the loading flag is left to go by: waiting while it is set,
        // finished once it is not.
        QTest::newRow("no response, loading") << OptionalResponse() << true << Phase::initialLoading;
        QTest::newRow("no response, idle") << OptionalResponse() << false << Phase::terminal;

        using Status = SongInsightStatus;
        // One line per status holds the expected phase for each of its four combinations, and the
        // loop below turns it into four rows.
        struct Case
        {
            Status status;
            Phase withoutPayloadLoading, withoutPayloadIdle, withPayloadLoading, withPayloadIdle;
        };
        // Only while processing does the loading flag change the outcome. With a payload it tells
        // storyLoading from storyStalled, and without one initialLoading from terminal. Ready and
        // failed need a payload to show their own phase, and unavailable is terminal throughout.
        const QList<Case> cases{
            {Status::processing, Phase::initialLoading, Phase::terminal, Phase::storyLoading, Phase::storyStalled},
            {Status::ready, Phase::terminal, Phase::terminal, Phase::ready, Phase::ready},
            {Status::failed, Phase::terminal, Phase::terminal, Phase::storyFailed, Phase::storyFailed},
            {Status::unavailable, Phase::terminal, Phase::terminal, Phase::terminal, Phase::terminal},
        };
        for (const Case &c : cases) {
            // newRow takes a const char *, so the status name is kept as bytes. Each concatenated
            // name lives until the end of its statement, and Qt Test keeps its own copy.
            const QByteArray name = toString(c.status).toUtf8();
            QTest::newRow((name + ", no payload, loading").constData()) << OptionalResponse(response(c.status, false)) << true
                                                          << c.withoutPayloadLoading;
            QTest::newRow((name + ", no payload, idle").constData()) << OptionalResponse(response(c.status, false)) << false
                                                       << c.withoutPayloadIdle;
            QTest::newRow((name + ", payload, loading").constData()) << OptionalResponse(response(c.status, true)) << true
                                                       << c.withPayloadLoading;
            QTest::newRow((name + ", payload, idle").constData()) << OptionalResponse(response(c.status, true)) << false
                                                    << c.withPayloadIdle;
        }
    }

    void phase()
    {
        QFETCH(OptionalResponse, response);
        QFETCH(bool, isLoading);
        QFETCH(Phase, phase);
        // Comparing the names instead of the enum values lets a failure print readable phases.
        QCOMPARE(toString(SongInsightPresentation::phase(response, isLoading)), toString(phase));
    }

    // "id|role|name|fallback" per row.
    void creditRows_data()
    {
        // Rows keep the order of the credits. A missing lyricist is added in front and a missing
        // composer at the end, so the list never lacks either role.
        QTest::addColumn<Credits>("credits");
        QTest::addColumn<QStringList>("rows");
        // The placeholders have fixed ids of their own, not the "role::name" form of real credits.
        const QString missingLyricist = QStringLiteral("missing-lyricist|作词|暂未找到可靠资料|fallback");
        const QString missingComposer = QStringLiteral("missing-composer|作曲|暂未找到可靠资料|fallback");
        QTest::newRow("none") << Credits{} << QStringList{missingLyricist, missingComposer};
        QTest::newRow("only a composer") << Credits{credit(composer, QStringLiteral("陈小霞"))}
                                         << QStringList{missingLyricist, QStringLiteral("作曲::陈小霞|作曲|陈小霞|")};
        // "词" is shown as sent but does not fill the place of the lyricist, so the placeholder
        // still appears in front of it.
        QTest::newRow("the short form counts for nothing")
            << Credits{credit(QStringLiteral("词"), QStringLiteral("林夕")), credit(composer, QStringLiteral("陈小霞"))}
            << QStringList{missingLyricist, QStringLiteral("词::林夕|词|林夕|"), QStringLiteral("作曲::陈小霞|作曲|陈小霞|")};
        // Roles are compared without trimming, and the blank survives in the id as well as in the
        // role.
        QTest::newRow("a leading space counts for nothing")
            << Credits{credit(QStringLiteral(" 作词"), QStringLiteral("林夕"))}
            << QStringList{missingLyricist, QStringLiteral(" 作词::林夕| 作词|林夕|"),
                           missingComposer};
        // A name with a slash stays one row here, while the groups of works split it. Two equal
        // credits give two rows with the same id, so an id does not identify a row uniquely.
        QTest::newRow("names and duplicates stay as sent")
            << Credits{credit(lyricist, QStringLiteral("林夕 / 黄伟文")), credit(composer, QStringLiteral("陈小霞")),
                       credit(composer, QStringLiteral("陈小霞"))}
            << QStringList{QStringLiteral("作词::林夕 / 黄伟文|作词|林夕 / 黄伟文|"), QStringLiteral("作曲::陈小霞|作曲|陈小霞|"),
                           QStringLiteral("作曲::陈小霞|作曲|陈小霞|")};
        // The arranger stays ahead of the lyricist because it was sent first. Only the
        // placeholders have places of their own.
        QTest::newRow("other roles keep their place")
            << Credits{credit(QStringLiteral("编曲"), QStringLiteral("钟兴民")), credit(lyricist, QStringLiteral("林夕"))}
            << QStringList{QStringLiteral("编曲::钟兴民|编曲|钟兴民|"), QStringLiteral("作词::林夕|作词|林夕|"),
                           missingComposer};
    }

    void creditRows()
    {
        QFETCH(Credits, credits);
        QFETCH(QStringList, rows);
        QStringList described;
        for (const SongInsightCreditDisplayRow &row : SongInsightCreditDisplayRow::rows(credits)) {
            described << QStringList{row.id, row.role, row.name, row.isFallback ? QStringLiteral("fallback") : QString()}
                             .join(QLatin1Char('|'));
            // The described text has no room for the source, so this is the one place that checks
            // that a placeholder claims none.
            if (row.isFallback)
                QCOMPARE(row.source, std::optional<SongInsightSource>());
        }
        QCOMPARE(described, rows);
    }

    void aCreditRowCarriesItsSource()
    {
        const SongInsightSource source{QStringLiteral("专辑内页"), QUrl(QStringLiteral("https://example.org/liner"))};
        const QList<SongInsightCreditDisplayRow> rows =
            SongInsightCreditDisplayRow::rows({credit(lyricist, QStringLiteral("林夕"), source)});
        // One credit gives two rows, since the missing composer is added behind it. The lyricist
        // is therefore at index 0.
        QCOMPARE(rows.size(), 2);
        QCOMPARE(rows[0], (SongInsightCreditDisplayRow{QStringLiteral("作词::林夕"), lyricist, QStringLiteral("林夕"),
                                                       source, false}));
    }

    // A credit may name several people in one string. This splitting is what lets each of them get
    // a group of their own.
    void names_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("names");
        QTest::newRow("slash with spaces and ideographic comma")
            << QStringLiteral("林夕 / 黄伟文、周耀辉") << textList({"林夕", "黄伟文", "周耀辉"});
        // Nine separators, half width and full width mixed, give ten names.
        QTest::newRow("every separator") << QStringLiteral("甲/乙／丙、丁&戊＆己,庚，辛;壬；癸")
                                         << textList({"甲", "乙", "丙", "丁", "戊", "己", "庚", "辛", "壬", "癸"});
        // Cutting at the two slashes and the comma leaves " 甲 ", an empty piece, "乙" between line
        // breaks, and a blank. After trimming, the pieces with nothing left are dropped.
        QTest::newRow("empty pieces and line breaks") << QStringLiteral(" 甲 //\n乙\n ， ") << textList({"甲", "乙"});
        QTest::newRow("blank") << QStringLiteral("  ") << QStringList{};
        // A blank inside a name does not separate, or Western names would fall apart.
        QTest::newRow("no separator") << QStringLiteral("Lin Xi") << textList({"Lin Xi"});
    }

    void names()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, names);
        QCOMPARE(SongInsightCreatorWorkGroup::names(text), names);
    }

    // Each row gives works and credits and expects the groups in the notation of describe().
    void groups_data()
    {
        QTest::addColumn<Works>("works");
        QTest::addColumn<OptionalCredits>("credits");
        QTest::addColumn<QString>("groups");
        const OptionalCredits linXi = Credits{credit(lyricist, QStringLiteral("林夕"))};

        // The names keep the order in which they stand in the credit, and a credited name gets its
        // group even when no work is known.
        QTest::newRow("two lyricists in one credit, joined by \" / \" and \"、\"")
            << Works{} << OptionalCredits(Credits{credit(lyricist, QStringLiteral("林夕 / 黄伟文、周耀辉"))})
            << QStringLiteral("作词:林夕= | 作词:黄伟文= | 作词:周耀辉=");
        // A group holds at most two works, taken in the order sent, so the third is left out.
        QTest::newRow("three works of one lyricist: the first two")
            << Works{work(lyricist, QStringLiteral("林夕"), QStringLiteral("红豆")),
                     work(lyricist, QStringLiteral("林夕"), QStringLiteral("约定")),
                     work(lyricist, QStringLiteral("林夕"), QStringLiteral("富士山下"))}
            << linXi << QStringLiteral("作词:林夕=红豆,约定");
        QTest::newRow("a credited lyricist without works") << Works{} << linXi << QStringLiteral("作词:林夕=");
        // The role alone is not enough for a group: without a creator there would be nobody to
        // name in it.
        QTest::newRow("an empty creator belongs to no group")
            << Works{work(lyricist, QString(), QStringLiteral("无名"))} << OptionalCredits(Credits{})
            << QString();
        // For works the short form does count, and the group carries the full role. A creator with
        // a role but no credit gets a group behind the credited ones.
        QTest::newRow("role \"词\" by an uncredited creator")
            << Works{work(QStringLiteral("词"), QStringLiteral("黄伟文"), QStringLiteral("浮夸"))} << linXi
            << QStringLiteral("作词:林夕= | 作词:黄伟文=浮夸");
        // A work has to match a group in both role and name. The same person therefore has one
        // group as lyricist and another as composer.
        QTest::newRow("a composer's work never joins a lyricist group")
            << Works{work(composer, QStringLiteral("林夕"), QStringLiteral("曲作"))} << linXi
            << QStringLiteral("作词:林夕= | 作曲:林夕=曲作");
        // Without a role only the name can be matched, so each work lands in both groups. An
        // absent role and an empty one are treated alike.
        QTest::newRow("a roleless work of someone credited under both roles")
            << Works{work(std::nullopt, QStringLiteral("李宗盛"), QStringLiteral("山丘")),
                     work(QString(), QStringLiteral("李宗盛"), QStringLiteral("凡人歌"))}
            << OptionalCredits(Credits{credit(lyricist, QStringLiteral("李宗盛")), credit(composer, QStringLiteral("李宗盛"))})
            << QStringLiteral("作词:李宗盛=山丘,凡人歌 | 作曲:李宗盛=山丘,凡人歌");
        // The creator is compared as sent, blanks included, so the work finds no match. Having no
        // role, it cannot open a group either.
        QTest::newRow("a roleless work whose creator has surrounding spaces")
            << Works{work(std::nullopt, QStringLiteral(" 林夕 "), QStringLiteral("红豆"))} << linXi
            << QStringLiteral("作词:林夕=");
        QTest::newRow("a roleless work without credited names") << Works{work(std::nullopt, QStringLiteral("林夕"), QStringLiteral("红豆"))}
                                                                << OptionalCredits() << QString();
        // The arranger's work is dropped, since groups exist for lyricists and composers only. The
        // lyricists come first although the composer's work was sent first.
        QTest::newRow("credits absent: only works with a role")
            << Works{work(QStringLiteral("曲"), QStringLiteral("陈小霞"), QStringLiteral("你是我的眼")),
                     work(lyricist, QStringLiteral("林夕"), QStringLiteral("红豆")),
                     work(QStringLiteral("编曲"), QStringLiteral("钟兴民"), QStringLiteral("编")),
                     work(QStringLiteral("词"), QStringLiteral("黄伟文"), QStringLiteral("浮夸"))}
            << OptionalCredits() << QStringLiteral("作词:林夕=红豆 | 作词:黄伟文=浮夸 | 作曲:陈小霞=你是我的眼");
        // "甲" is credited twice but gets one group. "乙" has only a work and follows the credited
        // lyricist, and among the composers the credited "丁" comes before "丙", whose work was sent
        // earlier.
        QTest::newRow("order: credited names, then further creators, lyricists first")
            << Works{work(composer, QStringLiteral("丙"), QStringLiteral("c1")),
                     work(lyricist, QStringLiteral("乙"), QStringLiteral("b1")),
                     work(lyricist, QStringLiteral("甲"), QStringLiteral("a1")),
                     work(composer, QStringLiteral("丁"), QStringLiteral("d1"))}
            << OptionalCredits(Credits{credit(composer, QStringLiteral("丁")), credit(lyricist, QStringLiteral("甲")),
                                       credit(lyricist, QStringLiteral("甲"))})
            << QStringLiteral("作词:甲=a1 | 作词:乙=b1 | 作曲:丁=d1 | 作曲:丙=c1");
    }

    void groups()
    {
        QFETCH(Works, works);
        QFETCH(OptionalCredits, credits);
        QFETCH(QString, groups);
        const QList<SongInsightCreatorWorkGroup> made = SongInsightCreatorWorkGroup::groups(works, credits);
        for (const SongInsightCreatorWorkGroup &group : made) {
            // The title and id are derived from the role and the name, so they are checked on
            // every group made and need no columns.
            QCOMPARE(group.title, group.role + QStringLiteral("作品"));
            QCOMPARE(group.id, group.role + QLatin1Char(':') + group.creatorSummary);
        }
        QCOMPARE(describe(made), groups);
    }

    void aGroupKeepsTheWorksWhole()
    {
        SongInsightCreatorWork hongdou = work(lyricist, QStringLiteral("林夕"), QStringLiteral("红豆"));
        // The link is set because describe() shows titles only and could not tell if it had been
        // lost on the way.
        hongdou.url = QUrl(QStringLiteral("https://example.org/works/hongdou"));
        const QList<SongInsightCreatorWorkGroup> groups =
            SongInsightCreatorWorkGroup::groups({hongdou}, Credits{credit(lyricist, QStringLiteral("林夕"))});
        QCOMPARE(groups.size(), 1);
        // Compares the whole group, with the very work that was passed in as its only entry.
        QCOMPARE(groups[0], (SongInsightCreatorWorkGroup{QStringLiteral("作词:林夕"), lyricist, QStringLiteral("作词作品"),
                                                         QStringLiteral("林夕"), {hongdou}}));
    }
};

ORVANE_TEST_MAIN(SongInsightDisplayRowsTest)
#include "tst_songinsightdisplayrows.moc"
