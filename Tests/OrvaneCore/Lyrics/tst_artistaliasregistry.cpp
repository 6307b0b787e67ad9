// Validating artist-alias payloads and answering alias questions.

#include "OrvaneCore/Lyrics/ArtistAliasRegistry.h"
#include "OrvaneCore/Lyrics/ArtistAliasRegistrySnapshot.h"
#include "OrvaneCore/Support/Json.h"
#include "Support/TestMain.h"

#include <QTest>

// Lets a list of entries serve as a test data column, which needs a type known to Qt's meta-type
// system.
Q_DECLARE_METATYPE(QList<ArtistAliasEntry>)

namespace {

// The second member stays unset, as it does for JSON without "updatedAt", so a payload built here
// can equal a parsed one.
ArtistAliasRegistryPayload payloadOf(qint64 version, const QList<ArtistAliasEntry> &artists)
{
    return ArtistAliasRegistryPayload{version, std::nullopt, artists};
}

// The names are chosen to overlap: "Mayday" and "MAYDAY" have one normal form, the canonical name
// is repeated as an alias, and two aliases normalise to nothing. The constructor throws on a bad
// payload, and at this point, before main, that would end the program without running a test.
const ArtistAliasRegistry sample(payloadOf(2, {
    ArtistAliasEntry{QStringLiteral("五月天"), {QStringLiteral("Mayday"), QStringLiteral("五月天"), QStringLiteral("MAYDAY")}},
    ArtistAliasEntry{QStringLiteral("陳奕迅"), {QStringLiteral("Eason Chan"), QString(), QStringLiteral("·")}},
}));

} // namespace

// Follows alias data from JSON to payload, from payload to a checked registry, and from there into
// a snapshot whose registry can be exchanged. Names are compared by a normal form that drops case,
// spaces and punctuation and turns Traditional Chinese into Simplified.
class TestArtistAliasRegistry : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void invalidPayloads_data();
    void invalidPayloads();
    void groupsAreNormalisedAndMerged();
    void matches_data();
    void matches();
    void builtInRegistry();
    void payloadJson();
    void snapshotStartsBuiltInAndSwaps();
};

void TestArtistAliasRegistry::invalidPayloads_data()
{
    QTest::addColumn<qint64>("version");
    QTest::addColumn<QList<ArtistAliasEntry>>("artists");
    // The expected kind travels as an int, which needs no meta-type registration for the enum.
    QTest::addColumn<int>("error");

    using Kind = ArtistAliasRegistryError::Kind;
    const QList<ArtistAliasEntry> valid{ArtistAliasEntry{QStringLiteral("王菲"), {QStringLiteral("Faye Wong")}}};
    QTest::newRow("version 0") << qint64(0) << valid << int(Kind::invalidVersion);
    QTest::newRow("negative version, no artists") << qint64(-3) << QList<ArtistAliasEntry>{} << int(Kind::invalidVersion);
    // Nothing is left of this name once it is normalised. An alias like that is skipped, but a
    // canonical name like that rejects the whole payload.
    QTest::newRow("canonical name of punctuation and spaces")
        << qint64(1) << QList<ArtistAliasEntry>{ArtistAliasEntry{QStringLiteral(" ·！ - "), {QStringLiteral("x")}}}
        << int(Kind::emptyCanonicalName);
    // The alias becomes the Simplified form, which the first entry already owns. A name shared by
    // two entries is an error, because a lookup could not tell which group is meant.
    QTest::newRow("Traditional alias equals another artist's canonical name")
        << qint64(1)
        << QList<ArtistAliasEntry>{ArtistAliasEntry{QStringLiteral("陈奕迅"), {}},
                                   ArtistAliasEntry{QStringLiteral("Eason"), {QStringLiteral("陳奕迅")}}}
        << int(Kind::duplicateAlias);
    QTest::newRow("the same Latin name spelt apart")
        << qint64(1)
        << QList<ArtistAliasEntry>{ArtistAliasEntry{QStringLiteral("A"), {QStringLiteral("Blue Sky")}},
                                   ArtistAliasEntry{QStringLiteral("bluesky"), {}}}
        << int(Kind::duplicateAlias);
    // The second entry collides with the first, so duplicateAlias is reported. The third would
    // give emptyCanonicalName, but the build stops before reaching it.
    QTest::newRow("the first failure ends the build")
        << qint64(1)
        << QList<ArtistAliasEntry>{ArtistAliasEntry{QStringLiteral("A"), {}}, ArtistAliasEntry{QStringLiteral("a"), {}},
                                   ArtistAliasEntry{QStringLiteral("！"), {}}}
        << int(Kind::duplicateAlias);
}

void TestArtistAliasRegistry::invalidPayloads()
{
    QFETCH(qint64, version);
    QFETCH(QList<ArtistAliasEntry>, artists);
    QFETCH(int, error);

    try {
        ArtistAliasRegistry registry(payloadOf(version, artists));
        // Reached only if the constructor accepts the payload. Without this line a missing
        // exception would pass unnoticed.
        QFAIL("the payload was accepted");
    } catch (const ArtistAliasRegistryError &failure) {
        QCOMPARE(int(failure.kind()), error);
    }
}

void TestArtistAliasRegistry::groupsAreNormalisedAndMerged()
{
    QCOMPARE(sample.version(), 2);
    // Repeats within an entry and empty names merge silently.
    QCOMPARE(sample.aliases(QStringLiteral("五月天")), QStringList{QStringLiteral("mayday")});
    // A lookup works from any member of the group and leaves out the name asked for, so the
    // canonical name comes back as an ordinary alias.
    QCOMPARE(sample.aliases(QStringLiteral("mayday")), QStringList{QStringLiteral("五月天")});
    QCOMPARE(sample.aliases(QStringLiteral("陈奕迅")), QStringList{QStringLiteral("easonchan")});
    // Not normalised here: the caller passes the normal form.
    QCOMPARE(sample.aliases(QStringLiteral("Mayday")), QStringList{});
    QCOMPARE(sample.aliases(QStringLiteral("周杰伦")), QStringList{});
    QCOMPARE(sample.aliases(QString()), QStringList{});

    // A payload without artists is valid as long as its version is at least 1.
    const ArtistAliasRegistry empty(payloadOf(1, {}));
    QCOMPARE(empty.aliases(QStringLiteral("五月天")), QStringList{});
}

void TestArtistAliasRegistry::matches_data()
{
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<bool>("matches");

    QTest::newRow("alias of a group") << QStringLiteral("Mayday") << QStringLiteral("五月天") << true;
    QTest::newRow("Traditional against an alias") << QStringLiteral("陳奕迅") << QStringLiteral("EASON CHAN") << true;
    // Both names become "bluesky", so they match although no group lists them.
    QTest::newRow("same name spelt apart, in no group") << QStringLiteral("Blue Sky") << QStringLiteral("bluesky")
                                                        << true;
    QTest::newRow("names of two groups") << QStringLiteral("Mayday") << QStringLiteral("Eason Chan") << false;
    // Both sides normalise to nothing, and an empty normal form matches no name; otherwise all
    // names made of punctuation would count as one artist.
    QTest::newRow("all punctuation, even against itself") << QStringLiteral("！·") << QStringLiteral("！·") << false;
    QTest::newRow("empty") << QString() << QStringLiteral("五月天") << false;
}

void TestArtistAliasRegistry::matches()
{
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(bool, matches);
    QCOMPARE(sample.matches(a, b), matches);
    // Matching must give the same answer with the arguments exchanged.
    QCOMPARE(sample.matches(b, a), matches);
}

void TestArtistAliasRegistry::builtInRegistry()
{
    const ArtistAliasRegistryPayload payload = ArtistAliasRegistry::bundledPayload();
    QCOMPARE(payload.version, 3);
    QCOMPARE(payload.updatedAt, QStringLiteral("2026-08-26"));
    const ArtistAliasRegistry &registry = ArtistAliasRegistry::bundledFallback();
    QCOMPARE(registry.version(), 3);

    // Three groups of 2, 2 and 4 distinct names.
    QList<qsizetype> sizes;
    for (const ArtistAliasEntry &entry : payload.artists)
        sizes.append(registry.aliases(ArtistAliasRegistry::normalize(entry.canonical)).size() + 1);
    QCOMPARE(sizes, (QList<qsizetype>{2, 2, 4}));
}

void TestArtistAliasRegistry::payloadJson()
{
    // The keys "note" and "extra" are unknown and must be ignored, so that a payload with
    // additional fields still loads.
    const QByteArray body = "{\"version\": 4, \"artists\": [{\"canonical\": \"五月天\", \"aliases\": [\"Mayday\"], "
                            "\"note\": 1}], \"extra\": true}";
    const ArtistAliasRegistryPayload payload = ArtistAliasRegistryPayload::fromJson(Json::parseObject(body));
    QCOMPARE(payload, payloadOf(4, {ArtistAliasEntry{QStringLiteral("五月天"), {QStringLiteral("Mayday")}}}));
    // An unset date is left out of the JSON altogether.
    QVERIFY(!payload.toJson().contains(QStringLiteral("updatedAt")));
    QCOMPARE(ArtistAliasRegistryPayload::fromJson(ArtistAliasRegistry::bundledPayload().toJson()),
             ArtistAliasRegistry::bundledPayload());

    // Each body lacks a required field or gives one the wrong type. An alias list has to be
    // present, though it may be empty, the version has to be a whole number, and the date may be
    // absent but not a number.
    const QByteArray missing[] = {
        "{\"artists\": []}",
        "{\"version\": 1}",
        "{\"version\": 1.5, \"artists\": []}",
        "{\"version\": 1, \"artists\": [{\"canonical\": \"x\"}]}",
        "{\"version\": 1, \"artists\": [{\"aliases\": []}]}",
        "{\"version\": 1, \"updatedAt\": 5, \"artists\": []}",
    };
    for (const QByteArray &json : missing)
        QVERIFY_THROWS_EXCEPTION(DecodingError, ArtistAliasRegistryPayload::fromJson(Json::parseObject(json)));
}

void TestArtistAliasRegistry::snapshotStartsBuiltInAndSwaps()
{
    ArtistAliasRegistrySnapshot snapshot;
    QCOMPARE(snapshot.registry(), ArtistAliasRegistry::bundledFallback());
    QCOMPARE(snapshot.aliases(QStringLiteral("陈奕迅")), QStringList{QStringLiteral("easonchan")});
    // The built-in registry does not know this name, so the answer after the swap can come only
    // from the new registry.
    QCOMPARE(snapshot.aliases(QStringLiteral("五月天")), QStringList{});

    snapshot.replace(sample);
    // The new registry replaces the old one completely; the two are not merged.
    QCOMPARE(snapshot.registry(), sample);
    QCOMPARE(snapshot.aliases(QStringLiteral("五月天")), QStringList{QStringLiteral("mayday")});
    QCOMPARE(snapshot.aliases(QStringLiteral("taylorswift")), QStringList{});
}

ORVANE_TEST_GUILESS_MAIN(TestArtistAliasRegistry)
#include "tst_artistaliasregistry.moc"
