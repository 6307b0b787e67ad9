/*
 * Checks that preferences kept in a JSON file come back with the value and type they were set
 * with, and that data which cannot be read is never silently lost. Each test works in a temporary
 * folder, changes values through one store, and then looks at the raw file or opens a second store
 * on the same path. Changes have to reach the file at once, since several tests read it while the
 * first store is still open.
 */
#include "Platform/UserDefaults.h"

#include "OrvaneCore/Support/Json.h"

#include "Support/TempFolder.h"
#include "Support/TestMain.h"

#include <QDir>
#include <QtTest>

#include <limits>

using namespace TestSupport;

// Needed for using the value type as a test data column.
Q_DECLARE_METATYPE(KeyValue)

namespace {

// Every typed reading of the key, as text, so that a table can say which one
// gives a value.
QStringList typedReadings(const KeyValueStore &store, const QString &key)
{
    // Each reading is tested for being present, not for its content, so false, zero and empty text
    // count as found.
    QStringList found;
    if (store.boolValue(key))
        found << QStringLiteral("bool");
    if (store.intValue(key))
        found << QStringLiteral("int");
    if (store.doubleValue(key))
        found << QStringLiteral("double");
    if (store.stringValue(key))
        found << QStringLiteral("string");
    if (store.stringListValue(key))
        found << QStringLiteral("stringList");
    if (store.bytesValue(key))
        found << QStringLiteral("bytes");
    return found;
}

} // namespace

class UserDefaultsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void valuesKeepTheirType_data()
    {
        QTest::addColumn<KeyValue>("value");
        QTest::addColumn<QString>("type");

        QTest::newRow("true") << KeyValue(true) << "bool";
        QTest::newRow("false") << KeyValue(false) << "bool";
        // Spelled as qint64 so that the value is given in the 64-bit type the store reads back.
        QTest::newRow("int") << KeyValue(qint64(-42)) << "int";
        // 9223372036854775807 has no exact double. A value that passed through one on its way
        // would come back changed.
        QTest::newRow("largest int") << KeyValue(std::numeric_limits<qint64>::max()) << "int";
        QTest::newRow("smallest int") << KeyValue(std::numeric_limits<qint64>::min()) << "int";
        QTest::newRow("double") << KeyValue(0.8) << "double";
        // JSON does not tell 1 from 1.0, so only the type stored beside the value keeps this one a
        // double.
        QTest::newRow("whole double") << KeyValue(1.0) << "double";
        QTest::newRow("string") << KeyValue(QStringLiteral("华语 \"radio\"\n")) << "string";
        QTest::newRow("empty string") << KeyValue(QString()) << "string";
        // An empty item and one with a comma inside: joining the items with commas would lose
        // where each begins and ends.
        QTest::newRow("string list") << KeyValue(QStringList{QStringLiteral("中国之声"), QString(), QStringLiteral("a,b")})
                                     << "stringList";
        QTest::newRow("empty string list") << KeyValue(QStringList()) << "stringList";
        // The length is given because the data starts with a zero byte, where a plain C string
        // would end. 14 covers the 13 characters and the closing zero, so there is a zero byte at
        // both ends.
        QTest::newRow("bytes") << KeyValue(QByteArray("\x00\xff{\"json\":1}\n", 14)) << "bytes";
        QTest::newRow("empty bytes") << KeyValue(QByteArray()) << "bytes";
    }

    void valuesKeepTheirType()
    {
        QFETCH(KeyValue, value);
        QFETCH(QString, type);

        TempFolder folder;
        const QString path = folder.filePath(QStringLiteral("Orvane/defaults.json"));
        {
            // This store is gone before the file is checked, so the readings below can only come
            // from the disk.
            UserDefaults defaults(path);
            defaults.setValue(QStringLiteral("key"), value);
            QCOMPARE(defaults.value(QStringLiteral("key")), std::optional<KeyValue>(value));
        }
        const QJsonObject file = Json::parseObject(folder.read(QStringLiteral("Orvane/defaults.json")));
        // The type names in the table are the very words written to the file, so changing one
        // would make existing files unreadable.
        QCOMPARE(file.value(QStringLiteral("key")).toObject().value(QStringLiteral("type")).toString(), type);

        const UserDefaults reopened(path);
        QCOMPARE(reopened.value(QStringLiteral("key")), std::optional<KeyValue>(value));
        // Only the stored type reads; every other one is absent.
        QCOMPARE(typedReadings(reopened, QStringLiteral("key")), QStringList{type});
    }

    void theFileHoldsTypedEntries()
    {
        TempFolder folder;
        UserDefaults defaults(folder.filePath(QStringLiteral("defaults.json")));
        defaults.setValue(QStringLiteral("playbackVolume"), 0.5);
        defaults.setValue(QStringLiteral("recognition.autoEnabled"), true);
        defaults.setValue(QStringLiteral("lastPlaybackState"), QByteArray("{}"));

        // Each key holds an object with its type and value. Bytes are written as base64, which
        // turns the two characters {} into e30=.
        const QJsonObject expected{
            {QStringLiteral("playbackVolume"), QJsonObject{{QStringLiteral("type"), QStringLiteral("double")},
                                                           {QStringLiteral("value"), 0.5}}},
            {QStringLiteral("recognition.autoEnabled"),
             QJsonObject{{QStringLiteral("type"), QStringLiteral("bool")}, {QStringLiteral("value"), true}}},
            {QStringLiteral("lastPlaybackState"),
             QJsonObject{{QStringLiteral("type"), QStringLiteral("bytes")}, {QStringLiteral("value"), QStringLiteral("e30=")}}},
        };
        // Compares whole objects, so an extra entry would fail as well; the order of the keys does
        // not matter.
        QCOMPARE(Json::parseObject(folder.read(QStringLiteral("defaults.json"))), expected);

        defaults.removeValue(QStringLiteral("recognition.autoEnabled"));
        defaults.setValue(QStringLiteral("playbackVolume"), 0.25);
        // Opened while the first store is still alive, so the removal and the overwrite must
        // already be in the file.
        const UserDefaults reopened(folder.filePath(QStringLiteral("defaults.json")));
        QCOMPARE(reopened.value(QStringLiteral("recognition.autoEnabled")), std::nullopt);
        QCOMPARE(reopened.doubleValue(QStringLiteral("playbackVolume")), std::optional<double>(0.25));
        QCOMPARE(reopened.bytesValue(QStringLiteral("lastPlaybackState")), std::optional<QByteArray>("{}"));
    }

    void entriesItCannotReadAreAbsentAndKept_data()
    {
        QTest::addColumn<QByteArray>("entry");

        QTest::newRow("unknown type") << QByteArray(R"({"type": "date", "value": 3.5})");
        // Digits in a string are not converted to a number: the JSON value has to match the stated
        // type.
        QTest::newRow("value of another type") << QByteArray(R"({"type": "int", "value": "12"})");
        // Not rounded to 1 or 2, since that would pass off a changed value as the stored one.
        QTest::newRow("fractional int") << QByteArray(R"({"type": "int", "value": 1.5})");
        QTest::newRow("no value") << QByteArray(R"({"type": "bool"})");
        // One item of the wrong kind makes the whole list absent, instead of leaving a shorter
        // list.
        QTest::newRow("list with a number") << QByteArray(R"({"type": "stringList", "value": ["a", 1]})");
        // The @ sign is outside the base64 alphabet, so decoding has to be strict to notice it.
        QTest::newRow("bytes not base64") << QByteArray(R"({"type": "bytes", "value": "@@@"})");
        QTest::newRow("bare value") << QByteArray("true");
    }

    void entriesItCannotReadAreAbsentAndKept()
    {
        QFETCH(QByteArray, entry);

        TempFolder folder;
        // The entry goes into the file as raw JSON next to a good one, which shows that one bad
        // entry does not spoil its neighbours.
        const QString path = folder.write(
            QStringLiteral("defaults.json"),
            "{\"odd\": " + entry + ", \"volume\": {\"type\": \"double\", \"value\": 0.25}}");
        UserDefaults defaults(path);
        QCOMPARE(defaults.value(QStringLiteral("odd")), std::nullopt);
        QCOMPARE(defaults.doubleValue(QStringLiteral("volume")), std::optional<double>(0.25));

        // Saving another key rewrites the file, and this is where an entry the store could not
        // understand would get lost if it were not carried along.
        defaults.setValue(QStringLiteral("volume"), 0.75);
        const QJsonObject file = Json::parseObject(folder.read(QStringLiteral("defaults.json")));
        QCOMPARE(file.value(QStringLiteral("odd")), Json::parseValue(entry));

        // Setting the key replaces what could not be read.
        defaults.setValue(QStringLiteral("odd"), QStringLiteral("now a string"));
        QCOMPARE(UserDefaults(path).stringValue(QStringLiteral("odd")), std::optional<QString>(QStringLiteral("now a string")));
    }

    void anUnreadableFileIsSetAsideBeforeTheFirstSave()
    {
        TempFolder folder;
        const QString path = folder.write(QStringLiteral("defaults.json"), "not json {");
        UserDefaults defaults(path);
        // A file that cannot be parsed acts like an empty store instead of stopping the program.
        QCOMPARE(defaults.value(QStringLiteral("anything")), std::nullopt);

        defaults.setValue(QStringLiteral("playbackVolume"), 0.5);
        // The pattern leaves the end of the name open. Exactly one match means that the old file
        // was set aside once and not again for each save.
        const QStringList aside = QDir(folder.path()).entryList({QStringLiteral("defaults.json.unreadable-*")});
        QCOMPARE(aside.size(), 1);
        // The old content must be there byte for byte, so that it can still be rescued by hand.
        QCOMPARE(folder.read(aside.first()), QByteArray("not json {"));
        QCOMPARE(UserDefaults(path).doubleValue(QStringLiteral("playbackVolume")), std::optional<double>(0.5));
    }

    void aChangeThatCannotBeSavedStaysInMemory()
    {
        TempFolder folder;
        // A plain file stands where the folder would have to be, so the path below it cannot be
        // created, whatever rights the user running the test has.
        folder.write(QStringLiteral("occupied"), "a file, not a folder");
        UserDefaults defaults(folder.filePath(QStringLiteral("occupied/defaults.json")));
        defaults.setValue(QStringLiteral("key"), qint64(7));
        // The failed save does not undo the change: this session goes on with the new value,
        // though the disk does not have it.
        QCOMPARE(defaults.intValue(QStringLiteral("key")), std::optional<qint64>(7));
    }

    void theDefaultFileIsInTheConfigurationFolder()
    {
        TempFolder folder;
        const QByteArray saved = qgetenv("XDG_CONFIG_HOME");
        // Set just before the call, so the path has to be worked out from the environment when it
        // is asked for.
        qputenv("XDG_CONFIG_HOME", folder.path().toUtf8());
        const QString path = UserDefaults::defaultFilePath();
        // Done before the comparison, because a failing QCOMPARE returns from the function and
        // would leave the temporary folder in the environment for the rest of the process.
        qputenv("XDG_CONFIG_HOME", saved);
        QCOMPARE(path, folder.path() + QStringLiteral("/Orvane/defaults.json"));
    }
};

ORVANE_TEST_GUILESS_MAIN(UserDefaultsTest)
#include "tst_userdefaults.moc"
