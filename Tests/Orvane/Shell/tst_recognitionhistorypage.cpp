// The recognition-history page: its search rule, detail choice and row texts
// as tables, then the real page in the real main window on the X display,
// over a central state whose recognition-history file the test seeded and
// reads back. Screenshots go to <build>/screenshots.

#include "App/MainWindowHost.h"
#include "OrvaneCore/Library/RecognitionHistoryStore.h"
#include "Orvane/State/AppStateTestSupport.h"
#include "ViewModels/MainWindowAlerts.h"
#include "ViewModels/MainWindowModel.h"
#include "ViewModels/MainWindowStateBinding.h"
#include "ViewModels/RecognitionHistoryPageModel.h"
#include "ViewModels/StationBrowsingModel.h"

#include "Orvane/Shell/WindowDriver.h"
#include "Support/TestMain.h"

#include <QApplication>
#include <QFile>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QtTest>

using namespace TestSupport;
using namespace AppStateTesting;

namespace {

// Fixed ids let a test select an entry and recognise it afterwards. Only the entry with sunnyID
// carries an insight in history().
const QUuid sunnyID(QStringLiteral("{11111111-1111-4111-8111-111111111111}"));
const QUuid loveStoryID(QStringLiteral("{22222222-2222-4222-8222-222222222222}"));
const QUuid luckyID(QStringLiteral("{33333333-3333-4333-8333-333333333333}"));

// Reads the fixture from the source tree, so the test does not depend on the working directory.
// The fixture must parse to a response that has a payload, because the optional is dereferenced
// directly.
SongInsightPayload readyPayload()
{
    QFile file(QStringLiteral(ORVANE_SOURCE_DIR "/Tests/OrvaneCore/Billing/Fixtures/song-insight-ready.json"));
    if (!file.open(QIODevice::ReadOnly))
        qFatal("the song-insight fixture is missing");
    return *SongInsightResponse::fromJson(QJsonDocument::fromJson(file.readAll()).object()).payload;
}

// Builds one history entry. recognizedAt counts seconds from Timestamp's reference date and also
// dates the insight snapshot. Whether there is a snapshot decides if a row can be opened, so
// withInsight chooses between the two kinds of row.
RecognizedSongHistoryEntry entry(QUuid id, QString title, QString artist, std::optional<QString> album,
                                 std::optional<QString> station, double recognizedAt, bool withInsight)
{
    RecognizedSongHistoryEntry made;
    made.id = id;
    made.title = std::move(title);
    made.artist = std::move(artist);
    made.albumName = std::move(album);
    made.stationName = std::move(station);
    made.recognizedAt = Timestamp::fromReferenceSeconds(recognizedAt);
    made.source = QStringLiteral("Shazam");
    if (withInsight)
        made.songInsightSnapshot = SongInsightHistorySnapshot{readyPayload(), QStringLiteral("key-1"),
                                                              Timestamp::fromReferenceSeconds(recognizedAt)};
    return made;
}

// Newest first: a song with insight, album and station; one without album
// or insight; one without station or insight.
QList<RecognizedSongHistoryEntry> history()
{
    // The times fall by 10,000 seconds from entry to entry, from 789,000,000 to 788,980,000, so
    // the list order and the order by time agree.
    return {entry(sunnyID, QStringLiteral("晴天"), QStringLiteral("JAY"), QStringLiteral("叶惠美"),
                  QStringLiteral("Hit FM"), 789'000'000, true),
            entry(loveStoryID, QStringLiteral("Love Story"), QStringLiteral("Taylor Swift"), std::nullopt,
                  QStringLiteral("Classic FM"), 788'990'000, false),
            entry(luckyID, QStringLiteral("小幸运"), QStringLiteral("田馥甄"), QStringLiteral("我的少女时代"), std::nullopt,
                  788'980'000, false)};
}

// A moment as mainland China writes it: "2026年1月5日 16:29".
QRegularExpression chineseDateAndTime()
{
    // The anchors make the whole text match. Month and day may have one digit, but the hour needs
    // two, so a 12-hour time such as "4:29 PM" is refused.
    return QRegularExpression(QStringLiteral("^\\d{4}年\\d{1,2}月\\d{1,2}日 \\d{2}:\\d{2}$"));
}

// Keeps the order of the entries, so comparing titles also checks sorting and not just which
// entries are there.
QStringList titles(const QList<RecognizedSongHistoryEntry> &entries)
{
    QStringList result;
    for (const RecognizedSongHistoryEntry &e : entries)
        result.append(e.title);
    return result;
}

// The main window over a test state. Members are built in the order written: the binding needs
// state and model first. They are destroyed in reverse, so the engine and its QML objects go
// before the models they are bound to.
struct Window : WindowDriver
{
    AppState state;
    MainWindowModel model;
    MainWindowStateBinding binding{state, model};
    QQmlApplicationEngine engine;

    // The state is built from the installation's collaborators here, so a history file has to be
    // in place before this constructor runs. Loading may leave window null, which is why the tests
    // check w.window first.
    explicit Window(const Installation &installation)
        : state(installation.collaborators(), AppState::Mode::testing)
    {
        window = MainWindowHost::load(engine, model);
        if (window && QTest::qWaitForWindowExposed(window))
            binding.windowAppeared();
        // Goes straight to the history page through the model, so the tests do not depend on
        // clicking the sidebar.
        model.selectSidebarSection(MainWindowNavigationSection::recognitionHistory);
    }

    // Replaces the field's text by real key presses: the click gives it focus, Ctrl+A and
    // Backspace remove an earlier query, then the new one is typed. Without the clearing, "zz z "
    // would be added to the "jay" typed before it.
    void typeQuery(const QString &query)
    {
        click(QStringLiteral("recognitionSearchField"));
        QTest::keyClick(window, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(window, Qt::Key_Backspace);
        type(query);
    }

    // Reads the rows that exist as items in the scene, not the model's entries. In a long list
    // this is only the part built so far, which the test with 300 entries relies on.
    QStringList rowTitles()
    {
        QStringList result;
        for (QQuickItem *row : items(QStringLiteral("recognitionHistoryRow")))
            result.append(row->property("title").toString());
        return result;
    }
};

// Writes the history file through the product's own store. Call it before making a Window, so that
// the state finds the entries when it starts.
void seed(const Installation &installation, const QList<RecognizedSongHistoryEntry> &entries)
{
    RecognitionHistoryStore(entries).save(installation.recognitionHistoryPath());
}

// Loads the file afresh, so it shows what was saved and not what the running state holds in
// memory.
QStringList storedTitles(const Installation &installation)
{
    return titles(RecognitionHistoryStore::load(installation.recognitionHistoryPath(), std::nullopt).entries());
}

} // namespace

class RecognitionHistoryPageTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Runs once, before any state or window exists. The environment variable names GStreamer's
    // fakesink, which discards the sound, so no audio device is needed; sync=true still keeps it
    // to the clock.
    void initTestCase()
    {
        QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
        QQuickStyle::setStyle(QStringLiteral("Basic"));
        qputenv("ORVANE_AUDIO_SINK", "fakesink sync=true");
    }

    // Each row gives a query and the titles left from history(), in order. An empty list means no
    // match.
    void searchRule_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QStringList>("expected");
        const QStringList all{QStringLiteral("晴天"), QStringLiteral("Love Story"), QStringLiteral("小幸运")};
        QTest::newRow("empty") << QString() << all;
        QTest::newRow("spaces only") << QStringLiteral("   ") << all;
        // Blanks and the line break around the query are cut off before matching; otherwise the
        // title 晴天 would not contain it.
        QTest::newRow("padded with spaces and a line break") << QStringLiteral("  晴天 \n") << QStringList{QStringLiteral("晴天")};
        QTest::newRow("lower case finds capitals") << QStringLiteral("jay") << QStringList{QStringLiteral("晴天")};
        QTest::newRow("artist") << QStringLiteral("swift") << QStringList{QStringLiteral("Love Story")};
        QTest::newRow("album") << QStringLiteral("少女") << QStringList{QStringLiteral("小幸运")};
        // Love Story was recognised on Classic FM, yet the query finds nothing: the station is
        // shown in the row but is not searched.
        QTest::newRow("station name finds nothing") << QStringLiteral("Classic FM") << QStringList{};
        // The query uses full-width letters. They are different characters from those of JAY, and
        // the search ignores case but does not unify widths.
        QTest::newRow("no width folding") << QStringLiteral("ＪＡＹ") << QStringList{};
        QTest::newRow("no match") << QStringLiteral("zzz") << QStringList{};
    }

    // Calls the filter directly on the list, without a page or window, so a failure here points at
    // the rule and not at the field or its binding.
    void searchRule()
    {
        QFETCH(QString, query);
        QFETCH(QStringList, expected);
        QCOMPARE(titles(RecognitionHistoryPageModel::filtered(history(), query)), expected);
    }

    // Ids are passed as text without braces, the form the page's selection uses. An id that is
    // empty, unknown or belongs to an entry without insight must give no detail.
    void detailModel_data()
    {
        QTest::addColumn<QString>("selected");
        QTest::addColumn<bool>("present");
        QTest::newRow("no id") << QString() << false;
        QTest::newRow("unknown id") << QUuid::createUuid().toString(QUuid::WithoutBraces) << false;
        QTest::newRow("entry without insight") << loveStoryID.toString(QUuid::WithoutBraces) << false;
        QTest::newRow("entry with insight") << sunnyID.toString(QUuid::WithoutBraces) << true;
    }

    void detailModel()
    {
        QFETCH(QString, selected);
        QFETCH(bool, present);
        // The whole history counts, whatever the search shows.
        const auto model = RecognitionHistoryPageModel::detailModel(history(), selected);
        QCOMPARE(model.has_value(), present);
        // The optional is read only when a detail is expected. A failed QCOMPARE above returns
        // from the test, so an unexpectedly missing model is not dereferenced.
        if (present) {
            QCOMPARE(model->entry.id, sunnyID);
            QVERIFY(model->response.status == SongInsightStatus::ready);
            // The saved payload must come back unchanged, so it is compared with a second reading
            // of the same fixture.
            QCOMPARE(model->response.payload, std::optional(readyPayload()));
        }
    }

    // Album and station are trimmed, blank ones are dropped, and what remains is joined with " /
    // ". A blank text therefore has to count the same as an absent one.
    void metadataLine_data()
    {
        QTest::addColumn<std::optional<QString>>("album");
        QTest::addColumn<std::optional<QString>>("station");
        QTest::addColumn<QString>("expected");
        QTest::newRow("album of spaces with a station")
            << std::optional<QString>(QStringLiteral("  ")) << std::optional<QString>(QStringLiteral("Hit FM"))
            << QStringLiteral("Hit FM");
        // " 叶惠美 " and "Hit FM\n" lose their outer blanks before joining, so no stray space or line
        // break ends up around the slash.
        QTest::newRow("both, trimmed") << std::optional<QString>(QStringLiteral(" 叶惠美 "))
                                       << std::optional<QString>(QStringLiteral("Hit FM\n"))
                                       << QStringLiteral("叶惠美 / Hit FM");
        // With nothing left to show, the line falls back to a fixed text, so it is not left empty.
        QTest::newRow("neither") << std::optional<QString>() << std::optional<QString>() << QStringLiteral("识别歌曲");
        QTest::newRow("blank station, no album")
            << std::optional<QString>() << std::optional<QString>(QStringLiteral(" ")) << QStringLiteral("识别歌曲");
    }

    void metadataLine()
    {
        QFETCH(std::optional<QString>, album);
        QFETCH(std::optional<QString>, station);
        QFETCH(QString, expected);
        QCOMPARE(RecognitionHistoryRowText::metadataLine(
                     entry(QUuid::createUuid(), QStringLiteral("t"), QStringLiteral("a"), album, station, 0, false)),
                 expected);
    }

    void timeText_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("expected");
        QTest::newRow("zh_CN") << QStringLiteral("zh_CN") << QStringLiteral("2026年1月5日 16:29");
        // The character before PM is a narrow no-break space, as Qt's locale data writes it; an
        // ordinary space would make the comparison fail.
        QTest::newRow("en_US") << QStringLiteral("en_US") << QStringLiteral("Jan 5, 2026, 4:29\u202fPM");
    }

    // The moment is built in UTC and formatted in UTC, so the machine's time zone cannot shift it.
    // The same 16:29 becomes 4:29 PM in the English row.
    void timeText()
    {
        QFETCH(QString, locale);
        QFETCH(QString, expected);
        const double moment = Timestamp::fromDateTime(QDateTime(QDate(2026, 1, 5), QTime(16, 29), QTimeZone::utc())).secondsSinceReferenceDate;
        const auto song = entry(QUuid::createUuid(), QStringLiteral("t"), QStringLiteral("a"), std::nullopt,
                                std::nullopt, moment, false);
        QCOMPARE(RecognitionHistoryRowText::timeText(song, QLocale(locale), QTimeZone::utc()), expected);
    }

    // Drives the page model without QML. The query lives in the window model and the entries in
    // the page, so changes on either side must reach the page's texts and flags.
    void rowLabelsAndClearButton()
    {
        MainWindowModel window;
        RecognitionHistoryPageModel page(window, {});
        page.setEntries(history());
        RecognitionHistoryRowsModel &rows = *page.rows();
        // Shortens reading one role of one row. Row numbers follow history(): 0 has an insight, 1
        // has none.
        const auto role = [&](int row, RecognitionHistoryRowsModel::Role r) { return rows.data(rows.index(row), r); };
        QCOMPARE(role(0, RecognitionHistoryRowsModel::accessibilityLabelRole).toString(),
                 QStringLiteral("查看晴天的歌曲幕后详情"));
        QVERIFY(role(0, RecognitionHistoryRowsModel::isSelectableRole).toBool());
        // A row without insight: not selectable, no label of its own.
        QVERIFY(!role(1, RecognitionHistoryRowsModel::isSelectableRole).toBool());
        QCOMPARE(role(1, RecognitionHistoryRowsModel::accessibilityLabelRole).toString(), QString());

        // Three spaces are a stored query, so the clear button shows, but they are trimmed to
        // nothing for the search and all three songs stay.
        window.setRecognitionSearchQuery(QStringLiteral("   "));
        QVERIFY(page.showsClearButton());
        QCOMPARE(page.countText(), QStringLiteral("3 首歌曲"));
        window.setRecognitionSearchQuery(QStringLiteral("zzz "));
        QVERIFY(page.showsNoMatch());
        QCOMPARE(page.countText(), QStringLiteral("0 首歌曲"));
        // The message quotes the query as typed, with its trailing space, although the search
        // itself trims it.
        QCOMPARE(page.noMatchText(), QStringLiteral("没有找到与“zzz ”相关的歌曲"));
        // Clearing through the page must also empty the query in the window model, since that is
        // where it is stored.
        page.clearQuery();
        QCOMPARE(window.recognitionSearchQuery(), QString());
        QVERIFY(!page.showsClearButton());

        // An empty history: the empty state, even with a query still stored.
        window.setRecognitionSearchQuery(QStringLiteral("晴"));
        // The stored 晴 would match nothing in an empty list. The empty state must win over the
        // no-match message, and the two must not show together.
        page.setEntries({});
        QVERIFY(page.showsEmptyState());
        QVERIFY(!page.showsNoMatch());
        QCOMPARE(page.countText(), QStringLiteral("0 首歌曲"));
    }

    // Follows a query from real key presses through the window model to the filtered rows and the
    // count badge, then back again with the clear button.
    void searchingTheRealField()
    {
        Installation installation;
        seed(installation, history());
        Window w(installation);
        QVERIFY(w.window);
        QVERIFY(waitUntil([&] { return w.rowTitles().size() == 3; }));
        QCOMPARE(w.text(QStringLiteral("pageHeaderTitle")), QStringLiteral("识别历史"));
        // The session's locale is C, the rows' times are written in Chinese.
        QVERIFY(QLocale::system().language() != QLocale::Chinese);
        const QString time = w.items(QStringLiteral("recognitionHistoryRow")).first()->property("timeText").toString();
        QVERIFY2(chineseDateAndTime().match(time).hasMatch(), qPrintable(time));

        // Hover the first row for the list's screenshot.
        QVERIFY(w.nextFrame());
        QTest::mouseMove(w.window, w.centreOf(w.items(QStringLiteral("recognitionHistoryRow")).first()));
        // The row is looked up again on every poll, so the check does not hold on to an item that
        // the list may have replaced.
        QVERIFY(waitUntil([&] { return w.items(QStringLiteral("recognitionHistoryRow")).first()->property("isHovered").toBool(); }));
        w.shoot(QStringLiteral("history-list-hovered"));

        w.typeQuery(QStringLiteral("jay"));
        QVERIFY(waitUntil([&] { return w.rowTitles() == QStringList{QStringLiteral("晴天")}; }));
        QCOMPARE(w.model.recognitionSearchQuery(), QStringLiteral("jay"));
        // The badge's text is read from its first child item, so this line depends on how the
        // badge is put together.
        QCOMPARE(w.item(QStringLiteral("pageHeaderBadge"))->childItems().first()->property("text").toString(),
                 QStringLiteral("1 首歌曲"));

        // The space inside the query and the one at its end both have to reach the message
        // unchanged.
        w.typeQuery(QStringLiteral("zz z "));
        QVERIFY(waitUntil([&] { return w.item(QStringLiteral("recognitionHistoryNoMatch")) != nullptr; }));
        QCOMPARE(w.text(QStringLiteral("recognitionHistoryNoMatchText")), QStringLiteral("没有找到与“zz z ”相关的歌曲"));
        QVERIFY(w.rowTitles().isEmpty());
        // The search bar has to stay when nothing matches, or the user could not change or clear
        // the query.
        QVERIFY(w.item(QStringLiteral("recognitionSearchBar")));
        w.shoot(QStringLiteral("history-no-match"));

        w.click(QStringLiteral("recognitionSearchClearButton"));
        QVERIFY(waitUntil([&] { return w.rowTitles().size() == 3; }));
        // The clear button goes away with the query, so its absence shows that the query is really
        // empty.
        QVERIFY(!w.item(QStringLiteral("recognitionSearchClearButton")));
    }

    // Covers the way into the detail page and back. Only a row with an insight may open, and
    // returning must restore the list as it was filtered.
    void rowsOpenTheirInsightOnly()
    {
        Installation installation;
        seed(installation, history());
        Window w(installation);
        QVERIFY(w.window);
        QVERIFY(waitUntil([&] { return w.rowTitles().size() == 3; }));
        const auto rows = w.items(QStringLiteral("recognitionHistoryRow"));
        // Just one of the three seeded entries has an insight, so exactly one row may carry the
        // chevron.
        QCOMPARE(w.items(QStringLiteral("recognitionHistoryRowChevron")).size(), 1);

        // A row without insight does nothing.
        w.clickItem(rows.at(1));
        // Nothing is expected to happen, so there is no change to wait for. A frame is let through
        // to give a wrong reaction the chance to show.
        QVERIFY(w.nextFrame());
        QCOMPARE(w.model.selectedRecognitionHistoryEntryID(), QString());
        QVERIFY(!w.item(QStringLiteral("RecognitionHistorySongInsightDetailView")));

        w.typeQuery(QStringLiteral("晴"));
        // Waits for the filter before clicking, since the click takes the first row and must not
        // hit a list that is still changing.
        QVERIFY(waitUntil([&] { return w.rowTitles() == QStringList{QStringLiteral("晴天")}; }));
        w.clickItem(w.items(QStringLiteral("recognitionHistoryRow")).first());
        QVERIFY(waitUntil([&] { return w.item(QStringLiteral("RecognitionHistorySongInsightDetailView")) != nullptr; }));
        QCOMPARE(w.text(QStringLiteral("insightDetailTitle")), QStringLiteral("晴天"));
        // The detail page takes the place of the list, search bar included, so its return below is
        // a usable sign that the list is back.
        QVERIFY(!w.item(QStringLiteral("recognitionSearchBar")));
        // Its line ends with the time of the recognition, in Chinese.
        const QString line = w.text(QStringLiteral("insightDetailMetadata"));
        QVERIFY2(line.startsWith(QStringLiteral("Hit FM · ")), qPrintable(line));
        // The line's parts are separated by " · ". Section -1 takes the last part, so only the
        // time is matched against the Chinese pattern.
        QVERIFY2(chineseDateAndTime().match(line.section(QStringLiteral(" · "), -1)).hasMatch(), qPrintable(line));

        w.click(QStringLiteral("insightDetailBackButton"));
        QVERIFY(waitUntil([&] { return w.item(QStringLiteral("recognitionSearchBar")) != nullptr; }));
        // The query survives the detour: the field still holds 晴 and the list is still filtered by
        // it.
        QCOMPARE(w.text(QStringLiteral("recognitionSearchField")), QStringLiteral("晴"));
        QCOMPARE(w.rowTitles(), QStringList{QStringLiteral("晴天")});
    }

    // The detail page's share runs the window's share routine: the preview
    // opens with the saved insight's card, titled after the song, QR code off.
    void shareFromTheDetailPage()
    {
        Installation installation;
        seed(installation, history());
        Window w(installation);
        QVERIFY(w.window);
        // Switched on beforehand, so that the false checked at the end proves the share routine
        // turned it off and is not just an initial value.
        w.model.setShareCardIncludesQRCode(true);
        QVERIFY(waitUntil([&] { return w.rowTitles().size() == 3; }));
        w.clickItem(w.items(QStringLiteral("recognitionHistoryRow")).first());
        QVERIFY(waitUntil([&] { return w.item(QStringLiteral("insightShareButton")) != nullptr; }));
        w.click(QStringLiteral("insightShareButton"));
        // Making the card takes a while, so this wait has its own limit of 30 seconds.
        QVERIFY(waitUntil([&] { return w.model.showSharePreview(); }, std::chrono::seconds(30)));
        QCOMPARE(w.model.sharePreviewTitle(), QStringLiteral("晴天_关于这首歌"));
        QCOMPARE(w.model.shareCardIncludesQRCode(), false);
        // Once the preview is open, the busy flag must be down again.
        QVERIFY(!w.model.isGeneratingShareCard());
    }

    // Compares the two ways of removing entries: a single delete acts at once, while clearing
    // everything waits for a confirmation. Both are checked in the file as well as on screen.
    void deletingAndClearing()
    {
        Installation installation;
        seed(installation, history());
        Window w(installation);
        QVERIFY(w.window);
        QVERIFY(waitUntil([&] { return w.rowTitles().size() == 3; }));

        // The context menu's delete: no confirmation, the file follows.
        w.clickItem(w.items(QStringLiteral("recognitionHistoryRow")).at(1), Qt::RightButton);
        // The menu opens on a right click even for row 1, Love Story, which has no insight and
        // cannot be opened by a left click.
        QVERIFY(waitUntil([&] { return w.item(QStringLiteral("recognitionHistoryDeleteEntry")) != nullptr; }));
        QCOMPARE(w.text(QStringLiteral("recognitionHistoryDeleteEntry")), QStringLiteral("删除这条历史"));
        w.click(QStringLiteral("recognitionHistoryDeleteEntry"));
        QVERIFY(waitUntil([&] { return w.rowTitles().size() == 2; }));
        // Only the clicked entry is gone from the file, and the other two keep their order.
        QCOMPARE(storedTitles(installation), (QStringList{QStringLiteral("晴天"), QStringLiteral("小幸运")}));
        QVERIFY(!w.binding.stationBrowsing().alerts()->showsRecognitionHistoryClear());

        // "清空" asks first; confirming empties the file, selection and query.
        w.typeQuery(QStringLiteral("小"));
        // Love Story has just been deleted, so this id matches no entry. It gives the clearing a
        // selection to reset, as the typed query gives it a query to reset.
        w.model.setSelectedRecognitionHistoryEntryID(loveStoryID.toString(QUuid::WithoutBraces)); // a stale one
        w.click(QStringLiteral("recognitionHistoryClearAllButton"));
        // The dialog's button is found by its class and caption. The lambda stores it here once it
        // appears, for the click that follows.
        QQuickItem *confirm = nullptr;
        QVERIFY(waitUntil([&] {
            confirm = w.itemWithText("QQuickAbstractButton", QStringLiteral("清空全部历史"));
            return confirm != nullptr;
        }));
        // The dialog is open but not confirmed, so both remaining entries must still be in the
        // file.
        QCOMPARE(storedTitles(installation).size(), 2);
        w.clickItem(confirm);
        QVERIFY(waitUntil([&] { return w.item(QStringLiteral("emptyStateCard")) != nullptr; }));
        QVERIFY(storedTitles(installation).isEmpty());
        QCOMPARE(w.model.recognitionSearchQuery(), QString());
        QCOMPARE(w.model.selectedRecognitionHistoryEntryID(), QString());
        // An empty history has nothing to search, so the search bar goes too, unlike in the
        // no-match case.
        QVERIFY(!w.item(QStringLiteral("recognitionSearchBar")));
        QCOMPARE(w.text(QStringLiteral("emptyStateTitle")), QStringLiteral("还没有识别记录"));
        w.shoot(QStringLiteral("history-empty"));
    }

    // The list must create items only for the visible part, so that a long history stays quick to
    // open and scroll.
    void longHistoriesBuildOnlyTheRowsOnScreen()
    {
        Installation installation;
        QList<RecognizedSongHistoryEntry> many;
        // Each entry is 1,000 seconds older than the one before, so 歌 0 is the newest and comes
        // first, and an entry's number equals its row index.
        for (int index = 0; index < 300; ++index)
            many.append(entry(QUuid::createUuid(), QStringLiteral("歌 %1").arg(index), QStringLiteral("歌手 %1").arg(index),
                              std::nullopt, std::nullopt, 700'000'000 - index * 1000, false));
        seed(installation, many);
        Window w(installation);
        QVERIFY(w.window);
        QVERIFY(waitUntil([&] { return !w.rowTitles().isEmpty(); }));
        const qsizetype built = w.rowTitles().size();
        // The bound of 40 leaves room for a tall window and some rows built in advance, yet is far
        // below 300. The message prints the actual number.
        QVERIFY2(built < 40, qPrintable(QString::number(built)));
        QCOMPARE(w.rowTitles().first(), QStringLiteral("歌 0"));
        // The count covers the whole history, not just the rows that have been built.
        QCOMPARE(w.model.recognitionHistory()->countText(), QStringLiteral("300 首歌曲"));

        // Scrolled far down, the rows there are built, and only those.
        QQuickItem *flick = w.item(QStringLiteral("recognitionHistoryRows"));
        // Starts at the named item and climbs through its parents until one is a Flickable, by
        // class name. The named item may itself be one, as a ListView is. If none is found the
        // pointer ends up null and the next check fails.
        while (flick && !flick->inherits("QQuickFlickable"))
            flick = flick->parentItem();
        QVERIFY(flick);
        // Taking 76 pixels per row, 150 * 76 = 11,400 puts row 150 at about the top of the view.
        // If the row height or spacing changes, this number has to follow.
        flick->setProperty("contentY", 150 * 76);
        QVERIFY(waitUntil([&] {
            const QStringList shown = w.rowTitles();
            // Both conditions matter: 歌 150 shows that the rows at the new place were built, and
            // the bound shows that those passed over were not kept.
            return !shown.isEmpty() && shown.size() < 40 && shown.contains(QStringLiteral("歌 150"));
        }));
    }
};

// The application object must exist before the tests open windows and has to outlive them. The
// number of failed tests is returned.
static int runTest(int argc, char *argv[])
{
    QApplication app(argc, argv);
    RecognitionHistoryPageTest test;
    return QTest::qExec(&test, argc, argv);
}
ORVANE_TEST_ENTRY(runTest)

#include "tst_recognitionhistorypage.moc"
