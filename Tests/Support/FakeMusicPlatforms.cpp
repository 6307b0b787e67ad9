/*
 * Answers HTTP requests as two song platforms and a release date lookup would, from data a test
 * puts in beforehand. A search request is first checked against the expected form, then its
 * keyword is noted, then a scripted answer is returned if there is one, and otherwise the matching
 * songs are turned into the platform's JSON. Lyric requests are checked in the same way and then
 * look up a single song. A request of the wrong form is still answered; it only leaves a text in
 * the violations, so a test has to read that list. Songs, scripts, keywords and violations are
 * shared between handlers and test under one mutex.
 */
#include "Support/FakeMusicPlatforms.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QMutexLocker>
#include <QRegularExpression>

#include <algorithm>

namespace TestSupport {

namespace {

// Both search routes compare this text with the request's header character for character, while
// the lyric routes expect the plain "Mozilla/5.0". A change here has to go together with the
// client's header.
constexpr char browserUserAgent[] = "Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/537.36 (KHTML, like "
                                    "Gecko) Chrome/122.0.0.0 Safari/537.36";

// Brings titles, keywords and lyrics to one form before they are compared: "Hello, World!" becomes
// "helloworld". Symbols that Unicode does not class as punctuation, such as "+", stay. Text made
// of blanks and punctuation alone becomes empty, which callers must rule out because every string
// contains the empty one.
QString compact(const QString &text)
{
    QString result;
    for (const QChar c : text) {
        if (!c.isSpace() && !c.isPunct())
            result.append(c.toLower());
    }
    return result;
}

// Cuts each bracketed part, such as the time tag in "[00:12.50]la la", so that tags do not split a
// phrase running over several lines. A "[" that is never closed stays in the text.
QString withoutTags(QString lyrics)
{
    static const QRegularExpression tag(QStringLiteral("\\[[^\\]]*\\]"));
    return lyrics.remove(tag);
}

// Inserting replaces a key that exists, so the extra fields win over the generated ones. The merge
// is not deep: an "album" object in the extra fields replaces the whole generated album, not
// single keys of it.
QJsonObject merged(QJsonObject entry, const QJsonObject &extra)
{
    for (auto it = extra.constBegin(); it != extra.constEnd(); ++it)
        entry.insert(it.key(), it.value());
    return entry;
}

// "A / B" gives two names. The empty text is handled apart because splitting it would give one
// empty name, and the entry would then list a singer without a name instead of none.
QStringList singers(const QString &artist)
{
    return artist.isEmpty() ? QStringList() : artist.split(QStringLiteral(" / "));
}

QByteArray compactJson(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

using Items = QList<std::pair<QString, std::optional<QString>>>;

// The query items that end both QQ Music requests. Their order counts, since expect() compares the
// names as a sequence; callers append them after the items of their own route.
const Items &qqFixedItems()
{
    static const Items items{{QStringLiteral("g_tk"), QStringLiteral("5381")},
                             {QStringLiteral("loginUin"), QStringLiteral("0")},
                             {QStringLiteral("hostUin"), QStringLiteral("0")},
                             {QStringLiteral("inCharset"), QStringLiteral("utf8")},
                             {QStringLiteral("outCharset"), QStringLiteral("utf-8")},
                             {QStringLiteral("notice"), QStringLiteral("0")},
                             {QStringLiteral("platform"), QStringLiteral("yqq.json")},
                             {QStringLiteral("needNewCode"), QStringLiteral("0")}};
    return items;
}

} // namespace

FakeMusicPlatform::FakeMusicPlatform(QString searchPath, QString lyricsPath)
    : m_searchPath(std::move(searchPath))
    , m_lyricsPath(std::move(lyricsPath))
{
}

FakeMusicPlatform::~FakeMusicPlatform() = default;

// The order of adding is kept: searches list songs in it, and a lookup of a single song takes the
// first that fits.
void FakeMusicPlatform::addSong(PlatformSong song)
{
    const QMutexLocker lock(&m_mutex);
    m_songs.append(std::move(song));
}

// A second script for the same keyword replaces the first. A script is not used up by a search, so
// it answers each later search for that keyword too.
void FakeMusicPlatform::answerSearch(const QString &keyword, FakeResponse response)
{
    const QMutexLocker lock(&m_mutex);
    m_scripted.insert(keyword, std::move(response));
}

QStringList FakeMusicPlatform::violations() const
{
    const QMutexLocker lock(&m_mutex);
    return m_violations;
}

QStringList FakeMusicPlatform::searchedKeywords() const
{
    const QMutexLocker lock(&m_mutex);
    return m_keywords;
}

QList<RecordedRequest> FakeMusicPlatform::lyricRequests() const
{
    return m_http.requests(m_lyricsPath);
}

QList<RecordedRequest> FakeMusicPlatform::searchRequests() const
{
    return m_http.requests(m_searchPath);
}

// Collects all differences of one request and records them as a single text, the request target
// followed by the problems joined with "; ". A request without differences leaves nothing behind.
// The lock is taken only for the final append, because everything before it reads just the
// arguments.
void FakeMusicPlatform::expect(const RecordedRequest &request, const Items &items,
                               const QList<std::pair<QByteArray, QByteArray>> &headers)
{
    QStringList problems;
    if (request.method != "GET")
        problems.append(QStringLiteral("method %1").arg(QString::fromLatin1(request.method)));
    QStringList wantedNames;
    for (const auto &[name, value] : items)
        wantedNames.append(name);
    // Comparing the whole lists catches a missing, additional, repeated or misplaced name at once.
    if (request.queryNames() != wantedNames)
        problems.append(QStringLiteral("query names %1").arg(request.queryNames().join(u',')));
    // An item without a value accepts whatever the request carries, as its presence is already
    // covered by the list of names. A fixed value that is absent from the request is shown as "—".
    for (const auto &[name, value] : items) {
        if (value && request.queryValue(name) != value)
            problems.append(QStringLiteral("%1=%2").arg(name, request.queryValue(name).value_or(QStringLiteral("—"))));
    }
    for (const auto &[name, value] : headers) {
        if (request.header(name) != value)
            problems.append(QStringLiteral("header %1: %2")
                                .arg(QString::fromLatin1(name), QString::fromUtf8(request.header(name).value_or("—"))));
    }
    if (problems.isEmpty())
        return;
    const QMutexLocker lock(&m_mutex);
    m_violations.append(QString::fromUtf8(request.target) + QStringLiteral(": ") + problems.join(QStringLiteral("; ")));
}

// Finds songs by title or by lyrics; the artist is not looked at. For the keyword "晴天 live" the
// words are "晴天" and "live", and a song titled "晴天" is found because one word is enough. The
// lyrics, in contrast, must contain the whole keyword, here "晴天live" after compacting, though it
// may run across a line break.
QList<PlatformSong> FakeMusicPlatform::songsFor(const QString &keyword, qsizetype limit) const
{
    const QString wanted = compact(keyword);
    QStringList words;
    // A word such as "-" is empty once compacted and would be contained in every title, so it is
    // dropped. A keyword made only of such words finds nothing.
    for (const QString &word : keyword.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        if (!compact(word).isEmpty())
            words.append(compact(word));
    }
    const QMutexLocker lock(&m_mutex);
    QList<PlatformSong> found;
    for (const PlatformSong &song : m_songs) {
        const QString title = compact(song.title);
        const bool byTitle =
            std::any_of(words.cbegin(), words.cend(), [&](const QString &word) { return title.contains(word); });
        if (byTitle || (!wanted.isEmpty() && compact(withoutTags(song.lyrics)).contains(wanted)))
            found.append(song);
        // With a limit of 2 the loop ends at the second match, so the songs added first are the
        // ones listed.
        if (found.size() == limit)
            break;
    }
    return found;
}

// The keyword must be equal to the scripted one, including case and blanks; the loose comparison
// of songsFor() does not apply here. An empty result sends the handler on to the song list.
std::optional<FakeResponse> FakeMusicPlatform::scriptedAnswer(const QString &keyword) const
{
    const QMutexLocker lock(&m_mutex);
    const auto it = m_scripted.constFind(keyword);
    if (it == m_scripted.constEnd())
        return std::nullopt;
    return *it;
}

// The test function runs while the mutex is held. It must not call a method of this object that
// locks as well, since QMutex is not recursive and the call would wait forever. The song is
// returned as a copy, so it can be used after the lock is gone.
std::optional<PlatformSong> FakeMusicPlatform::song(const std::function<bool(const PlatformSong &)> &which) const
{
    const QMutexLocker lock(&m_mutex);
    for (const PlatformSong &song : m_songs) {
        if (which(song))
            return song;
    }
    return std::nullopt;
}

void FakeMusicPlatform::noteKeyword(const QString &keyword)
{
    const QMutexLocker lock(&m_mutex);
    m_keywords.append(keyword);
}

// --- QQ Music ------------------------------------------------------------------

FakeQQMusicServer::FakeQQMusicServer()
    : FakeMusicPlatform(QStringLiteral("/soso/fcgi-bin/search_for_qq_cp"),
                        QStringLiteral("/lyric/fcgi-bin/fcg_query_lyric_new.fcg"))
{
    // The check and the note come before the scripted answer, so scripted searches also show up
    // among the violations and the searched keywords. Each step locks for itself and no lock is
    // held between them.
    http().route("GET", m_searchPath, [this](const RecordedRequest &request) {
        Items items{{QStringLiteral("p"), std::nullopt}, {QStringLiteral("n"), std::nullopt},
                    {QStringLiteral("w"), std::nullopt}, {QStringLiteral("format"), QStringLiteral("json")},
                    {QStringLiteral("cr"), QStringLiteral("1")}};
        items += qqFixedItems();
        expect(request, items, {{"Referer", "https://y.qq.com/"}, {"User-Agent", browserUserAgent}});
        const QString keyword = request.queryValue(QStringLiteral("w")).value_or(QString());
        noteKeyword(keyword);
        if (auto scripted = scriptedAnswer(keyword))
            return *scripted;
        // A count that is missing or not a number is read as 0. The page item "p" only has to be
        // present; it does not change which songs are listed.
        const qsizetype limit = request.queryValue(QStringLiteral("n")).value_or(QStringLiteral("0")).toLongLong();
        return FakeResponse::json(searchAnswer(songsFor(keyword, limit)));
    });
    http().route("GET", m_lyricsPath, [this](const RecordedRequest &request) {
        // The song can be named by either of two query items, so the expected list is built around
        // the first name the request really has. Without any query the name is empty and the check
        // below reports the difference.
        const QString name = request.queryNames().value(0);
        Items items{{name, std::nullopt}, {QStringLiteral("format"), QStringLiteral("json")},
                    {QStringLiteral("nobase64"), QStringLiteral("1")}};
        items += qqFixedItems();
        expect(request, items, {{"Referer", "https://y.qq.com/"}, {"User-Agent", "Mozilla/5.0"}});
        // The check above takes its first expected name from the request itself and would
        // therefore accept any name there. This second call expects a name that ordinary requests
        // do not have, so that an unknown first name is recorded as well.
        if (name != u"songmid" && name != u"musicid")
            expect(request, {{QStringLiteral("songmid or musicid"), std::nullopt}}, {});
        const QString value = request.queryValue(name).value_or(QString());
        // Songs without a numeric id hold an empty one, so an empty "musicid" would match the
        // first of them if empty values were not refused.
        const auto found = song([&](const PlatformSong &candidate) {
            return !value.isEmpty() && (name == u"songmid" ? candidate.id == value : candidate.numericID == value);
        });
        // The separate text is used only for "musicid" and only when it is set. Setting it to an
        // empty text differs from leaving it unset: the song then has lyrics by "songmid" but none
        // by "musicid".
        const QString lyrics = !found ? QString()
                               : name == u"musicid" && found->numericLyrics ? *found->numericLyrics
                                                                             : found->lyrics;
        // An unknown song and a known song without lyrics get the same answer.
        if (lyrics.isEmpty())
            return FakeResponse::json(R"({"retcode":-1901,"code":-1901,"subcode":-1901})");
        return FakeResponse::json(compactJson(QJsonObject{{QStringLiteral("retcode"), 0},
                                                          {QStringLiteral("code"), 0},
                                                          {QStringLiteral("subcode"), 0},
                                                          {QStringLiteral("lyric"), lyrics},
                                                          {QStringLiteral("trans"), QString()}}));
    });
}

// Builds one search result in the older or the newer form, which name the same facts differently:
// "songmid" and "songname" against "mid" and "title". The numeric id is left out when the song has
// none. Values such as the duration are the same for every song, so a test that needs others sets
// them through the extra fields.
QJsonObject FakeQQMusicServer::searchEntry(const PlatformSong &song)
{
    QJsonArray singerList;
    for (const QString &name : singers(song.artist))
        singerList.append(QJsonObject{{QStringLiteral("id"), 4558}, {QStringLiteral("mid"), QStringLiteral("0025NhlN2yWrP4")},
                                      {QStringLiteral("name"), name}, {QStringLiteral("title"), name}});
    QJsonObject entry{{QStringLiteral("singer"), singerList},
                      {QStringLiteral("interval"), 269},
                      {QStringLiteral("isonly"), 0},
                      {QStringLiteral("lyric"), QString()},
                      {QStringLiteral("time_public"), song.published}};
    if (song.olderQQForm) {
        entry.insert(QStringLiteral("songmid"), song.id);
        entry.insert(QStringLiteral("songname"), song.title);
        // A song without an album name lacks the key altogether, which is not the same as an empty
        // name. The album's mid is written in either case.
        if (song.album)
            entry.insert(QStringLiteral("albumname"), *song.album);
        entry.insert(QStringLiteral("albummid"), song.albumMid);
        if (!song.numericID.isEmpty())
            entry.insert(QStringLiteral("songid"), song.numericID.toLongLong());
    } else {
        entry.insert(QStringLiteral("mid"), song.id);
        entry.insert(QStringLiteral("title"), song.title);
        entry.insert(QStringLiteral("name"), song.title);
        QJsonObject album{{QStringLiteral("id"), 8220}, {QStringLiteral("mid"), song.albumMid},
                          {QStringLiteral("pmid"), song.albumMid + QStringLiteral("_1")}};
        if (song.album)
            album.insert(QStringLiteral("name"), *song.album);
        entry.insert(QStringLiteral("album"), album);
        if (!song.numericID.isEmpty())
            entry.insert(QStringLiteral("id"), song.numericID.toLongLong());
    }
    entry.insert(QStringLiteral("action"), QJsonObject{{QStringLiteral("play"), 1}, {QStringLiteral("alert"), 2}});
    entry.insert(QStringLiteral("pay"), QJsonObject{{QStringLiteral("payplay"), 0}, {QStringLiteral("price_track"), 0}});
    return merged(entry, song.extra);
}

// Both counts are the length of the list given, so a list cut off by the limit looks complete to
// the client.
QByteArray FakeQQMusicServer::searchAnswer(const QList<PlatformSong> &songs)
{
    QJsonArray list;
    for (const PlatformSong &song : songs)
        list.append(searchEntry(song));
    const QJsonObject song{{QStringLiteral("curnum"), list.size()}, {QStringLiteral("curpage"), 1},
                           {QStringLiteral("list"), list}, {QStringLiteral("totalnum"), list.size()}};
    return compactJson(QJsonObject{{QStringLiteral("code"), 0},
                                   {QStringLiteral("data"), QJsonObject{{QStringLiteral("keyword"), QString()},
                                                                        {QStringLiteral("song"), song}}},
                                   {QStringLiteral("message"), QString()},
                                   {QStringLiteral("subcode"), 0}});
}

// --- NetEase Cloud Music ----------------------------------------------------------

FakeNetEaseServer::FakeNetEaseServer()
    : FakeMusicPlatform(QStringLiteral("/api/cloudsearch/pc"), QStringLiteral("/api/song/lyric"))
{
    http().route("GET", m_searchPath, [this](const RecordedRequest &request) {
        expect(request,
               {{QStringLiteral("s"), std::nullopt},
                {QStringLiteral("type"), QStringLiteral("1")},
                {QStringLiteral("offset"), QStringLiteral("0")},
                {QStringLiteral("limit"), std::nullopt}},
               {{"Referer", "https://music.163.com/"},
                {"User-Agent", browserUserAgent},
                {"Accept", "application/json, text/plain, */*"}});
        const QString keyword = request.queryValue(QStringLiteral("s")).value_or(QString());
        noteKeyword(keyword);
        if (auto scripted = scriptedAnswer(keyword))
            return *scripted;
        const qsizetype limit = request.queryValue(QStringLiteral("limit")).value_or(QStringLiteral("0")).toLongLong();
        return FakeResponse::json(searchAnswer(songsFor(keyword, limit)));
    });
    http().route("GET", m_lyricsPath, [this](const RecordedRequest &request) {
        expect(request,
               {{QStringLiteral("id"), std::nullopt},
                {QStringLiteral("lv"), QStringLiteral("1")},
                {QStringLiteral("kv"), QStringLiteral("1")},
                {QStringLiteral("tv"), QStringLiteral("-1")}},
               {{"Referer", "http://music.163.com"}, {"User-Agent", "Mozilla/5.0"}});
        const QString id = request.queryValue(QStringLiteral("id")).value_or(QString());
        // Ids are compared as text here, while the search entry sends them as numbers. Only an id
        // in plain decimal form, such as "186016", finds its song again after that round trip.
        const auto found = song([&](const PlatformSong &candidate) { return candidate.id == id; });
        // Missing lyrics are still reported with code 200; the client has to go by "nolyric" and
        // the absent "lrc" object, unlike the negative codes of the QQ Music route.
        if (!found || found->lyrics.isEmpty())
            return FakeResponse::json(R"({"sgc":true,"sfy":false,"qfy":false,"nolyric":true,"code":200})");
        return FakeResponse::json(compactJson(QJsonObject{
            {QStringLiteral("sgc"), false},
            {QStringLiteral("lrc"), QJsonObject{{QStringLiteral("version"), 1}, {QStringLiteral("lyric"), found->lyrics}}},
            {QStringLiteral("klyric"), QJsonObject{{QStringLiteral("version"), 0}, {QStringLiteral("lyric"), QString()}}},
            {QStringLiteral("tlyric"), QJsonObject{{QStringLiteral("version"), 0}, {QStringLiteral("lyric"), QString()}}},
            {QStringLiteral("code"), 200}}));
    });
}

// The id must be numeric, as text that is not a number would be sent as 0.
QJsonObject FakeNetEaseServer::searchEntry(const PlatformSong &song)
{
    QJsonArray artists;
    for (const QString &name : singers(song.artist))
        artists.append(QJsonObject{{QStringLiteral("id"), 6452}, {QStringLiteral("name"), name},
                                   {QStringLiteral("tns"), QJsonArray()}, {QStringLiteral("alias"), QJsonArray()}});
    QJsonObject album{{QStringLiteral("id"), 18905}, {QStringLiteral("picUrl"), song.albumMid},
                      {QStringLiteral("tns"), QJsonArray()}};
    if (song.album)
        album.insert(QStringLiteral("name"), *song.album);
    QJsonObject entry{{QStringLiteral("name"), song.title},
                      {QStringLiteral("id"), song.id.toLongLong()},
                      {QStringLiteral("ar"), artists},
                      {QStringLiteral("al"), album},
                      {QStringLiteral("dt"), 269000},
                      {QStringLiteral("fee"), 8},
                      {QStringLiteral("h"), QJsonObject{{QStringLiteral("br"), 320000}, {QStringLiteral("size"), 10772000}}},
                      {QStringLiteral("privilege"), QJsonObject{{QStringLiteral("id"), song.id.toLongLong()},
                                                                {QStringLiteral("st"), 0},
                                                                {QStringLiteral("pl"), 128000},
                                                                {QStringLiteral("maxbr"), 999000}}}};
    // An empty date leaves the key out, whereas the QQ Music entry writes its date even when
    // empty.
    if (!song.published.isEmpty())
        entry.insert(QStringLiteral("publishTime"), song.published.toLongLong());
    return merged(entry, song.extra);
}

QByteArray FakeNetEaseServer::searchAnswer(const QList<PlatformSong> &songs)
{
    QJsonArray list;
    for (const PlatformSong &song : songs)
        list.append(searchEntry(song));
    return compactJson(QJsonObject{
        {QStringLiteral("result"), QJsonObject{{QStringLiteral("searchQcReminder"), QJsonValue::Null},
                                               {QStringLiteral("songs"), list},
                                               {QStringLiteral("songCount"), list.size()}}},
        {QStringLiteral("code"), 200}});
}

// --- iTunes -------------------------------------------------------------------------

FakeITunesServer::FakeITunesServer()
{
    // Requests to this route are not checked for their form. Just the id and the date vary between
    // answers; the track name is the same for every id.
    m_http.route("GET", QStringLiteral("/lookup"), [this](const RecordedRequest &request) {
        const QString id = request.queryValue(QStringLiteral("id")).value_or(QString());
        QString date;
        {
            // The inner block ends the lock before the answer is built, so it covers nothing but
            // the lookup.
            const QMutexLocker lock(&m_mutex);
            date = m_dates.value(id);
        }
        // An id that was never set and one set to an empty date both come out as an empty result
        // list.
        if (date.isEmpty())
            return FakeResponse::json(R"({"resultCount":0,"results":[]})");
        const QJsonObject result{{QStringLiteral("wrapperType"), QStringLiteral("track")},
                                 {QStringLiteral("kind"), QStringLiteral("song")},
                                 {QStringLiteral("trackId"), id.toLongLong()},
                                 {QStringLiteral("trackName"), QStringLiteral("晴天")},
                                 {QStringLiteral("releaseDate"), date},
                                 {QStringLiteral("country"), QStringLiteral("CHN")}};
        return FakeResponse::json(compactJson(
            QJsonObject{{QStringLiteral("resultCount"), 1}, {QStringLiteral("results"), QJsonArray{result}}}));
    });
}

void FakeITunesServer::setReleaseDate(const QString &id, const QString &releaseDate)
{
    const QMutexLocker lock(&m_mutex);
    m_dates.insert(id, releaseDate);
}

// The values are assigned by position, so their order must follow the fields of the endpoints
// type. The NetEase address appears twice because one fake serves both its search and its lyrics.
// The cover address is a fixed name and does not lead to any of the fakes.
MusicPlatformEndpoints fakeEndpoints(const FakeQQMusicServer &qqMusic, const FakeNetEaseServer &netEase,
                                     const FakeITunesServer &iTunes)
{
    return MusicPlatformEndpoints{qqMusic.baseUrl(), QStringLiteral("https://covers.test"), netEase.baseUrl(),
                                  netEase.baseUrl(), iTunes.baseUrl()};
}

} // namespace TestSupport
