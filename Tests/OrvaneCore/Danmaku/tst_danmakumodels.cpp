/*
 * Checks the message records, their JSON form, the reactions and the buffer that holds recent
 * messages. Constructors tidy their input, while decoding keeps values as received and throws
 * DecodingError on a wrong shape. The buffer tests feed batches through merge and read back ids,
 * expecting a list sorted by ascending id, without duplicates, and cut to the limit by dropping
 * the lowest ids. The helpers build messages with known ids, so most checks compare id lists
 * alone.
 */
#include "OrvaneCore/Danmaku/DanmakuMessage.h"
#include "OrvaneCore/Danmaku/DanmakuMessageBuffer.h"
#include "OrvaneCore/Support/Json.h"
#include "Support/TestMain.h"

#include <QtTest>

namespace {

// A message as the server may send it: texts kept exactly as given.
DanmakuMessage raw(qint64 id, const QString &content)
{
    // Sets the fields one by one because the constructor with arguments trims its texts; blank or
    // padded content could not be built through it.
    DanmakuMessage message;
    message.id = id;
    message.stationID = QStringLiteral("cnr-3");
    message.nickname = QStringLiteral("听众");
    message.content = content;
    message.createdAt = QStringLiteral("2025-06-01T12:00:00Z");
    return message;
}

// Gives each id its own non-empty content, as merge skips messages whose content is empty.
DanmakuMessage numbered(qint64 id)
{
    return raw(id, QStringLiteral("消息 %1").arg(id));
}

QList<DanmakuMessage> numberedList(std::initializer_list<qint64> ids)
{
    QList<DanmakuMessage> messages;
    for (const qint64 id : ids)
        messages.append(numbered(id));
    return messages;
}

// Keeps the buffer's own order, so comparing the result checks the sorting as well as the
// membership.
QList<qint64> ids(const DanmakuMessageBuffer &buffer)
{
    QList<qint64> result;
    for (const auto &message : buffer.messages())
        result.append(message.id);
    return result;
}

// The id is pasted in as raw JSON, so a caller can pass digits no double can hold, a quoted text
// or null. Nickname and content are padded with blanks on purpose, to show whether decoding trims
// them.
QByteArray messageJson(const QByteArray &id, const char *stationKey = "stationId")
{
    return QByteArray("{\"id\":") + id + ",\"" + stationKey
        + "\":\"cnr-3\",\"nickname\":\" 听众 \",\"content\":\" 好听 \",\"createdAt\":\"2025-06-01T12:00:00Z\"}";
}

} // namespace

class DanmakuModelsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void constructorTrimsDecodingDoesNot()
    {
        const DanmakuMessage built(7, QStringLiteral(" cnr-3\n"), QStringLiteral("\t听众 "), QStringLiteral(" 好听 "),
                                   QStringLiteral(" 2025-06-01T12:00:00Z "));
        QCOMPARE(built.stationID, QStringLiteral("cnr-3"));
        QCOMPARE(built.nickname, QStringLiteral("听众"));
        QCOMPARE(built.content, QStringLiteral("好听"));
        QCOMPARE(built.createdAt, QStringLiteral("2025-06-01T12:00:00Z"));

        // The same padding that the constructor removes must survive decoding.
        const auto decoded = DanmakuMessage::fromJson(Json::parseObject(messageJson("7")));
        QCOMPARE(decoded.nickname, QStringLiteral(" 听众 "));
        QCOMPARE(decoded.content, QStringLiteral(" 好听 "));
    }

    void messageDecoding_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("decodes");
        QTest::addColumn<qint64>("id");

        QTest::newRow("ordinary") << messageJson("42") << true << qint64(42);
        QTest::newRow("unknown key ignored")
            << QByteArray(R"({"id":1,"stationId":"s","nickname":"n","content":"c","createdAt":"t","color":"red"})")
            << true << qint64(1);
        // Ids at both ends of the 64-bit range must decode without passing through a double, which
        // would round this one up to 2^63.
        QTest::newRow("largest id exactly") << messageJson("9223372036854775807") << true
                                            << qint64(9223372036854775807LL);
        // Written as a subtraction because 9223372036854775808 does not fit a signed 64-bit
        // literal; the minus sign would be applied too late.
        QTest::newRow("most negative id exactly") << messageJson("-9223372036854775808") << true
                                                  << qint64(-9223372036854775807LL - 1);
        // This is 2^53 + 1. A double would turn it into 9007199254740992, so the row fails if the
        // parser goes through floating point.
        QTest::newRow("id a double cannot hold") << messageJson("9007199254740993") << true
                                                 << qint64(9007199254740993LL);
        // One more than the largest qint64. It must be refused, not wrapped or clamped; the 0 in
        // this and the other failing rows is a filler that is never compared.
        QTest::newRow("id beyond 64 bits") << messageJson("9223372036854775808") << false << qint64(0);
        QTest::newRow("fractional id") << messageJson("1.5") << false << qint64(0);
        QTest::newRow("id as text") << messageJson("\"42\"") << false << qint64(0);
        QTest::newRow("null id") << messageJson("null") << false << qint64(0);
        // Keys match by exact case: the JSON key is stationId, although the member is called
        // stationID.
        QTest::newRow("station key stationID") << messageJson("42", "stationID") << false << qint64(0);
        QTest::newRow("missing createdAt")
            << QByteArray(R"({"id":1,"stationId":"s","nickname":"n","content":"c"})") << false << qint64(0);
        QTest::newRow("numeric content")
            << QByteArray(R"({"id":1,"stationId":"s","nickname":"n","content":5,"createdAt":"t"})") << false
            << qint64(0);
    }

    void messageDecoding()
    {
        QFETCH(QByteArray, json);
        QFETCH(bool, decodes);
        QFETCH(qint64, id);
        std::optional<DanmakuMessage> message;
        // Only DecodingError counts as a refusal. Another exception type leaves the slot and is
        // not mistaken for an expected failure. The error may come from parsing the text or from
        // reading the fields; the test does not tell them apart.
        try {
            message = DanmakuMessage::fromJson(Json::parseObject(json));
        } catch (const DecodingError &) {
        }
        QCOMPARE(message.has_value(), decodes);
        if (message)
            QCOMPARE(message->id, id);
    }

    void messageEncodingRoundTrips()
    {
        const auto message = raw(-9223372036854775807LL - 1, QStringLiteral(" 好听 "));
        const QByteArray bytes = Json::serialize(message.toJson());
        // Looks at the bytes themselves, since a number written in exponent form could still
        // compare equal after a lenient read.
        QVERIFY2(bytes.contains("\"id\":-9223372036854775808"), bytes.constData());
        const auto object = Json::parseObject(bytes);
        // QJsonObject returns its keys sorted, so the expected list is alphabetical. Equality also
        // rules out extra keys. The inner parentheses keep the commas from splitting the macro's
        // arguments.
        QCOMPARE(object.keys(), (QStringList{QStringLiteral("content"), QStringLiteral("createdAt"), QStringLiteral("id"),
                                             QStringLiteral("nickname"), QStringLiteral("stationId")}));
        QCOMPARE(DanmakuMessage::fromJson(object), message);
    }

    void snapshot()
    {
        // The constructor raises negative counts to 0; the decoded snapshot below keeps -1 and -2
        // as sent.
        const DanmakuSnapshot clamped({}, -1, -2);
        QCOMPARE(clamped.cursor, qint64(0));
        QCOMPARE(clamped.listenerCount, qint64(0));
        const DanmakuSnapshot kept(numberedList({1}), 12, 3);
        QCOMPARE(kept.cursor, qint64(12));
        QCOMPARE(kept.listenerCount, qint64(3));

        const auto decoded =
            DanmakuSnapshot::fromJson(Json::parseObject(R"({"messages":[],"cursor":-1,"listenerCount":-2})"));
        QVERIFY(decoded.messages.isEmpty());
        QCOMPARE(decoded.cursor, qint64(-1));
        QCOMPARE(decoded.listenerCount, qint64(-2));

        const auto withMessages = DanmakuSnapshot::fromJson(Json::parseObject(
            QByteArray("{\"messages\":[") + messageJson("9007199254740993") + "," + messageJson("3")
            + "],\"cursor\":9007199254740993,\"listenerCount\":8}"));
        QCOMPARE(withMessages.messages.size(), 2);
        QCOMPARE(withMessages.messages.at(0).id, qint64(9007199254740993LL));
        QCOMPARE(withMessages.messages.at(1).id, qint64(3));
        QCOMPARE(withMessages.cursor, qint64(9007199254740993LL));
        // Goes through text and back, so the cursor above 2^53 must survive both writing and
        // reading.
        QCOMPARE(DanmakuSnapshot::fromJson(Json::parseObject(Json::serialize(withMessages.toJson()))), withMessages);
    }

    void snapshotFailures_data()
    {
        QTest::addColumn<QByteArray>("json");
        // The second message has the wrong station key. The whole snapshot is refused instead of
        // being delivered with only the first message.
        QTest::newRow("one bad message fails all")
            << QByteArray("{\"messages\":[") + messageJson("1") + "," + messageJson("2", "stationID")
                   + "],\"cursor\":2,\"listenerCount\":1}";
        QTest::newRow("missing cursor") << QByteArray(R"({"messages":[],"listenerCount":1})");
        QTest::newRow("null listener count") << QByteArray(R"({"messages":[],"cursor":1,"listenerCount":null})");
        QTest::newRow("messages not a list") << QByteArray(R"({"messages":{},"cursor":1,"listenerCount":1})");
    }

    void snapshotFailures()
    {
        QFETCH(QByteArray, json);
        QVERIFY_THROWS_EXCEPTION(DecodingError, DanmakuSnapshot::fromJson(Json::parseObject(json)));
    }

    void createResponse()
    {
        const auto response =
            DanmakuCreateResponse::fromJson(Json::parseObject(QByteArray("{\"message\":") + messageJson("77") + "}"));
        QCOMPARE(response.message.id, qint64(77));
        QCOMPARE(response.message.stationID, QStringLiteral("cnr-3"));
        // Here the object from toJson goes straight back into fromJson, without a pass through
        // text.
        QCOMPARE(DanmakuCreateResponse::fromJson(response.toJson()), response);
        QVERIFY_THROWS_EXCEPTION(DecodingError, DanmakuCreateResponse::fromJson(Json::parseObject("{}")));
        QVERIFY_THROWS_EXCEPTION(DecodingError,
                                 DanmakuCreateResponse::fromJson(Json::parseObject(R"({"message":"hi"})")));
    }

    void reactions_data()
    {
        QTest::addColumn<QString>("raw");
        QTest::addColumn<int>("reaction"); // -1: none
        QTest::addColumn<QString>("display");
        // U+2764 alone may be drawn as a plain text symbol; the selector U+FE0F asks for the emoji
        // form and is part of the expected text.
        QTest::newRow("heart") << "heart" << int(DanmakuReaction::heart) << "\u2764\uFE0F";
        QTest::newRow("wave") << "wave" << int(DanmakuReaction::wave) << "\U0001F44B";
        QTest::newRow("love") << "love" << int(DanmakuReaction::love) << "这首歌真好听";
        QTest::newRow("listening") << "listening" << int(DanmakuReaction::listening) << "正在听";
        // Names are matched exactly: another case, a leading blank and the empty text all yield no
        // reaction.
        QTest::newRow("Heart") << "Heart" << -1 << "";
        QTest::newRow("padded") << " wave" << -1 << "";
        QTest::newRow("empty") << "" << -1 << "";
    }

    void reactions()
    {
        QFETCH(QString, raw);
        QFETCH(int, reaction);
        QFETCH(QString, display);
        const auto parsed = danmakuReactionFromString(raw);
        // The enumeration travels through the table as an int, with -1 for an empty optional. This
        // line checks both whether a reaction was found and which one.
        QCOMPARE(parsed ? int(*parsed) : -1, reaction);
        if (parsed) {
            QCOMPARE(toString(*parsed), raw);
            QCOMPARE(displayText(*parsed), display);
        }
    }

    void reactionOrder()
    {
        // Compared as raw values: QtTest would print the enumeration through the record's own toString.
        QStringList raws;
        for (const auto reaction : allDanmakuReactions())
            raws.append(toString(reaction));
        QCOMPARE(raws, (QStringList{QStringLiteral("heart"), QStringLiteral("wave"), QStringLiteral("love"),
                                    QStringLiteral("listening")}));
    }

    void bufferLimit_data()
    {
        QTest::addColumn<qsizetype>("given");
        QTest::addColumn<qsizetype>("limit");
        QTest::newRow("3") << qsizetype(3) << qsizetype(3);
        // A limit below 1 is raised to 1, so the buffer can always hold a message.
        QTest::newRow("0") << qsizetype(0) << qsizetype(1);
        QTest::newRow("-5") << qsizetype(-5) << qsizetype(1);
    }

    void bufferLimit()
    {
        QFETCH(qsizetype, given);
        QFETCH(qsizetype, limit);
        DanmakuMessageBuffer buffer({}, given);
        QCOMPARE(buffer.limit(), limit);
        QVERIFY(buffer.messages().isEmpty());
        buffer.merge(numberedList({4, 9, 2, 7}));
        // Four ids are merged: a limit of 3 leaves 4, 7 and 9, a limit of 1 leaves only 9. The
        // highest id is last either way.
        QCOMPARE(buffer.messages().size(), qMin<qsizetype>(limit, 4));
        QCOMPARE(buffer.messages().last().id, qint64(9));
    }

    void mergeKeepsTheNewest()
    {
        DanmakuMessageBuffer buffer({}, 3);
        buffer.merge(numberedList({5, 1, 4, 2}));
        QCOMPARE(ids(buffer), (QList<qint64>{2, 4, 5}));
        // 3 joins 2, 4 and 5, and then the lowest id, 2, drops out. Newest means the highest id,
        // not the latest arrival.
        buffer.merge(numberedList({3}));
        QCOMPARE(ids(buffer), (QList<qint64>{3, 4, 5}));
        // 1 is below everything stored in a full buffer, so it is the one dropped and nothing
        // changes.
        buffer.merge(numberedList({1}));
        QCOMPARE(ids(buffer), (QList<qint64>{3, 4, 5}));

        // Clearing removes the messages but leaves the limit, which the next batch must still
        // respect.
        buffer.removeAll();
        QVERIFY(buffer.messages().isEmpty());
        QCOMPARE(buffer.limit(), qsizetype(3));
        buffer.merge(numberedList({10, 3, 8, 1, 9, 2, 7, 4, 6, 5}));
        QCOMPARE(ids(buffer), (QList<qint64>{8, 9, 10}));
    }

    void constructorMergesItsMessages()
    {
        const DanmakuMessageBuffer buffer(numberedList({-3, 8, -9223372036854775807LL - 1, 8, 0}), 50);
        // The repeated 8 is stored once, and negative ids sort before 0 as signed numbers.
        QCOMPARE(ids(buffer), (QList<qint64>{-9223372036854775807LL - 1, -3, 0, 8}));
    }

    void mergeReplacesAndSkips()
    {
        DanmakuMessageBuffer buffer(numberedList({1, 2, 3}), 10);

        // A known id replaces the stored message in place of adding a second one. The order
        // depends on the id, so it stays at index 1.
        buffer.merge({raw(2, QStringLiteral("改过"))});
        QCOMPARE(ids(buffer), (QList<qint64>{1, 2, 3}));
        QCOMPARE(buffer.messages().at(1).content, QStringLiteral("改过"));

        // Empty content never removes or blanks a stored message.
        buffer.merge({raw(3, QString()), raw(4, QString())});
        QCOMPARE(ids(buffer), (QList<qint64>{1, 2, 3}));
        QCOMPARE(buffer.messages().at(2).content, QStringLiteral("消息 3"));

        // A content of one blank is text; the constructor trims blanks away.
        buffer.merge({raw(5, QStringLiteral(" ")),
                      DanmakuMessage(6, QStringLiteral("cnr-3"), QStringLiteral("听众"), QStringLiteral("   "),
                                     QStringLiteral("t"))});
        QCOMPARE(ids(buffer), (QList<qint64>{1, 2, 3, 5}));
        QCOMPARE(buffer.messages().last().content, QStringLiteral(" "));

        // Within a batch the last non-empty message of an id wins.
        buffer.merge({raw(1, QStringLiteral("甲")), raw(1, QStringLiteral("乙")), raw(1, QString())});
        QCOMPARE(buffer.messages().first().content, QStringLiteral("乙"));
        QCOMPARE(ids(buffer), (QList<qint64>{1, 2, 3, 5}));
    }
};

ORVANE_TEST_GUILESS_MAIN(DanmakuModelsTest)
#include "tst_danmakumodels.moc"
