/*
 * Exercises a saved playback context: the selected station, the playlist title, the station list,
 * the navigation section and an optional favourites group. The constructor trims text and fills in
 * a default title, while decoding from JSON keeps stored text as it is; validated() then tells
 * whether the selection is in the list, and reconciled() normalises, validates and swaps in
 * current catalogue stations. Table-driven tests come in pairs: Qt Test calls the _data method
 * first, then runs the test once for each row. The cases share no state, so they may run in any
 * order.
 */
#include "OrvaneCore/Playback/LastPlaybackState.h"
#include "OrvaneCore/Radio/PresetStationData.h"
#include "OrvaneCore/Support/Errors.h"
#include "OrvaneCore/Support/Json.h"

#include "Support/TestMain.h"
#include "Support/TestStation.h"

#include <QtTest>

using OptionalText = std::optional<QString>;
// Registers the optional type with Qt's meta-type system, through which addColumn stores a table
// cell and QFETCH reads it back.
Q_DECLARE_METATYPE(OptionalText)

namespace {

// The id is also the tail of the stream address, so stations with different ids differ in address
// too. The default name is the same for every id; tests that compare names pass their own.
Station station(const QString &id, const QString &name = QStringLiteral("电台"))
{
    return TestSupport::makeStation(id, name, QStringLiteral("http://example.com/") + id);
}

QStringList names(const QList<Station> &stations)
{
    QStringList result;
    for (const auto &s : stations)
        result.append(s.name);
    return result;
}

// A stored context as JSON text, with the given section and title.
QByteArray storedJson(const QString &section, const QString &title = QStringLiteral("搜索结果"))
{
    // The selection "B" is in the list, so this context is valid until a test alters it. It has no
    // "favoriteGroupID" key, which the round-trip test relies on for the case without a group.
    QJsonObject object{
        {QStringLiteral("selectedStationID"), QStringLiteral("B")},
        {QStringLiteral("playlistTitle"), title},
        {QStringLiteral("stations"), QJsonArray{station(QStringLiteral("A")).toJson(), station(QStringLiteral("B")).toJson()}},
        {QStringLiteral("navigationSection"), section},
    };
    return Json::serialize(object);
}

} // namespace

class LastPlaybackStateTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Each row pads or blanks one constructor argument and leaves the others at plain values, so a
    // failing row points to the argument that was handled wrongly.
    void initialiserNormalises_data()
    {
        QTest::addColumn<QString>("selected");
        QTest::addColumn<QString>("title");
        QTest::addColumn<OptionalText>("group");
        QTest::addColumn<QString>("expectedSelected");
        QTest::addColumn<QString>("expectedTitle");
        QTest::addColumn<OptionalText>("expectedGroup");

        // A title with nothing left after trimming is replaced by the default title, whereas a
        // padded title only loses its padding, line breaks included.
        QTest::newRow("title of spaces") << "A" << "   " << OptionalText() << "A" << QStringLiteral("播放列表") << OptionalText();
        QTest::newRow("padded title") << "A" << QStringLiteral(" 我的收藏\n") << OptionalText() << "A" << QStringLiteral("我的收藏") << OptionalText();
        QTest::newRow("group of spaces") << "A" << "t" << OptionalText(QStringLiteral("  ")) << "A" << "t" << OptionalText();
        // This optional does hold a value, an empty text, unlike the OptionalText() of the other
        // rows. Both must end as no group at all.
        QTest::newRow("empty group") << "A" << "t" << OptionalText(QString()) << "A" << "t" << OptionalText();
        QTest::newRow("padded group") << "A" << "t" << OptionalText(QStringLiteral(" all-favorites ")) << "A" << "t"
                                      << OptionalText(QStringLiteral("all-favorites"));
        QTest::newRow("padded selected id") << " \tA\n" << "t" << OptionalText() << "A" << "t" << OptionalText();
    }

    // The list holds only "A", so the row with the selected id " \tA\n" can pass validated() only
    // because the constructor has trimmed the id before it is looked up.
    void initialiserNormalises()
    {
        QFETCH(QString, selected);
        QFETCH(QString, title);
        QFETCH(OptionalText, group);
        QFETCH(QString, expectedSelected);
        QFETCH(QString, expectedTitle);
        QFETCH(OptionalText, expectedGroup);
        const LastPlaybackState state(selected, title, {station(QStringLiteral("A"))}, MainWindowNavigationSection::favorites, group);
        QCOMPARE(state.selectedStationID, expectedSelected);
        QCOMPARE(state.playlistTitle, expectedTitle);
        QCOMPARE(state.favoriteGroupID, expectedGroup);
        // A state that is already normalised must come back from validated() unchanged, not merely
        // as some valid state, hence the comparison of whole values.
        QCOMPARE(state.validated(), std::optional(state));
    }

    // The selection has to equal a station id exactly: "b" does not find "B". The blank id is
    // trimmed to an empty one by the constructor and fails like the empty row. First, middle and
    // last positions guard against a search that skips an end of the list.
    void validated_data()
    {
        QTest::addColumn<QString>("selected");
        QTest::addColumn<bool>("valid");
        QTest::newRow("empty id") << "" << false;
        QTest::newRow("blank id") << "   " << false;
        QTest::newRow("not in the list") << "Z" << false;
        QTest::newRow("other letter case") << "b" << false;
        QTest::newRow("first") << "A" << true;
        QTest::newRow("in the middle") << "B" << true;
        QTest::newRow("last") << "C" << true;
    }

    void validated()
    {
        QFETCH(QString, selected);
        QFETCH(bool, valid);
        const LastPlaybackState state(selected, QStringLiteral("t"),
                                      {station(QStringLiteral("A")), station(QStringLiteral("B")), station(QStringLiteral("C"))},
                                      MainWindowNavigationSection::search, std::nullopt);
        QCOMPARE(state.validated().has_value(), valid);
    }

    // Matching goes by id alone. The stale station keeps the preset's id but has another name and
    // address, so it is recognised and replaced as a whole at its own position. X and Y are not in
    // the catalogue and must stay as saved.
    void reconcileReplacesCatalogueStationsOnly()
    {
        const Station preset = PresetStationData::stations().at(2);
        Station stale = preset;
        stale.name = QStringLiteral("旧的名字");
        stale.streamURL = QStringLiteral("http://old.example/live");
        // The selected station is itself one that the catalogue lacks, which must not cost the
        // context its selection.
        const LastPlaybackState saved(QStringLiteral("X"), QStringLiteral("搜索结果"),
                                      {station(QStringLiteral("X"), QStringLiteral("目录台")), stale, station(QStringLiteral("Y"), QStringLiteral("另一台"))},
                                      MainWindowNavigationSection::search, std::nullopt);

        const auto reconciled = saved.reconciled(PresetStationData::stations());
        QVERIFY(reconciled);
        QCOMPARE(reconciled->stations.size(), 3);
        QCOMPARE(reconciled->stations.at(0), saved.stations.at(0));
        QCOMPARE(reconciled->stations.at(1), preset);
        QCOMPARE(reconciled->stations.at(2), saved.stations.at(2));
        QCOMPARE(reconciled->playlistTitle, saved.playlistTitle);
        QVERIFY(reconciled->navigationSection == MainWindowNavigationSection::search);
    }

    // When two catalogue entries carry the same id, the earlier one supplies the replacement. The
    // saved list still has one station afterwards, not one for each match.
    void reconcileTakesTheFirstOfSharedCatalogueIDs()
    {
        const LastPlaybackState saved(QStringLiteral("A"), QStringLiteral("t"), {station(QStringLiteral("A"), QStringLiteral("旧"))},
                                      MainWindowNavigationSection::discover, std::nullopt);
        const auto reconciled = saved.reconciled({station(QStringLiteral("A"), QStringLiteral("第一")), station(QStringLiteral("A"), QStringLiteral("第二"))});
        QVERIFY(reconciled);
        QCOMPARE(names(reconciled->stations), QStringList{QStringLiteral("第一")});
    }

    // Having no catalogue is not a reason to drop stations. Comparing the whole value also covers
    // the selection, the section and the group "g".
    void reconcileWithAnEmptyCatalogueKeepsEverything()
    {
        const LastPlaybackState saved(QStringLiteral("B"), QStringLiteral("电台历史"),
                                      {station(QStringLiteral("A")), station(QStringLiteral("B")), station(QStringLiteral("C"))},
                                      MainWindowNavigationSection::stationHistory, QStringLiteral("g"));
        QCOMPARE(saved.reconciled({}), std::optional(saved));
    }

    // Values that did not pass through the constructor can hold blank texts. reconciled() has to
    // clean them, even with an empty catalogue that replaces nothing.
    void reconcileNormalisesAStoredValue()
    {
        auto stored = LastPlaybackState::fromJson(Json::parseObject(storedJson(QStringLiteral("favorites"), QString())));
        QCOMPARE(stored.playlistTitle, QString());
        // Assigned straight to the field, which bypasses the trimming done by the constructor.
        stored.favoriteGroupID = QStringLiteral("  ");
        const auto reconciled = stored.reconciled({});
        QVERIFY(reconciled);
        QCOMPARE(reconciled->playlistTitle, QStringLiteral("播放列表"));
        QCOMPARE(reconciled->favoriteGroupID, OptionalText());

        // With a selection that is in no station of the list, the result is empty rather than a
        // context that points nowhere.
        stored.selectedStationID = QStringLiteral("gone");
        QVERIFY(!stored.reconciled({}));
    }

    // Section names are matched to the letter: no case folding, no trimming, and no default for an
    // empty text.
    void unknownSectionFailsToDecode_data()
    {
        QTest::addColumn<QString>("section");
        QTest::newRow("misspelt") << "favourites";
        QTest::newRow("other letter case") << "Discover";
        QTest::newRow("capitals") << "STATIONHISTORY";
        QTest::newRow("padded") << " search";
        QTest::newRow("empty") << "";
    }

    void unknownSectionFailsToDecode()
    {
        QFETCH(QString, section);
        // A plain try block is used because the error's key and reason are read afterwards. Should
        // decoding succeed, QFAIL ends the row before it can pass unnoticed.
        try {
            LastPlaybackState::fromJson(Json::parseObject(storedJson(section)));
            QFAIL("decoded");
        } catch (const DecodingError &error) {
            QCOMPARE(error.key(), QStringLiteral("navigationSection"));
            // The reason ends with the rejected text as stored. For the empty row it is therefore
            // just the prefix with its trailing space.
            QCOMPARE(error.reason(), QStringLiteral("Unknown navigation section: ") + section);
        }
    }

    // Every row puts one fault into a context that would otherwise decode, so the error can only
    // come from that key.
    void strictDecoding_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QJsonValue>("value"); // Undefined: the key is removed
        QTest::newRow("missing title") << "playlistTitle" << QJsonValue(QJsonValue::Undefined);
        QTest::newRow("null selected id") << "selectedStationID" << QJsonValue(QJsonValue::Null);
        QTest::newRow("stations as object") << "stations" << QJsonValue(QJsonObject());
        QTest::newRow("section as number") << "navigationSection" << QJsonValue(2);
        // The group may be absent or null, as the round-trip test shows, but a value of another
        // type is an error and is not read as "no group".
        QTest::newRow("group as number") << "favoriteGroupID" << QJsonValue(1);
        // A fault inside one station fails the whole context; the station is not dropped silently.
        QTest::newRow("station lacking tags")
            << "stations" << QJsonValue(QJsonArray{QJsonObject{{QStringLiteral("id"), QStringLiteral("B")},
                                                               {QStringLiteral("name"), QStringLiteral("乙")},
                                                               {QStringLiteral("streamURL"), QStringLiteral("x")}}});
    }

    void strictDecoding()
    {
        QFETCH(QString, key);
        QFETCH(QJsonValue, value);
        QJsonObject object = Json::parseObject(storedJson(QStringLiteral("search")));
        if (value.isUndefined())
            object.remove(key);
        else
            object.insert(key, value);
        QVERIFY_THROWS_EXCEPTION(DecodingError, LastPlaybackState::fromJson(object));
    }

    // Decoding and encoding must lose nothing that the type knows: the padded title comes back
    // untouched, since only the constructor and reconciled() trim.
    void jsonRoundTrip()
    {
        QJsonObject object = Json::parseObject(storedJson(QStringLiteral("recognitionHistory"), QStringLiteral(" 原样 ")));
        // Unknown keys are ignored when reading.
        object.insert(QStringLiteral("extra"), true);
        const auto decoded = LastPlaybackState::fromJson(object);
        QCOMPARE(decoded.playlistTitle, QStringLiteral(" 原样 "));
        QVERIFY(decoded.navigationSection == MainWindowNavigationSection::recognitionHistory);
        QCOMPARE(decoded.favoriteGroupID, OptionalText());
        // Without a group the key is left out of the output, not written as null.
        QVERIFY(!decoded.toJson().contains(QStringLiteral("favoriteGroupID")));
        // The unknown key is not written back, so it has to go from the expected object before the
        // two are compared.
        object.remove(QStringLiteral("extra"));
        QCOMPARE(decoded.toJson(), object);

        // A null group reads the same as an absent one.
        object.insert(QStringLiteral("favoriteGroupID"), QJsonValue::Null);
        QCOMPARE(LastPlaybackState::fromJson(object).favoriteGroupID, OptionalText());
        object.insert(QStringLiteral("favoriteGroupID"), QStringLiteral("0F8B2C4E-0000-4000-8000-000000000001"));
        const auto withGroup = LastPlaybackState::fromJson(object);
        QCOMPARE(withGroup.favoriteGroupID, OptionalText(QStringLiteral("0F8B2C4E-0000-4000-8000-000000000001")));
        QCOMPARE(LastPlaybackState::fromJson(withGroup.toJson()), withGroup);
    }
};

ORVANE_TEST_GUILESS_MAIN(LastPlaybackStateTest)
#include "tst_lastplaybackstate.moc"
