// The per-installation playlist caches in the listener's defaults.

#include "OrvaneCore/Integrations/PlaylistCache.h"
#include "OrvaneCore/Support/Json.h"
#include "Support/TestMain.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

namespace {

// Fills the optional members as well, so a comparison after reading back covers them. Just the ID
// and name vary between calls.
NetEasePlaylistSummary summary(const QString &id, const QString &name)
{
    return {id, name, 12, true, QUrl(QStringLiteral("https://p.example/cover.jpg")), QStringLiteral("小明")};
}

} // namespace

// Each test makes its own in-memory store, so entries never leak from one test or data row to the
// next. The store is shared with the cache, which lets a test look at the raw bytes or plant its
// own.
class PlaylistCacheTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Pins the stored form, since a changed key or field name would make entries already saved
    // unreadable.
    void storesTheEntryUnderTheInstallationsKey()
    {
        auto defaults = std::make_shared<InMemoryKeyValueStore>();
        // The half second shows that the time is stored with its fraction; 700000000.5 is exact in
        // a double, so plain comparison works.
        FixedClock clock(Timestamp::fromReferenceSeconds(700000000.5));
        NetEasePlaylistCache cache(defaults, clock);
        const NetEasePlaylistListResponse response{QStringLiteral("netease"),
                                                   {summary(QStringLiteral("1"), QStringLiteral("私藏"))}};
        cache.store(response, QStringLiteral("device-a"));

        // The key is a platform prefix with a version, followed by the installation ID:
        // "netease_playlist_cache.v1." and "device-a".
        const std::optional<QByteArray> stored = defaults->bytesValue(QStringLiteral("netease_playlist_cache.v1.device-a"));
        QVERIFY(stored);
        const QJsonObject entry = QJsonDocument::fromJson(*stored).object();
        QStringList keys = entry.keys();
        keys.sort();
        // The time sits beside the response's own fields in one flat object, not in a wrapper
        // around them.
        QCOMPARE(keys, (QStringList{QStringLiteral("cachedAt"), QStringLiteral("playlists"), QStringLiteral("provider")}));
        QCOMPARE(entry.value(u"cachedAt").toDouble(), 700000000.5);
        QCOMPARE(entry.value(u"playlists").toArray().first().toObject().value(u"playlistID").toString(),
                 QStringLiteral("1"));
        QCOMPARE(cache.response(QStringLiteral("device-a")), std::optional(response));
    }

    void installationsKeepSeparateEntries()
    {
        auto defaults = std::make_shared<InMemoryKeyValueStore>();
        QQMusicPlaylistCache cache(defaults);
        // An empty list is still worth an entry: storing it creates the key, as checked below.
        const QQMusicPlaylistListResponse first{QStringLiteral("qqmusic"), {}};
        const QQMusicPlaylistListResponse second{
            QStringLiteral("qqmusic"), {{QStringLiteral("9"), QStringLiteral("夜"), 1, true, std::nullopt, std::nullopt}}};
        cache.store(first, QStringLiteral("a"));
        cache.store(second, QStringLiteral("b"));
        QVERIFY(defaults->bytesValue(QStringLiteral("qqmusic_playlist_cache.v1.a")));

        cache.remove(QStringLiteral("a"));
        QCOMPARE(cache.response(QStringLiteral("a")), std::nullopt);
        // Removing one installation's entry must leave the other's in place.
        QCOMPARE(cache.response(QStringLiteral("b")), std::optional(second));
        // The platforms do not share entries.
        QCOMPARE(NetEasePlaylistCache(defaults).response(QStringLiteral("b")), std::nullopt);
    }

    void unreadableEntriesReadAsAbsentAndStay_data()
    {
        QTest::addColumn<QByteArray>("stored");
        // Each row has a single fault. The time is required although response() does not return
        // it, and one incomplete summary makes the whole entry unreadable.
        QTest::newRow("not JSON") << QByteArray("{{{");
        QTest::newRow("no cachedAt") << QByteArray(R"({"provider":"netease","playlists":[]})");
        QTest::newRow("no provider") << QByteArray(R"({"playlists":[],"cachedAt":1})");
        QTest::newRow("no playlists") << QByteArray(R"({"provider":"netease","cachedAt":1})");
        QTest::newRow("summary without trackCount")
            << QByteArray(R"({"provider":"netease","cachedAt":1,"playlists":[{"playlistID":"1","name":"a","canAdd":true}]})");
    }

    void unreadableEntriesReadAsAbsentAndStay()
    {
        QFETCH(QByteArray, stored);
        auto defaults = std::make_shared<InMemoryKeyValueStore>();
        const QString key = QStringLiteral("netease_playlist_cache.v1.x");
        // Writes straight to the store, because the cache itself would not produce such bytes.
        defaults->setValue(key, stored);
        QCOMPARE(NetEasePlaylistCache(defaults).response(QStringLiteral("x")), std::nullopt);
        // Reading must have no side effect: the faulty entry is neither deleted nor rewritten.
        QCOMPARE(defaults->bytesValue(key), std::optional(stored));
    }

    // A playlist list as the server sends it, cached and read back, equals
    // itself, whatever its cover addresses hold; storing it again writes the
    // same bytes.
    void answersSurviveTheCacheUnchanged_data()
    {
        QTest::addColumn<QString>("cover");
        // The addresses mix escaped and plain characters, where a round trip through text can go
        // wrong: if %23 came back as # or as %2523, the cover would no longer be the same address.
        QTest::newRow("plain") << QStringLiteral("https://p.example/cover.jpg");
        QTest::newRow("hash and escaped hash in the fragment") << QStringLiteral("https://p.example/cover.jpg#a#b%23");
        QTest::newRow("escaped hash in the query, hash in the fragment")
            << QStringLiteral("https://p.example/c.jpg?x=%23&y=1#a#b");
        QTest::newRow("escaped unreserved letters") << QStringLiteral("https://p.example/%41.jpg?%7Esize=1#%41");
        QTest::newRow("Chinese path") << QStringLiteral("https://p.example/封面.jpg?w=300");
    }

    void answersSurviveTheCacheUnchanged()
    {
        QFETCH(QString, cover);
        const QJsonObject answer{
            {QStringLiteral("provider"), QStringLiteral("netease")},
            {QStringLiteral("playlists"),
             QJsonArray{QJsonObject{{QStringLiteral("playlistID"), QStringLiteral("1")},
                                    {QStringLiteral("name"), QStringLiteral("私藏")},
                                    {QStringLiteral("trackCount"), 12},
                                    {QStringLiteral("canAdd"), true},
                                    {QStringLiteral("coverImageURL"), cover}}}}};
        // The answer goes through JSON text first, as it would when received, instead of being
        // decoded from the object built here.
        const NetEasePlaylistListResponse received =
            NetEasePlaylistListResponse::fromJson(Json::parseObject(Json::serialize(answer)));
        // The cover is optional, so without this check a lost address would compare equal to
        // itself and prove nothing.
        QVERIFY(received.playlists.first().coverImageURL);

        auto defaults = std::make_shared<InMemoryKeyValueStore>();
        // Both stores must record the same time, or the bytes would differ in cachedAt even with
        // identical playlists.
        const FixedClock clock(Timestamp::fromReferenceSeconds(700000000));
        NetEasePlaylistCache cache(defaults, clock);
        cache.store(received, QStringLiteral("d"));
        const std::optional<NetEasePlaylistListResponse> cached = cache.response(QStringLiteral("d"));
        // Also guards the dereference below, since a failed comparison leaves the test.
        QCOMPARE(cached, std::optional(received));
        const std::optional<QByteArray> stored = defaults->bytesValue(QStringLiteral("netease_playlist_cache.v1.d"));
        // Stores the copy that was read, not the one received, so a small change made by reading
        // would show in the bytes.
        cache.store(*cached, QStringLiteral("d"));
        QCOMPARE(defaults->bytesValue(QStringLiteral("netease_playlist_cache.v1.d")), stored);
    }

    void anOldEntryIsStillUsedAndAMissingOneIsAbsent()
    {
        auto defaults = std::make_shared<InMemoryKeyValueStore>();
        // Written years ago: no expiry.
        defaults->setValue(QStringLiteral("netease_playlist_cache.v1.x"),
                           QByteArray(R"({"provider":"netease","cachedAt":3600,"playlists":[]})"));
        // The entry's time is 3600 seconds after the reference date, far behind the present, and
        // is still returned in full.
        const NetEasePlaylistCache cache(defaults);
        QCOMPARE(cache.response(QStringLiteral("x")),
                 std::optional(NetEasePlaylistListResponse{QStringLiteral("netease"), {}}));
        // An installation without an entry gives no response at all, unlike the stored empty list
        // above.
        QCOMPARE(cache.response(QStringLiteral("y")), std::nullopt);
    }
};

ORVANE_TEST_GUILESS_MAIN(PlaylistCacheTest)
#include "tst_playlistcache.moc"
