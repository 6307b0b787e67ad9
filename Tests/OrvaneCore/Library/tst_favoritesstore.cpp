/*
 * Checks a favourites store that keeps an ordered station list, a list of groups and a map from
 * station id to group id. Stores are built from lists or loaded from a file, changed by one
 * operation, and then compared by ids, assignments or as whole values. Slots ending in _data fill
 * the table that Qt Test feeds, row by row, to the slot of the same name. Two rules run through
 * the cases: a station matches a favourite by id or by stream address, and a refused operation
 * leaves the contents as they were.
 */
#include "OrvaneCore/Library/FavoritesStore.h"
#include "OrvaneCore/Support/Errors.h"
#include "OrvaneCore/Support/Json.h"
#include "OrvaneCore/Support/Uuid.h"

#include "Support/TempFolder.h"
#include "Support/TestMain.h"
#include "Support/TestStation.h"

#include <QDir>
#include <QtTest>

using TestSupport::TempFolder;
using Assignments = QMap<QString, QString>;
using OptionalText = std::optional<QString>;
// Lets a table column hold an optional text. An empty optional means "no group" or "nothing
// expected" and has to stay distinct from an empty text.
Q_DECLARE_METATYPE(OptionalText)

namespace {

// The name has a default because matching looks only at id and stream address; tests pass one just
// to show that it makes no difference.
Station station(const QString &id, const QString &stream, const QString &name = QStringLiteral("电台"))
{
    return TestSupport::makeStation(id, name, stream);
}

// Stations "0" ... "n-1" with the stream addresses "http://s/0" ...
QList<Station> numbered(int count)
{
    // Id, stream number and list offset are all the same number at the start, so a later order
    // such as "10234" reads directly as the original offsets.
    QList<Station> stations;
    for (int i = 0; i < count; ++i)
        stations.append(station(QString::number(i), QStringLiteral("http://s/%1").arg(i)));
    return stations;
}

// Reduces a list to its ids, so one comparison checks both which stations are left and their
// order.
QStringList ids(const QList<Station> &stations)
{
    QStringList result;
    for (const auto &s : stations)
        result.append(s.id);
    return result;
}

FavoriteGroup group(const QString &id, const QString &name)
{
    // A fixed creation time makes two groups with the same id and name equal. The fraction .25 has
    // an exact binary form, so it brings in no rounding.
    return FavoriteGroup{id, name, Timestamp::fromReferenceSeconds(700000000.25)};
}

// The result is a set, so the order in which a row lists its offsets has no influence on the move.
FavoritesStore::IndexSet indexSet(const QList<int> &offsets)
{
    return FavoritesStore::IndexSet(offsets.begin(), offsets.end());
}

// Comparing parsed values instead of bytes leaves key order and spacing in a saved file free to
// differ.
QJsonValue parsed(const QByteArray &bytes)
{
    return Json::parseValue(bytes);
}

} // namespace

class FavoritesStoreTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Stations are taken in order, and one is dropped if it matches a station already kept.
    // Assignments then survive only if both their favourite and their group exist.
    void construction_data()
    {
        QTest::addColumn<QList<Station>>("stations");
        QTest::addColumn<Assignments>("assignments");
        QTest::addColumn<QStringList>("keptIDs");
        QTest::addColumn<Assignments>("keptAssignments");

        // Both stations have stream x, so the second goes. Its assignment goes with it, although
        // group g itself exists.
        QTest::newRow("same stream, later one dropped with its assignment")
            << QList<Station>{station(QStringLiteral("1"), QStringLiteral("x")), station(QStringLiteral("2"), QStringLiteral("x"))}
            << Assignments{{QStringLiteral("1"), QStringLiteral("g")}, {QStringLiteral("2"), QStringLiteral("g")}}
            << QStringList{QStringLiteral("1")} << Assignments{{QStringLiteral("1"), QStringLiteral("g")}};
        QTest::newRow("same id")
            << QList<Station>{station(QStringLiteral("1"), QStringLiteral("x")), station(QStringLiteral("1"), QStringLiteral("y"))}
            << Assignments() << QStringList{QStringLiteral("1")} << Assignments();
        // An empty id is compared like any other, so these two match despite their different
        // streams.
        QTest::newRow("two empty ids are one favourite")
            << QList<Station>{station(QString(), QStringLiteral("x")), station(QString(), QStringLiteral("y"))}
            << Assignments() << QStringList{QString()} << Assignments();
        // The first id has a single accented letter, the second a plain e with a combining accent.
        // QString's own comparison tells them apart; the store treats them as one and keeps the
        // spelling that came first.
        QTest::newRow("canonically equivalent ids")
            << QList<Station>{station(QStringLiteral("caf\u00e9"), QStringLiteral("x")),
                              station(QStringLiteral("cafe\u0301"), QStringLiteral("y"))}
            << Assignments() << QStringList{QStringLiteral("caf\u00e9")} << Assignments();
        QTest::newRow("canonically equivalent streams")
            << QList<Station>{station(QStringLiteral("1"), QStringLiteral("http://s/caf\u00e9")),
                              station(QStringLiteral("2"), QStringLiteral("http://s/cafe\u0301"))}
            << Assignments{{QStringLiteral("2"), QStringLiteral("g")}} << QStringList{QStringLiteral("1")} << Assignments();
        // The third station matches the first by id and the second by stream. Dropping it must not
        // take away the assignment under id 1, which belongs to the first station.
        QTest::newRow("same id as one kept, same stream as another: dropped")
            << QList<Station>{station(QStringLiteral("1"), QStringLiteral("x")), station(QStringLiteral("2"), QStringLiteral("y")),
                              station(QStringLiteral("1"), QStringLiteral("y")), station(QStringLiteral("3"), QStringLiteral("z"))}
            << Assignments{{QStringLiteral("1"), QStringLiteral("g")}, {QStringLiteral("2"), QStringLiteral("g")}}
            << QStringList{QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")}
            << Assignments{{QStringLiteral("1"), QStringLiteral("g")}, {QStringLiteral("2"), QStringLiteral("g")}};
        // The second station goes for the first; the third matches only the
        // dropped second (by id), no kept one, so it stays.
        QTest::newRow("a match of a dropped station is kept")
            << QList<Station>{station(QStringLiteral("1"), QStringLiteral("x")), station(QStringLiteral("2"), QStringLiteral("x")),
                              station(QStringLiteral("2"), QStringLiteral("y"))}
            << Assignments() << QStringList{QStringLiteral("1"), QStringLiteral("2")} << Assignments();
        // The streams x and X differ only in case as well, so this row shows that both comparisons
        // respect case.
        QTest::newRow("ids differing in case are different")
            << QList<Station>{station(QStringLiteral("abc"), QStringLiteral("x")), station(QStringLiteral("ABC"), QStringLiteral("X"))}
            << Assignments() << QStringList{QStringLiteral("abc"), QStringLiteral("ABC")} << Assignments();
        // The entry for 0 names an unknown group and the one for 9 an unknown favourite; only the
        // entry for 1 has both ends.
        QTest::newRow("assignments to unknown groups and favourites pruned")
            << numbered(2)
            << Assignments{{QStringLiteral("0"), QStringLiteral("missing")}, {QStringLiteral("1"), QStringLiteral("g")},
                           {QStringLiteral("9"), QStringLiteral("g")}}
            << QStringList{QStringLiteral("0"), QStringLiteral("1")} << Assignments{{QStringLiteral("1"), QStringLiteral("g")}};
    }

    void construction()
    {
        QFETCH(QList<Station>, stations);
        // The alias is needed here: written out, the comma between QMap's template arguments would
        // split the macro's argument list.
        QFETCH(Assignments, assignments);
        QFETCH(QStringList, keptIDs);
        QFETCH(Assignments, keptAssignments);
        const FavoritesStore store(stations, {group(QStringLiteral("g"), QStringLiteral("G"))}, assignments);
        QCOMPARE(ids(store.favoriteStations()), keptIDs);
        QCOMPARE(store.favoriteGroupAssignments(), keptAssignments);
        QCOMPARE(store.favoriteGroups().size(), 1);
        // Whatever was dropped is still known as a favourite: no duplicate can come in.
        for (const Station &given : std::as_const(stations)) {
            QVERIFY(store.contains(given));
            // The add goes to a copy, so the constant original serves as the reference for
            // "nothing changed" at each station.
            FavoritesStore added = store;
            added.add(given);
            QCOMPARE(added, store);
        }
    }

    // Adding a station that already matches does nothing: the favourite keeps its id and name, and
    // no second entry appears.
    void addAndContainsMatchByIdOrStream()
    {
        FavoritesStore store({station(QStringLiteral("1"), QStringLiteral("http://a"))}, {}, {});
        const Station sameStream = station(QStringLiteral("2"), QStringLiteral("http://a"), QStringLiteral("别名"));
        QVERIFY(store.contains(sameStream));
        store.add(sameStream);
        QCOMPARE(ids(store.favoriteStations()), QStringList{QStringLiteral("1")});

        // Stream addresses are compared as text and not normalised, so a trailing slash is enough
        // to make another station.
        QVERIFY(!store.contains(station(QStringLiteral("3"), QStringLiteral("http://a/"))));
        store.add(station(QStringLiteral("3"), QStringLiteral("http://a/")));
        QCOMPARE(ids(store.favoriteStations()), (QStringList{QStringLiteral("1"), QStringLiteral("3")}));
    }

    void removeAndToggleTakeEveryMatch_data()
    {
        QTest::addColumn<bool>("toggle");
        QTest::newRow("remove") << false;
        QTest::newRow("toggle") << true;
    }

    // One station can match two favourites at once. Stopping at the first match would leave a
    // favourite behind that still answers to the station just removed.
    void removeAndToggleTakeEveryMatch()
    {
        QFETCH(bool, toggle);
        const FavoriteGroup g = group(QStringLiteral("g"), QStringLiteral("G"));
        FavoritesStore store(numbered(3), {g},
                             {{QStringLiteral("0"), QStringLiteral("g")}, {QStringLiteral("1"), QStringLiteral("g")},
                              {QStringLiteral("2"), QStringLiteral("g")}});
        // Matches favourite 0 by id and favourite 2 by stream address.
        const Station both = station(QStringLiteral("0"), QStringLiteral("http://s/2"));
        // The returned value says whether the station is a favourite after the call: false here,
        // and true when it is toggled back in below.
        if (toggle)
            QCOMPARE(store.toggle(both), false);
        else
            store.remove(both);
        QCOMPARE(ids(store.favoriteStations()), QStringList{QStringLiteral("1")});
        QCOMPARE(store.favoriteGroupAssignments(), (Assignments{{QStringLiteral("1"), QStringLiteral("g")}}));
        // The one left now stands first, and is found there.
        QCOMPARE(store.groupID(station(QStringLiteral("other"), QStringLiteral("http://s/1"))), OptionalText(QStringLiteral("g")));
        // Favourite 2 was removed through its stream address. This station has its id with a new
        // address, so a leftover entry for the id alone would be noticed.
        QVERIFY(!store.contains(station(QStringLiteral("2"), QStringLiteral("http://s/9"))));

        if (toggle) {
            // With no match left, the same station comes in as one new favourite at the end. The
            // assignment once held under id 0 does not come back with it.
            QCOMPARE(store.toggle(both), true);
            QCOMPARE(store.favoriteStations().last(), both);
            QCOMPARE(store.groupID(both), OptionalText());
        }
    }

    // The destination is a gap in the list as it stood before the move, so 0 to 5 are valid for
    // five favourites and 5 means the end. The result is true only if the order really changed;
    // offsets or destinations out of range change nothing.
    void moveFavorites_data()
    {
        QTest::addColumn<QList<int>>("offsets");
        QTest::addColumn<int>("destination");
        QTest::addColumn<bool>("moved");
        QTest::addColumn<QString>("order");

        QTest::newRow("empty offsets") << QList<int>{} << 0 << false << "01234";
        QTest::newRow("offset equal to count") << QList<int>{5} << 0 << false << "01234";
        QTest::newRow("negative offset") << QList<int>{-1} << 0 << false << "01234";
        QTest::newRow("destination count + 1") << QList<int>{0} << 6 << false << "01234";
        QTest::newRow("negative destination") << QList<int>{1} << -1 << false << "01234";
        // Gap 1 lies directly behind item 0, so the item would land where it already is. Gap 2 is
        // the first one that moves it.
        QTest::newRow("0 to 1 changes nothing") << QList<int>{0} << 1 << false << "01234";
        QTest::newRow("last to count changes nothing") << QList<int>{4} << 5 << false << "01234";
        QTest::newRow("0 to 2 swaps") << QList<int>{0} << 2 << true << "10234";
        QTest::newRow("3 to front") << QList<int>{3} << 0 << true << "30124";
        // Taking out 0 and 2 leaves 1, 3, 4. Gap 4 was in front of item 4, so the pair goes in
        // there: 1, 3, 0, 2, 4.
        QTest::newRow("0 and 2 to 4") << QList<int>{0, 2} << 4 << true << "13024";
        QTest::newRow("first to the end") << QList<int>{0} << 5 << true << "12340";
        // The moved items keep their list order 1, 3, 4 and not the order in which the offsets are
        // given.
        QTest::newRow("block to front keeps its order") << QList<int>{4, 1, 3} << 0 << true << "13402";
    }

    void moveFavorites()
    {
        QFETCH(QList<int>, offsets);
        QFETCH(int, destination);
        QFETCH(bool, moved);
        QFETCH(QString, order);
        // Assignments are keyed by id and not by position, so no move may alter them.
        const Assignments assignments{{QStringLiteral("2"), QStringLiteral("g")}};
        FavoritesStore store(numbered(5), {group(QStringLiteral("g"), QStringLiteral("G"))}, assignments);
        QCOMPARE(store.moveFavorites(indexSet(offsets), destination), moved);
        QCOMPARE(ids(store.favoriteStations()).join(QString()), order);
        QCOMPARE(store.favoriteGroupAssignments(), assignments);
        // Matching 0 by id and 4 by stream: the one that now stands first.
        const Station tie = station(QStringLiteral("0"), QStringLiteral("http://s/4"));
        // Derives the winner from the expected order: in "30124" favourite 0 comes before 4, while
        // in "13402" favourite 4 comes first. A lookup still using the old positions would fail in
        // the second case.
        const QString first = order.indexOf(u'0') < order.indexOf(u'4') ? QStringLiteral("0") : QStringLiteral("4");
        // QVERIFY leaves the test when it fails, so the next line never dereferences an empty
        // result.
        QVERIFY(store.favoriteMatching(tie));
        QCOMPARE(store.favoriteMatching(tie)->id, first);
    }

    // Offsets and destination count within the group's own list, and the new order is dealt back
    // into the places the group holds in the full list. Group g holds places 1 and 3; moving its
    // second member to the front puts 3 before 1 there and gives 0, 3, 2, 1, 4.
    void moveFavoritesInGroup_data()
    {
        QTest::addColumn<OptionalText>("groupID");
        QTest::addColumn<QList<int>>("offsets");
        QTest::addColumn<int>("destination");
        QTest::addColumn<bool>("moved");
        QTest::addColumn<QString>("order");

        // Favourites 0-4; 1 and 3 are in g; 2 was in a group that is deleted
        // before the move and is ungrouped with 0 and 4.
        QTest::newRow("group member to the group's front") << OptionalText(QStringLiteral("g")) << QList<int>{1} << 0 << true << "03214";
        // The ungrouped favourites 0, 2, 4 become 2, 4, 0 and return to places 0, 2 and 4, while 1
        // and 3 stay put: 2, 1, 4, 3, 0.
        QTest::newRow("ungrouped, first to the end") << OptionalText() << QList<int>{0} << 3 << true << "21430";
        QTest::newRow("group, no change") << OptionalText(QStringLiteral("g")) << QList<int>{0} << 1 << false << "01234";
        // Offset 2 would be valid in the full list of five, but the group has only two members.
        QTest::newRow("offset beyond the group") << OptionalText(QStringLiteral("g")) << QList<int>{2} << 0 << false << "01234";
        QTest::newRow("unknown group") << OptionalText(QStringLiteral("x")) << QList<int>{0} << 0 << false << "01234";
    }

    void moveFavoritesInGroup()
    {
        QFETCH(OptionalText, groupID);
        QFETCH(QList<int>, offsets);
        QFETCH(int, destination);
        QFETCH(bool, moved);
        QFETCH(QString, order);
        FavoritesStore store(numbered(5), {group(QStringLiteral("g"), QStringLiteral("G")), group(QStringLiteral("h"), QStringLiteral("H"))},
                             {{QStringLiteral("1"), QStringLiteral("g")}, {QStringLiteral("3"), QStringLiteral("g")},
                              {QStringLiteral("2"), QStringLiteral("h")}});
        // Deleting the group first frees favourite 2, so the ungrouped rows also show that such a
        // favourite is counted at once.
        store.deleteGroup(QStringLiteral("h"));
        QCOMPARE(store.moveFavorites(groupID, indexSet(offsets), destination), moved);
        QCOMPARE(ids(store.favoriteStations()).join(QString()), order);
        // Looks up each favourite by id after the move, since a position index that was not
        // brought up to date would still give the old places.
        for (qsizetype i = 0; i < store.favoriteStations().size(); ++i)
            QCOMPARE(store.position(store.favoriteStations().at(i).id), std::optional<qsizetype>(i));
        // Moving inside a group changes the order only; g still has its two members.
        QCOMPARE(ids(store.favoriteStations(OptionalText(QStringLiteral("g")))).size(), 2);
    }

    void favoriteStationsInGroup()
    {
        FavoritesStore store(numbered(2), {group(QStringLiteral("g"), QStringLiteral("G"))},
                             {{QStringLiteral("0"), QStringLiteral("g")}, {QStringLiteral("1"), QStringLiteral("g")}});
        // An empty optional asks for the ungrouped favourites. An unknown group id gives an empty
        // list and does not fall back to them.
        QVERIFY(store.favoriteStations(OptionalText()).isEmpty());
        QVERIFY(store.favoriteStations(OptionalText(QStringLiteral("unknown"))).isEmpty());
        QCOMPARE(ids(store.favoriteStations(OptionalText(QStringLiteral("g")))), (QStringList{QStringLiteral("0"), QStringLiteral("1")}));
        QCOMPARE(store.groupCounts().ungrouped, 0);
        QCOMPARE(store.groupCounts().byGroup, (QHash<QString, qsizetype>{{QStringLiteral("g"), 2}}));

        // A station known only by its stream address finds the stored favourite's group.
        QCOMPARE(store.groupID(station(QStringLiteral("other"), QStringLiteral("http://s/1"))), OptionalText(QStringLiteral("g")));
        // A station that is no favourite gets the same empty answer as an ungrouped favourite, so
        // callers need contains() to tell the two apart.
        QCOMPARE(store.groupID(station(QStringLiteral("other"), QStringLiteral("http://elsewhere"))), OptionalText());

        // Deleting a group keeps its favourites in their order and only ungroups them. The group
        // also leaves the counts entirely instead of staying there with zero.
        store.deleteGroup(QStringLiteral("g"));
        QVERIFY(store.favoriteGroups().isEmpty());
        QVERIFY(store.favoriteGroupAssignments().isEmpty());
        QCOMPARE(ids(store.favoriteStations(OptionalText())), (QStringList{QStringLiteral("0"), QStringLiteral("1")}));
        QCOMPARE(store.groupCounts().ungrouped, 2);
        QVERIFY(store.groupCounts().byGroup.isEmpty());

        // Deleting an id that is no longer there has to be harmless, and comparing whole stores
        // covers groups, assignments and stations together.
        const FavoritesStore before = store;
        store.deleteGroup(QStringLiteral("g"));
        QCOMPARE(store, before);
    }

    // Each row fills at most one of the two result columns. With both empty the name is refused,
    // since nothing is left of it after trimming.
    void createGroup_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<OptionalText>("existingID"); // the group returned when one matches
        QTest::addColumn<OptionalText>("newName");    // the name of a new group

        // Trimming comes before the comparison, and case is ignored in it, so this finds the
        // existing group "rock" instead of making a second one.
        QTest::newRow("case and surrounding blanks") << "  Rock \n" << OptionalText(QStringLiteral("rock")) << OptionalText();
        QTest::newRow("diacritics") << QStringLiteral("Café") << OptionalText(QStringLiteral("cafe")) << OptionalText();
        QTest::newRow("diacritics both ways") << "CAFE" << OptionalText(QStringLiteral("cafe")) << OptionalText();
        // Full-width letters are not folded to their ordinary forms, unlike case and accents, so
        // this becomes a group of its own.
        QTest::newRow("width is not ignored") << QStringLiteral("ｒｏｃｋ") << OptionalText() << OptionalText(QStringLiteral("ｒｏｃｋ"));
        QTest::newRow("new name trimmed") << "\t爵士 " << OptionalText() << OptionalText(QStringLiteral("爵士"));
        QTest::newRow("blank") << " \n " << OptionalText() << OptionalText();
        QTest::newRow("empty") << "" << OptionalText() << OptionalText();
    }

    void createGroup()
    {
        QFETCH(QString, name);
        QFETCH(OptionalText, existingID);
        QFETCH(OptionalText, newName);
        FavoritesStore store({}, {group(QStringLiteral("rock"), QStringLiteral("rock")), group(QStringLiteral("cafe"), QStringLiteral("cafe"))}, {});
        const FavoritesStore before = store;
        // Taken before the call, so that the new group's creation time can be checked to lie
        // between this moment and the one after it.
        const Timestamp start = Timestamp::now();
        const auto created = store.createGroup(name);

        // A matching name returns the group already there and leaves the store equal to its
        // earlier copy; the spelling that was typed is not taken over.
        if (existingID) {
            QVERIFY(created);
            QCOMPARE(created->id, *existingID);
            QCOMPARE(store, before);
        } else if (newName) {
            QVERIFY(created);
            QCOMPARE(created->name, *newName);
            QCOMPARE(store.favoriteGroups().size(), 3);
            QCOMPARE(store.favoriteGroups().last(), *created);
            // Parsing the id and writing it out again proves two things: that it is a UUID, and
            // that it is spelled in the upper-case form.
            const auto uuid = Uuid::fromText(created->id);
            QVERIFY(uuid);
            QCOMPARE(created->id, Uuid::upperText(*uuid));
            QVERIFY(created->createdAt >= start && created->createdAt <= Timestamp::now());
        } else {
            QVERIFY(!created);
            QCOMPARE(store, before);
        }
    }

    // A new name is trimmed, must not be blank and must not match another group's name, with case
    // and accents ignored. The group being renamed is left out of that check, or changing the case
    // of its own name would be refused.
    void renameGroup_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("renamed");
        QTest::addColumn<QString>("storedName");

        QTest::newRow("own name in another case") << "g1" << "ROCK" << true << "ROCK";
        // An unchanged name still reports success; the result says that the name was accepted, not
        // that it differs.
        QTest::newRow("same name") << "g1" << "Rock" << true << "Rock";
        QTest::newRow("trimmed new name") << "g1" << "  Blues\n" << true << "Blues";
        QTest::newRow("another group's name, other case") << "g1" << "jazz" << false << "Rock";
        QTest::newRow("another group's name, accented") << "g1" << QStringLiteral("Jàzz") << false << "Rock";
        QTest::newRow("blank") << "g1" << "   " << false << "Rock";
        // Group ids respect case, unlike group names, so "G1" does not find "g1".
        QTest::newRow("unknown id") << "G1" << "Blues" << false << "Rock";
    }

    void renameGroup()
    {
        QFETCH(QString, id);
        QFETCH(QString, name);
        QFETCH(bool, renamed);
        QFETCH(QString, storedName);
        FavoritesStore store({}, {group(QStringLiteral("g1"), QStringLiteral("Rock")), group(QStringLiteral("g2"), QStringLiteral("Jazz"))}, {});
        QCOMPARE(store.renameGroup(id, name), renamed);
        QCOMPARE(store.favoriteGroups().at(0).name, storedName);
        // The second group keeps its name in each row, whether the rename is accepted or refused.
        QCOMPARE(store.favoriteGroups().at(1).name, QStringLiteral("Jazz"));
    }

    // The result tells whether the request was valid, not whether something changed. It is false
    // for an unknown group or a station that is no favourite, and the assignments then stay as
    // they were.
    void assign_data()
    {
        QTest::addColumn<Station>("target");
        QTest::addColumn<OptionalText>("groupID");
        QTest::addColumn<bool>("result");
        QTest::addColumn<Assignments>("assignments");

        const Assignments initial{{QStringLiteral("0"), QStringLiteral("g")}};
        QTest::newRow("to another group") << station(QStringLiteral("0"), QStringLiteral("http://s/0")) << OptionalText(QStringLiteral("h")) << true
                                          << Assignments{{QStringLiteral("0"), QStringLiteral("h")}};
        QTest::newRow("unknown group keeps the earlier one") << station(QStringLiteral("0"), QStringLiteral("http://s/0"))
                                                             << OptionalText(QStringLiteral("x")) << false << initial;
        // Favourite 1 has no group to lose, yet the call succeeds and favourite 0 keeps its own
        // assignment.
        QTest::newRow("none for an ungrouped favourite") << station(QStringLiteral("1"), QStringLiteral("http://s/1")) << OptionalText() << true
                                                         << initial;
        QTest::newRow("none ungroups") << station(QStringLiteral("0"), QStringLiteral("http://s/0")) << OptionalText() << true << Assignments();
        // The entry goes under the stored favourite's id "1". An entry under "other" would belong
        // to no favourite.
        QTest::newRow("by stream address, under the stored id")
            << station(QStringLiteral("other"), QStringLiteral("http://s/1")) << OptionalText(QStringLiteral("h")) << true
            << Assignments{{QStringLiteral("0"), QStringLiteral("g")}, {QStringLiteral("1"), QStringLiteral("h")}};
        QTest::newRow("no favourite") << station(QStringLiteral("9"), QStringLiteral("http://s/9")) << OptionalText(QStringLiteral("g")) << false
                                      << initial;
        // A station matching one favourite by id and another by stream address
        // belongs to the one that stands first.
        QTest::newRow("id of the second, stream of the first")
            << station(QStringLiteral("1"), QStringLiteral("http://s/0")) << OptionalText(QStringLiteral("h")) << true
            << Assignments{{QStringLiteral("0"), QStringLiteral("h")}};
        // Here the id match wins and in the row above the stream match does, so the place in the
        // list decides and not the kind of match.
        QTest::newRow("id of the first, stream of the second")
            << station(QStringLiteral("0"), QStringLiteral("http://s/1")) << OptionalText(QStringLiteral("h")) << true
            << Assignments{{QStringLiteral("0"), QStringLiteral("h")}};
        // No favourite has this stream address, so only the id can match. The entry uses the
        // spelling stored with the favourite, not the one passed in.
        QTest::newRow("canonically equivalent id") << station(QStringLiteral("cafe\u0301"), QStringLiteral("http://s/9"))
                                                   << OptionalText(QStringLiteral("h")) << true
                                                   << Assignments{{QStringLiteral("0"), QStringLiteral("g")},
                                                                  {QStringLiteral("caf\u00e9"), QStringLiteral("h")}};
    }

    void assign()
    {
        QFETCH(Station, target);
        QFETCH(OptionalText, groupID);
        QFETCH(bool, result);
        QFETCH(Assignments, assignments);
        QList<Station> stations = numbered(2);
        // Gives the row with the equivalent id something to match; in the other rows this
        // favourite has no influence on the result.
        stations.append(station(QStringLiteral("caf\u00e9"), QStringLiteral("http://s/c")));
        FavoritesStore store(stations, {group(QStringLiteral("g"), QStringLiteral("G")), group(QStringLiteral("h"), QStringLiteral("H"))},
                             {{QStringLiteral("0"), QStringLiteral("g")}});
        QCOMPARE(store.assign(target, groupID), result);
        QCOMPARE(store.favoriteGroupAssignments(), assignments);
    }

    // A file may hold an object with stations, groups and assignments, or a bare array of
    // stations, which loads without groups.
    void loadFile_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QStringList>("stationIDs");
        QTest::addColumn<int>("groupCount");
        QTest::addColumn<Assignments>("assignments");

        // The keys extra, color and version are skipped, and a null country is accepted as absent.
        // The assignment of Z names no favourite and is pruned on loading, just as in the
        // constructor.
        QTest::newRow("object form, unknown keys, sub-millisecond dates")
            << QByteArray("{\"favoriteStations\":[{\"id\":\"A\",\"name\":\"甲\",\"streamURL\":\"http://a\",\"tags\":[],\"extra\":1},"
                          "{\"id\":\"B\",\"name\":\"乙\",\"streamURL\":\"http://b\",\"tags\":[\"pop\"],\"country\":null}],"
                          "\"favoriteGroups\":[{\"id\":\"G\",\"name\":\"晚上\",\"createdAt\":760000000.123456789,\"color\":\"red\"}],"
                          "\"favoriteGroupAssignments\":{\"B\":\"G\",\"Z\":\"G\"},\"version\":3}")
            << QStringList{QStringLiteral("A"), QStringLiteral("B")} << 1 << Assignments{{QStringLiteral("B"), QStringLiteral("G")}};
        // A and C share a stream address, so C is dropped by the same first-come rule that applies
        // to lists given to the constructor.
        QTest::newRow("bare array, de-duplicated")
            << QByteArray("[{\"id\":\"A\",\"name\":\"甲\",\"streamURL\":\"http://a\",\"tags\":[]},"
                          "{\"id\":\"C\",\"name\":\"丙\",\"streamURL\":\"http://a\",\"tags\":[]},"
                          "{\"id\":\"B\",\"name\":\"乙\",\"streamURL\":\"http://b\",\"tags\":[]}]")
            << QStringList{QStringLiteral("A"), QStringLiteral("B")} << 0 << Assignments();
        QTest::newRow("empty array") << QByteArray("[]") << QStringList() << 0 << Assignments();
    }

    void loadFile()
    {
        QFETCH(QByteArray, content);
        QFETCH(QStringList, stationIDs);
        QFETCH(int, groupCount);
        QFETCH(Assignments, assignments);
        TempFolder folder;
        const auto store = FavoritesStore::load(folder.write(QStringLiteral("favorites.json"), content));
        QCOMPARE(ids(store.favoriteStations()), stationIDs);
        QCOMPARE(store.favoriteGroups().size(), groupCount);
        QCOMPARE(store.favoriteGroupAssignments(), assignments);
    }

    // One bad part makes the whole load fail; the store does not come back with the remaining
    // parts. In the object form the groups key is required even when there are no groups.
    void loadFileFailures_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("object without favoriteGroups")
            << QByteArray("{\"favoriteStations\":[],\"favoriteGroupAssignments\":{}}");
        QTest::newRow("group without createdAt")
            << QByteArray("{\"favoriteStations\":[],\"favoriteGroups\":[{\"id\":\"G\",\"name\":\"n\"}],\"favoriteGroupAssignments\":{}}");
        QTest::newRow("assignment to a number")
            << QByteArray("{\"favoriteStations\":[],\"favoriteGroups\":[],\"favoriteGroupAssignments\":{\"A\":1}}");
        // Tags may be an empty array, as in the rows that load, but the key itself has to be
        // there.
        QTest::newRow("array with a station lacking tags")
            << QByteArray("[{\"id\":\"A\",\"name\":\"甲\",\"streamURL\":\"http://a\"}]");
        QTest::newRow("not JSON") << QByteArray("{\"favoriteStations\":");
    }

    void loadFileFailures()
    {
        QFETCH(QByteArray, content);
        TempFolder folder;
        // Passes only if a DecodingError is thrown; a normal return or an exception of an
        // unrelated type fails the row.
        QVERIFY_THROWS_EXCEPTION(DecodingError, FavoritesStore::load(folder.write(QStringLiteral("favorites.json"), content)));
    }

    // A missing file is an ordinary state and gives an empty store, unlike a damaged one, which
    // throws. Loading must not create the file either.
    void missingFileIsEmpty()
    {
        TempFolder folder;
        QCOMPARE(FavoritesStore::load(folder.filePath(QStringLiteral("favorites.json"))), FavoritesStore());
        QVERIFY(!folder.exists(QStringLiteral("favorites.json")));
    }

    void saveAndLoadRoundTrip()
    {
        // Holds values that are easily lost in a round trip: blanks around a stream address, a
        // fractional and a negative creation time, and optional fields present in A but absent in
        // B. The parsed comparison below would also notice if B's absent fields were written out
        // as null.
        const QByteArray fixture(
            "{\"favoriteStations\":[{\"id\":\"A\",\"name\":\"甲\",\"streamURL\":\" http://a \",\"tags\":[\"news\"],"
            "\"homepageURL\":\"https://a.example\",\"faviconURL\":\"bundle://asiafm_new_cover\",\"country\":\"China\",\"language\":\"chinese\"},"
            "{\"id\":\"B\",\"name\":\"乙\",\"streamURL\":\"http://b\",\"tags\":[]}],"
            "\"favoriteGroups\":[{\"id\":\"9F3C1A2B-0D4E-4F5A-8B6C-7D8E9F0A1B2C\",\"name\":\"Café\",\"createdAt\":760000000.1234567},"
            "{\"id\":\"g\",\"name\":\"rock\",\"createdAt\":-12.5}],"
            "\"favoriteGroupAssignments\":{\"B\":\"9F3C1A2B-0D4E-4F5A-8B6C-7D8E9F0A1B2C\"}}");
        TempFolder folder;
        const QString path = folder.write(QStringLiteral("favorites.json"), fixture);
        const auto store = FavoritesStore::load(path);

        // Neither folder on this path exists yet, so save() has to create them both.
        const QString savedPath = folder.filePath(QStringLiteral("new/folder/favorites.json"));
        store.save(savedPath);
        // The first comparison checks the saved text against the fixture, the second the reloaded
        // store against the original. Together they catch a loss that saving and loading would
        // otherwise share unnoticed.
        QCOMPARE(parsed(folder.read(QStringLiteral("new/folder/favorites.json"))), parsed(fixture));
        QCOMPARE(FavoritesStore::load(savedPath), store);
    }

    // Saving over a file that cannot be decoded must not destroy it: the old file is kept under
    // another name, and the new contents take its place.
    void saveSetsAnUnreadableFileAside()
    {
        TempFolder folder;
        const QString path = folder.write(QStringLiteral("favorites.json"), "{\"favoriteStations\":[");
        // Makes sure that the cut-off text really is undecodable, since the rest of the test has
        // no meaning otherwise.
        QVERIFY_THROWS_EXCEPTION(DecodingError, FavoritesStore::load(path));
        const FavoritesStore store(numbered(1), {}, {});
        store.save(path);
        QCOMPARE(FavoritesStore::load(path), store);
        // Only the beginning of the new name is fixed here, so the test does not depend on what
        // save() appends to it.
        const QStringList aside = QDir(folder.path()).entryList({QStringLiteral("favorites.json.unreadable-*")}, QDir::Files);
        QCOMPARE(aside.size(), 1);
        // The bytes are unchanged, so whatever the damaged file still held can be recovered by
        // hand.
        QCOMPARE(folder.read(aside.first()), QByteArray("{\"favoriteStations\":["));
    }
};

// The include after this line brings in the meta-object code that Qt's moc generates, which a
// Q_OBJECT class defined in a source file needs. It has to come after the class definition.
ORVANE_TEST_GUILESS_MAIN(FavoritesStoreTest)
#include "tst_favoritesstore.moc"
