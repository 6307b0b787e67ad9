// Typed preference values: a value reads back only as the type it was
// stored with.

#include "OrvaneCore/Support/KeyValueStore.h"
#include "Support/TestMain.h"

#include <QTest>

namespace {

// One reading of each type, for the key "k"; absent values print as "-".
QStringList readings(const KeyValueStore &store)
{
    const QString key = QStringLiteral("k");
    const auto shown = [](const auto &value, auto &&show) {
        return value ? show(*value) : QStringLiteral("-");
    };
    return {
        shown(store.boolValue(key), [](bool v) { return v ? QStringLiteral("true") : QStringLiteral("false"); }),
        shown(store.intValue(key), [](qint64 v) { return QString::number(v); }),
        shown(store.doubleValue(key), [](double v) { return QString::number(v); }),
        shown(store.stringValue(key), [](const QString &v) { return v; }),
        shown(store.stringListValue(key), [](const QStringList &v) { return v.join(u'|'); }),
        shown(store.bytesValue(key), [](const QByteArray &v) { return QString::fromLatin1(v.toHex()); }),
    };
}

} // namespace

Q_DECLARE_METATYPE(KeyValue)

class TestKeyValueStore : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void valuesReadOnlyAsTheirType_data();
    void valuesReadOnlyAsTheirType();
    void replacingAndRemoving();
};

void TestKeyValueStore::valuesReadOnlyAsTheirType_data()
{
    QTest::addColumn<KeyValue>("value");
    // bool, integer, double, text, text list, bytes
    QTest::addColumn<QStringList>("expected");

    const QString none = QStringLiteral("-");
    QTest::newRow("bool") << KeyValue(false) << QStringList{QStringLiteral("false"), none, none, none, none, none};
    QTest::newRow("integer") << KeyValue(qint64(0)) << QStringList{none, QStringLiteral("0"), none, none, none, none};
    QTest::newRow("double") << KeyValue(2.5) << QStringList{none, none, QStringLiteral("2.5"), none, none, none};
    QTest::newRow("text") << KeyValue(QStringLiteral("华语")) << QStringList{none, none, none, QStringLiteral("华语"), none, none};
    QTest::newRow("empty text") << KeyValue(QString()) << QStringList{none, none, none, QString(), none, none};
    QTest::newRow("text list") << KeyValue(QStringList{QStringLiteral("a"), QStringLiteral("电台")})
                               << QStringList{none, none, none, none, QStringLiteral("a|电台"), none};
    QTest::newRow("bytes") << KeyValue(QByteArray("\x01\xff", 2))
                           << QStringList{none, none, none, none, none, QStringLiteral("01ff")};
}

void TestKeyValueStore::valuesReadOnlyAsTheirType()
{
    QFETCH(KeyValue, value);
    QFETCH(QStringList, expected);

    InMemoryKeyValueStore store;
    QCOMPARE(readings(store), QStringList(6, QStringLiteral("-")));
    store.setValue(QStringLiteral("k"), value);
    QCOMPARE(readings(store), expected);
    QCOMPARE(store.value(QStringLiteral("k")), std::optional<KeyValue>(value));
    QVERIFY(!store.value(QStringLiteral("K")));
}

void TestKeyValueStore::replacingAndRemoving()
{
    InMemoryKeyValueStore store;
    store.setValue(QStringLiteral("k"), qint64(3));
    store.setValue(QStringLiteral("other"), true);

    store.setValue(QStringLiteral("k"), QStringLiteral("3"));
    QVERIFY(!store.intValue(QStringLiteral("k")));
    QCOMPARE(store.stringValue(QStringLiteral("k")), std::optional<QString>(QStringLiteral("3")));

    store.removeValue(QStringLiteral("k"));
    QVERIFY(!store.value(QStringLiteral("k")));
    QCOMPARE(store.boolValue(QStringLiteral("other")), std::optional<bool>(true));
    store.removeValue(QStringLiteral("never set"));
    QCOMPARE(store.boolValue(QStringLiteral("other")), std::optional<bool>(true));
}

ORVANE_TEST_GUILESS_MAIN(TestKeyValueStore)
#include "tst_keyvaluestore.moc"
