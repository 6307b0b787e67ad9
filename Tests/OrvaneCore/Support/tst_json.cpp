// The strict JSON helpers, exercised through a small family of records that
// nest the way the real ones do: a library holds playlists, a playlist holds
// a featured track and a list of tracks.

#include "OrvaneCore/Support/Json.h"
#include "OrvaneCore/Support/OutsideNumber.h"
#include "OrvaneCore/Support/Uuid.h"
#include "Support/TestMain.h"

#include "Support/CategoryLog.h"

#include <QRegularExpression>
#include <QTest>

#include <cmath>
#include <limits>

namespace {

// Stands for an enumeration that travels as text. The enumerators keep their default values, so
// Calm is 0, and the failures table relies on that when it puts the number 0 under "mood" and
// expects a refusal.
enum class Mood { Calm, Lively };

// With two moods, whatever is not Calm is written as "lively". A third enumerator would be written
// as "lively" too and come back as Lively, so it needs its own branch here and in moodFromString.
QString toString(Mood mood)
{
    return mood == Mood::Calm ? QStringLiteral("calm") : QStringLiteral("lively");
}

// The inverse of toString for the two moods. The comparison is exact, so "calm" gives Calm while
// "Calm" gives nullopt. On its own nullopt means an unknown word; decodePlaylist hands this
// function to Json::optionalEnum, and the failures table expects that to become an error at
// "mood", not an absent mood.
std::optional<Mood> moodFromString(const QString &raw)
{
    if (raw == u"calm")
        return Mood::Calm;
    if (raw == u"lively")
        return Mood::Lively;
    return std::nullopt;
}

// The innermost record. The defaulted comparison covers both fields and tells plays == 0 from an
// absent plays. The field order matters, because decodeTrack and the fixtures fill the struct by
// position.
struct Track
{
    QString title;
    std::optional<qint64> plays;
    bool operator==(const Track &) const = default;
};

// Carries one field for each kind of helper under test. The defaulted comparison includes every
// field, but it can only reveal a lost one if the fixture gives it a value other than its default.
// A new field therefore needs a line in decodePlaylist and encodePlaylist, a distinct value in
// fullPlaylist and an entry in the key lists of roundTrip_data.
struct Playlist
{
    QUuid id;
    QString name;
    // These defaults are part of the fixtures: minimalPlaylist leaves shared and rating unset and
    // still expects both keys to be written.
    bool shared = false;
    double rating = 0;
    Track featured;
    QList<Track> tracks;
    std::optional<QUrl> homepage;
    std::optional<Mood> mood;
    std::optional<QStringList> tags;
    Timestamp created;
    std::optional<Timestamp> played;
    bool operator==(const Playlist &) const = default;
};

// The top record. Comparing two libraries compares the whole tree below them, which lets roundTrip
// and lenientInput check a decoded result in one step.
struct Library
{
    QList<Playlist> playlists;
    std::optional<Playlist> pinned;
    bool operator==(const Library &) const = default;
};

// Braced initialisers are evaluated from left to right, so title is read before plays, and if both
// were broken the error would concern title.
Track decodeTrack(const QJsonObject &object)
{
    return Track{Json::requireString(object, u"title"), Json::optionalInteger(object, u"plays")};
}

QJsonObject encodeTrack(const Track &track)
{
    QJsonObject object;
    object.insert(QStringLiteral("title"), track.title);
    Json::putOptional(object, QStringLiteral("plays"), track.plays);
    return object;
}

// Reads the keys one after another; the first broken one throws, so a half-filled playlist never
// reaches the caller. Keys it does not ask for are left alone, which the unknown-key rows of
// lenientInput depend on.
Playlist decodePlaylist(const QJsonObject &object)
{
    Playlist playlist;
    playlist.id = Json::requireUuid(object, u"id");
    playlist.name = Json::requireString(object, u"name");
    playlist.shared = Json::requireBool(object, u"shared");
    playlist.rating = Json::requireDouble(object, u"rating");
    // Json::require hands its callback a raw value, so the lambda first turns it into an object; a
    // list in this place fails at "featured" itself. requireList below takes decodeTrack directly,
    // since that call already works on objects.
    playlist.featured = Json::require(object, u"featured",
                                      [](const QJsonValue &value) { return decodeTrack(Json::toObject(value)); });
    playlist.tracks = Json::requireList(object, u"tracks", decodeTrack);
    playlist.homepage = Json::optionalUrl(object, u"homepage");
    playlist.mood = Json::optionalEnum(object, u"mood", moodFromString);
    playlist.tags = Json::optionalStringList(object, u"tags");
    // The two dates use different forms on purpose: created is a number of seconds, played is ISO
    // 8601 text. The failures table swaps the forms and expects a refusal each way, so this line
    // and its counterpart in encodePlaylist must change together.
    playlist.created = Json::requireDate(object, u"created", DateForm::ReferenceSeconds);
    playlist.played = Json::optionalDate(object, u"played", DateForm::Iso8601);
    return playlist;
}

// Mirrors decodePlaylist key by key. Required fields use insert and so appear even when they hold
// a default, while optional ones go through putOptional, which leaves the key out when there is no
// value. The exact key lists in roundTrip_data check that difference.
QJsonObject encodePlaylist(const Playlist &playlist)
{
    QJsonObject object;
    object.insert(QStringLiteral("id"), Json::fromUuid(playlist.id));
    object.insert(QStringLiteral("name"), playlist.name);
    object.insert(QStringLiteral("shared"), playlist.shared);
    object.insert(QStringLiteral("rating"), playlist.rating);
    object.insert(QStringLiteral("featured"), encodeTrack(playlist.featured));
    object.insert(QStringLiteral("tracks"), Json::encodeList(playlist.tracks, encodeTrack));
    Json::putOptional(object, QStringLiteral("homepage"), playlist.homepage, Json::fromUrl);
    Json::putOptional(object, QStringLiteral("mood"), playlist.mood, [](Mood mood) { return toString(mood); });
    Json::putOptional(object, QStringLiteral("tags"), playlist.tags, Json::fromStringList);
    object.insert(QStringLiteral("created"), Json::fromDate(playlist.created, DateForm::ReferenceSeconds));
    Json::putOptional(object, QStringLiteral("played"), playlist.played,
                      [](const Timestamp &date) { return Json::fromDate(date, DateForm::Iso8601); });
    return object;
}

Library decodeLibrary(const QJsonObject &object)
{
    Library library;
    library.playlists = Json::requireList(object, u"playlists", decodePlaylist);
    // An absent or null "pinned" gives no playlist, but one that is present must decode fully. A
    // broken field in it is an error such as "pinned.name", not a reason to treat the whole record
    // as absent.
    library.pinned = Json::optional(object, u"pinned",
                                    [](const QJsonValue &value) { return decodePlaylist(Json::toObject(value)); });
    return library;
}

QJsonObject encodeLibrary(const Library &library)
{
    QJsonObject object;
    object.insert(QStringLiteral("playlists"), Json::encodeList(library.playlists, encodePlaylist));
    Json::putOptional(object, QStringLiteral("pinned"), library.pinned,
                      [](const Playlist &playlist) { return encodePlaylist(playlist); });
    return object;
}

// Builds a playlist with every optional set, where seed makes the id, rating, homepage and dates
// differ. Seed 1 gives an id ending in 51, shared false and rating 5.25. The seed must be a single
// digit from 0 to 9, since it supplies the last character of the UUID and a longer number would
// make that text too long.
Playlist fullPlaylist(const QString &name, int seed)
{
    Playlist playlist;
    playlist.id = QUuid::fromString(QStringLiteral("E621E1F8-C36C-495A-93FC-0C247A3E6E5%1").arg(seed));
    playlist.name = name;
    playlist.shared = seed % 2 == 0;
    // Quarters are exact in binary, so the rating can be compared for equality after its trip
    // through JSON text.
    playlist.rating = 4.25 + seed;
    playlist.featured = Track{QStringLiteral("晴天"), 12};
    // The three play counts cover a normal value, an absent one and zero. The zero shows that a
    // count of 0 is written and read as a value; lenientInput later nulls exactly this third
    // count, so the list must keep its order and length.
    playlist.tracks = {Track{QStringLiteral("稻香"), 3}, Track{QStringLiteral("夜曲"), std::nullopt},
                       Track{QStringLiteral("七里香"), 0}};
    // QString::arg replaces the lowest-numbered marker, here the %1 at the end. The escapes %94
    // and %8F also look like markers, numbered 94 and 8, and survive only because 1 is lower. A
    // second arg call on this string would damage the path.
    playlist.homepage = QUrl(QStringLiteral("https://radio.example.com/%E7%94%B5%E5%8F%B0?id=%1").arg(seed));
    playlist.mood = Mood::Lively;
    playlist.tags = QStringList{QStringLiteral("华语"), QStringLiteral("流行")};
    // The fraction checks that the seconds form keeps parts of a second, whereas played below uses
    // whole seconds.
    playlist.created = Timestamp::fromReferenceSeconds(762768000.123456 + seed);
    playlist.played = Timestamp::fromReferenceSeconds(762771600 + seed);
    return playlist;
}

// The counterpart of fullPlaylist: the optionals of the playlist and of its featured track stay
// unset, so their keys must be missing from the output. The id ends in a letter to give the
// upper-case check something to look at, and created is negative to cover a time before the
// reference point.
Playlist minimalPlaylist()
{
    Playlist playlist;
    playlist.id = QUuid::fromString(QStringLiteral("00000000-0000-4000-8000-00000000000A"));
    playlist.name = QString();
    playlist.featured = Track{QStringLiteral("x"), std::nullopt};
    playlist.created = Timestamp::fromReferenceSeconds(-1.5);
    return playlist;
}

// The document that lenientInput and failures edit. Their paths depend on its shape: two
// playlists, three tracks in each, two tags and a pinned playlist. Seeds 1, 2 and 3 keep the
// playlists distinct, so one decoded into the wrong place would not compare equal.
Library baseLibrary()
{
    return Library{{fullPlaylist(QStringLiteral("周末金曲"), 1), fullPlaylist(QStringLiteral("深夜电台"), 2)},
                   fullPlaylist(QStringLiteral("置顶"), 3)};
}

// Sets (or, with an undefined value, removes) the value at a path such as
// "playlists[1].featured.title" inside a JSON value.
QJsonValue edited(const QJsonValue &root, QStringView path, const QJsonValue &value)
{
    // The path is used up, so the new value replaces whatever stood here. This ends the recursion:
    // each level below strips one step from the path and stores the result of the next in its own
    // copy, leaving root untouched.
    if (path.isEmpty())
        return value;
    // An index step. For "[1].featured.title" close is 2, index is 1 and rest becomes
    // "featured.title" once the dot is dropped. The path must have its closing bracket, and the
    // index must name an existing element, as nothing here checks either.
    if (path.startsWith(u'[')) {
        const qsizetype close = path.indexOf(u']');
        const int index = path.mid(1, close - 1).toInt();
        QStringView rest = path.mid(close + 1);
        if (rest.startsWith(u'.'))
            rest = rest.mid(1);
        QJsonArray array = root.toArray();
        // Removal is done by the level that holds the element, and only on the last step of the
        // path. Later elements then move down by one.
        if (rest.isEmpty() && value.isUndefined())
            array.removeAt(index);
        else
            array[index] = edited(array.at(index), rest, value);
        return array;
    }
    // A key step runs up to the next dot or bracket. "playlists[1].name" gives the key "playlists"
    // and the rest "[1].name"; the bracket stays because the next call recognises an index by it,
    // while a dot is only a separator and is dropped.
    qsizetype end = 0;
    while (end < path.size() && path[end] != u'.' && path[end] != u'[')
        ++end;
    const QString key = path.left(end).toString();
    QStringView rest = path.mid(end);
    if (rest.startsWith(u'.'))
        rest = rest.mid(1);
    // A missing key reads as undefined and toObject() turns that into an empty object, so a path
    // can also add something new, as "playlists[0].featured.colour" does. For the same reason a
    // mistyped path adds a key instead of failing.
    QJsonObject object = root.toObject();
    if (rest.isEmpty() && value.isUndefined())
        object.remove(key);
    else
        object.insert(key, edited(object.value(key), rest, value));
    return object;
}

// Undefined is distinct from JSON null. The edit tables use it to delete a key, and documents_data
// uses it to mark bytes that must be refused, where null could not serve because it is itself a
// legal result.
const QJsonValue removed(QJsonValue::Undefined);

} // namespace

// Registers Library with Qt's meta-type system so that it can be a column of test data. The macro
// has to stand outside the unnamed namespace and after Library is complete.
Q_DECLARE_METATYPE(Library)

class TestJson : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test pairs the slots by name: roundTrip_data fills a table and roundTrip then runs once
    // for each row. Renaming one of a pair without the other leaves the test without its data.
    void roundTrip_data();
    void roundTrip();
    void lenientInput_data();
    void lenientInput();
    void failures_data();
    void failures();
    void integers_data();
    void integers();
    void outsideNumbersAsIntegers_data();
    void outsideNumbersAsIntegers();
    void uuids_data();
    void uuids();
    void urls_data();
    void urls();
    void documents_data();
    void documents();
};

// QJsonObject::keys() returns its keys sorted, so the expected lists must be in alphabetical
// order, not in the order encodePlaylist inserts them.
void TestJson::roundTrip_data()
{
    QTest::addColumn<Library>("library");
    QTest::addColumn<QStringList>("firstPlaylistKeys");

    QTest::newRow("every field present")
        << baseLibrary()
        << QStringList{QStringLiteral("created"), QStringLiteral("featured"), QStringLiteral("homepage"),
                       QStringLiteral("id"),      QStringLiteral("mood"),     QStringLiteral("name"),
                       QStringLiteral("played"),  QStringLiteral("rating"),   QStringLiteral("shared"),
                       QStringLiteral("tags"),    QStringLiteral("tracks")};
    QTest::newRow("absent optionals are left out")
        << Library{{minimalPlaylist()}, std::nullopt}
        << QStringList{QStringLiteral("created"), QStringLiteral("featured"), QStringLiteral("id"),
                       QStringLiteral("name"),    QStringLiteral("rating"),   QStringLiteral("shared"),
                       QStringLiteral("tracks")};
    QTest::newRow("empty lists") << Library{{}, std::nullopt} << QStringList{};
}

// Goes through real bytes rather than comparing JSON objects, so the writer and the parser are
// covered along with the record functions.
void TestJson::roundTrip()
{
    QFETCH(Library, library);
    QFETCH(QStringList, firstPlaylistKeys);

    const QByteArray bytes = Json::serialize(encodeLibrary(library));
    const QJsonObject parsed = Json::parseObject(bytes);
    QCOMPARE(decodeLibrary(parsed), library);

    QCOMPARE(parsed.contains(u"pinned"), library.pinned.has_value());
    // Without a playlist there is no first element to inspect, and first() must not be called on
    // an empty array.
    if (library.playlists.isEmpty())
        return;
    const QJsonObject first = parsed.value(u"playlists").toArray().first().toObject();
    QCOMPARE(first.keys(), firstPlaylistKeys);
    // UUIDs are written in upper case.
    QCOMPARE(first.value(u"id").toString(), Uuid::upperText(library.playlists.first().id));
    QVERIFY(!first.value(u"id").toString().contains(QRegularExpression(QStringLiteral("[a-f]"))));
    // No absent optional is written as null.
    QVERIFY(!bytes.contains("null"));
}

// Each row makes one edit to the encoded base library and gives the library that must still come
// out. Unknown keys expect the base unchanged; the other rows change a copy of it to match the
// edit.
void TestJson::lenientInput_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QJsonValue>("value");
    QTest::addColumn<Library>("expected");

    const Library base = baseLibrary();

    QTest::newRow("unknown key in a nested record")
        << QStringLiteral("playlists[0].featured.colour") << QJsonValue(QStringLiteral("red")) << base;
    QTest::newRow("unknown key at the top") << QStringLiteral("version") << QJsonValue(7) << base;
    QTest::newRow("unknown record-valued key")
        << QStringLiteral("playlists[1].extra") << QJsonValue(QJsonObject{{QStringLiteral("a"), QJsonArray{1, 2}}})
        << base;

    Library noHomepage = base;
    noHomepage.playlists[0].homepage.reset();
    QTest::newRow("null optional URL") << QStringLiteral("playlists[0].homepage") << QJsonValue(QJsonValue::Null)
                                       << noHomepage;
    // Expects the same library as the null row above: for an optional key, missing and null mean
    // the same.
    QTest::newRow("missing optional URL") << QStringLiteral("playlists[0].homepage") << removed << noHomepage;

    Library noPinned = base;
    noPinned.pinned.reset();
    QTest::newRow("null optional record") << QStringLiteral("pinned") << QJsonValue(QJsonValue::Null) << noPinned;

    Library noPlays = base;
    noPlays.playlists[1].tracks[2].plays.reset();
    QTest::newRow("null optional integer in a list element")
        << QStringLiteral("playlists[1].tracks[2].plays") << QJsonValue(QJsonValue::Null) << noPlays;

    Library noTags = base;
    noTags.playlists[0].tags.reset();
    QTest::newRow("null optional list") << QStringLiteral("playlists[0].tags") << QJsonValue(QJsonValue::Null)
                                        << noTags;

    QTest::newRow("lower-case UUID")
        << QStringLiteral("playlists[0].id") << QJsonValue(Uuid::lowerText(base.playlists[0].id)) << base;

    Library emptyName = base;
    emptyName.playlists[1].name = QString();
    QTest::newRow("empty required text is a value")
        << QStringLiteral("playlists[1].name") << QJsonValue(QString()) << emptyName;

    // 08:00 at +08:00 is 00:00 UTC on the same day, so both texts name one moment and must give
    // equal timestamps.
    Library otherZone = base;
    otherZone.playlists[0].played = Timestamp::fromIso8601(QStringLiteral("2025-03-01T00:00:00Z"));
    QTest::newRow("message date with an offset")
        << QStringLiteral("playlists[0].played") << QJsonValue(QStringLiteral("2025-03-01T08:00:00+08:00"))
        << otherZone;
}

// The edited tree is serialised and parsed again before decoding, so the decoder sees what it
// would get from real input. The columns are fetched by name and must match those declared in
// lenientInput_data.
void TestJson::lenientInput()
{
    QFETCH(QString, path);
    QFETCH(QJsonValue, value);
    QFETCH(Library, expected);

    const QJsonValue json = edited(encodeLibrary(baseLibrary()), path, value);
    QCOMPARE(decodeLibrary(Json::parseObject(Json::serialize(json.toObject()))), expected);
}

// Each row breaks one spot in the base library. The rest stays valid, so the reported key can only
// come from that edit.
void TestJson::failures_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QJsonValue>("value");
    QTest::addColumn<QString>("failingKey");

    const auto row = [](const char *name, const QString &path, const QJsonValue &value, const QString &key) {
        QTest::newRow(name) << path << value << key;
    };
    // For these rows the edited path is also the key the error must report, so the path is written
    // once and serves as both. It is read as Latin-1 and must stay within that character set.
    const auto same = [&](const char *name, const char *path, const QJsonValue &value) {
        row(name, QString::fromLatin1(path), value, QString::fromLatin1(path));
    };
    const QJsonValue null(QJsonValue::Null);

    // Required keys: missing, null or of another type.
    same("missing required text", "playlists[0].name", removed);
    same("null required text", "playlists[0].name", null);
    same("number for text", "playlists[0].name", 7);
    same("text for bool", "playlists[1].shared", QStringLiteral("true"));
    same("text for number", "playlists[1].rating", QStringLiteral("4.5"));
    same("missing required list", "playlists", removed);
    same("record for list", "playlists[0].tracks", QJsonObject());
    same("missing required file date", "playlists[0].created", removed);

    // Nested failures name their full path.
    same("missing nested record", "playlists[1].featured", removed);
    same("list for nested record", "playlists[1].featured", QJsonArray());
    same("missing key inside a nested record", "playlists[1].featured.title", removed);
    same("missing key deep in a list element", "playlists[1].tracks[2].title", removed);
    // The index is part of the key: the second track is refused as "playlists[0].tracks[1]", with
    // nothing after it, because the element itself is wrong and not a field inside it.
    same("list element that is not a record", "playlists[0].tracks[1]", QStringLiteral("稻香"));
    same("failing optional record", "pinned.name", null);
    same("failing element of an optional record's list", "pinned.tracks[0].plays", QStringLiteral("3"));

    // Optional keys of the wrong type.
    same("number for optional URL", "playlists[0].homepage", 5);
    same("text for optional integer", "playlists[0].featured.plays", QStringLiteral("3"));
    same("fraction for optional integer", "playlists[0].featured.plays", 2.5);
    same("number for optional list", "playlists[0].tags", 1);
    same("number inside a string list", "playlists[0].tags[1]", 3);
    same("record for optional record", "pinned", QJsonArray());

    // Enumerations by their raw strings only.
    same("unknown enumeration value", "playlists[0].mood", QStringLiteral("angry"));
    same("enumeration in another case", "playlists[0].mood", QStringLiteral("Calm"));
    same("enumeration as a number", "playlists[0].mood", 0);

    // UUIDs, URLs and dates by their strict rules.
    same("UUID in braces", "playlists[0].id", QStringLiteral("{E621E1F8-C36C-495A-93FC-0C247A3E6E51}"));
    same("UUID without hyphens", "playlists[0].id", QStringLiteral("E621E1F8C36C495A93FC0C247A3E6E51"));
    same("relative URL", "playlists[0].homepage", QStringLiteral("/live.mp3"));
    // An empty text is still a text. Unlike null it does not count as absent, so the optional key
    // fails here.
    same("empty URL", "playlists[0].homepage", QString());
    same("URL with a space", "playlists[0].homepage", QStringLiteral("https://radio.example.com/a b"));
    same("file date as text", "playlists[0].created", QStringLiteral("2025-03-01T08:00:00Z"));
    same("message date as number", "playlists[0].played", 762768000.0);
    same("message date without a zone", "playlists[0].played", QStringLiteral("2025-03-01T08:00:00"));
    // The text is well formed but February has no 30th day; it must be refused and not carried
    // over into March.
    same("message date that does not exist", "playlists[1].played", QStringLiteral("2025-02-30T08:00:00Z"));
}

// QFAIL records the failure and returns from the function without throwing, so the catch block
// cannot mistake it for the expected error. An exception of another type is not caught here and
// fails the test as well.
void TestJson::failures()
{
    QFETCH(QString, path);
    QFETCH(QJsonValue, value);
    QFETCH(QString, failingKey);

    const QJsonValue json = edited(encodeLibrary(baseLibrary()), path, value);
    const QJsonObject object = Json::parseObject(Json::serialize(json.toObject()));
    try {
        decodeLibrary(object);
        QFAIL("the library decoded although a record in it is broken");
    } catch (const DecodingError &error) {
        QCOMPARE(error.key(), failingKey);
        QVERIFY2(error.description().contains(failingKey), qPrintable(error.description()));
    }
}

// An empty optional means the value must be refused. What counts is the value and not its
// spelling: "3.0" and "1e3" are whole numbers and pass, 2.5 does not.
void TestJson::integers_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<std::optional<qint64>>("expected");

    QTest::newRow("positive") << QByteArray("42") << std::optional<qint64>(42);
    QTest::newRow("negative") << QByteArray("-7") << std::optional<qint64>(-7);
    QTest::newRow("zero fraction") << QByteArray("3.0") << std::optional<qint64>(3);
    QTest::newRow("exponent") << QByteArray("1e3") << std::optional<qint64>(1000);
    // This is 2^53 + 1, which a double cannot hold; going through one would give 9007199254740992.
    // The row therefore proves that integers are read without that detour.
    QTest::newRow("beyond double precision") << QByteArray("9007199254740993")
                                             << std::optional<qint64>(9007199254740993LL);
    QTest::newRow("largest") << QByteArray("9223372036854775807")
                             << std::optional<qint64>(std::numeric_limits<qint64>::max());
    QTest::newRow("smallest") << QByteArray("-9223372036854775808")
                              << std::optional<qint64>(std::numeric_limits<qint64>::min());
    QTest::newRow("fraction") << QByteArray("2.5") << std::optional<qint64>();
    // One more than the largest qint64. It must be refused, not wrapped round to a negative number
    // or clamped to the limit.
    QTest::newRow("just beyond the range") << QByteArray("9223372036854775808") << std::optional<qint64>();
    QTest::newRow("far beyond the range") << QByteArray("1e19") << std::optional<qint64>();
    QTest::newRow("text") << QByteArray("\"3\"") << std::optional<qint64>();
    QTest::newRow("bool") << QByteArray("true") << std::optional<qint64>();
    QTest::newRow("null") << QByteArray("null") << std::optional<qint64>();
}

void TestJson::integers()
{
    QFETCH(QByteArray, json);
    QFETCH(std::optional<qint64>, expected);

    const QJsonValue value = Json::parseValue(json);
    if (expected) {
        QCOMPARE(Json::toInteger(value), *expected);
    } else {
        QVERIFY_THROWS_EXCEPTION(DecodingError, Json::toInteger(value));
    }
}

namespace {

// Powers of two are exact as doubles. The largest qint64, 2^63 - 1, is not: converted to double it
// rounds up to 2^63. That is why the range tests need 2^63 itself and its nearest lower neighbour.
constexpr double twoTo53 = 9007199254740992.0;
constexpr double twoTo63 = 9223372036854775808.0;
constexpr double infinity = std::numeric_limits<double>::infinity();

} // namespace

// A number from outside becomes an integer only when it is finite and its
// whole part fits the type; a refused one is logged once.
void TestJson::outsideNumbersAsIntegers_data()
{
    QTest::addColumn<double>("number");
    QTest::addColumn<std::optional<qint64>>("asInt64");
    QTest::addColumn<std::optional<int>>("asInt32");
    QTest::addColumn<std::optional<quint64>>("asUInt64");

    const std::optional<qint64> no64;
    const std::optional<int> no32;
    const std::optional<quint64> noUnsigned;
    QTest::newRow("NaN") << std::numeric_limits<double>::quiet_NaN() << no64 << no32 << noUnsigned;
    QTest::newRow("+infinity") << infinity << no64 << no32 << noUnsigned;
    QTest::newRow("-infinity") << -infinity << no64 << no32 << noUnsigned;
    QTest::newRow("2^53") << twoTo53 << std::optional<qint64>(9007199254740992LL) << no32
                          << std::optional<quint64>(9007199254740992ULL);
    // The same number fits one type and not another: 2^63 is one too many for qint64 but well
    // within quint64.
    QTest::newRow("2^63") << twoTo63 << no64 << no32 << std::optional<quint64>(9223372036854775808ULL);
    QTest::newRow("-2^63") << -twoTo63 << std::optional<qint64>(std::numeric_limits<qint64>::min()) << no32
                           << noUnsigned;
    QTest::newRow("2^64") << twoTo63 * 2 << no64 << no32 << noUnsigned;
    QTest::newRow("1e18") << 1e18 << std::optional<qint64>(1000000000000000000LL) << no32
                          << std::optional<quint64>(1000000000000000000ULL);
    QTest::newRow("0") << 0.0 << std::optional<qint64>(0) << std::optional<int>(0) << std::optional<quint64>(0);
    // The whole part of -0.5 is zero, so even the unsigned type accepts it, while -7 below has no
    // unsigned form.
    QTest::newRow("-0.5 rounds towards zero") << -0.5 << std::optional<qint64>(0) << std::optional<int>(0)
                                              << std::optional<quint64>(0);
    QTest::newRow("normal with a fraction") << 60.9 << std::optional<qint64>(60) << std::optional<int>(60)
                                            << std::optional<quint64>(60);
    QTest::newRow("negative") << -7.0 << std::optional<qint64>(-7) << std::optional<int>(-7) << noUnsigned;
    QTest::newRow("2^31") << 2147483648.0 << std::optional<qint64>(2147483648LL) << no32
                          << std::optional<quint64>(2147483648ULL);
    QTest::newRow("-2^31") << -2147483648.0 << std::optional<qint64>(-2147483648LL)
                           << std::optional<int>(std::numeric_limits<int>::min()) << noUnsigned;
    // Doubles just below 2^63 are 1024 apart, so this neighbour is 2^63 - 1024 =
    // 9223372036854774784. It must still be accepted while 2^63 is not.
    QTest::newRow("largest double below 2^63") << std::nextafter(twoTo63, 0.0)
                                               << std::optional<qint64>(9223372036854774784LL) << no32
                                               << std::optional<quint64>(9223372036854774784ULL);
}

void TestJson::outsideNumbersAsIntegers()
{
    QFETCH(double, number);
    QFETCH(std::optional<qint64>, asInt64);
    QFETCH(std::optional<int>, asInt32);
    QFETCH(std::optional<quint64>, asUInt64);

    QCOMPARE(OutsideNumber::wholePart<qint64>(number), asInt64);
    QCOMPARE(OutsideNumber::wholePart<int>(number), asInt32);
    QCOMPARE(OutsideNumber::wholePart<quint64>(number), asUInt64);

    // Created after the wholePart calls, so the count below concerns integer() alone.
    TestSupport::CategoryLog log("orvane.input");
    QCOMPARE(OutsideNumber::integer<qint64>(number, u"plays"), asInt64);
    // A failed QCOMPARE returns at once, so first() below is reached only when there is exactly
    // one message to read.
    QCOMPARE(log.messages().size(), asInt64 ? 0 : 1);
    if (!asInt64)
        QVERIFY2(log.messages().first().startsWith(QStringLiteral("warning: plays: ")), qPrintable(log.messages().first()));

    // The strict reader takes whole numbers in range only, and fails the
    // record otherwise (without a line of its own).
    log.clear();
    const QJsonValue value(number);
    // Tells whether the number was whole by converting the result back: 60.9 gives 60, which
    // differs, so the strict reader must throw although wholePart accepted it. The value is built
    // directly from the double, which also lets NaN and infinity be tried, as JSON text cannot
    // express them.
    if (asInt64 && double(*asInt64) == number) {
        QCOMPARE(Json::toInteger(value), *asInt64);
    } else {
        QVERIFY_THROWS_EXCEPTION(DecodingError, Json::toInteger(value));
    }
    QCOMPARE(log.messages(), QStringList());
}

void TestJson::uuids_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("upper"); // empty when the text must be refused

    const QString upper = QStringLiteral("E621E1F8-C36C-495A-93FC-0C247A3E6E5F");
    QTest::newRow("upper case") << upper << upper;
    QTest::newRow("lower case") << upper.toLower() << upper;
    QTest::newRow("mixed case") << QStringLiteral("e621E1F8-c36c-495A-93fc-0C247a3E6E5f") << upper;
    // The nil UUID is accepted as a value, so refusal has to show as an empty optional and cannot
    // be read from QUuid::isNull().
    QTest::newRow("nil") << QStringLiteral("00000000-0000-0000-0000-000000000000")
                         << QStringLiteral("00000000-0000-0000-0000-000000000000");
    QTest::newRow("braces") << (u'{' + upper + u'}') << QString();
    QTest::newRow("URN") << (QStringLiteral("urn:uuid:") + upper) << QString();
    QTest::newRow("no hyphens") << QString(upper).remove(u'-') << QString();
    // Moves one hyphen but keeps all digits and the total of 36 characters, so checking only the
    // length and the character set would let it through.
    QTest::newRow("hyphen misplaced") << QStringLiteral("E621E1F-8C36C-495A-93FC-0C247A3E6E5F") << QString();
    QTest::newRow("not hexadecimal") << QStringLiteral("G621E1F8-C36C-495A-93FC-0C247A3E6E5F") << QString();
    // U+FF10 is a digit to Unicode but not to the UUID format. A check based on QChar::isDigit()
    // would accept it.
    QTest::newRow("full-width digit") << QStringLiteral("E621E1F8-C36C-495A-93FC-0C247A3E6E5\uFF10") << QString();
    QTest::newRow("one short") << upper.left(35) << QString();
    QTest::newRow("trailing space") << (upper + u' ') << QString();
    QTest::newRow("leading space") << (u' ' + upper) << QString();
    QTest::newRow("empty") << QString() << QString();
}

void TestJson::uuids()
{
    QFETCH(QString, text);
    QFETCH(QString, upper);

    // fromText reports a refusal as an empty optional, while Json::toUuid throws for the same
    // text. Both are checked on each row so the two entry points cannot drift apart, and the early
    // return keeps the later lines from dereferencing an empty optional.
    const std::optional<QUuid> uuid = Uuid::fromText(text);
    if (upper.isEmpty()) {
        QVERIFY(!uuid);
        QVERIFY_THROWS_EXCEPTION(DecodingError, Json::toUuid(QJsonValue(text)));
        return;
    }
    QVERIFY(uuid);
    QCOMPARE(Uuid::upperText(*uuid), upper);
    QCOMPARE(Uuid::lowerText(*uuid), upper.toLower());
    QCOMPARE(Json::toUuid(QJsonValue(text)), *uuid);
    QCOMPARE(Json::fromUuid(*uuid).toString(), upper);
    QCOMPARE(Uuid::fromText(Uuid::lowerText(*uuid)), uuid);
}

// The written form may differ from the input: non-ASCII characters become percent-escaped UTF-8,
// so 华 is written as %E5%8D%8E, while escapes that carry meaning, such as %2B for a plus sign in a
// query, stay as they are.
void TestJson::urls_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("written"); // empty when the text must be refused

    QTest::newRow("https") << QStringLiteral("https://radio.example.com/live.mp3?sid=1")
                           << QStringLiteral("https://radio.example.com/live.mp3?sid=1");
    QTest::newRow("http with port") << QStringLiteral("http://127.0.0.1:8000/stream")
                                    << QStringLiteral("http://127.0.0.1:8000/stream");
    QTest::newRow("escapes kept") << QStringLiteral("https://example.com/a%20b?q=a%2Bb&r=%E5%8D%8E")
                                  << QStringLiteral("https://example.com/a%20b?q=a%2Bb&r=%E5%8D%8E");
    QTest::newRow("Chinese path and query") << QStringLiteral("https://example.com/电台?q=华语")
                                            << QStringLiteral("https://example.com/%E7%94%B5%E5%8F%B0?q=%E5%8D%8E%E8%AF%AD");
    QTest::newRow("empty") << QString() << QString();
    QTest::newRow("relative path") << QStringLiteral("live/stream.mp3") << QString();
    QTest::newRow("absolute path only") << QStringLiteral("/live/stream.mp3") << QString();
    QTest::newRow("scheme-relative") << QStringLiteral("//example.com/live") << QString();
    QTest::newRow("space in path") << QStringLiteral("https://example.com/a b") << QString();
    QTest::newRow("space in host") << QStringLiteral("https://exa mple.com/") << QString();
    QTest::newRow("broken escape") << QStringLiteral("https://example.com/%zz") << QString();
    // A "#" inside the fragment is kept escaped, so the written text reads
    // back as the same address.
    QTest::newRow("hash and escaped hash in the fragment") << QStringLiteral("https://p.example/cover.jpg#a#b%23")
                                                           << QStringLiteral("https://p.example/cover.jpg#a%23b%23");
    // The first bare "#" starts the fragment. The %23 before it belongs to the query and must stay
    // escaped, or the fragment would begin too early; the second "#" lies inside the fragment and
    // is written as %23.
    QTest::newRow("hash in the fragment after an escaped one in the query")
        << QStringLiteral("https://p.example/c.jpg?x=%23#a#b") << QStringLiteral("https://p.example/c.jpg?x=%23#a%23b");
    // Letters need no escaping, so %41 and "A" are the same character and the plain letter is
    // written, in the path and in the fragment alike.
    QTest::newRow("escaped unreserved letter") << QStringLiteral("https://p.example/%41.jpg#%41")
                                               << QStringLiteral("https://p.example/A.jpg#A");
}

void TestJson::urls()
{
    QFETCH(QString, text);
    QFETCH(QString, written);

    const std::optional<QUrl> url = Json::urlFromText(text);
    if (written.isEmpty()) {
        // The message shows which address was wrongly accepted. The conditional is needed because
        // in the passing case url is empty and must not be dereferenced.
        QVERIFY2(!url, qPrintable(url ? url->toString() : QString()));
        QVERIFY_THROWS_EXCEPTION(DecodingError, Json::toUrl(QJsonValue(text)));
        return;
    }
    QVERIFY(url);
    QCOMPARE(Json::urlText(*url), written);
    QCOMPARE(Json::fromUrl(*url).toString(), written);
    QCOMPARE(Json::toUrl(QJsonValue(text)), *url);
    // What is written reads back as the same address, and is written again
    // as the same text.
    QCOMPARE(Json::urlFromText(written), url);
    // Writing must settle after one pass: a text that changed again on each save would make
    // unchanged records look different.
    QCOMPARE(Json::urlText(*Json::urlFromText(written)), written);
}

// The kind column picks the parser, so the same sort of bytes can be legal for one and refused by
// another: "{}" is an object but not an array.
void TestJson::documents_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QJsonValue>("expected"); // undefined when the bytes must be refused

    const QString object = QStringLiteral("object"), array = QStringLiteral("array"), value = QStringLiteral("value");
    QTest::newRow("object") << QByteArray(R"({"名":"周杰伦"})") << object
                            << QJsonValue(QJsonObject{{QStringLiteral("名"), QStringLiteral("周杰伦")}});
    QTest::newRow("array for object") << QByteArray("[1]") << object << removed;
    QTest::newRow("truncated object") << QByteArray(R"({"a":1)") << object << removed;
    QTest::newRow("empty for object") << QByteArray() << object << removed;
    QTest::newRow("trailing text after object") << QByteArray("{} x") << object << removed;
    QTest::newRow("array") << QByteArray("[1, \"二\", null]") << array
                           << QJsonValue(QJsonArray{1, QStringLiteral("二"), QJsonValue()});
    QTest::newRow("object for array") << QByteArray("{}") << array << removed;
    QTest::newRow("number value") << QByteArray("3.5") << value << QJsonValue(3.5);
    QTest::newRow("text value") << QByteArray("\"华语\"") << value << QJsonValue(QStringLiteral("华语"));
    // A default QJsonValue is null, not undefined, so this row expects a successful parse with
    // null as its result.
    QTest::newRow("null value") << QByteArray("null") << value << QJsonValue();
    // Set between brackets this would read [1, 2], a valid array, so a value parser working that
    // way must also check that it got exactly one element. The empty text further down is the
    // opposite case, giving [] with no element at all.
    QTest::newRow("two values") << QByteArray("1, 2") << value << removed;
    QTest::newRow("values smuggled past the wrapper") << QByteArray("1], [2") << value << removed;
    QTest::newRow("empty for value") << QByteArray() << value << removed;
}

void TestJson::documents()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, kind);
    QFETCH(QJsonValue, expected);

    // The return type is spelled out because the branches yield an object, an array and a value,
    // which all convert to QJsonValue. A kind that is neither "object" nor "array" falls through
    // to parseValue, so a typing error in the table would not be reported as such.
    const auto parse = [&]() -> QJsonValue {
        if (kind == u"object")
            return Json::parseObject(bytes);
        if (kind == u"array")
            return Json::parseArray(bytes);
        return Json::parseValue(bytes);
    };
    if (expected.isUndefined())
        QVERIFY_THROWS_EXCEPTION(DecodingError, parse());
    else
        QCOMPARE(parse(), expected);
}

// The moc output is included at the end of this source because the Q_OBJECT class is defined here
// and not in a header; the generated code needs the full class before it.
ORVANE_TEST_GUILESS_MAIN(TestJson)
#include "tst_json.moc"
