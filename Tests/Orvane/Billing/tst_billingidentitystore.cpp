#include "Billing/BillingIdentity.h"
#include "Billing/BillingIdentityStore.h"

#include "OrvaneCore/Support/Errors.h"
#include "OrvaneCore/Support/Json.h"

#include "Support/TempFolder.h"
#include "Support/TestMain.h"

#include <QDir>
#include <QRegularExpression>
#include <QtTest>

#include <sys/stat.h>

using namespace TestSupport;

namespace {

const QString fileName = QStringLiteral("billing-identity.json");

bool isLowerCaseUuid(const QString &text)
{
    static const QRegularExpression pattern(
        QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$"));
    return pattern.match(text).hasMatch();
}

int modeOf(const QString &path)
{
    struct stat status {};
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        return -1;
    return int(status.st_mode & 0777);
}

BillingIdentity loadOrCreate(const QString &path)
{
    BillingIdentityStore store(std::make_shared<FileIdentityValueStore>(path));
    return store.loadOrCreate();
}

} // namespace

class BillingIdentityStoreTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void theFirstStartMakesAPairThatStays()
    {
        TempFolder folder;
        const QString path = folder.filePath(QStringLiteral("Orvane/") + fileName);

        const BillingIdentity made = loadOrCreate(path);
        QVERIFY2(isLowerCaseUuid(made.appUserID), qPrintable(made.appUserID));
        QVERIFY2(isLowerCaseUuid(made.deviceID), qPrintable(made.deviceID));
        QVERIFY(made.appUserID != made.deviceID);

        const QJsonObject file = Json::parseObject(folder.read(QStringLiteral("Orvane/") + fileName));
        QCOMPARE(file, (QJsonObject{{QStringLiteral("app_user_id"), made.appUserID},
                                    {QStringLiteral("device_id"), made.deviceID}}));
        QCOMPARE(modeOf(path), 0600);

        QCOMPARE(loadOrCreate(path), made);
    }

    void anExistingFileDecidesTheIdentity_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("kept");           // the stored pair is returned and the file not written
        QTest::addColumn<QString>("appUserID");   // when kept
        QTest::addColumn<QString>("deviceID");    // when kept
        QTest::addColumn<QStringList>("keysAfter");
        QTest::addColumn<bool>("setAside");       // the old file is kept beside the new one

        const QStringList pair{QStringLiteral("app_user_id"), QStringLiteral("device_id")};

        QTest::newRow("both values and another key")
            << QByteArray(R"({"app_user_id": "A-1", "device_id": "d-2", "other": "x"})") << true << "A-1" << "d-2"
            << QStringList{QStringLiteral("app_user_id"), QStringLiteral("device_id"), QStringLiteral("other")}
            << false;
        QTest::newRow("empty values count as present") << QByteArray(R"({"app_user_id": "", "device_id": ""})") << true
                                                       << "" << "" << pair << false;
        QTest::newRow("empty app user id") << QByteArray(R"({"app_user_id": "", "device_id": "d-2"})") << true << ""
                                           << "d-2" << pair << false;
        QTest::newRow("app user id only, another key kept")
            << QByteArray(R"({"app_user_id": "A-1", "other": "x"})") << false << "" << ""
            << QStringList{QStringLiteral("app_user_id"), QStringLiteral("device_id"), QStringLiteral("other")}
            << false;
        QTest::newRow("device id only") << QByteArray(R"({"device_id": "d-2"})") << false << "" << "" << pair << false;
        QTest::newRow("empty file") << QByteArray() << false << "" << "" << pair << false;
        QTest::newRow("a value that is not a string")
            << QByteArray(R"({"app_user_id": "A-1", "device_id": "d-2", "count": 3})") << false << "" << "" << pair
            << true;
        QTest::newRow("null value") << QByteArray(R"({"app_user_id": "A-1", "device_id": null})") << false << ""
                                    << "" << pair << true;
        QTest::newRow("not JSON") << QByteArray("app_user_id=A-1") << false << "" << "" << pair << true;
        QTest::newRow("an array") << QByteArray(R"(["A-1", "d-2"])") << false << "" << "" << pair << true;
    }

    void anExistingFileDecidesTheIdentity()
    {
        QFETCH(QByteArray, content);
        QFETCH(bool, kept);
        QFETCH(QString, appUserID);
        QFETCH(QString, deviceID);
        QFETCH(QStringList, keysAfter);
        QFETCH(bool, setAside);

        TempFolder folder;
        const QString path = folder.write(fileName, content);
        const BillingIdentity identity = loadOrCreate(path);

        if (kept) {
            QCOMPARE(identity, (BillingIdentity{appUserID, deviceID}));
            QCOMPARE(folder.read(fileName), content);
        } else {
            // Always replaced as a pair.
            QVERIFY(isLowerCaseUuid(identity.appUserID));
            QVERIFY(isLowerCaseUuid(identity.deviceID));
            QCOMPARE(modeOf(path), 0600);
        }
        const QJsonObject file = Json::parseObject(folder.read(fileName));
        QCOMPARE(file.keys(), keysAfter);
        QCOMPARE(file.value(QStringLiteral("app_user_id")).toString(), identity.appUserID);
        QCOMPARE(file.value(QStringLiteral("device_id")).toString(), identity.deviceID);
        if (keysAfter.contains(QStringLiteral("other")))
            QCOMPARE(file.value(QStringLiteral("other")).toString(), QStringLiteral("x"));

        const QStringList aside = QDir(folder.path()).entryList({fileName + QStringLiteral(".unreadable-*")});
        QCOMPARE(aside.size(), setAside ? 1 : 0);
        if (setAside)
            QCOMPARE(folder.read(aside.first()), content);

        QCOMPARE(loadOrCreate(path), identity);
    }

    void aFailingWriteIsReported()
    {
        TempFolder folder;
        folder.write(QStringLiteral("occupied"), "a file where the folder should be");
        QVERIFY_THROWS_EXCEPTION(FileError, loadOrCreate(folder.filePath(QStringLiteral("occupied/") + fileName)));
    }

    void theInMemoryStoreKeepsTheIdentityForItsLifetime()
    {
        auto credentials = std::make_shared<InMemoryIdentityValueStore>();
        BillingIdentityStore store(credentials);
        const BillingIdentity made = store.loadOrCreate();
        QCOMPARE(credentials->read(BillingIdentityStore::appUserIDKey), std::optional<QString>(made.appUserID));
        QCOMPARE(credentials->read(BillingIdentityStore::deviceIDKey), std::optional<QString>(made.deviceID));
        QCOMPARE(store.loadOrCreate(), made);
    }

    void theDefaultFileIsInTheDataFolder()
    {
        TempFolder folder;
        const QByteArray saved = qgetenv("XDG_DATA_HOME");
        qputenv("XDG_DATA_HOME", folder.path().toUtf8());
        const QString path = FileIdentityValueStore::defaultFilePath();
        qputenv("XDG_DATA_HOME", saved);
        QCOMPARE(path, folder.path() + QStringLiteral("/Orvane/billing-identity.json"));
        QVERIFY(!QFileInfo::exists(QFileInfo(path).path()));
    }

    void theIdentityCodesItsFieldNames()
    {
        const BillingIdentity identity{QStringLiteral("a"), QStringLiteral("b")};
        QCOMPARE(identity.toJson(),
                 (QJsonObject{{QStringLiteral("appUserID"), QStringLiteral("a")}, {QStringLiteral("deviceID"), QStringLiteral("b")}}));
        QCOMPARE(BillingIdentity::fromJson(identity.toJson()), identity);
        QVERIFY_THROWS_EXCEPTION(DecodingError,
                                 BillingIdentity::fromJson(QJsonObject{{QStringLiteral("appUserID"), QStringLiteral("a")}}));
    }
};

ORVANE_TEST_GUILESS_MAIN(BillingIdentityStoreTest)
#include "tst_billingidentitystore.moc"
