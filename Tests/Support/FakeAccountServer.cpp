/*
 * Plays an account service in memory: login by WeChat challenge or phone code, account details,
 * and a per-account library of favorites and recognition events with a change feed. The HTTP
 * server passes its requests to State::handle(), which journals the request, picks a waiting
 * fault, routes to a handler and turns its Answer into a response. One mutex guards the changing
 * state and is held for the whole of handle(); State's own methods do not lock, so the public
 * methods lock first and then call them. Library changes follow one order: check the body, store
 * the row, log the change, then build the answer with the new cursor.
 */
#include "Support/FakeAccountServer.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QUuid>

#include <condition_variable>
#include <functional>
#include <mutex>

namespace TestSupport {
namespace {

// These names are also the keys of Library::generations and appear in the feed, so they must be
// the same in all three places.
const QString favoritesCollection = QStringLiteral("favorites");
const QString recognitionCollection = QStringLiteral("recognition_history");

// --- answers ---------------------------------------------------------------------------

struct Answer
{
    // The result of a handler before any fault has altered it; handle() turns it into the HTTP
    // response.
    int status = 200;
    QJsonObject body;
};

Answer failure(int status, const QString &code)
{
    // Gives a body such as {"error":"NOT_FOUND"}; Fault::errorCode() builds the same shape.
    return {status, QJsonObject{{QStringLiteral("error"), code}}};
}

Answer invalidRequest()
{
    return failure(400, QStringLiteral("INVALID_REQUEST"));
}

// Thrown by the body checks: the request is refused with 400.
struct InvalidRequest
{
};

// --- strict reading of request bodies ----------------------------------------------------

bool isInteger(const QJsonValue &value)
{
    if (!value.isDouble())
        return false;
    const double number = value.toDouble();
    // JSON has one number type, so a whole number is told by a round trip through qint64: 3.0
    // comes back as 3 and passes, 3.5 comes back as 3 and fails.
    return number == static_cast<double>(static_cast<qint64>(number));
}

// The client writes whole seconds with "Z"; nothing else is taken.
bool isServerDate(const QJsonValue &value)
{
    // The pattern fixes the form and the parse must then succeed as well. "2024-01-02T03:04:05Z"
    // fits the pattern; the same time with ".5" before the "Z" does not.
    static const QRegularExpression pattern(QStringLiteral(R"(^\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}Z$)"));
    return value.isString() && pattern.match(value.toString()).hasMatch()
           && Timestamp::fromIso8601(value.toString()).has_value();
}

// Upper-case digits are refused, so that one event cannot be stored under two spellings of its id.
// The version digit of the UUID is not looked at.
bool isLowerUuid(const QJsonValue &value)
{
    static const QRegularExpression pattern(
        QStringLiteral(R"(^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$)"));
    return value.isString() && pattern.match(value.toString()).hasMatch();
}

// Leaves the handler by an exception that handle() turns into a 400 answer. Handlers run their
// checks before their first change, so a refused body leaves accounts, challenges and libraries as
// they were; keep that order when adding one.
void check(bool condition)
{
    if (!condition)
        throw InvalidRequest{};
}

// An absent key reads as undefined, which is not a string, and so is refused like a wrong type.
QString requiredString(const QJsonObject &object, const QString &key, bool allowEmpty = false)
{
    const QJsonValue value = object.value(key);
    check(value.isString() && (allowEmpty || !value.toString().isEmpty()));
    return value.toString();
}

// Absent is fine; null or another type is not (the client leaves absent
// values out).
void optionalOfType(const QJsonObject &object, const QString &key, const std::function<bool(const QJsonValue &)> &isValid)
{
    // contains() tells an absent key from one that is present with null; value() alone would not
    // make the rule visible.
    if (object.contains(key))
        check(isValid(object.value(key)));
}

bool isString(const QJsonValue &value)
{
    return value.isString();
}

// The schema version must be the number 1; the string "1" does not compare equal. The mutation id
// must not be empty, because mutate() uses it as the key for recognizing repeats.
void checkMutationHead(const QJsonObject &body)
{
    check(body.value(QStringLiteral("schemaVersion")) == QJsonValue(1));
    requiredString(body, QStringLiteral("mutationID"));
}

// The revision and deleted fields must be present and of the right type, although Library::store()
// then replaces both with the server's own values.
void checkGroupRecord(const QJsonObject &group)
{
    requiredString(group, QStringLiteral("id"));
    requiredString(group, QStringLiteral("name"), true);
    check(isInteger(group.value(QStringLiteral("sortIndex"))));
    check(isServerDate(group.value(QStringLiteral("createdAt"))));
    check(isInteger(group.value(QStringLiteral("revision"))));
    check(group.value(QStringLiteral("deleted")).isBool());
}

// The favorite's own id must not be empty, while the texts inside the station may be. The group id
// is checked for its type, not for naming a group that exists.
void checkStationRecord(const QJsonObject &favorite)
{
    requiredString(favorite, QStringLiteral("id"));
    const QJsonValue identity = favorite.value(QStringLiteral("stationIdentity"));
    check(identity.isObject());
    requiredString(identity.toObject(), QStringLiteral("kind"));
    requiredString(identity.toObject(), QStringLiteral("value"), true);
    const QJsonValue station = favorite.value(QStringLiteral("station"));
    check(station.isObject());
    const QJsonObject stationObject = station.toObject();
    requiredString(stationObject, QStringLiteral("id"), true);
    requiredString(stationObject, QStringLiteral("name"), true);
    requiredString(stationObject, QStringLiteral("streamURL"), true);
    check(stationObject.value(QStringLiteral("tags")).isArray());
    optionalOfType(favorite, QStringLiteral("groupID"), isString);
    check(isInteger(favorite.value(QStringLiteral("sortIndex"))));
    check(isServerDate(favorite.value(QStringLiteral("createdAt"))));
    check(isInteger(favorite.value(QStringLiteral("revision"))));
    check(favorite.value(QStringLiteral("deleted")).isBool());
}

// Empty title, artist and source are accepted, missing ones are not. The snapshot's payload and
// the external ids are checked for their outer type alone.
void checkEventUpsert(const QJsonObject &body)
{
    check(isLowerUuid(body.value(QStringLiteral("eventID"))));
    check(isServerDate(body.value(QStringLiteral("recognizedAt"))));
    requiredString(body, QStringLiteral("source"), true);
    optionalOfType(body, QStringLiteral("stationName"), isString);
    optionalOfType(body, QStringLiteral("songInsightSnapshot"), [](const QJsonValue &value) {
        return value.isObject() && isServerDate(value.toObject().value(QStringLiteral("savedAt")))
               && value.toObject().value(QStringLiteral("payload")).isObject();
    });
    const QJsonValue recording = body.value(QStringLiteral("recording"));
    check(recording.isObject());
    const QJsonObject song = recording.toObject();
    requiredString(song, QStringLiteral("title"), true);
    requiredString(song, QStringLiteral("artist"), true);
    optionalOfType(song, QStringLiteral("albumName"), isString);
    optionalOfType(song, QStringLiteral("artworkURL"), isString);
    optionalOfType(song, QStringLiteral("releaseDate"), isServerDate);
    check(song.value(QStringLiteral("externalIDs")).isArray());
}

// --- answer transforms -----------------------------------------------------------------

// Applies `edit` to the value at `keys` (object keys and array indexes).
QJsonValue edited(QJsonValue value, QStringList keys, const std::function<void(QJsonObject &, const QString &)> &atObject,
                  const std::function<void(QJsonArray &, qsizetype)> &atArray)
{
    // An empty path names nothing, so the value goes back unchanged.
    if (keys.isEmpty())
        return value;
    const QString key = keys.takeFirst();
    if (value.isObject()) {
        // Qt's JSON containers are values: toObject() gives a copy, so the changed copy is put
        // into its parent at each level on the way back. For "stations.0.id" the walk enters the
        // object at "stations", the array at 0, and there calls atObject with "id".
        QJsonObject object = value.toObject();
        if (keys.isEmpty())
            atObject(object, key);
        else
            object.insert(key, edited(object.value(key), keys, atObject, atArray));
        return object;
    }
    if (value.isArray()) {
        QJsonArray array = value.toArray();
        bool ok = false;
        const qsizetype index = key.toLongLong(&ok);
        // A key that is no index of this array leaves the answer as it was, without an error.
        if (!ok || index < 0 || index >= array.size())
            return value;
        if (keys.isEmpty())
            atArray(array, index);
        else
            array.replace(index, edited(array.at(index), keys, atObject, atArray));
        return array;
    }
    // A path that leads into a plain value or an absent key ends here without an edit.
    return value;
}

// --- stored state ------------------------------------------------------------------------

struct Library
{
    // Rows stay in the order in which they were first stored. Deleted ones remain as tombstones
    // with "deleted" set, so their revision goes on counting if they come back.
    QList<QJsonObject> groups;
    QList<QJsonObject> stations;
    QList<QJsonObject> events;
    // Ordered by rising cursor, since log() appends with a growing head; feed() relies on this
    // order for its pages.
    QList<QJsonObject> changes;
    // The cursor of the latest change, 0 before the first. Both collections share it.
    qint64 head = 0;
    // Cursors smaller than this are answered as expired, because the changes after them are gone.
    qint64 compactedBelow = 0;
    // Both start at 1. Clearing the recognition history raises its number, which tells a client
    // that its copy belongs to an earlier state.
    QHash<QString, qint64> generations{{favoritesCollection, 1}, {recognitionCollection, 1}};

    // Path and body are kept to compare a repeat with the first request, the answer to send it
    // again.
    struct Applied
    {
        QString path;
        QJsonObject body;
        Answer answer;
    };
    QHash<QString, Applied> mutations;

    // Finds tombstones too. The pointer leads into the list and must not be used after a row has
    // been appended to it.
    static QJsonObject *find(QList<QJsonObject> &rows, const QString &id)
    {
        for (QJsonObject &row : rows) {
            if (row.value(QStringLiteral("id")).toString() == id)
                return &row;
        }
        return nullptr;
    }

    void log(const QString &collection, const QString &entityType, const QString &entityID, qint64 revision,
             bool deleted, const QJsonValue &payload)
    {
        // Raised before use, so the first change of a library has cursor 1 and head equals the
        // cursor of the last one logged.
        ++head;
        changes.append(QJsonObject{
            {QStringLiteral("cursor"), head},
            {QStringLiteral("collection"), collection},
            {QStringLiteral("entityType"), entityType},
            {QStringLiteral("entityID"), entityID},
            {QStringLiteral("revision"), revision},
            {QStringLiteral("deleted"), deleted},
            {QStringLiteral("payload"), payload},
        });
    }

    // Stores the record with the next revision; returns it as stored.
    static QJsonObject store(QList<QJsonObject> &rows, QJsonObject record, bool deleted)
    {
        // The client's revision is not used: a new row gets 1, and a row at revision 4 becomes 5.
        // The record replaces the old one as a whole, so a field missing from it is gone from the
        // row.
        QJsonObject *existing = find(rows, record.value(QStringLiteral("id")).toString());
        const qint64 revision = existing ? existing->value(QStringLiteral("revision")).toInteger() + 1 : 1;
        record.insert(QStringLiteral("revision"), revision);
        record.insert(QStringLiteral("deleted"), deleted);
        if (existing)
            *existing = record;
        else
            rows.append(record);
        return record;
    }

    // The fields that start the library answers. Call it after log(), so that the cursor includes
    // the change being answered.
    QJsonObject head3(const QString &collection) const
    {
        return {{QStringLiteral("schemaVersion"), 1},
                {QStringLiteral("generation"), generations.value(collection)},
                {QStringLiteral("cursor"), head}};
    }
};

QJsonObject with(QJsonObject object, const QJsonObject &more)
{
    // Where both objects have a key, the value from `more` wins.
    for (auto it = more.constBegin(); it != more.constEnd(); ++it)
        object.insert(it.key(), it.value());
    return object;
}

QList<QJsonObject> sortedByIndex(QList<QJsonObject> rows)
{
    // Works on a copy, so the stored order stays. The stable sort keeps rows with the same index
    // in the order in which they were first stored.
    std::stable_sort(rows.begin(), rows.end(), [](const QJsonObject &a, const QJsonObject &b) {
        return a.value(QStringLiteral("sortIndex")).toInteger() < b.value(QStringLiteral("sortIndex")).toInteger();
    });
    return rows;
}

QJsonArray arrayOf(const QList<QJsonObject> &rows)
{
    QJsonArray array;
    for (const QJsonObject &row : rows)
        array.append(row);
    return array;
}

struct Account
{
    QString id;
    QString status = QStringLiteral("active");
    // Phone identities hold the full number here, because accountWithPhone() compares it; me()
    // strips it from the answer.
    QJsonArray identities;
    Library library;
};

struct Session
{
    QString accountID;
    QString sessionID;
};

struct WeChatChallenge
{
    QString id;
    QString pollSecret;
    Timestamp expiresAt;
    // Goes from pending to approved to consumed, or from pending to expired. A test can also set
    // any other text.
    QString status = QStringLiteral("pending");
    QString accountID; // set on approval
};

struct PhoneChallenge
{
    QString id;
    QString phone;
    // Copied when the challenge starts, so a later setPhoneCode() does not change the code of a
    // challenge already open.
    QString code;
    Timestamp expiresAt;
    bool consumed = false;
    QString bindingAccountID; // empty for a login
};

struct PendingFault
{
    FakeAccountServer::Fault fault;
    // How many more requests this fault meets before the next one in the path's queue takes over.
    int remaining = 0;
};

// Random, for values a client must have been given; State::next() makes the countable ids instead.
QString newSecret(const QString &prefix)
{
    return prefix + QUuid::createUuid().toString(QUuid::WithoutBraces);
}

} // namespace

// --- faults ----------------------------------------------------------------------------

FakeAccountServer::Fault FakeAccountServer::Fault::withStatus(int status, QByteArray body, QByteArray contentType)
{
    Fault fault;
    // This kind is answered before routing, so the request changes nothing beyond the journal and
    // the fault queue.
    fault.kind = Kind::status;
    fault.status = status;
    fault.body = std::move(body);
    fault.contentType = std::move(contentType);
    return fault;
}

FakeAccountServer::Fault FakeAccountServer::Fault::errorCode(int status, const QString &code)
{
    return withStatus(status, QJsonDocument(QJsonObject{{QStringLiteral("error"), code}}).toJson(QJsonDocument::Compact));
}

FakeAccountServer::Fault FakeAccountServer::Fault::removeKey(QString keyPath)
{
    // Applied to the finished answer, after the handler has run: the request takes effect and its
    // answer lacks the key.
    Fault fault;
    fault.kind = Kind::removeKey;
    fault.keyPath = std::move(keyPath);
    return fault;
}

FakeAccountServer::Fault FakeAccountServer::Fault::replaceValue(QString keyPath, QJsonValue value)
{
    Fault fault;
    fault.kind = Kind::replaceValue;
    fault.keyPath = std::move(keyPath);
    fault.value = std::move(value);
    return fault;
}

FakeAccountServer::Fault FakeAccountServer::Fault::stall()
{
    Fault fault;
    // The handler runs first, so a mutation is stored although the client gets no answer. That is
    // the case in which a client has to repeat with the same mutation id.
    fault.kind = Kind::stall;
    return fault;
}

FakeAccountServer::Fault FakeAccountServer::Fault::drop()
{
    Fault fault;
    // As with a stall, the request has taken effect; half of the answer's bytes are sent.
    fault.kind = Kind::drop;
    return fault;
}

// --- the server's state and its handlers -----------------------------------------------------

struct FakeAccountServer::State
{
    mutable std::mutex mutex;
    // Signalled for each journal entry; waitForRequests() sleeps on it.
    mutable std::condition_variable changed;
    QString baseURL;
    // The value of the cookies the challenge page keeps.
    const QString pageCookie = newSecret(QStringLiteral("page-"));
    // The server's clock stands still at the time of construction until setNow() moves it, so
    // expiry depends on the test and not on how long it runs.
    Timestamp now = Timestamp::now();
    QHash<QString, Account> accounts;
    QHash<QString, Session> sessions; // by token
    QList<WeChatChallenge> weChat;
    QList<PhoneChallenge> phone;
    QString phoneCode = FakeAccountServer::defaultPhoneCode;
    // Keyed by the decoded path without the prefix, such as "account/me", each with a queue of
    // faults in the order they were injected.
    QHash<QString, QList<PendingFault>> faults;
    QList<RecordedRequest> journal;
    QList<MutationRepeat> repeats;
    // One counter for all prefixes: a WeChat challenge and then a phone challenge on a fresh
    // server are "wx-1" and "ph-2".
    int serial = 0;

    QString next(const QString &prefix) { return prefix + QString::number(++serial); }

    // Adds the account when it is missing. QHash may move its values when it grows, so the
    // reference holds until another account is added.
    Account &account(const QString &id)
    {
        auto it = accounts.find(id);
        if (it == accounts.end()) {
            it = accounts.insert(id, Account{});
            it->id = id;
        }
        return *it;
    }

    QString openSession(const QString &accountID)
    {
        // Makes sure that the account exists, so that a token cannot lead to an account the other
        // methods do not find.
        account(accountID);
        const QString token = newSecret(QStringLiteral("tok-"));
        sessions.insert(token, Session{accountID, next(QStringLiteral("ses-"))});
        return token;
    }

    QJsonObject sessionAnswer(const QString &accountID)
    {
        // Opens a new session each time; an account's earlier ones stay open. The expiry of 30
        // days is told to the client, while a session here ends by logout or by being revoked.
        const QString token = openSession(accountID);
        return {{QStringLiteral("accountID"), accountID},
                {QStringLiteral("sessionID"), sessions.value(token).sessionID},
                {QStringLiteral("sessionToken"), token},
                {QStringLiteral("expiresAt"), now.addingSeconds(30 * 86400).toIso8601()}};
    }

    FakeResponse handle(const RecordedRequest &request)
    {
        // Held until the response is built, so requests are handled one after the other.
        std::unique_lock lock(mutex);
        // Journalled before any check, so requests that end in an error or meet a fault are
        // recorded too.
        journal.append(request);
        // A waiting thread needs the mutex to go on, so it sees the journal entry together with
        // everything this request changed.
        changed.notify_all();

        const QString rawPath = QString::fromUtf8(request.path);
        if (!rawPath.startsWith(FakeAccountServer::pathPrefix + u'/'))
            return FakeResponse::json(R"({"error":"NOT_FOUND"})", 404);
        QStringList segments;
        // Split first and decoded afterwards: an id that contains "%2F" stays one segment, and the
        // segment counts in route() hold.
        for (const QString &piece : rawPath.mid(FakeAccountServer::pathPrefix.size() + 1).split(u'/'))
            segments.append(QString::fromUtf8(QByteArray::fromPercentEncoding(piece.toUtf8())));
        const QString path = segments.join(u'/');
        // Answered ahead of the fault lookup and without a session: the page is opened by a
        // browser view that has no bearer token.
        if (request.method == "GET" && segments.size() == 3 && segments[0] == u"wechat" && segments[1] == u"page")
            return challengePage(segments[2]);

        std::optional<Fault> fault;
        auto pending = faults.find(path);
        if (pending != faults.end() && !pending->isEmpty()) {
            // Copied before the entry may be removed. With a count of 2 the fault meets two
            // requests; a count of 0 or less still meets one, since the number is lowered after
            // use.
            fault = pending->first().fault;
            if (--pending->first().remaining <= 0)
                pending->removeFirst();
        }
        // Answered without calling route(), so the handler does not run.
        if (fault && fault->kind == Fault::Kind::status) {
            FakeResponse response = FakeResponse::text(fault->body, fault->status, fault->contentType);
            return response;
        }

        Answer answer;
        try {
            answer = route(request, segments, path);
        } catch (const InvalidRequest &) {
            answer = invalidRequest();
        }
        QJsonValue body = answer.body;
        if (fault) {
            // "stations.0.id" becomes the keys stations, 0 and id. The edits apply to whatever
            // answer came out, an error body included; a path that does not fit it changes
            // nothing.
            const QStringList keys = fault->keyPath.split(u'.', Qt::SkipEmptyParts);
            if (fault->kind == Fault::Kind::removeKey) {
                body = edited(body, keys, [](QJsonObject &object, const QString &key) { object.remove(key); },
                              [](QJsonArray &array, qsizetype index) { array.removeAt(index); });
            } else if (fault->kind == Fault::Kind::replaceValue) {
                const QJsonValue value = fault->value;
                body = edited(body, keys, [&](QJsonObject &object, const QString &key) { object.insert(key, value); },
                              [&](QJsonArray &array, qsizetype index) { array.replace(index, value); });
            }
        }
        const QByteArray bytes = QJsonDocument(body.toObject()).toJson(QJsonDocument::Compact);
        if (fault && fault->kind == Fault::Kind::stall)
            return FakeResponse::hold();
        // For an answer of 100 bytes the first 50 go out under a declared length of 100. At least
        // one byte is sent.
        if (fault && fault->kind == Fault::Kind::drop) {
            // Half the answer under the whole answer's declared length: the
            // break cannot pass for the end of the answer.
            FakeResponse response = FakeResponse::json(bytes.left(std::max<qint64>(1, bytes.size() / 2)), answer.status);
            response.declaredLength = bytes.size();
            return response;
        }
        return FakeResponse::json(bytes, answer.status);
    }

    // The page a WeChat challenge names: a QR placeholder that keeps a
    // cookie of its own, from the answer and from its script.
    FakeResponse challengePage(const QString &challengeID)
    {
        if (!findWeChat(challengeID))
            return FakeResponse::text("no such challenge", 404);
        // The script sets one cookie and the answer's header another; both values contain
        // pageCookie, so a test can search a browser's storage for that one text.
        const QByteArray page = "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>WeChat</title></head>"
                                "<body style=\"margin:0;background:#fff\"><div id=\"qr\" style=\"width:260px;"
                                "height:260px;margin:20px auto;background:repeating-linear-gradient(45deg,#000 0 8px,"
                                "#fff 8px 16px)\"></div><script>document.cookie = \"wechat_script="
                                + pageCookie.toUtf8() + "-js; path=/\";</script></body></html>";
        FakeResponse response = FakeResponse::text(page, 200, "text/html; charset=utf-8");
        response.headers.append({"Set-Cookie", "wechat_page=" + pageCookie.toUtf8() + "; Path=/; HttpOnly"});
        return response;
    }

    // The session of the request's bearer token, if open.
    const Session *session(const RecordedRequest &request) const
    {
        // A missing header becomes an empty array, which fails the prefix test and counts as not
        // signed in.
        const QByteArray header = request.header("Authorization").value_or(QByteArray());
        if (!header.startsWith("Bearer "))
            return nullptr;
        // "Bearer " is seven characters; the rest is the token. The returned pointer leads into
        // the session table and is good until that changes.
        const auto it = sessions.constFind(QString::fromUtf8(header.mid(7)));
        return it == sessions.constEnd() ? nullptr : &*it;
    }

    Answer route(const RecordedRequest &request, const QStringList &segments, const QString &path)
    {
        const bool isPost = request.method == "POST";
        const bool isGet = request.method == "GET";
        // Parsed when a handler asks for it, so an unknown path, a wrong method or a missing
        // session is reported ahead of a bad body. The content type must match exactly: one with a
        // charset added is refused.
        const auto body = [&] {
            const QJsonDocument document = QJsonDocument::fromJson(request.body);
            check(document.isObject() && request.header("Content-Type") == QByteArray("application/json"));
            return document.object();
        };

        if (segments.value(0) == u"auth") {
            // Tested before the path, so a GET on an unknown auth path gets 405, not 404.
            if (!isPost)
                return failure(405, QStringLiteral("METHOD_NOT_ALLOWED"));
            if (path == u"auth/wechat/start")
                return weChatStart(body());
            if (path == u"auth/wechat/status")
                return weChatStatus(body(), false);
            if (path == u"auth/wechat/exchange")
                return weChatStatus(body(), true);
            // The empty account id marks a login; the bind routes below call the same two methods
            // with the signed-in account's id.
            if (path == u"auth/phone/start")
                return phoneStart(body(), QString());
            if (path == u"auth/phone/verify")
                return phoneVerify(body(), QString());
            return failure(404, QStringLiteral("NOT_FOUND"));
        }
        if (segments.value(0) != u"account")
            return failure(404, QStringLiteral("NOT_FOUND"));

        const Session *current = session(request);
        if (!current)
            return failure(401, QStringLiteral("UNAUTHORIZED"));
        // Copied, because the pointer leads into `sessions`, from which the logout route removes
        // an entry.
        const Session signedIn = *current;
        Account &owner = account(signedIn.accountID);

        // The path picks the method and the action first, and the action runs at the very end. A
        // known path with the wrong method can thus get 405 and an unknown one 404 before anything
        // has changed.
        struct Route
        {
            bool post;
            std::function<Answer()> handle;
        };
        std::optional<Route> chosen;
        const qsizetype count = segments.size();
        const QString third = segments.value(2);
        if (path == u"account/me") {
            chosen = Route{false, [&] { return me(owner, signedIn); }};
        } else if (path == u"account/logout") {
            chosen = Route{true, [&] {
                               body();
                               // The header can be read without a test here, because session() has
                               // already found a token in it.
                               sessions.remove(QString::fromUtf8(request.header("Authorization")->mid(7)));
                               return Answer{200, {}};
                           }};
        } else if (path == u"account/phone/bind/start") {
            chosen = Route{true, [&] { return phoneStart(body(), owner.id); }};
        } else if (path == u"account/phone/bind/verify") {
            chosen = Route{true, [&] { return phoneVerify(body(), owner.id); }};
        } else if (segments.value(1) == u"library") {
            // The recognition-events path takes both methods: its `post` flag is set from the
            // request, so POST records and GET lists, while another method fails the test for GET
            // and gets 405.
            Library &library = owner.library;
            if (count == 3 && third == u"favorites")
                chosen = Route{false, [&] { return favorites(library); }};
            else if (count == 3 && third == u"sync")
                chosen = Route{false, [&] { return feed(library, request); }};
            else if (count == 3 && third == u"recognition-events")
                chosen = Route{isPost, [&] { return isPost ? mutate(library, path, body(), [&](const QJsonObject &b) { return recordEvent(library, b); }) : events(library); }};
            else if (count == 3 && (third == u"favorite-groups" || third == u"favorite-stations"))
                chosen = Route{true, [&, third] {
                                   return mutate(library, path, body(), [&](const QJsonObject &b) {
                                       return third == u"favorite-groups" ? upsertGroup(library, b) : upsertStation(library, b);
                                   });
                               }};
            else if (count == 4 && third == u"favorites" && segments.value(3) == u"reorder")
                chosen = Route{true, [&] { return mutate(library, path, body(), [&](const QJsonObject &b) { return reorder(library, b); }); }};
            else if (count == 4 && third == u"recognition-events" && segments.value(3) == u"clear")
                chosen = Route{true, [&] { return mutate(library, path, body(), [&](const QJsonObject &) { return clearEvents(library); }); }};
            else if (count == 5 && segments.value(4) == u"delete" && !segments.value(3).isEmpty()) {
                // Captured by copy in the actions below, since this variable is gone by the time
                // the chosen action runs. An empty id picks no route and ends as 404.
                const QString id = segments.value(3);
                if (third == u"favorite-groups")
                    chosen = Route{true, [&, id] { return mutate(library, path, body(), [&](const QJsonObject &) { return deleteGroup(library, id); }); }};
                else if (third == u"favorite-stations")
                    chosen = Route{true, [&, id] { return mutate(library, path, body(), [&](const QJsonObject &) { return deleteStation(library, id); }); }};
                else if (third == u"recognition-events")
                    chosen = Route{true, [&, id] { return mutate(library, path, body(), [&](const QJsonObject &) { return deleteEvent(library, id); }); }};
            }
        }
        if (!chosen)
            return failure(404, QStringLiteral("NOT_FOUND"));
        if ((chosen->post && !isPost) || (!chosen->post && !isGet))
            return failure(405, QStringLiteral("METHOD_NOT_ALLOWED"));
        return chosen->handle();
    }

    // --- login ------------------------------------------------------------------------------

    Answer weChatStart(const QJsonObject &body)
    {
        // The device id must be there but is not kept.
        requiredString(body, QStringLiteral("deviceID"));
        WeChatChallenge challenge;
        challenge.id = next(QStringLiteral("wx-"));
        // Must come back with each status and exchange request; knowing the challenge id is not
        // enough.
        challenge.pollSecret = newSecret(QStringLiteral("poll-"));
        challenge.expiresAt = now.addingSeconds(300);
        weChat.append(challenge);
        // The page address carries the challenge id as its last segment, which is where handle()
        // takes it from for challengePage().
        return {200,
                {{QStringLiteral("challengeID"), challenge.id},
                 {QStringLiteral("pollSecret"), challenge.pollSecret},
                 {QStringLiteral("authorizationPageURL"), baseURL + QStringLiteral("/wechat/page/") + challenge.id},
                 {QStringLiteral("authorizationURL"), baseURL + QStringLiteral("/wechat/authorize/") + challenge.id},
                 {QStringLiteral("expiresAt"), challenge.expiresAt.toIso8601()}}};
    }

    // The pointer leads into the list and is good until the next challenge is appended.
    WeChatChallenge *findWeChat(const QString &id)
    {
        for (WeChatChallenge &challenge : weChat) {
            if (challenge.id == id)
                return &challenge;
        }
        return nullptr;
    }

    Answer weChatStatus(const QJsonObject &body, bool exchange)
    {
        WeChatChallenge *challenge = findWeChat(requiredString(body, QStringLiteral("challengeID")));
        if (!challenge)
            return failure(404, QStringLiteral("CHALLENGE_NOT_FOUND"));
        if (requiredString(body, QStringLiteral("pollSecret")) != challenge->pollSecret)
            return failure(403, QStringLiteral("CHALLENGE_INVALID"));
        // Expiry is worked out when somebody asks, and for pending challenges alone: one approved
        // in time can still be exchanged later. At exactly 300 seconds it has expired.
        if (challenge->status == u"pending" && now >= challenge->expiresAt)
            challenge->status = QStringLiteral("expired");
        if (!exchange)
            return {200, {{QStringLiteral("status"), challenge->status}}};
        if (challenge->status == u"consumed")
            return failure(409, QStringLiteral("CHALLENGE_CONSUMED"));
        if (challenge->status == u"expired")
            return failure(410, QStringLiteral("CHALLENGE_EXPIRED"));
        // Takes in pending and any status a test has set that is not handled above.
        if (challenge->status != u"approved")
            return failure(409, QStringLiteral("CHALLENGE_NOT_APPROVED"));
        // An exchange works once; the next one gets 409 with CHALLENGE_CONSUMED.
        challenge->status = QStringLiteral("consumed");
        return {200, sessionAnswer(challenge->accountID)};
    }

    Answer phoneStart(const QJsonObject &body, const QString &bindingAccountID)
    {
        // A mainland number, with its country code (as the login form sends
        // it) or without; kept without.
        QString number = requiredString(body, QStringLiteral("phone"), true);
        if (number.startsWith(QStringLiteral("+86")))
            number = number.mid(3);
        requiredString(body, QStringLiteral("deviceID"));
        // Eleven digits starting with 1, tested after the country code has been cut off.
        static const QRegularExpression mainland(QStringLiteral(R"(^1\d{10}$)"));
        if (!mainland.match(number).hasMatch())
            return failure(400, QStringLiteral("PHONE_INVALID"));
        // The waiting time of 60 seconds in the answer is information for the client; another
        // start within it is accepted and makes a further challenge.
        PhoneChallenge challenge{next(QStringLiteral("ph-")), number, phoneCode, now.addingSeconds(300), false,
                                 bindingAccountID};
        phone.append(challenge);
        return {200,
                {{QStringLiteral("challengeID"), challenge.id},
                 {QStringLiteral("expiresAt"), challenge.expiresAt.toIso8601()},
                 {QStringLiteral("retryAfterSeconds"), 60}}};
    }

    QString accountWithPhone(const QString &number) const
    {
        // A number is held by one account at most, because phoneVerify() adds it only after this
        // search has found no holder.
        for (const Account &candidate : accounts) {
            for (const QJsonValue &identity : candidate.identities) {
                if (identity[QStringLiteral("provider")].toString() == u"phone"
                    && identity[QStringLiteral("phone")].toString() == number)
                    return candidate.id;
            }
        }
        return QString();
    }

    QJsonObject addIdentity(Account &owner, const QString &provider, const QString &number)
    {
        // The serial number makes the id unique across providers and accounts.
        QJsonObject identity{{QStringLiteral("identityID"), next(provider + u'-')},
                             {QStringLiteral("provider"), provider}};
        if (!number.isEmpty()) {
            identity.insert(QStringLiteral("phone"), number);
            // Of eleven digits the first three and the last four are shown, with the four between
            // them replaced by asterisks.
            identity.insert(QStringLiteral("displayHint"), number.left(3) + QStringLiteral("****") + number.right(4));
        }
        owner.identities.append(identity);
        return identity;
    }

    Answer phoneVerify(const QJsonObject &body, const QString &bindingAccountID)
    {
        const QString id = requiredString(body, QStringLiteral("challengeID"));
        requiredString(body, QStringLiteral("deviceID"));
        const QString code = requiredString(body, QStringLiteral("code"), true);
        PhoneChallenge *challenge = nullptr;
        for (PhoneChallenge &candidate : phone) {
            // The account must match as well as the id: a login challenge cannot be used to bind a
            // number, nor one account's binding challenge by another account.
            if (candidate.id == id && candidate.bindingAccountID == bindingAccountID)
                challenge = &candidate;
        }
        if (!challenge)
            return failure(404, QStringLiteral("CHALLENGE_NOT_FOUND"));
        if (challenge->consumed)
            return failure(409, QStringLiteral("CHALLENGE_CONSUMED"));
        if (now >= challenge->expiresAt)
            return failure(410, QStringLiteral("CHALLENGE_EXPIRED"));
        // A wrong code does not consume the challenge, so the client may try again until it
        // expires.
        if (code != challenge->code)
            return failure(400, QStringLiteral("CODE_INVALID"));
        const QString holder = accountWithPhone(challenge->phone);
        if (!bindingAccountID.isEmpty()) {
            // Applies also when the holder is the same account. The challenge stays unconsumed in
            // this case.
            if (!holder.isEmpty())
                return failure(409, QStringLiteral("IDENTITY_ALREADY_BOUND"));
            challenge->consumed = true;
            const QJsonObject identity = addIdentity(account(bindingAccountID), QStringLiteral("phone"), challenge->phone);
            return {200,
                    {{QStringLiteral("accountID"), bindingAccountID},
                     {QStringLiteral("identityID"), identity.value(QStringLiteral("identityID"))},
                     {QStringLiteral("provider"), QStringLiteral("phone")},
                     {QStringLiteral("displayHint"), identity.value(QStringLiteral("displayHint"))}}};
        }
        challenge->consumed = true;
        QString accountID = holder;
        // The first login with a number creates its account; later logins find it through the
        // identity added here.
        if (accountID.isEmpty()) {
            accountID = next(QStringLiteral("acct-"));
            addIdentity(account(accountID), QStringLiteral("phone"), challenge->phone);
        }
        return {200, sessionAnswer(accountID)};
    }

    Answer me(const Account &owner, const Session &signedIn) const
    {
        QJsonArray identities;
        for (const QJsonValue &value : owner.identities) {
            // A copy is stripped, so the stored identity keeps its number. The display hint stays
            // in the answer.
            QJsonObject identity = value.toObject();
            identity.remove(QStringLiteral("phone")); // the number itself never leaves the server
            identities.append(identity);
        }
        return {200,
                {{QStringLiteral("accountID"), owner.id},
                 {QStringLiteral("status"), owner.status},
                 {QStringLiteral("sessionID"), signedIn.sessionID},
                 {QStringLiteral("identities"), identities}}};
    }

    // --- library -----------------------------------------------------------------------------

    // Applies a mutation once per mutation id.
    Answer mutate(Library &library, const QString &path, const QJsonObject &body,
                  const std::function<Answer(const QJsonObject &)> &apply)
    {
        checkMutationHead(body);
        const QString mutationID = body.value(QStringLiteral("mutationID")).toString();
        // A repeated id gets the first answer again, with the cursor and revision of that time,
        // and is not applied a second time. This makes it harmless for a client to resend after a
        // lost answer.
        const auto seen = library.mutations.constFind(mutationID);
        if (seen != library.mutations.constEnd()) {
            // The same id with another body or path still gets the old answer, but is noted for
            // mutationRepeatsWithOtherBody().
            if (seen->body != body || seen->path != path) {
                QString accountID;
                for (const Account &candidate : accounts) {
                    // The caller passes the library alone, so its account is found by comparing
                    // addresses.
                    if (&candidate.library == &library)
                        accountID = candidate.id;
                }
                repeats.append({accountID, mutationID, path, seen->body, body});
            }
            return seen->answer;
        }
        const Answer answer = apply(body);
        // Refusals are not remembered, so the same id can be sent again with a corrected body. An
        // InvalidRequest thrown by `apply` skips this line too.
        if (answer.status >= 200 && answer.status < 300)
            library.mutations.insert(mutationID, {path, body, answer});
        return answer;
    }

    Answer favorites(const Library &library) const
    {
        // Tombstones are part of the lists, marked by their deleted field.
        return {200, with(library.head3(favoritesCollection),
                          {{QStringLiteral("groups"), arrayOf(sortedByIndex(library.groups))},
                           {QStringLiteral("stations"), arrayOf(sortedByIndex(library.stations))}})};
    }

    Answer upsertGroup(Library &library, const QJsonObject &body)
    {
        const QJsonValue group = body.value(QStringLiteral("group"));
        check(group.isObject());
        checkGroupRecord(group.toObject());
        // The false here overrides the request's own deleted field, so an upsert of a deleted
        // group brings it back with the next revision.
        const QJsonObject stored = Library::store(library.groups, group.toObject(), false);
        library.log(favoritesCollection, QStringLiteral("favorite_group"), stored.value(QStringLiteral("id")).toString(),
                    stored.value(QStringLiteral("revision")).toInteger(), false, stored);
        // Built after log(), so a client that keeps this cursor has its own change behind it.
        return {200, with(library.head3(favoritesCollection), {{QStringLiteral("group"), stored}})};
    }

    Answer upsertStation(Library &library, const QJsonObject &body)
    {
        const QJsonValue favorite = body.value(QStringLiteral("favorite"));
        check(favorite.isObject());
        checkStationRecord(favorite.toObject());
        // The station is stored as it was sent, fields that checkStationRecord() does not know
        // included.
        const QJsonObject stored = Library::store(library.stations, favorite.toObject(), false);
        library.log(favoritesCollection, QStringLiteral("favorite_station"),
                    stored.value(QStringLiteral("id")).toString(), stored.value(QStringLiteral("revision")).toInteger(),
                    false, stored);
        return {200, with(library.head3(favoritesCollection), {{QStringLiteral("favorite"), stored}})};
    }

    // A tombstone of the row, or of a row never seen.
    static QJsonObject tombstone(QList<QJsonObject> &rows, const QString &id, const QJsonObject &unknown)
    {
        // A known row keeps its other fields. Deleting it again raises the revision once more.
        const QJsonObject *existing = Library::find(rows, id);
        return Library::store(rows, existing ? *existing : unknown, true);
    }

    Answer deleteGroup(Library &library, const QString &id)
    {
        // Stands in for a group the server never had, with the fields a client expects of a group
        // record; store() adds revision and deleted.
        const QJsonObject unknown{{QStringLiteral("id"), id}, {QStringLiteral("name"), QString()},
                                  {QStringLiteral("sortIndex"), 0}, {QStringLiteral("createdAt"), now.toIso8601()}};
        const QJsonObject stored = tombstone(library.groups, id, unknown);
        library.log(favoritesCollection, QStringLiteral("favorite_group"), id,
                    stored.value(QStringLiteral("revision")).toInteger(), true, stored);
        qint64 moved = 0;
        for (QJsonObject &station : library.stations) {
            // A station without a group reads as undefined here, which differs from any id, and is
            // skipped.
            if (station.value(QStringLiteral("deleted")).toBool() || station.value(QStringLiteral("groupID")) != id)
                continue;
            QJsonObject ungrouped = station;
            ungrouped.remove(QStringLiteral("groupID"));
            // The row exists, so store() overwrites it in place and appends nothing; that keeps
            // this loop over the same list valid. With the head at 10 and two stations in the
            // group, the group's change is 11 and the stations' are 12 and 13.
            const QJsonObject movedOut = Library::store(library.stations, ungrouped, false);
            library.log(favoritesCollection, QStringLiteral("favorite_station"),
                        movedOut.value(QStringLiteral("id")).toString(),
                        movedOut.value(QStringLiteral("revision")).toInteger(), false, movedOut);
            ++moved;
        }
        return {200, with(library.head3(favoritesCollection), {{QStringLiteral("entityID"), id},
                                                               {QStringLiteral("deleted"), true},
                                                               {QStringLiteral("movedStationCount"), moved}})};
    }

    Answer deleteStation(Library &library, const QString &id)
    {
        // Has the fields that checkStationRecord() asks for, apart from revision and deleted,
        // which store() adds.
        const QJsonObject unknown{
            {QStringLiteral("id"), id},
            {QStringLiteral("stationIdentity"),
             QJsonObject{{QStringLiteral("kind"), QStringLiteral("radio-browser-id")}, {QStringLiteral("value"), id}}},
            {QStringLiteral("station"), QJsonObject{{QStringLiteral("id"), id},
                                                    {QStringLiteral("name"), QString()},
                                                    {QStringLiteral("streamURL"), QString()},
                                                    {QStringLiteral("tags"), QJsonArray()}}},
            {QStringLiteral("sortIndex"), 0},
            {QStringLiteral("createdAt"), now.toIso8601()}};
        const QJsonObject stored = tombstone(library.stations, id, unknown);
        library.log(favoritesCollection, QStringLiteral("favorite_station"), id,
                    stored.value(QStringLiteral("revision")).toInteger(), true, stored);
        // The count is always 0 for a station, so both kinds of delete answer with the same
        // fields.
        return {200, with(library.head3(favoritesCollection), {{QStringLiteral("entityID"), id},
                                                               {QStringLiteral("deleted"), true},
                                                               {QStringLiteral("movedStationCount"), 0}})};
    }

    static QStringList stringList(const QJsonValue &value)
    {
        check(value.isArray());
        QStringList list;
        for (const QJsonValue &item : value.toArray()) {
            check(item.isString());
            list.append(item.toString());
        }
        return list;
    }

    Answer reorder(Library &library, const QJsonObject &body)
    {
        // Both lists are read before either is applied: a bad second list must not leave the
        // groups half reordered.
        const QStringList groupOrder = stringList(body.value(QStringLiteral("groupOrder")));
        const QStringList stationOrder = stringList(body.value(QStringLiteral("stationOrder")));
        const auto apply = [&](QList<QJsonObject> &rows, const QStringList &order, const QString &entityType) {
            for (qsizetype index = 0; index < order.size(); ++index) {
                QJsonObject *row = Library::find(rows, order.at(index));
                // Unknown and deleted ids are passed over, and a row already in its place gets no
                // new revision. With a, b, c at 0, 1, 2 the order b, a, c stores b with 0 and a
                // with 1 and logs two changes.
                if (!row || row->value(QStringLiteral("deleted")).toBool()
                    || row->value(QStringLiteral("sortIndex")).toInteger() == index)
                    continue;
                QJsonObject moved = *row;
                moved.insert(QStringLiteral("sortIndex"), index);
                const QJsonObject stored = Library::store(rows, moved, false);
                library.log(favoritesCollection, entityType, order.at(index),
                            stored.value(QStringLiteral("revision")).toInteger(), false, stored);
            }
        };
        apply(library.groups, groupOrder, QStringLiteral("favorite_group"));
        apply(library.stations, stationOrder, QStringLiteral("favorite_station"));
        // Repeats the orders as requested, with ids that were passed over still in them.
        return {200, with(library.head3(favoritesCollection),
                          {{QStringLiteral("groupOrder"), QJsonArray::fromStringList(groupOrder)},
                           {QStringLiteral("stationOrder"), QJsonArray::fromStringList(stationOrder)}})};
    }

    Answer events(const Library &library) const
    {
        // In the order in which the events were first recorded, tombstones included; there is no
        // sort by time.
        return {200, with(library.head3(recognitionCollection), {{QStringLiteral("events"), arrayOf(library.events)}})};
    }

    Answer recordEvent(Library &library, const QJsonObject &body)
    {
        checkEventUpsert(body);
        const QString eventID = body.value(QStringLiteral("eventID")).toString();
        QJsonObject recording = body.value(QStringLiteral("recording")).toObject();
        // Derived from title and artist, so events of the same song get the same recording id
        // within a run. The newline keeps "ab" with "c" apart from "a" with "bc".
        recording.insert(QStringLiteral("id"),
                         QStringLiteral("rec-") + QString::number(qHash(recording.value(QStringLiteral("title")).toString()
                                                                        + u'\n'
                                                                        + recording.value(QStringLiteral("artist")).toString()),
                                                                  16));
        // Built from named fields, so unlike a group or station the event does not carry unknown
        // fields of the request.
        QJsonObject event{{QStringLiteral("id"), eventID},
                          {QStringLiteral("recordingID"), recording.value(QStringLiteral("id"))},
                          {QStringLiteral("recognizedAt"), body.value(QStringLiteral("recognizedAt"))},
                          {QStringLiteral("source"), body.value(QStringLiteral("source"))},
                          {QStringLiteral("recording"), recording}};
        for (const QString &key : {QStringLiteral("stationName"), QStringLiteral("songInsightSnapshot")}) {
            if (body.contains(key))
                event.insert(key, body.value(key));
        }
        // Recording the same event id again replaces the event and raises its revision.
        const QJsonObject stored = Library::store(library.events, event, false);
        library.log(recognitionCollection, QStringLiteral("recognition_event"), eventID,
                    stored.value(QStringLiteral("revision")).toInteger(), false, stored);
        return {200, with(library.head3(recognitionCollection), {{QStringLiteral("event"), stored}})};
    }

    Answer deleteEvent(Library &library, const QString &id)
    {
        // The id in the path may be in upper case; it is lowered because recorded ids are lower
        // case.
        check(isLowerUuid(QJsonValue(id)) || isLowerUuid(QJsonValue(id.toLower())));
        const QString eventID = id.toLower();
        QJsonObject *existing = Library::find(library.events, eventID);
        std::optional<qint64> revision;
        // An unknown event is answered as deleted, but without a revision, a tombstone or a logged
        // change, unlike an unknown group or station.
        if (existing) {
            const QJsonObject stored = Library::store(library.events, *existing, true);
            revision = stored.value(QStringLiteral("revision")).toInteger();
            library.log(recognitionCollection, QStringLiteral("recognition_event"), eventID, *revision, true, stored);
        }
        QJsonObject answer = with(library.head3(recognitionCollection),
                                  {{QStringLiteral("eventID"), eventID}, {QStringLiteral("deleted"), true}});
        if (revision)
            answer.insert(QStringLiteral("revision"), *revision);
        return {200, answer};
    }

    Answer clearEvents(Library &library)
    {
        qint64 deletedCount = 0;
        for (QJsonObject &event : library.events) {
            if (event.value(QStringLiteral("deleted")).toBool())
                continue;
            // Marked in place with a raised revision and no change of its own; the single entry
            // below stands for all of them in the feed.
            event.insert(QStringLiteral("deleted"), true);
            event.insert(QStringLiteral("revision"), event.value(QStringLiteral("revision")).toInteger() + 1);
            ++deletedCount;
        }
        library.generations[recognitionCollection] += 1;
        // The id "*" means the whole collection, the revision field carries the new generation,
        // and there is no payload. It is logged even when no event was left to delete.
        library.log(recognitionCollection, QStringLiteral("recognition_clear"), QStringLiteral("*"),
                    library.generations.value(recognitionCollection), true, QJsonValue::Null);
        return {200, with(library.head3(recognitionCollection), {{QStringLiteral("deletedCount"), deletedCount},
                                                                 {QStringLiteral("cleared"), true}})};
    }

    Answer feed(const Library &library, const RecordedRequest &request) const
    {
        // Up to 18 digits always fit a qint64. A missing value is empty text and fails as well, so
        // a bad limit that is not a number is also answered with INVALID_CURSOR.
        static const QRegularExpression digits(QStringLiteral(R"(^\d{1,18}$)"));
        const QString cursorText = request.queryValue(QStringLiteral("cursor")).value_or(QString());
        const QString limitText = request.queryValue(QStringLiteral("limit")).value_or(QString());
        if (!digits.match(cursorText).hasMatch() || !digits.match(limitText).hasMatch())
            return failure(400, QStringLiteral("INVALID_CURSOR"));
        const qint64 cursor = cursorText.toLongLong();
        const qint64 limit = limitText.toLongLong();
        if (limit < 1 || limit > 500)
            return failure(400, QStringLiteral("INVALID_LIMIT"));
        // A cursor equal to the bound is fine, since nothing after it was lost: after compaction
        // at 7, cursor 6 is expired and 7 is served.
        if (cursor < library.compactedBelow)
            return failure(410, QStringLiteral("SYNC_CURSOR_EXPIRED"));
        QJsonArray page;
        // Stays at the client's cursor when there is nothing new, so an empty page does not move
        // the client.
        qint64 nextCursor = cursor;
        bool hasMore = false;
        for (const QJsonObject &change : library.changes) {
            const qint64 at = change.value(QStringLiteral("cursor")).toInteger();
            if (at <= cursor)
                continue;
            if (page.size() >= limit) {
                // Set when a further change really exists. With five changes and a limit of 2,
                // cursor 0 gives 1 and 2 with more to come; cursor 3 gives 4 and 5 and no more.
                hasMore = true;
                break;
            }
            page.append(change);
            nextCursor = at;
        }
        // Sent with each page, so a client can notice a cleared collection whatever the page
        // contains.
        QJsonObject generations;
        for (auto it = library.generations.constBegin(); it != library.generations.constEnd(); ++it)
            generations.insert(it.key(), it.value());
        return {200,
                {{QStringLiteral("schemaVersion"), 1},
                 {QStringLiteral("cursor"), cursor},
                 {QStringLiteral("nextCursor"), nextCursor},
                 {QStringLiteral("hasMore"), hasMore},
                 {QStringLiteral("generations"), generations},
                 {QStringLiteral("changes"), page}}};
    }
};

// --- the public face ---------------------------------------------------------------------------

FakeAccountServer::FakeAccountServer()
    : d(std::make_unique<State>())
    , m_http(std::make_unique<FakeHttpServer>())
{
    m_baseURL = m_http->baseUrl() + pathPrefix;
    d->baseURL = m_baseURL;
    // The fallback holds a bare pointer to the state, so the state has to outlive the HTTP server.
    State *state = d.get();
    m_http->setFallback([state](const RecordedRequest &request) { return state->handle(request); });
}

FakeAccountServer::~FakeAccountServer()
{
    // The HTTP server goes before the state its fallback points to, whatever the order of the
    // members.
    m_http.reset();
}

QUrl FakeAccountServer::baseURL() const
{
    return QUrl(m_baseURL);
}

void FakeAccountServer::setNow(Timestamp now)
{
    // Moving the clock forward is how a test lets challenges expire; it also sets the times of
    // records made later.
    std::lock_guard lock(d->mutex);
    d->now = now;
}

Timestamp FakeAccountServer::now() const
{
    std::lock_guard lock(d->mutex);
    return d->now;
}

QString FakeAccountServer::createAccount(QString accountID)
{
    std::lock_guard lock(d->mutex);
    if (accountID.isEmpty())
        accountID = d->next(QStringLiteral("acct-"));
    // Changes nothing when an account with this id is there already.
    d->account(accountID);
    return accountID;
}

QString FakeAccountServer::challengePageCookie() const
{
    // Needs no lock: the value is constant from construction on.
    return d->pageCookie;
}

void FakeAccountServer::addWeChatIdentity(const QString &accountID, const QString &displayHint, const QUrl &avatarURL)
{
    std::lock_guard lock(d->mutex);
    QJsonObject identity = d->addIdentity(d->account(accountID), QStringLiteral("wechat"), QString());
    Account &owner = d->account(accountID);
    // addIdentity() has already appended a copy without hint and picture, so that copy is taken
    // off and the completed one appended below.
    owner.identities.removeLast();
    if (!displayHint.isEmpty())
        identity.insert(QStringLiteral("displayHint"), displayHint);
    if (!avatarURL.isEmpty())
        identity.insert(QStringLiteral("avatarURL"), avatarURL.toString());
    owner.identities.append(identity);
}

QString FakeAccountServer::openSession(const QString &accountID)
{
    std::lock_guard lock(d->mutex);
    return d->openSession(accountID);
}

void FakeAccountServer::revokeSession(const QString &token)
{
    std::lock_guard lock(d->mutex);
    // The next request with this token gets 401; an unknown token is ignored.
    d->sessions.remove(token);
}

void FakeAccountServer::revokeAllSessions()
{
    std::lock_guard lock(d->mutex);
    d->sessions.clear();
}

bool FakeAccountServer::isSessionOpen(const QString &token) const
{
    std::lock_guard lock(d->mutex);
    return d->sessions.contains(token);
}

QStringList FakeAccountServer::weChatChallengeIDs() const
{
    std::lock_guard lock(d->mutex);
    QStringList ids;
    for (const WeChatChallenge &challenge : d->weChat)
        ids.append(challenge.id);
    return ids;
}

void FakeAccountServer::approveWeChatLogin(const QString &challengeID, const QString &accountID)
{
    std::lock_guard lock(d->mutex);
    // An unknown challenge id is ignored. The status is set whatever it was before, expired
    // included.
    if (WeChatChallenge *challenge = d->findWeChat(challengeID)) {
        challenge->status = QStringLiteral("approved");
        challenge->accountID = accountID;
        // Only an account made here gets a WeChat identity; an existing one keeps its identities
        // as they are.
        if (!d->accounts.contains(accountID))
            d->addIdentity(d->account(accountID), QStringLiteral("wechat"), QString());
    }
}

void FakeAccountServer::setWeChatLoginStatus(const QString &challengeID, const QString &status)
{
    std::lock_guard lock(d->mutex);
    if (WeChatChallenge *challenge = d->findWeChat(challengeID))
        challenge->status = status;
}

void FakeAccountServer::setPhoneCode(const QString &code)
{
    std::lock_guard lock(d->mutex);
    // Applies to phone challenges started from now on.
    d->phoneCode = code;
}

QStringList FakeAccountServer::phoneChallengeIDs() const
{
    std::lock_guard lock(d->mutex);
    QStringList ids;
    for (const PhoneChallenge &challenge : d->phone)
        ids.append(challenge.id);
    return ids;
}

QList<QJsonObject> FakeAccountServer::favoriteGroups(const QString &accountID) const
{
    std::lock_guard lock(d->mutex);
    // value() gives a copy, and an empty account for an unknown id, so asking neither fails nor
    // adds an account.
    return d->accounts.value(accountID).library.groups;
}

QList<QJsonObject> FakeAccountServer::favoriteStations(const QString &accountID) const
{
    std::lock_guard lock(d->mutex);
    return d->accounts.value(accountID).library.stations;
}

QList<QJsonObject> FakeAccountServer::recognitionEvents(const QString &accountID) const
{
    std::lock_guard lock(d->mutex);
    return d->accounts.value(accountID).library.events;
}

QList<QJsonObject> FakeAccountServer::changes(const QString &accountID) const
{
    std::lock_guard lock(d->mutex);
    return d->accounts.value(accountID).library.changes;
}

qint64 FakeAccountServer::headCursor(const QString &accountID) const
{
    std::lock_guard lock(d->mutex);
    return d->accounts.value(accountID).library.head;
}

qint64 FakeAccountServer::generation(const QString &accountID, const QString &collection) const
{
    std::lock_guard lock(d->mutex);
    // An unknown account gives 1 for the two known collections, as a new library does; an unknown
    // collection gives 0.
    return d->accounts.value(accountID).library.generations.value(collection);
}

void FakeAccountServer::compactChanges(const QString &accountID)
{
    std::lock_guard lock(d->mutex);
    Library &library = d->account(accountID).library;
    library.changes.clear();
    // Every cursor before the current head now gets 410, while a client that is up to date goes on
    // without noticing.
    library.compactedBelow = library.head;
}

QList<FakeAccountServer::MutationRepeat> FakeAccountServer::mutationRepeatsWithOtherBody() const
{
    std::lock_guard lock(d->mutex);
    return d->repeats;
}

void FakeAccountServer::injectFault(const QString &path, Fault fault, int count)
{
    std::lock_guard lock(d->mutex);
    // The path must be written as handle() looks it up: decoded, without the prefix or a leading
    // slash. Several faults on one path are used up in turn.
    d->faults[path].append(PendingFault{std::move(fault), count});
}

void FakeAccountServer::stop()
{
    // Only the server goes; the state stays, so the journal and the stored rows can still be read.
    m_http.reset();
}

QList<RecordedRequest> FakeAccountServer::journal() const
{
    std::lock_guard lock(d->mutex);
    return d->journal;
}

bool FakeAccountServer::waitForRequests(qsizetype count, std::chrono::milliseconds limit) const
{
    std::unique_lock lock(d->mutex);
    // Counts from the start of the server, not from this call, and returns at once when enough
    // requests are there. False means that the time ran out.
    return d->changed.wait_for(lock, limit, [&] { return d->journal.size() >= count; });
}

} // namespace TestSupport
