/*
 * Runs the radio directory service against fake HTTP servers on this machine, using the real
 * network client, so that addresses, headers, failover and decoding are tested together. A test
 * gives each fake mirror its answers, builds a service over the mirrors in the order they are to
 * be tried, runs one operation to its end and then inspects both the result and the recorded
 * requests. failureOf() turns the expected exceptions into short texts that fit into a table.
 * Search and region loading share the failover but differ in limits, repeats and fallback queries,
 * so each has its own tests.
 */
#include "OrvaneCore/Radio/NetworkRadioBrowserHTTPClient.h"
#include "OrvaneCore/Radio/PresetStationData.h"
#include "OrvaneCore/Radio/ProvinceRadioRegion.h"
#include "OrvaneCore/Radio/RadioBrowserService.h"
#include "OrvaneCore/Radio/RadioBrowserServiceError.h"
#include "OrvaneCore/Support/CancellationToken.h"
#include "OrvaneCore/Support/Errors.h"

#include "Support/CategoryLog.h"
#include "Support/FakeHttpServer.h"
#include "Support/RunTask.h"
#include "Support/TestMain.h"
#include "Support/TestStation.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

using namespace TestSupport;

namespace {

using QueryItems = QList<std::pair<QString, QString>>;

// Kept as bytes because recorded paths are compared in their raw, still encoded form.
const QByteArray searchPath = "/json/stations/search";

// Takes UTF-16 literals, so Chinese text reaches QString without passing through a narrow
// encoding.
QString text(const char16_t *value)
{
    return QString::fromUtf16(value);
}

// A key and value pair that lets a record be written as a brace list and lets a test name a single
// field to spoil.
struct Field
{
    // Not owned. The callers pass string literals, which outlive the field.
    const char16_t *key;
    QJsonValue value;
};

QJsonValue value(const char16_t *textValue)
{
    return QString::fromUtf16(textValue);
}

// Fields left out are truly absent from the object, which is a different case from a null value.
// If a key is given twice, the later one wins.
QJsonObject record(std::initializer_list<Field> fields)
{
    QJsonObject object;
    for (const auto &field : fields)
        object.insert(QString::fromUtf16(field.key), field.value);
    return object;
}

// A playable record with just the required keys and a stream address.
QJsonObject playable(const char16_t *uuid, const char16_t *name, const char16_t *stream)
{
    return record({{u"stationuuid", value(uuid)}, {u"name", value(name)}, {u"url_resolved", value(stream)}});
}

// An empty list becomes "[]", a successful answer without stations and not a failure.
FakeResponse answer(const QList<QJsonObject> &records)
{
    QJsonArray array;
    for (const auto &object : records)
        array.append(object);
    return FakeResponse::json(QJsonDocument(array).toJson(QJsonDocument::Compact));
}

// The query items that every directory request carries. They are compared as a list, so their
// order counts. The limit is a text because tests also expect values such as "-3" to be sent as
// they are.
QueryItems fixedItems(const QString &limit)
{
    return {{QStringLiteral("limit"), limit},
            {QStringLiteral("hidebroken"), QStringLiteral("true")},
            {QStringLiteral("order"), QStringLiteral("clickcount")},
            {QStringLiteral("reverse"), QStringLiteral("true")}};
}

// The name follows the fixed items; the raw query check in searchTermReachesTheDirectoryAsTyped
// depends on it being last.
QueryItems searchItems(const QString &limit, const QString &name)
{
    QueryItems items = fixedItems(limit);
    items.append({QStringLiteral("name"), name});
    return items;
}

// An answer the fake server sends as it is, with its length declared (it
// compresses JSON and text).
FakeResponse binary(QByteArray body)
{
    return FakeResponse::text(std::move(body), 200, "application/octet-stream");
}

// A well-formed answer of many records, a little over `size` bytes.
QByteArray manyRecords(qint64 size)
{
    QByteArray body = "[";
    // The length is tested before each record is added, so the body stops growing with the first
    // record that takes it past the size. The size must be at least 1, so that there is a record
    // whose comma can be replaced below.
    for (int i = 0; body.size() <= size; ++i) {
        const QByteArray number = QByteArray::number(i);
        body += "{\"stationuuid\":\"u-" + number + "\",\"name\":\"Station " + number
            + "\",\"url_resolved\":\"https://s.example/" + number + "\"},";
    }
    // Overwrites the last comma, which closes the list without changing the length; the result is
    // still longer than the requested size.
    body.back() = ']';
    return body;
}

FakeResponse recordsAnswer(qint64 size)
{
    return FakeResponse::json(manyRecords(size));
}

// The content is valid JSON that would decode into stations, so only its length, declared and just
// over the default limit, can make it fail.
FakeResponse oversizedAnswer()
{
    return binary(manyRecords(NetworkRadioBrowserHTTPClient::defaultMaximumResponseSize));
}

QStringList names(const QList<Station> &stations)
{
    QStringList result;
    for (const auto &station : stations)
        result.append(station.name);
    return result;
}

QStringList requestedNames(const FakeHttpServer &server)
{
    QStringList result;
    for (const auto &request : server.requests())
        result.append(request.queryValue(QStringLiteral("name")).value_or(QStringLiteral("<none>")));
    return result;
}

QStringList requestedLimits(const FakeHttpServer &server)
{
    QStringList result;
    for (const auto &request : server.requests())
        result.append(request.queryValue(QStringLiteral("limit")).value_or(QString()));
    return result;
}

// The order of the servers is the order in which the service tries them. Only their addresses are
// handed on, so the servers must stay alive while an operation runs.
RadioBrowserService serviceOn(const QList<const FakeHttpServer *> &mirrors)
{
    QList<QUrl> urls;
    for (const auto *mirror : mirrors)
        urls.append(QUrl(mirror->baseUrl()));
    return RadioBrowserService(urls, std::make_shared<NetworkRadioBrowserHTTPClient>());
}

ProvinceRadioRegion region(const QString &name)
{
    for (const auto &candidate : ProvinceRadioRegion::all()) {
        if (candidate.name == name)
            return candidate;
    }
    // A name that is not in the list is a mistake in the test itself, so the run is aborted.
    qFatal("no such region");
}

// Runs the operation and describes how it failed ("" when it did not).
template<typename Operation>
QString failureOf(Operation &&operation)
{
    // The operation is called inside the try block, so an exception counts whether it is thrown
    // while the task is made or while it runs.
    try {
        runTask(operation());
    } catch (const RadioBrowserServiceError &error) {
        switch (error.kind()) {
        case RadioBrowserServiceError::Kind::httpStatus:
            return QStringLiteral("http %1").arg(error.statusCode());
        case RadioBrowserServiceError::Kind::invalidSearchURL:
            return QStringLiteral("invalid address");
        case RadioBrowserServiceError::Kind::allMirrorsFailed:
            return QStringLiteral("no mirror");
        }
    } catch (const NetworkError &error) {
        switch (error.kind()) {
        case NetworkError::Kind::transportFailed:
            return QStringLiteral("transport");
        case NetworkError::Kind::timedOut:
            return QStringLiteral("timed out");
        case NetworkError::Kind::responseTooLarge:
            return QStringLiteral("too large");
        }
    } catch (const CancellationError &) {
        return QStringLiteral("cancelled");
    } catch (const DecodingError &) {
        return QStringLiteral("decoding");
    }
    // Reached when the operation ended normally. Exceptions of other types are not caught and
    // reach the test framework.
    return QString();
}

// Passes every request to the real transport and keeps a copy of it.
class RecordingHTTPClient : public RadioBrowserHTTPClient
{
public:
    QList<QNetworkRequest> requests;

    QCoro::Task<QByteArray> data(QNetworkRequest request, CancellationToken cancellation) override
    {
        // The copy has to be taken before the request is moved into the real client below.
        requests.append(request);
        // The task waits on a member of this object, so the client must stay alive until the
        // request has ended.
        co_return co_await m_network.data(std::move(request), std::move(cancellation));
    }

private:
    NetworkRadioBrowserHTTPClient m_network;
};

} // namespace

class RadioBrowserServiceTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // The fake mirrors are on this machine; keep any proxy of the caller out.
        for (const char *name : {"http_proxy", "https_proxy", "all_proxy", "HTTP_PROXY", "HTTPS_PROXY", "ALL_PROXY"})
            qunsetenv(name);
    }

    void defaults()
    {
        const auto mirrors = RadioBrowserService::defaultBaseURLs();
        QCOMPARE(mirrors.size(), 2);
        QCOMPARE(mirrors.first(), RadioBrowserService::defaultBaseURL());
        for (const auto &mirror : mirrors)
            QCOMPARE(mirror.scheme(), QStringLiteral("https"));
        // Two mirrors on one host would fail together and make failover pointless.
        QVERIFY(mirrors.first().host() != mirrors.last().host());

        // An empty mirror list is replaced by the default address, so a service always has
        // somewhere to ask. No request is sent here.
        const RadioBrowserService withoutMirrors(QList<QUrl>{}, std::make_shared<NetworkRadioBrowserHTTPClient>());
        QCOMPARE(withoutMirrors.baseURLs(), QList<QUrl>{RadioBrowserService::defaultBaseURL()});
    }

    void discoverAnswersThePresetsWithoutARequest()
    {
        FakeHttpServer mirror;
        // The temporary service lives until the end of the full expression, which is after runTask
        // has returned.
        const auto stations = runTask(serviceOn({&mirror}).discoverStations(5));
        // The limit of 5 does not shorten the result: all 24 presets come back.
        QCOMPARE(stations, PresetStationData::stations());
        QCOMPARE(mirror.requests().size(), 0);
    }

    // The first mirror answers 503, so the result has to come from the second. Its nine records
    // each test a conversion rule, and six become stations.
    void searchFailsOverAndConvertsRecords()
    {
        FakeHttpServer first;
        FakeHttpServer second;
        first.route("GET", QString::fromLatin1(searchPath), FakeResponse::json("busy", 503));
        // Three records are dropped: b-2 has a failed last check, b-5 has a resolved address that
        // is not HTTP, and b-7 has no address at all. "url" is used only when "url_resolved" is
        // missing or blank, so the good "url" of b-5 does not rescue it.
        second.route("GET", QString::fromLatin1(searchPath),
                     answer({
                         record({{u"stationuuid", value(u"b-1")},
                                 {u"name", value(u"  Jazz Lounge \n")},
                                 {u"url", value(u"http://jazz.example/fallback")},
                                 {u"url_resolved", value(u" https://jazz.example/live.mp3 ")},
                                 {u"homepage", value(u" https://jazz.example/ ")},
                                 {u"favicon", value(u"https://jazz.example/icon.png")},
                                 {u"tags", value(u",, a ,b,")},
                                 {u"country", value(u"  ")},
                                 {u"language", value(u"english")},
                                 {u"lastcheckok", 1},
                                 {u"clickcount", 17}}),
                         record({{u"stationuuid", value(u"b-2")},
                                 {u"name", value(u"Dead Air")},
                                 {u"url_resolved", value(u"https://dead.example/s")},
                                 {u"lastcheckok", 0}}),
                         record({{u"stationuuid", value(u"b-3")},
                                 {u"name", value(u"Blank Resolved")},
                                 {u"url_resolved", value(u"   ")},
                                 {u"url", value(u" http://blank.example/s ")}}),
                         record({{u"stationuuid", value(u"b-4")},
                                 {u"name", value(u"Missing Resolved")},
                                 {u"url", value(u"https://missing.example/s")},
                                 {u"homepage", QJsonValue::Null},
                                 {u"tags", QJsonValue::Null},
                                 {u"favicon", value(u"https://asiafm.hk/favicon.ico")},
                                 {u"lastcheckok", QJsonValue::Null}}),
                         record({{u"stationuuid", value(u"b-5")},
                                 {u"name", value(u"Old FTP")},
                                 {u"url_resolved", value(u"ftp://old.example/s")},
                                 {u"url", value(u"https://old.example/s")}}),
                         playable(u"b-6", u"", u"https://anon.example/s"),
                         record({{u"stationuuid", value(u"b-7")},
                                 {u"name", value(u"Nowhere")},
                                 {u"url_resolved", value(u"")},
                                 {u"url", value(u" ")}}),
                         playable(u"b-1", u"Jazz Lounge again", u"https://jazz.example/other"),
                         record({{u"stationuuid", value(u"")},
                                 {u"name", value(u"No Id")},
                                 {u"url_resolved", value(u"https://noid.example/s")},
                                 {u"unknown", QJsonArray{1, 2}}}),
                     }));

        // Has to exist before the search starts, since the warning is written during the failover.
        const CategoryLog log("orvane.radio");
        const auto stations = runTask(serviceOn({&first, &second}).searchStations(QStringLiteral("  \n"), 30));

        // Texts are trimmed and blank ones count as absent: the country "  " is gone, and the tags
        // ",, a ,b," leave "a" and "b". The favicon of b-4 is left out, and an empty name becomes
        // "Unknown Station". The repeated id b-1 and the empty id are both kept, while a region
        // load removes repeats.
        const QList<Station> expected{
                TestSupport::makeStation(QStringLiteral("b-1"), QStringLiteral("Jazz Lounge"),
                                         QStringLiteral("https://jazz.example/live.mp3"),
                                         {.homepageURL = QStringLiteral("https://jazz.example/"),
                                          .faviconURL = QStringLiteral("https://jazz.example/icon.png"),
                                          .tags = {QStringLiteral("a"), QStringLiteral("b")},
                                          .language = QStringLiteral("english")}),
                TestSupport::makeStation(QStringLiteral("b-3"), QStringLiteral("Blank Resolved"),
                                         QStringLiteral("http://blank.example/s")),
                TestSupport::makeStation(QStringLiteral("b-4"), QStringLiteral("Missing Resolved"),
                                         QStringLiteral("https://missing.example/s")),
                TestSupport::makeStation(QStringLiteral("b-6"), QStringLiteral("Unknown Station"),
                                         QStringLiteral("https://anon.example/s")),
                TestSupport::makeStation(QStringLiteral("b-1"), QStringLiteral("Jazz Lounge again"),
                                         QStringLiteral("https://jazz.example/other")),
                TestSupport::makeStation(QString(), QStringLiteral("No Id"), QStringLiteral("https://noid.example/s")),
        };
        QCOMPARE(stations, expected);

        QCOMPARE(first.requests().size(), 1);
        const auto requests = second.requests();
        QCOMPARE(requests.size(), 1);
        const auto &request = requests.first();
        QCOMPARE(request.method, QByteArray("GET"));
        QCOMPARE(request.path, searchPath);
        // A blank term asks for the most-clicked stations: no "name".
        QCOMPARE(request.queryItems, fixedItems(QStringLiteral("30")));
        QCOMPARE(request.header("User-Agent"), std::optional<QByteArray>("Orvane-macOS/1.0"));
        // The failed mirror leaves a trace.
        const QStringList warnings = log.messages(QtWarningMsg);
        // One warning for the mirror that was passed over, and none for the one that answered.
        QCOMPARE(warnings.size(), 1);
        QVERIFY2(warnings.first().startsWith(QStringLiteral("RadioBrowser: mirror %1 skipped: ").arg(first.baseUrl())),
                 qPrintable(warnings.first()));
    }

    void searchTermReachesTheDirectoryAsTyped()
    {
        FakeHttpServer mirror;
        // The term mixes characters that have a meaning in an address, a space and Chinese text,
        // so an encoding slip would cut or change it.
        const QString typed = text(u"a&b+c#d=e 中/文?x");
        mirror.setFallback([&](const RecordedRequest &) {
            return answer({playable(u"s-1", u"Something Else", u"https://else.example/s"),
                           playable(u"s-2", u"a&b+c#d=e 中/文?x", u"https://typed.example/s")});
        });

        // The surrounding blanks are trimmed before the term is sent, and the inner space stays.
        const auto stations = runTask(serviceOn({&mirror}).searchStations(QStringLiteral("  ") + typed + u'\n', 30));

        // The mirror also offers a station that does not match, so its answer is filtered and not
        // passed on as it is.
        QCOMPARE(names(stations), QStringList{typed});
        const auto requests = mirror.requests();
        QCOMPARE(requests.size(), 1);
        QCOMPARE(requests.first().path, searchPath);
        QCOMPARE(requests.first().queryItems, searchItems(QStringLiteral("30"), typed));
        // The parsed items above could hide a wrong encoding, so the raw bytes are checked too. A
        // plus sign has to be sent as %2B, because many servers read a bare one as a space, and
        // "&" as %26, or it would start a new item.
        QVERIFY2(requests.first().rawQuery.endsWith("&name=a%26b%2Bc%23d%3De%20%E4%B8%AD%2F%E6%96%87%3Fx"),
                 requests.first().rawQuery.constData());
    }

    // The mirror puts "Jazz FM London" first, but the exact name, compared without regard to case,
    // moves ahead of it. The limit of 2 is filled by these two, and one request is enough because
    // the plain search found matches.
    void searchRanksTheAnswer()
    {
        FakeHttpServer mirror;
        mirror.setFallback([](const RecordedRequest &) {
            return answer({playable(u"1", u"Jazz FM London", u"https://a.example/s"),
                           playable(u"2", u"Rock Radio", u"https://b.example/s"),
                           playable(u"3", u"JAZZ FM", u"https://c.example/s"),
                           playable(u"4", u"FM Jazz", u"https://d.example/s")});
        });
        const auto stations = runTask(serviceOn({&mirror}).searchStations(QStringLiteral("Jazz FM"), 2));
        QCOMPARE(names(stations), (QStringList{QStringLiteral("JAZZ FM"), QStringLiteral("Jazz FM London")}));
        QCOMPARE(mirror.requests().size(), 1);
        QCOMPARE(mirror.requests().first().queryItems, searchItems(QStringLiteral("2"), QStringLiteral("Jazz FM")));
    }

    // No station of the plain search resembles the term, so shorter pieces of it are tried: "am",
    // then "drea". The second brings matches and ends the search, so the last fallback, a request
    // without a name, is not sent.
    void fuzzyPassAgainstTheSameMirror()
    {
        FakeHttpServer first;
        FakeHttpServer second;
        first.setFallback([](const RecordedRequest &request) {
            const QString name = request.queryValue(QStringLiteral("name")).value_or(QString());
            // A successful answer without a match. It starts the fuzzy pass but is no reason to
            // change mirrors.
            if (name == QLatin1String("Dreamland"))
                return answer({playable(u"h-1", u"Sleepy Hollow", u"https://hollow.example/s")});
            if (name == QLatin1String("am"))
                return answer({playable(u"a-1", u"Amsterdam FM", u"https://amsterdam.example/s")});
            if (name == QLatin1String("drea"))
                return answer({playable(u"a-1", u"Amsterdam FM", u"https://amsterdam.example/s"),
                               playable(u"a-2", u"Dreamlands Radio", u"https://dreamlands.example/s"),
                               playable(u"a-3", u"Dreamland", u"https://dreamland.example/s")});
            return answer({});
        });

        const auto stations = runTask(serviceOn({&first, &second}).searchStations(QStringLiteral("Dreamland"), 30));

        // The exact name comes before the near one, although the mirror listed them the other way
        // round. "Amsterdam FM" appears in both fuzzy answers and is rejected each time.
        QCOMPARE(names(stations), (QStringList{QStringLiteral("Dreamland"), QStringLiteral("Dreamlands Radio")}));
        const auto requests = first.requests();
        QCOMPARE(requests.size(), 3);
        QCOMPARE(requests.at(0).queryItems, searchItems(QStringLiteral("30"), QStringLiteral("Dreamland")));
        // The fuzzy pass asks for more records than the caller wants, here four times 30, because
        // many of them will not match.
        QCOMPARE(requests.at(1).queryItems, searchItems(QStringLiteral("120"), QStringLiteral("am")));
        QCOMPARE(requests.at(2).queryItems, searchItems(QStringLiteral("120"), QStringLiteral("drea")));
        for (const auto &request : requests)
            QCOMPARE(request.header("User-Agent"), std::optional<QByteArray>("Orvane-macOS/1.0"));
        // Finding nothing is an answer and not a failure, so the second mirror stays unused.
        QCOMPARE(second.requests().size(), 0);
    }

    // The plain request sends the limit unchanged, even when it is negative. The fuzzy limit is
    // four times as much, kept between 4 and 120: 1 gives 4, 30 gives 120, 50 would give 200 and
    // is cut to 120, and 0 and -3 are raised to 4. The largest int must also give 120, so the
    // multiplication must not overflow.
    void searchLimits_data()
    {
        QTest::addColumn<int>("limit");
        QTest::addColumn<QString>("plainLimit");
        QTest::addColumn<QString>("fuzzyLimit");

        QTest::newRow("30") << 30 << QStringLiteral("30") << QStringLiteral("120");
        QTest::newRow("50") << 50 << QStringLiteral("50") << QStringLiteral("120");
        QTest::newRow("1") << 1 << QStringLiteral("1") << QStringLiteral("4");
        QTest::newRow("0") << 0 << QStringLiteral("0") << QStringLiteral("4");
        QTest::newRow("negative") << -3 << QStringLiteral("-3") << QStringLiteral("4");
        QTest::newRow("largest") << std::numeric_limits<int>::max() << QString::number(std::numeric_limits<int>::max())
                                 << QStringLiteral("120");
    }

    // Nothing the directory answers matches: every fallback term is tried
    // against the first mirror, the empty list comes back and the second
    // mirror is never asked.
    void searchLimits()
    {
        QFETCH(int, limit);
        QFETCH(QString, plainLimit);
        QFETCH(QString, fuzzyLimit);

        FakeHttpServer first;
        FakeHttpServer second;
        first.setFallback([](const RecordedRequest &) {
            return answer({playable(u"h-1", u"Sleepy Hollow", u"https://hollow.example/s"),
                           playable(u"h-2", u"Dreamland", u"https://dreamland.example/s")});
        });
        // The mirror does offer an exact match. With a positive limit the plain request finds it
        // and the search ends there; with 0 or less no station may be returned, so the search goes
        // on through every fallback.
        const bool exactStationOffered = limit > 0;

        const auto stations = runTask(serviceOn({&first, &second}).searchStations(QStringLiteral("Dreamland"), limit));

        if (exactStationOffered) {
            QCOMPARE(names(stations), QStringList{QStringLiteral("Dreamland")});
            // Only one request was sent, so the fuzzy limit of these rows is not compared.
            // fuzzyPassLimits covers 30 and 1.
            QCOMPARE(requestedLimits(first), QStringList{plainLimit});
        } else {
            QVERIFY(stations.isEmpty());
            // The fourth request has no name and so asks for the most-clicked stations, the last
            // resort after the two pieces of the term.
            QCOMPARE(requestedNames(first), (QStringList{QStringLiteral("Dreamland"), QStringLiteral("am"),
                                                         QStringLiteral("drea"), QStringLiteral("<none>")}));
            QCOMPARE(requestedLimits(first), (QStringList{plainLimit, fuzzyLimit, fuzzyLimit, fuzzyLimit}));
        }
        QCOMPARE(second.requests().size(), 0);
    }

    void fuzzyPassLimits_data()
    {
        QTest::addColumn<int>("limit");
        QTest::addColumn<QString>("fuzzyLimit");

        QTest::newRow("30") << 30 << QStringLiteral("120");
        QTest::newRow("1") << 1 << QStringLiteral("4");
        QTest::newRow("0") << 0 << QStringLiteral("4");
    }

    // The mirror has nothing similar to the term, so the fuzzy pass is reached for positive limits
    // too and its limit can be seen.
    void fuzzyPassLimits()
    {
        QFETCH(int, limit);
        QFETCH(QString, fuzzyLimit);

        FakeHttpServer mirror;
        mirror.setFallback([](const RecordedRequest &) {
            return answer({playable(u"h-1", u"Sleepy Hollow", u"https://hollow.example/s")});
        });

        const auto stations = runTask(serviceOn({&mirror}).searchStations(QStringLiteral("Dreamland"), limit));

        QVERIFY(stations.isEmpty());
        QCOMPARE(requestedNames(mirror), (QStringList{QStringLiteral("Dreamland"), QStringLiteral("am"),
                                                      QStringLiteral("drea"), QStringLiteral("<none>")}));
        QCOMPARE(requestedLimits(mirror), (QStringList{QString::number(limit), fuzzyLimit, fuzzyLimit, fuzzyLimit}));
    }

    // An empty failure text means that the second mirror saved the search. When both fail, the
    // caller gets the failure of the last one: 404 then 500 is reported as 500.
    void searchFailures_data()
    {
        QTest::addColumn<FakeResponse>("firstAnswer");
        QTest::addColumn<FakeResponse>("secondAnswer");
        QTest::addColumn<QString>("failure");

        const FakeResponse good = answer({playable(u"g-1", u"Good One", u"https://good.example/s")});
        const FakeResponse busy = FakeResponse::json("busy", 503);
        // Puts a sound record before the spoiled one. A wrong type therefore has to fail the whole
        // answer and move on to the next mirror; skipping the bad record would return "Fine".
        const auto wrongType = [](Field field) {
            QJsonObject object = playable(u"w-1", u"Wrong", u"https://wrong.example/s");
            object.insert(QString::fromUtf16(field.key), field.value);
            return answer({playable(u"ok-1", u"Fine", u"https://fine.example/s"), object});
        };

        QTest::newRow("503 then stations") << busy << good << QString();
        QTest::newRow("503 twice") << busy << busy << QStringLiteral("http 503");
        QTest::newRow("404 then 500") << FakeResponse::json("", 404) << FakeResponse::json("", 500)
                                      << QStringLiteral("http 500");
        QTest::newRow("name of wrong type, then stations") << wrongType({u"name", 5}) << good << QString();
        QTest::newRow("lastcheckok as text, then stations") << wrongType({u"lastcheckok", value(u"1")}) << good << QString();
        QTest::newRow("tags as list, then stations") << wrongType({u"tags", QJsonArray{value(u"a")}}) << good << QString();
        // The id is required, so null counts as missing. An id that is present but empty is
        // accepted, as the record "No Id" shows.
        QTest::newRow("missing uuid, then stations") << wrongType({u"stationuuid", QJsonValue::Null}) << good << QString();
        QTest::newRow("wrong type twice") << wrongType({u"url", 1}) << wrongType({u"favicon", true})
                                          << QStringLiteral("decoding");
        // Valid JSON, but not the list that a search expects.
        QTest::newRow("object instead of list, then stations") << FakeResponse::json("{}") << good << QString();
        QTest::newRow("503 then not JSON") << busy << FakeResponse::text("<html>") << QStringLiteral("decoding");
        QTest::newRow("oversized then stations") << oversizedAnswer() << good << QString();
        QTest::newRow("oversized twice") << oversizedAnswer() << oversizedAnswer() << QStringLiteral("too large");
    }

    void searchFailures()
    {
        QFETCH(FakeResponse, firstAnswer);
        QFETCH(FakeResponse, secondAnswer);
        QFETCH(QString, failure);

        FakeHttpServer first;
        FakeHttpServer second;
        first.route("GET", QString::fromLatin1(searchPath), firstAnswer);
        second.route("GET", QString::fromLatin1(searchPath), secondAnswer);
        const auto service = serviceOn({&first, &second});

        QList<Station> stations;
        // failureOf() only reports how the task ended, so the stations are handed out through a
        // pointer.
        QCOMPARE(failureOf([&] {
                     // This lambda is a coroutine without captures, and it gets what it needs as
                     // parameters. Parameters are kept in the coroutine's frame until it ends,
                     // whereas captures would vanish with the temporary lambda while the task is
                     // still running.
                     return [](RadioBrowserService s, QList<Station> *out) -> QCoro::Task<void> {
                         *out = co_await s.searchStations(QString(), 30);
                     }(service, &stations);
                 }),
                 failure);
        if (failure.isEmpty())
            QCOMPARE(names(stations), QStringList{QStringLiteral("Good One")});
        // A mirror is asked once and not retried. The blank term also rules out the fuzzy requests
        // that would raise the count.
        QCOMPARE(first.requests().size(), 1);
        QCOMPARE(second.requests().size(), 1);
    }

    // The path is compared as sent, so a space is %20 and each Chinese character is its UTF-8
    // bytes. Limits below 1 are raised to 1 here: 0 and -5 both send "1", while a search sends
    // such values unchanged.
    void regionRequests_data()
    {
        QTest::addColumn<QString>("regionName");
        QTest::addColumn<int>("limit");
        QTest::addColumn<QByteArray>("path");
        QTest::addColumn<QString>("sentLimit");

        QTest::newRow("space") << text(u"内蒙古") << 30 << QByteArray("/json/stations/bystate/Inner%20Mongolia")
                               << QStringLiteral("30");
        QTest::newRow("Chinese characters, limit 0")
            << text(u"黑龙江") << 0 << QByteArray("/json/stations/bystate/%E9%BB%91%E9%BE%99%E6%B1%9F") << QStringLiteral("1");
        QTest::newRow("lower case, negative limit") << text(u"西藏") << -5 << QByteArray("/json/stations/bystate/xizang")
                                                    << QStringLiteral("1");
        // A country code goes to another endpoint than a state text does.
        QTest::newRow("country code") << text(u"香港") << 30 << QByteArray("/json/stations/bycountrycodeexact/HK")
                                      << QStringLiteral("30");
    }

    void regionRequests()
    {
        QFETCH(QString, regionName);
        QFETCH(int, limit);
        QFETCH(QByteArray, path);
        QFETCH(QString, sentLimit);

        FakeHttpServer mirror;
        mirror.setFallback([](const RecordedRequest &) {
            return answer({playable(u"r-1", u"Local One", u"https://local.example/1")});
        });

        const auto stations = runTask(serviceOn({&mirror}).stations(region(regionName), limit));

        QCOMPARE(names(stations), QStringList{QStringLiteral("Local One")});
        const auto requests = mirror.requests();
        QCOMPARE(requests.size(), 1);
        QCOMPARE(requests.first().path, path);
        // The items are the fixed ones only, since the region is part of the path.
        QCOMPARE(requests.first().queryItems, fixedItems(sentLimit));
        QCOMPARE(requests.first().header("User-Agent"), std::optional<QByteArray>("Orvane-macOS/1.0"));
    }

    void regionTextNeverLeavesItsPathSegment()
    {
        using Filter = ProvinceRadioRegion::DirectoryFilter;
        FakeHttpServer mirror;
        mirror.setFallback([](const RecordedRequest &) { return answer({}); });
        const auto service = serviceOn({&mirror});

        // The slashes, the question mark and the hash sign must be encoded, or the text would add
        // segments, start a query or be cut off. Its leading dots are harmless, because the
        // segment as a whole is not "..".
        const ProvinceRadioRegion odd{QStringLiteral("odd"), Filter::state(QStringLiteral("../a/b?c#d"))};
        QVERIFY(runTask(service.stations(odd, 10)).isEmpty());
        QCOMPARE(mirror.requests().size(), 1);
        QCOMPARE(mirror.requests().first().path, QByteArray("/json/stations/bystate/..%2Fa%2Fb%3Fc%23d"));

        // Encoding cannot protect a segment that is exactly "..", because it would still mean the
        // parent directory. The service therefore refuses it.
        const ProvinceRadioRegion parent{QStringLiteral("parent"), Filter::countryCode(QStringLiteral(".."))};
        QCOMPARE(failureOf([&] { return service.stations(parent, 10); }), QStringLiteral("invalid address"));
        // Still the single request from the first region, so the refusal comes before anything is
        // sent.
        QCOMPARE(mirror.requests().size(), 1);
    }

    // Repeats are found by id when there is one: C repeats the id of A and goes. Records without
    // an id are compared by stream address, so E goes as a repeat of D, while F has its own
    // address and stays. The first occurrence is the one that is kept.
    void regionRemovesRepeats()
    {
        FakeHttpServer mirror;
        mirror.setFallback([](const RecordedRequest &) {
            return answer({playable(u"u-1", u"A", u"https://a.example/s"), playable(u"u-2", u"B", u"https://b.example/s"),
                           playable(u"u-1", u"C", u"https://c.example/s"), playable(u"", u"D", u"https://shared.example/s"),
                           playable(u"", u"E", u"https://shared.example/s"), playable(u"", u"F", u"https://f.example/s")});
        });
        const auto stations = runTask(serviceOn({&mirror}).stations(region(text(u"北京")), 30));
        QCOMPARE(names(stations), (QStringList{QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("D"),
                                               QStringLiteral("F")}));
    }

    // The last row turns the failover round: a good first answer must end the load, and the
    // failing second mirror is never noticed.
    void regionFailsOver_data()
    {
        QTest::addColumn<FakeResponse>("firstAnswer");
        QTest::addColumn<FakeResponse>("secondAnswer");
        QTest::addColumn<QString>("failure");

        const FakeResponse good = answer({playable(u"g-1", u"Good One", u"https://good.example/s")});
        QTest::newRow("503 then stations") << FakeResponse::json("", 503) << good << QString();
        QTest::newRow("503 twice") << FakeResponse::json("", 503) << FakeResponse::json("", 503) << QStringLiteral("http 503");
        QTest::newRow("not JSON then stations") << FakeResponse::text("oops") << good << QString();
        QTest::newRow("stations then 503") << good << FakeResponse::json("", 503) << QString();
    }

    void regionFailsOver()
    {
        QFETCH(FakeResponse, firstAnswer);
        QFETCH(FakeResponse, secondAnswer);
        QFETCH(QString, failure);

        FakeHttpServer first;
        FakeHttpServer second;
        // The answer is captured by value, so the handler has its own copy to return.
        first.setFallback([=](const RecordedRequest &) { return firstAnswer; });
        second.setFallback([=](const RecordedRequest &) { return secondAnswer; });
        const auto service = serviceOn({&first, &second});
        const CategoryLog log("orvane.radio");

        QList<Station> stations;
        QCOMPARE(failureOf([&] {
                     return [](RadioBrowserService s, QList<Station> *out) -> QCoro::Task<void> {
                         *out = co_await s.stations(region(text(u"上海")), 30);
                     }(service, &stations);
                 }),
                 failure);
        if (failure.isEmpty())
            QCOMPARE(names(stations), QStringList{QStringLiteral("Good One")});
        QCOMPARE(first.requests().size(), 1);
        // An answer with status 200 can still be a failure if its body is not JSON, so both the
        // status and the body are looked at.
        const bool firstFailed = firstAnswer.status != 200 || firstAnswer.body.startsWith("oops");
        QCOMPARE(second.requests().size(), firstFailed ? 1 : 0);
        // Only a mirror passed over for the next is logged; the last one's
        // failure is the caller's.
        QCOMPARE(log.messages(QtWarningMsg).size(), firstFailed ? 1 : 0);
    }

    // Cancelling has to win whatever the mirror does: it may stay silent, send stations that would
    // otherwise be returned, or send an error that would otherwise lead to the next mirror.
    void regionCancelledWhileAsking_data()
    {
        QTest::addColumn<FakeResponse>("firstAnswer");

        QTest::newRow("request held open") << FakeResponse::hold();
        QTest::newRow("stations answered") << answer({playable(u"g-1", u"Good One", u"https://good.example/s")});
        QTest::newRow("503 answered") << FakeResponse::json("", 503);
    }

    // The load is cancelled while the first mirror handles the request: it
    // ends as cancelled, never as that mirror's failure, and the second
    // mirror is not asked.
    void regionCancelledWhileAsking()
    {
        QFETCH(FakeResponse, firstAnswer);

        CancellationToken cancellation;
        FakeHttpServer first;
        FakeHttpServer second;
        // The handler cancels through its own copy of the token, and the load sees it because
        // copies share one state. As this happens when the request arrives, the load is certain to
        // be waiting for an answer at that moment.
        first.setFallback([=](const RecordedRequest &) {
            cancellation.cancel();
            return firstAnswer;
        });
        // A good answer, so a wrong move to this mirror would end without a failure and be
        // noticed.
        second.setFallback([](const RecordedRequest &) { return answer({}); });
        const auto service = serviceOn({&first, &second});

        QCOMPARE(failureOf([&] { return service.stations(region(text(u"北京")), 30, cancellation); }),
                 QStringLiteral("cancelled"));
        QCOMPARE(first.requests().size(), 1);
        QCOMPARE(second.requests().size(), 0);
    }

    // With a token cancelled beforehand, the load must stop before it sends anything.
    void regionCancelledBeforeStart()
    {
        FakeHttpServer mirror;
        CancellationToken cancellation;
        cancellation.cancel();
        QCOMPARE(failureOf([&] { return serviceOn({&mirror}).stations(region(text(u"北京")), 30, cancellation); }),
                 QStringLiteral("cancelled"));
        QCOMPARE(mirror.requests().size(), 0);
    }

    // Searches allow 60,000 ms for a transfer and region loads 10,000 ms. The requests are taken
    // from the recording client because a fake server cannot see a client's time-out.
    void requestTimeOuts()
    {
        FakeHttpServer mirror;
        mirror.setFallback([](const RecordedRequest &) { return answer({}); });
        const auto client = std::make_shared<RecordingHTTPClient>();
        const RadioBrowserService service(QUrl(mirror.baseUrl()), client);

        // The empty answers send this search through its fallback requests, so the number of
        // requests is left open and only their order is relied upon.
        runTask(service.searchStations(QStringLiteral("jazz"), 30));
        runTask(service.stations(region(text(u"北京")), 30));

        QVERIFY(client->requests.size() >= 2);
        // Stops before the last request, which belongs to the region load because the two
        // operations run one after the other. The check above makes sure that at least one search
        // request comes before it.
        for (qsizetype i = 0; i + 1 < client->requests.size(); ++i)
            QCOMPARE(client->requests.at(i).transferTimeout(), 60'000);
        QCOMPARE(client->requests.last().transferTimeout(), 10'000);
    }

    // Tests the network client alone, without the service and its failover. A transfer time-out of
    // 0 means that none is set on the request.
    void transportAnswers_data()
    {
        QTest::addColumn<FakeResponse>("response");
        QTest::addColumn<qint64>("sizeLimit");
        QTest::addColumn<int>("transferTimeout");
        QTest::addColumn<QString>("failure");
        QTest::addColumn<qsizetype>("bodySize");

        const qint64 cap = NetworkRadioBrowserHTTPClient::defaultMaximumResponseSize;
        // An empty body with a success status is a valid result for the client, even though it
        // would not decode as a station list.
        QTest::newRow("204") << FakeResponse::json("", 204) << cap << 0 << QString() << qsizetype(0);
        QTest::newRow("404") << FakeResponse::json("[]", 404) << cap << 0 << QStringLiteral("http 404") << qsizetype(0);
        // The limit itself is still allowed; one byte more, as in the next row, is too much.
        QTest::newRow("at the size limit") << binary(QByteArray(cap, 'x')) << cap << 0 << QString() << qsizetype(cap);
        QTest::newRow("declared over the size limit") << binary(QByteArray(cap + 1, 'x')) << cap << 0
                                                      << QStringLiteral("too large") << qsizetype(0);
        // The fake server compresses JSON and sends it in chunks, without a
        // declared length: the bytes received count.
        QTest::newRow("undeclared length over the size limit")
            << recordsAnswer(256 * 1024) << qint64(64 * 1024) << 0 << QStringLiteral("too large") << qsizetype(0);
        // The server never answers, so only the time-out of 100 ms can end the request.
        QTest::newRow("no answer before the time-out") << FakeResponse::hold() << cap << 100
                                                       << QStringLiteral("timed out") << qsizetype(0);
    }

    void transportAnswers()
    {
        QFETCH(FakeResponse, response);
        QFETCH(qint64, sizeLimit);
        QFETCH(int, transferTimeout);
        QFETCH(QString, failure);
        QFETCH(qsizetype, bodySize);

        FakeHttpServer server;
        server.route("GET", QStringLiteral("/x"), response);
        NetworkRadioBrowserHTTPClient client(sizeLimit);
        QNetworkRequest request(server.url(QStringLiteral("/x")));
        // Set only when the row asks for it, so the other rows run with the client's own
        // behaviour.
        if (transferTimeout > 0)
            request.setTransferTimeout(transferTimeout);

        QByteArray body;
        QCOMPARE(failureOf([&] {
                     // Uses parameters instead of captures, as in searchFailures, so that nothing
                     // the coroutine needs dies before it ends.
                     return [](NetworkRadioBrowserHTTPClient *c, QNetworkRequest r, QByteArray *out) -> QCoro::Task<void> {
                         *out = co_await c->data(r, CancellationToken());
                     }(&client, request, &body);
                 }),
                 failure);
        // After a failure the assignment above never happened, so the body is still empty and no
        // part of a refused answer gets out.
        QCOMPARE(body.size(), bodySize);

    }
};

ORVANE_TEST_GUILESS_MAIN(RadioBrowserServiceTest)
#include "tst_radiobrowserservice.moc"
