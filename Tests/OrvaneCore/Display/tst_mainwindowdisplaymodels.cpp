/*
 * Checks the small value types that turn application state into what the main window shows:
 * sidebar items, station rows, the search status, the visible station list and the player
 * presentation. Each test passes plain inputs to a factory or constructor and compares the
 * resulting value, with no window involved. The sections tie several tests together: their fixed
 * order decides the item order, and the selected one decides which station list is shown. Absent
 * and empty texts are kept apart through std::optional, and several rows depend on that
 * difference.
 */
#include "OrvaneCore/Display/MainWindowNavigationItem.h"
#include "OrvaneCore/Display/MainWindowPresentationState.h"
#include "OrvaneCore/Display/MainWindowVisibleStations.h"
#include "OrvaneCore/Display/StationRowDisplayModel.h"
#include "OrvaneCore/Display/StationSearchDisplayState.h"
#include "OrvaneCore/Radio/PresetStationData.h"

#include "Support/TestMain.h"
#include "Support/TestStation.h"

#include <QtTest>

using OptionalText = std::optional<QString>;
// Needed for the optional text columns below. A row must stream an OptionalText, not a bare
// string, because the fetched type has to match the column's type exactly.
Q_DECLARE_METATYPE(OptionalText)

namespace {

// The name is padded on purpose, so a row that trimmed its title would be noticed. Designated
// initialisers must follow the order in which the members are declared.
Station station(const QString &id, const QStringList &tags, const OptionalText &language, const OptionalText &country,
                const OptionalText &favicon = std::nullopt)
{
    return TestSupport::makeStation(id, QStringLiteral(" 名字 "), QStringLiteral("http://example.com/live"),
                                    {.faviconURL = favicon, .tags = tags, .country = country, .language = language});
}

} // namespace

class MainWindowDisplayModelsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void sectionRawValues()
    {
        const QStringList raw{QStringLiteral("discover"), QStringLiteral("search"), QStringLiteral("favorites"),
                              QStringLiteral("stationHistory"), QStringLiteral("recognitionHistory"), QStringLiteral("settings")};
        // The order is part of the check, as the navigation items below are expected in the same
        // sequence.
        const auto &sections = allMainWindowNavigationSections();
        // Has to precede the loop, which indexes both lists with the same position.
        QCOMPARE(sections.size(), raw.size());
        for (qsizetype i = 0; i < sections.size(); ++i) {
            QCOMPARE(toString(sections.at(i)), raw.at(i));
            QVERIFY(mainWindowNavigationSectionFromString(raw.at(i)) == sections.at(i));
        }
        // Matching is exact: a capital letter, an unknown word, an empty text and a trailing blank
        // all give no section.
        for (const auto &text : {QStringLiteral("Discover"), QStringLiteral("history"), QString(), QStringLiteral("search ")})
            QVERIFY2(!mainWindowNavigationSectionFromString(text), qPrintable(text));
    }

    void navigationItems()
    {
        // The counts go to favorites, station history and recognition history in that order. A
        // count of 0 is still shown as "0"; nullopt is kept for sections that have no count.
        const auto items = MainWindowNavigationItem::items(MainWindowNavigationSection::favorites, 0, 12, 3);
        const QList<MainWindowNavigationItem> expected{
            {MainWindowNavigationSection::discover, QStringLiteral("发现"), QStringLiteral("radio"), std::nullopt, false},
            {MainWindowNavigationSection::search, QStringLiteral("搜索"), QStringLiteral("magnifyingglass"), std::nullopt, false},
            {MainWindowNavigationSection::favorites, QStringLiteral("我的收藏"), QStringLiteral("heart"), QStringLiteral("0"), true},
            {MainWindowNavigationSection::stationHistory, QStringLiteral("电台历史"), QStringLiteral("clock"), QStringLiteral("12"), false},
            {MainWindowNavigationSection::recognitionHistory, QStringLiteral("识别历史"), QStringLiteral("music.note.list"), QStringLiteral("3"), false},
            {MainWindowNavigationSection::settings, QStringLiteral("设置"), QStringLiteral("gearshape"), std::nullopt, false},
        };
        QCOMPARE(items, expected);

        const auto large = MainWindowNavigationItem::items(MainWindowNavigationSection::settings, 1234567, 0, 0);
        // Large counts are written as plain digits, without group separators. Index 2 is favorites
        // and index 5 is settings, by the order checked above.
        QCOMPARE(large.at(2).countText, OptionalText(QStringLiteral("1234567")));
        QVERIFY(large.at(5).isSelected);
        QVERIFY(!large.at(2).isSelected);
    }

    void subtitle_data()
    {
        QTest::addColumn<QStringList>("tags");
        QTest::addColumn<OptionalText>("language");
        QTest::addColumn<OptionalText>("country");
        QTest::addColumn<QString>("subtitle");

        // Blank tags are skipped before two are taken, so the leading " " does not use up a place
        // and jazz is left out. The language is ignored as soon as one usable tag exists.
        QTest::newRow("first two non-blank tags") << QStringList{QStringLiteral(" "), QStringLiteral("music"), QStringLiteral("pop"), QStringLiteral("jazz")}
                                                  << OptionalText(QStringLiteral("chinese")) << OptionalText() << "music / pop";
        QTest::newRow("one tag, trimmed") << QStringList{QStringLiteral("\n新闻 ")} << OptionalText() << OptionalText() << QStringLiteral("新闻");
        // With no usable tag, language and country are joined by the same " / ".
        QTest::newRow("blank tags fall back to language and country")
            << QStringList{QStringLiteral(" "), QStringLiteral("\t")} << OptionalText(QStringLiteral("chinese")) << OptionalText(QStringLiteral("China"))
            << "chinese / China";
        QTest::newRow("padded country only") << QStringList{} << OptionalText() << OptionalText(QStringLiteral("  China ")) << "China";
        // A blank part is dropped together with its separator, leaving "China" and not " / China".
        QTest::newRow("blank language") << QStringList{} << OptionalText(QStringLiteral("  ")) << OptionalText(QStringLiteral("China")) << "China";
        QTest::newRow("nothing") << QStringList{} << OptionalText() << OptionalText() << "Internet Radio";
        // A null QString counts as blank in the same way as a single space, so the fixed text is
        // the last resort.
        QTest::newRow("all blank") << QStringList{QString()} << OptionalText(QString()) << OptionalText(QStringLiteral(" ")) << "Internet Radio";
    }

    void subtitle()
    {
        QFETCH(QStringList, tags);
        QFETCH(OptionalText, language);
        QFETCH(OptionalText, country);
        QFETCH(QString, subtitle);
        const StationRowDisplayModel row(station(QStringLiteral("x"), tags, language, country), std::nullopt, false);
        QCOMPARE(row.subtitle, subtitle);
        // Only the subtitle's parts are trimmed; the title keeps the padding of the station's
        // name.
        QCOMPARE(row.title, QStringLiteral(" 名字 "));
    }

    void rowSelectionAndArtwork()
    {
        const Station emptyID = station(QString(), {}, std::nullopt, std::nullopt, QStringLiteral("https://img.example/a.png"));
        // No selection is not the same as the selected id being empty. A station with an empty id
        // is unselected for nullopt, but selected when the empty text itself is passed further
        // down.
        const StationRowDisplayModel unselected(emptyID, std::nullopt, true);
        QVERIFY(!unselected.isSelected);
        QVERIFY(unselected.isFavorite);
        QCOMPARE(unselected.faviconURL, OptionalText(QStringLiteral("https://img.example/a.png")));
        QVERIFY(StationRowDisplayModel(emptyID, QString(), false).isSelected);

        const Station &preset = PresetStationData::stations().first();
        Station upper = preset;
        // Works only while the first preset's id contains a lower-case letter; otherwise the
        // upper-case copy would equal it and the selection check below would fail.
        upper.id = preset.id.toUpper();
        upper.faviconURL = QStringLiteral("https://elsewhere.example/icon.png");
        const StationRowDisplayModel presetRow(upper, preset.id, false);
        QVERIFY(!presetRow.isSelected); // ids compare exactly
        // The artwork lookup ignores case, unlike the selection: it finds the bundled picture
        // under the lower-case id and prefers it to the station's own favicon URL.
        QCOMPARE(presetRow.faviconURL, PresetStationData::bundledArtworkByID().value(preset.id.toLower()));
        // The row passes on the id as given, not the lower-case form used for the lookup.
        QCOMPARE(presetRow.stationID, upper.id);
    }

    void searchState_data()
    {
        QTest::addColumn<bool>("searching");
        QTest::addColumn<OptionalText>("message");
        QTest::addColumn<int>("visible");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<OptionalText>("shown");

        using T = OptionalText;
        // Searching comes before all other cases. A default text fills in for a missing message,
        // while a given one is shown with its blanks.
        QTest::newRow("loading without message") << true << T() << 0 << "loading" << T(QStringLiteral("正在载入电台..."));
        QTest::newRow("loading keeps the message untrimmed") << true << T(QStringLiteral(" 搜索中 ")) << 5 << "loading" << T(QStringLiteral(" 搜索中 "));
        // Once searching is over the message is trimmed, and one that is then empty counts as
        // none.
        QTest::newRow("blank message, nothing visible") << false << T(QStringLiteral(" ")) << 0 << "idle" << T();
        QTest::newRow("no message, nothing visible") << false << T() << 0 << "idle" << T();
        QTest::newRow("failure") << false << T(QStringLiteral("电台搜索失败，请稍后再试")) << 3 << "failure" << T(QStringLiteral("电台搜索失败，请稍后再试"));
        // The wording decides here: a not-found message gives "empty" although four stations are
        // visible.
        QTest::newRow("not found with stations visible") << false << T(QStringLiteral("没有找到匹配电台")) << 4 << "empty" << T(QStringLiteral("没有找到匹配电台"));
        // For other wording the visible count decides, 0 giving "empty" and 8 giving "success".
        // The expected text has lost its line break and trailing blank.
        QTest::newRow("other message, none visible") << false << T(QStringLiteral("\n找到 0 个电台 ")) << 0 << "empty" << T(QStringLiteral("找到 0 个电台"));
        QTest::newRow("other message, some visible") << false << T(QStringLiteral("找到 8 个电台")) << 8 << "success" << T(QStringLiteral("找到 8 个电台"));
        // The message contains both wordings, so the failure test must run before the not-found
        // test.
        QTest::newRow("failure wins over not found") << false << T(QStringLiteral("没有找到，加载失败")) << 0 << "failure" << T(QStringLiteral("没有找到，加载失败"));
    }

    void searchState()
    {
        QFETCH(bool, searching);
        QFETCH(OptionalText, message);
        QFETCH(int, visible);
        QFETCH(QString, kind);
        QFETCH(OptionalText, shown);
        const auto state = StationSearchDisplayState::make(searching, message, visible);
        QCOMPARE(toString(state.kind), kind);
        QCOMPARE(state.message, shown);
    }

    void searchStateFlags()
    {
        using Kind = StationSearchDisplayState::Kind;
        for (const Kind kind : {Kind::idle, Kind::loading, Kind::success, Kind::empty, Kind::failure}) {
            // Built directly instead of through make, so the flags are checked for each kind
            // without depending on message wording.
            const StationSearchDisplayState state{kind, std::nullopt};
            // Retrying makes sense when a search found nothing or failed; idle, loading and
            // success offer no retry.
            QCOMPARE(state.canRetry(), kind == Kind::empty || kind == Kind::failure);
            QCOMPARE(state.replacesGenericEmptyState(), kind != Kind::idle);
        }
    }

    void visibleStations_data()
    {
        // The section is carried as an int and cast back in the test, so the enumeration needs no
        // meta type declaration here.
        QTest::addColumn<int>("section");
        QTest::addColumn<bool>("activeTerm");
        QTest::addColumn<QString>("list");
        using S = MainWindowNavigationSection;
        QTest::newRow("discover") << int(S::discover) << false << "recommendations";
        QTest::newRow("search, active term") << int(S::search) << true << "results";
        // The results passed in are not empty, yet without an active term none of them may show.
        QTest::newRow("search, no term") << int(S::search) << false << "";
        QTest::newRow("favorites") << int(S::favorites) << false << "favorites";
        // The active term matters only to the search section; here it is set and the history is
        // still shown.
        QTest::newRow("station history") << int(S::stationHistory) << true << "history";
        QTest::newRow("recognition history") << int(S::recognitionHistory) << true << "";
        QTest::newRow("settings") << int(S::settings) << false << "";
    }

    void visibleStations()
    {
        QFETCH(int, section);
        QFETCH(bool, activeTerm);
        QFETCH(QString, list);
        // Each list holds one station named after the list; duplicates and
        // order are passed through untouched.
        auto named = [](const QString &name) {
            Station s = station(name, {}, std::nullopt, std::nullopt);
            return QList<Station>{s, s};
        };
        const auto shown = MainWindowVisibleStations::make(MainWindowNavigationSection(section), named(QStringLiteral("recommendations")),
                                                           named(QStringLiteral("results")), named(QStringLiteral("favorites")),
                                                           named(QStringLiteral("history")), activeTerm);
        // An empty name in the table means that no stations are expected, not a station with an
        // empty name.
        QCOMPARE(shown, list.isEmpty() ? QList<Station>() : named(list));
    }

    void presentationState()
    {
        // The state is a value: each step returns a new one, so start, presented and selected can
        // still be compared at the end.
        const MainWindowPresentationState start{MainWindowNavigationSection::search, false};
        QVERIFY(start.showsMiniPlayer(true));
        const auto presented = start.presentingPlayer();
        QVERIFY(presented.isPlayerPresented);
        // Opening the player keeps the selected section, so closing it can lead back to the same
        // place.
        QVERIFY(presented.selectedSection == MainWindowNavigationSection::search);
        QVERIFY(!presented.showsMiniPlayer(true));
        // Choosing a section also closes the player, which brings the mini player back.
        const auto selected = presented.selectingSidebarSection(MainWindowNavigationSection::favorites);
        QCOMPARE(selected, (MainWindowPresentationState{MainWindowNavigationSection::favorites, false}));
        QVERIFY(selected.showsMiniPlayer(true));
        // A false argument hides the mini player in all three states, whether or not the full
        // player is open.
        for (const auto &state : {start, presented, selected})
            QVERIFY(!state.showsMiniPlayer(false));
    }
};

ORVANE_TEST_GUILESS_MAIN(MainWindowDisplayModelsTest)
#include "tst_mainwindowdisplaymodels.moc"
