/*
 * Checks the JSON models of the two music platforms by decoding objects, encoding them again and
 * comparing the results. Most tests start from a shared fixture object looked up by model name,
 * alter one value in a copy, and ask whether decoding still succeeds. The model name is the link
 * between the parts: it selects the codec, the fixture and the test row, so all three must spell
 * it alike. The table of codecs and the parsed fixtures are built once, on first use, and handed
 * out as const references, so no test can change what a later one sees.
 */
#include "OrvaneCore/Integrations/NetEaseIntegrationModels.h"
#include "OrvaneCore/Integrations/QQMusicIntegrationModels.h"
#include "OrvaneCore/Support/Json.h"
#include "Support/TestMain.h"

#include <QFile>
#include <QtTest>

#include <functional>

namespace {

// Decodes a JSON object as one model and encodes the result again.
using RoundTrip = std::function<QJsonObject(const QJsonObject &)>;

// The returned function holds no state. A DecodingError thrown by fromJson passes through it to
// the caller, which is what decodes() relies on.
template<typename T>
RoundTrip roundTrip()
{
    return [](const QJsonObject &object) { return T::fromJson(object).toJson(); };
}

// Lets data rows pick a model type by its name at run time. Looking up a name that is not in the
// table gives an empty function, and calling that would throw std::bad_function_call, so a new
// model needs an entry here as well as a row and a fixture.
const QHash<QString, RoundTrip> &roundTrips()
{
    // The 9 models both platforms have and the 2 that exist for QQMusic alone make 20 entries, the
    // same 20 names that keyRules_data() builds.
    static const QHash<QString, RoundTrip> all{
        {QStringLiteral("NetEaseAuthorizationStatus"), roundTrip<NetEaseAuthorizationStatus>()},
        {QStringLiteral("NetEaseAuthorizationStartResponse"), roundTrip<NetEaseAuthorizationStartResponse>()},
        {QStringLiteral("NetEaseAuthorizationCheckResponse"), roundTrip<NetEaseAuthorizationCheckResponse>()},
        {QStringLiteral("NetEaseAuthorizationStartRequest"), roundTrip<NetEaseAuthorizationStartRequest>()},
        {QStringLiteral("NetEaseLikeSongRequest"), roundTrip<NetEaseLikeSongRequest>()},
        {QStringLiteral("NetEasePlaylistAddRequest"), roundTrip<NetEasePlaylistAddRequest>()},
        {QStringLiteral("NetEasePlaylistSummary"), roundTrip<NetEasePlaylistSummary>()},
        {QStringLiteral("NetEasePlaylistListResponse"), roundTrip<NetEasePlaylistListResponse>()},
        {QStringLiteral("NetEaseLibraryActionResponse"), roundTrip<NetEaseLibraryActionResponse>()},
        {QStringLiteral("QQMusicAuthorizationStatus"), roundTrip<QQMusicAuthorizationStatus>()},
        {QStringLiteral("QQMusicAuthorizationStartResponse"), roundTrip<QQMusicAuthorizationStartResponse>()},
        {QStringLiteral("QQMusicAuthorizationCheckResponse"), roundTrip<QQMusicAuthorizationCheckResponse>()},
        {QStringLiteral("QQMusicAuthorizationStartRequest"), roundTrip<QQMusicAuthorizationStartRequest>()},
        {QStringLiteral("QQMusicAuthorizationCookieRequest"), roundTrip<QQMusicAuthorizationCookieRequest>()},
        {QStringLiteral("QQMusicAuthorizationCodeRequest"), roundTrip<QQMusicAuthorizationCodeRequest>()},
        {QStringLiteral("QQMusicLikeSongRequest"), roundTrip<QQMusicLikeSongRequest>()},
        {QStringLiteral("QQMusicPlaylistAddRequest"), roundTrip<QQMusicPlaylistAddRequest>()},
        {QStringLiteral("QQMusicPlaylistSummary"), roundTrip<QQMusicPlaylistSummary>()},
        {QStringLiteral("QQMusicPlaylistListResponse"), roundTrip<QQMusicPlaylistListResponse>()},
        {QStringLiteral("QQMusicLibraryActionResponse"), roundTrip<QQMusicLibraryActionResponse>()},
    };
    return all;
}

// One complete object of every model, every optional key present.
const QJsonObject &fixtures()
{
    // The lambda is called at once and its result kept in the static, so the file is read a single
    // time per run.
    static const QJsonObject all = [] {
        // The macro is joined to the path as a string literal, so the file is found whatever the
        // working directory is.
        QFile file(QStringLiteral(ORVANE_SOURCE_DIR "/Tests/OrvaneCore/Integrations/Fixtures/integration-models.json"));
        // Ends the whole process, because nearly all tests would otherwise fail one by one on
        // empty objects and hide the real cause.
        if (!file.open(QIODevice::ReadOnly))
            qFatal("missing fixture file");
        return Json::parseObject(file.readAll());
    }();
    return all;
}

// A name without a fixture gives an empty object, not an error. Tests that take the name from a
// data row therefore check for content or for the key before going on. The result is a copy the
// caller may change.
QJsonObject fixture(const QString &type)
{
    return fixtures().value(type).toObject();
}

// Turns a space-separated list into its words: "key code" gives two entries, and an empty text
// gives an empty list.
QStringList split(const char *keys)
{
    return QString::fromUtf8(keys).split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

// A value of another JSON type than the given one.
QJsonValue otherType(const QJsonValue &value)
{
    // The replacement stays as close to the original as it can, so that a decoder which converts
    // between types is caught too: true becomes the text "true" and 42 becomes the text "42".
    switch (value.type()) {
    case QJsonValue::String: return 1;
    case QJsonValue::Bool: return QStringLiteral("true");
    case QJsonValue::Double: return QString::number(value.toDouble());
    case QJsonValue::Array: return QJsonObject();
    case QJsonValue::Object: return QJsonArray();
    // Null has no counterpart here and comes back as null, so a fixture should hold no null
    // values.
    default: return QJsonValue();
    }
}

// Tells whether the model accepts the object. The encoded result is thrown away. DecodingError
// alone counts as a refusal; another exception leaves this function and is not mistaken for an
// expected failure.
bool decodes(const RoundTrip &codec, const QJsonObject &object)
{
    try {
        codec(object);
        return true;
    } catch (const DecodingError &) {
        return false;
    }
}

// Gives the text a value's QDebug operator writes, for searching.
QByteArray debugText(const auto &value)
{
    QString text;
    // The temporary stream ends with this statement, so the text is complete before it is
    // converted.
    QDebug(&text) << value;
    return text.toUtf8();
}

} // namespace

// Qt Test runs the private slots as tests. A slot whose name ends in _data fills the table for the
// slot of the same name, which then runs once per row.
class MusicPlatformIntegrationTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Every model against its complete fixture: the round trip writes exactly
    // the fixture back; a required key that is missing, null or of another
    // type fails; an optional key may be missing or null (and is then not
    // written) but fails with another type; unknown keys are ignored.
    void keyRules_data()
    {
        // The type column is the full model name. Keys of the fixture that are not listed in the
        // required column are treated as optional.
        QTest::addColumn<QString>("type");
        QTest::addColumn<QStringList>("required");

        const char *status = "provider authorized state";
        // Both platforms must follow the same key rules for these nine models, so each rule is
        // written once and gives two rows.
        for (const char *platform : {"NetEase", "QQMusic"}) {
            const QString p = QString::fromUtf8(platform);
            // Joins platform and model name, so "NetEase" and "LikeSongRequest" give the row
            // NetEaseLikeSongRequest, the spelling used by the codec table and the fixture file.
            auto row = [&](const char *type, const char *required) {
                QTest::newRow(qPrintable(p + QString::fromUtf8(type))) << p + QString::fromUtf8(type) << split(required);
            };
            row("AuthorizationStatus", status);
            row("AuthorizationStartResponse", status);
            row("AuthorizationCheckResponse", status);
            row("AuthorizationStartRequest", "installationID");
            row("LikeSongRequest", "installationID songID title artist");
            row("PlaylistAddRequest", "installationID playlistID songID title artist");
            row("PlaylistSummary", "playlistID name trackCount canAdd");
            row("PlaylistListResponse", "provider playlists");
            row("LibraryActionResponse", "provider action state songID");
        }
        // These two requests have no NetEase counterpart, so they stay outside the loop.
        QTest::newRow("QQMusicAuthorizationCookieRequest")
            << QStringLiteral("QQMusicAuthorizationCookieRequest") << split("installationID key cookie");
        QTest::newRow("QQMusicAuthorizationCodeRequest")
            << QStringLiteral("QQMusicAuthorizationCodeRequest") << split("installationID key code loginType");
    }

    void keyRules()
    {
        QFETCH(QString, type);
        QFETCH(QStringList, required);
        const RoundTrip codec = roundTrips().value(type);
        // Catches a name missing from the codec table before the empty function is called.
        QVERIFY(codec);
        const QJsonObject full = fixture(type);
        // Without this, a missing fixture would show up as a decoding error instead of pointing at
        // the fixture file.
        QVERIFY(!full.isEmpty());

        // Object comparison ignores key order but not content, so a key that is dropped, renamed
        // or added on the way fails here.
        QCOMPARE(codec(full), full);

        QJsonObject withUnknown = full;
        // "id" is a telling choice: the playlist summaries have a member of that name but expect
        // the key playlistID, so "id" must count as unknown even for them.
        withUnknown.insert(QStringLiteral("id"), QStringLiteral("ignored"));
        withUnknown.insert(QStringLiteral("extra"), QJsonArray{1, 2});
        // The expected value is the untouched fixture: unknown keys are neither an error nor
        // carried through to the output.
        QCOMPARE(codec(withUnknown), full);

        // Alters one key at a time, each time in fresh copies of the full object, so a failure can
        // be blamed on that key.
        for (const QString &key : full.keys()) {
            const bool isRequired = required.contains(key);
            QJsonObject missing = full;
            missing.remove(key);
            QJsonObject null = full;
            null.insert(key, QJsonValue::Null);
            QJsonObject wrongType = full;
            wrongType.insert(key, otherType(full.value(key)));

            if (isRequired) {
                QVERIFY2(!decodes(codec, missing), qPrintable(key));
                QVERIFY2(!decodes(codec, null), qPrintable(key));
            } else {
                QCOMPARE(codec(missing), missing);
                // Null and absent mean the same on input, and output has one form for both, so the
                // expected object is the one without the key.
                QCOMPARE(codec(null), missing);
            }
            // Applies to optional keys too: a present value of the wrong type must not be read as
            // absent.
            QVERIFY2(!decodes(codec, wrongType), qPrintable(key));
        }
        // The loop above walks the fixture's keys, so a required name that is misspelt or absent
        // from the fixture would never be tried. This check finds it.
        for (const QString &key : required)
            QVERIFY2(full.contains(key), qPrintable(key));
    }

    void authorizationStateRawValues_data()
    {
        QTest::addColumn<QString>("raw");
        QTest::addColumn<bool>("accepted");

        // These three spellings are the full accepted set among the rows. The others differ in
        // case, separator or a trailing space, which shows that matching is exact and nothing is
        // trimmed or folded.
        QTest::newRow("not_configured") << "not_configured" << true;
        QTest::newRow("authorization_required") << "authorization_required" << true;
        QTest::newRow("authorized") << "authorized" << true;
        QTest::newRow("capitalised") << "Authorized" << false;
        QTest::newRow("upper case") << "NOT_CONFIGURED" << false;
        QTest::newRow("camel case") << "notConfigured" << false;
        QTest::newRow("hyphen") << "authorization-required" << false;
        QTest::newRow("trailing space") << "authorized " << false;
        QTest::newRow("empty") << "" << false;
    }

    void authorizationStateRawValues()
    {
        QFETCH(QString, raw);
        QFETCH(bool, accepted);
        // One model of each platform is enough to show that both decode the state by the same
        // strict rule.
        for (const QString &type : {QStringLiteral("NetEaseAuthorizationStatus"),
                                    QStringLiteral("QQMusicAuthorizationCheckResponse")}) {
            QJsonObject object = fixture(type);
            object.insert(QStringLiteral("state"), raw);
            QCOMPARE(decodes(roundTrips().value(type), object), accepted);
        }
        // The conversion function is tested directly as well. It reports an unknown spelling with
        // an empty optional, where the models throw.
        const auto state = integrationAuthorizationStateFromString(raw);
        QCOMPARE(state.has_value(), accepted);
        // Rejected rows have no value to dereference. Accepted ones must convert back to the very
        // text they came from.
        if (state)
            QCOMPARE(toString(*state), raw);
    }

    // Pins which enumerator belongs to which text. A round trip can't show this, since two
    // enumerators swapped in both directions would still write back the original text.
    void decodedStates()
    {
        QJsonObject object = fixture(QStringLiteral("NetEaseAuthorizationStatus"));
        object.insert(QStringLiteral("state"), QStringLiteral("not_configured"));
        QVERIFY(NetEaseAuthorizationStatus::fromJson(object).state == NetEaseAuthorizationState::notConfigured);
        object.insert(QStringLiteral("state"), QStringLiteral("authorization_required"));
        QVERIFY(NetEaseAuthorizationStatus::fromJson(object).state == NetEaseAuthorizationState::authorizationRequired);
        object.insert(QStringLiteral("state"), QStringLiteral("authorized"));
        // The object still comes from the NetEase fixture. The QQMusic status requires the same
        // three keys, so it can read it.
        QVERIFY(QQMusicAuthorizationStatus::fromJson(object).state == QQMusicAuthorizationState::authorized);
    }

    void libraryActionRawValues_data()
    {
        QTest::addColumn<QString>("raw");
        QTest::addColumn<bool>("accepted");

        // "like" and "playlist_add" are the accepted actions. The reverse action "unlike" is
        // refused like any other unknown text.
        QTest::newRow("like") << "like" << true;
        QTest::newRow("playlist_add") << "playlist_add" << true;
        QTest::newRow("camel case") << "playlistAdd" << false;
        QTest::newRow("capitalised") << "Like" << false;
        QTest::newRow("other") << "unlike" << false;
    }

    void libraryActionRawValues()
    {
        QFETCH(QString, raw);
        QFETCH(bool, accepted);
        // One object serves both platforms, because their action responses require the same keys.
        QJsonObject object = fixture(QStringLiteral("NetEaseLibraryActionResponse"));
        object.insert(QStringLiteral("action"), raw);
        QCOMPARE(decodes(roundTrip<NetEaseLibraryActionResponse>(), object), accepted);
        QCOMPARE(decodes(roundTrip<QQMusicLibraryActionResponse>(), object), accepted);
    }

    void decodedValues()
    {
        // Looks at the decoded members themselves, which the round trips never do. The key
        // playlistID arrives in the member id.
        const auto summary = NetEasePlaylistSummary::fromJson(fixture(QStringLiteral("NetEasePlaylistSummary")));
        QCOMPARE(summary.id, QStringLiteral("7700123"));
        QCOMPARE(summary.trackCount, 42);
        QVERIFY(summary.canAdd);
        QCOMPARE(summary.coverImageURL, std::optional<QUrl>(QUrl(QStringLiteral("https://img.example.com/cover/7700123.jpg"))));

        const auto like = NetEaseLibraryActionResponse::fromJson(
            QJsonObject{{QStringLiteral("provider"), QStringLiteral("netease")},
                        {QStringLiteral("action"), QStringLiteral("like")},
                        {QStringLiteral("state"), QStringLiteral("ok")},
                        {QStringLiteral("songID"), QStringLiteral("1")}});
        QVERIFY(like.action == NetEaseLibraryAction::like);
        // A like concerns no playlist, so the key is left out and the member stays empty.
        QVERIFY(!like.playlistID);
        // Here the NetEase fixture is read by the QQMusic model. Its action is playlist_add and it
        // carries the playlist 7700123.
        const auto add = QQMusicLibraryActionResponse::fromJson(fixture(QStringLiteral("NetEaseLibraryActionResponse")));
        QVERIFY(add.action == QQMusicLibraryAction::playlistAdd);
        QCOMPARE(add.playlistID, std::optional<QString>(QStringLiteral("7700123")));

        const auto check = QQMusicAuthorizationCheckResponse::fromJson(
            QJsonObject{{QStringLiteral("provider"), QStringLiteral("qqmusic")},
                        {QStringLiteral("authorized"), false},
                        {QStringLiteral("state"), QStringLiteral("authorization_required")},
                        {QStringLiteral("message"), QStringLiteral("Cookie 已失效")}});
        QCOMPARE(check.message, std::optional<QString>(QStringLiteral("Cookie 已失效")));
        // An absent status code is an empty optional, which stays distinct from a code of 0.
        QVERIFY(!check.qrCodeStatus);
    }

    void userIDKeysBelongToTheirPlatform()
    {
        // A status carrying the other platform's key reads with no user ID.
        QJsonObject qq = fixture(QStringLiteral("QQMusicAuthorizationStatus"));
        // take() removes the entry and returns its value before insert() runs, so the same ID now
        // sits under the other platform's key.
        qq.insert(QStringLiteral("neteaseUserID"), qq.take(QStringLiteral("qqMusicUserID")));
        const auto qqStatus = QQMusicAuthorizationStatus::fromJson(qq);
        QVERIFY(!qqStatus.platformUserID);
        // The foreign key must not reappear on encoding either.
        QVERIFY(!qqStatus.toJson().contains(QStringLiteral("neteaseUserID")));

        const auto netease = NetEaseAuthorizationStatus::fromJson(fixture(QStringLiteral("QQMusicAuthorizationStatus")));
        QVERIFY(!netease.platformUserID);
        // The foreign ID key does no harm to the rest: the fields both platforms share are still
        // read.
        QCOMPARE(netease.displayName, std::optional<QString>(QStringLiteral("小满")));
    }

    // An account that is already linked needs no login step, so the response may come without QR
    // data or addresses.
    void startResponseAlreadyLinked()
    {
        const auto response = NetEaseAuthorizationStartResponse::fromJson(
            QJsonObject{{QStringLiteral("provider"), QStringLiteral("netease")},
                        {QStringLiteral("authorized"), true},
                        {QStringLiteral("state"), QStringLiteral("authorized")},
                        {QStringLiteral("qrKey"), QJsonValue::Null}});
        QVERIFY(response.authorized);
        QVERIFY(!response.qrKey && !response.qrImage && !response.authorizationURL && !response.appAuthorizationURL);
        // Four keys went in and three come out, because the null qrKey is not written back.
        QCOMPARE(response.toJson().keys().size(), 3);
    }

    void malformedValuesFail_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QJsonValue>("value");

        // The first rows have the right JSON type but content that is not acceptable. This address
        // is relative: it has no scheme or host.
        QTest::newRow("relative authorisation URL") << "NetEaseAuthorizationStartResponse" << "authorizationURL"
                                                    << QJsonValue(QStringLiteral("login?key=1"));
        QTest::newRow("app URL with a space") << "QQMusicAuthorizationStartResponse" << "appAuthorizationURL"
                                              << QJsonValue(QStringLiteral("qqmusic://auth orize"));
        // The cover is optional, yet a present but unusable address fails instead of being read as
        // no cover.
        QTest::newRow("empty cover URL") << "NetEasePlaylistSummary" << "coverImageURL" << QJsonValue(QString());
        // A fraction is refused, not cut down: 1.5 must not become 1 track.
        QTest::newRow("fractional track count") << "QQMusicPlaylistSummary" << "trackCount" << QJsonValue(1.5);
        QTest::newRow("fractional QR status") << "NetEaseAuthorizationCheckResponse" << "qrCodeStatus" << QJsonValue(2.5);
        // keyRules() replaces a boolean with text; this row adds the number 1, which must not pass
        // as true.
        QTest::newRow("authorized as a number") << "QQMusicAuthorizationStatus" << "authorized" << QJsonValue(1);
        QTest::newRow("identifier as a number") << "NetEasePlaylistSummary" << "playlistID" << QJsonValue(7700123);
    }

    void malformedValuesFail()
    {
        QFETCH(QString, type);
        QFETCH(QString, key);
        QFETCH(QJsonValue, value);
        QJsonObject object = fixture(type);
        // Unknown keys are ignored, so a misspelt key in a row would let the decode succeed and
        // the row would fail for a misleading reason.
        QVERIFY(object.contains(key));
        object.insert(key, value);
        QVERIFY(!decodes(roundTrips().value(type), object));
    }

    void playlistLists()
    {
        const auto empty = NetEasePlaylistListResponse::fromJson(
            QJsonObject{{QStringLiteral("provider"), QStringLiteral("netease")}, {QStringLiteral("playlists"), QJsonArray()}});
        // An empty array is a valid answer and gives an empty list; it is not treated like a
        // missing key.
        QVERIFY(empty.playlists.isEmpty());

        const auto list = QQMusicPlaylistListResponse::fromJson(fixture(QStringLiteral("NetEasePlaylistListResponse")));
        QCOMPARE(list.playlists.size(), 2);
        QCOMPARE(list.playlists.at(1).id, QStringLiteral("7700123"));

        // One faulty summary fails the whole list.
        for (const QString &key : {QStringLiteral("trackCount"), QStringLiteral("canAdd"), QStringLiteral("playlistID")}) {
            QJsonObject object = fixture(QStringLiteral("NetEasePlaylistListResponse"));
            // Qt's JSON containers hand out copies, so the changed summary has to be put back into
            // the array and the array back into the object. Leaving out either step would test the
            // intact fixture.
            QJsonArray playlists = object.value(QStringLiteral("playlists")).toArray();
            QJsonObject second = playlists.at(1).toObject();
            second.remove(key);
            playlists.replace(1, second);
            object.insert(QStringLiteral("playlists"), playlists);
            QVERIFY2(!decodes(roundTrip<NetEasePlaylistListResponse>(), object), qPrintable(key));
            QVERIFY2(!decodes(roundTrip<QQMusicPlaylistListResponse>(), object), qPrintable(key));
        }
    }

    void playlistIdentifierTravelsAsPlaylistID()
    {
        // The initialiser stops after the fourth member, so the optional ones that follow stay
        // empty.
        const QQMusicPlaylistSummary summary{QStringLiteral("8201"), QStringLiteral("通勤"), 17, true};
        const QJsonObject encoded = summary.toJson();
        QCOMPARE(encoded.value(QStringLiteral("playlistID")).toString(), QStringLiteral("8201"));
        QVERIFY(!encoded.contains(QStringLiteral("id")));

        QJsonObject byID = encoded;
        // Moves the value from playlistID to id. Decoding must then fail, because the member's own
        // name is not accepted as a substitute key.
        byID.insert(QStringLiteral("id"), byID.take(QStringLiteral("playlistID")));
        QVERIFY(!decodes(roundTrip<QQMusicPlaylistSummary>(), byID));
    }

    void equality()
    {
        // b repeats a, c has another text in the last member and d has none there, so comparison
        // must reach the last member and tell a value from an absent one.
        const NetEasePlaylistSummary a{QStringLiteral("1"), QStringLiteral("n"), 3, true, std::nullopt, QStringLiteral("甲")};
        const NetEasePlaylistSummary b{QStringLiteral("1"), QStringLiteral("n"), 3, true, std::nullopt, QStringLiteral("甲")};
        const NetEasePlaylistSummary c{QStringLiteral("1"), QStringLiteral("n"), 3, true, std::nullopt, QStringLiteral("乙")};
        const NetEasePlaylistSummary d{QStringLiteral("1"), QStringLiteral("n"), 3, true, std::nullopt, std::nullopt};
        QVERIFY(a == b);
        QVERIFY(a != c);
        QVERIFY(a != d);

        const QQMusicAuthorizationCodeRequest wechat{QStringLiteral("i"), QStringLiteral("k"), QStringLiteral("c"),
                                                     QStringLiteral("2")};
        QQMusicAuthorizationCodeRequest other = wechat;
        QVERIFY(other == wechat);
        // The copy was equal until this single change, so loginType takes part in the comparison.
        other.loginType = QStringLiteral("1");
        QVERIFY(other != wechat);
    }

    void handOverRequestKeys()
    {
        const QQMusicAuthorizationCookieRequest cookie{QStringLiteral("i"), QStringLiteral("k"),
                                                       QStringLiteral("uin=o1; skey=@x")};
        // Compares the whole object, so an extra or renamed key fails as well as a changed value.
        QCOMPARE(cookie.toJson(), (QJsonObject{{QStringLiteral("installationID"), QStringLiteral("i")},
                                              {QStringLiteral("key"), QStringLiteral("k")},
                                              {QStringLiteral("cookie"), QStringLiteral("uin=o1; skey=@x")}}));

        QQMusicAuthorizationCodeRequest code{QStringLiteral("i"), QStringLiteral("k"), QStringLiteral("071x"),
                                             QStringLiteral("2")};
        QStringList keys = code.toJson().keys();
        // Sorting makes the comparison independent of the order in which keys() lists them; the
        // expected list is alphabetical.
        keys.sort();
        QCOMPARE(keys, (QStringList{QStringLiteral("code"), QStringLiteral("installationID"), QStringLiteral("key"),
                                    QStringLiteral("loginType")}));
        // The list above shows that an unset browserCookie is not written. Once set, it appears
        // under its own key.
        code.browserCookie = QStringLiteral("a=b");
        QCOMPARE(code.toJson().value(QStringLiteral("browserCookie")).toString(), QStringLiteral("a=b"));
    }

    // The complete comparison shows that an unlinked status carries no user details at all. Its
    // state is authorization_required, not not_configured.
    void unlinkedStatuses()
    {
        const auto netease = NetEaseAuthorizationStatus::unlinked();
        QCOMPARE(netease.toJson(), (QJsonObject{{QStringLiteral("provider"), QStringLiteral("netease")},
                                               {QStringLiteral("authorized"), false},
                                               {QStringLiteral("state"), QStringLiteral("authorization_required")}}));
        const auto qq = QQMusicAuthorizationStatus::unlinked();
        QCOMPARE(qq.toJson(), (QJsonObject{{QStringLiteral("provider"), QStringLiteral("qqmusic")},
                                          {QStringLiteral("authorized"), false},
                                          {QStringLiteral("state"), QStringLiteral("authorization_required")}}));
    }

    void debugOutputHidesSecrets()
    {
        const auto cookie = QQMusicAuthorizationCookieRequest::fromJson(fixture(QStringLiteral("QQMusicAuthorizationCookieRequest")));
        const QByteArray cookieText = debugText(cookie);
        // Something recognisable must be printed first; otherwise an operator that wrote nothing
        // would pass the check that follows.
        QVERIFY(cookieText.contains("2f0c4c8e-7d1a-4b57-9a0e-5b1f6c2d9e10"));
        // Searches for fragments of the key and cookie values, so printing just a part of them
        // fails too. The message shows the whole text.
        QVERIFY2(!cookieText.contains("Q_H_L_5s3cr3t") && !cookieText.contains("uin=o0123"), cookieText.constData());

        const auto code = QQMusicAuthorizationCodeRequest::fromJson(fixture(QStringLiteral("QQMusicAuthorizationCodeRequest")));
        const QByteArray codeText = debugText(code);
        // Same pattern as for the cookie request: a field name proves there is output, then the
        // credential fragments must be absent from it.
        QVERIFY(codeText.contains("loginType"));
        QVERIFY2(!codeText.contains("071AbCdEf") && !codeText.contains("pgv_pvid"), codeText.constData());
    }
};

// The moc include after this line is needed because the Q_OBJECT class is defined in a source
// file, not in a header.
ORVANE_TEST_GUILESS_MAIN(MusicPlatformIntegrationTest)
#include "tst_musicplatformintegration.moc"
