// The credential stores over a real Secret Service: a private session bus
// with its own unlocked GNOME Keyring (Tests/Support/with-secret-service).
#include "Account/AccountSessionStore.h"
#include "Account/KeychainAccountCredentialStore.h"
#include "Orvane/Account/SecretFiles.h"
#include "Platform/SecretStore.h"
#include "Support/TestMain.h"

#include <QRegularExpression>
#include <QUuid>
#include <QtTest>

using namespace TestSupport;

namespace {

// A service name of its own per test, so no test sees another's items.
QString freshService()
{
    return QStringLiteral("fm.orvane.test-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
}

} // namespace

class SecretStoreTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // Never the keyring of whoever runs the tests.
        if (!qEnvironmentVariableIsSet("ORVANE_PRIVATE_SECRET_SERVICE"))
            QFAIL("run through Tests/Support/with-secret-service (ctest does)");
    }

    // Any bytes come back as they were stored: zeros, invalid UTF-8, empty.
    void bytesRoundTrip_data()
    {
        QTest::addColumn<QByteArray>("secret");
        QTest::newRow("text") << QByteArray("会话-token-123");
        QTest::newRow("binary") << QByteArray("\x00\xff\xfe\x01 end", 8);
        QTest::newRow("empty") << QByteArray();
    }
    void bytesRoundTrip()
    {
        QFETCH(QByteArray, secret);
        const SecretStore store(freshService());
        store.write(QStringLiteral("key"), secret);
        QCOMPARE(store.read(QStringLiteral("key")), std::optional<QByteArray>(secret));
    }

    // A second write replaces the item; other keys and other services keep
    // theirs.
    void writingReplacesTheItem()
    {
        const QString service = freshService();
        const SecretStore store(service);
        const SecretStore other(freshService());
        store.write(QStringLiteral("a"), "first");
        store.write(QStringLiteral("b"), "beside");
        other.write(QStringLiteral("a"), "elsewhere");
        store.write(QStringLiteral("a"), "second");

        QCOMPARE(store.read(QStringLiteral("a")), std::optional<QByteArray>("second"));
        QCOMPARE(SecretStore(service).read(QStringLiteral("a")), std::optional<QByteArray>("second"));
        QCOMPARE(store.read(QStringLiteral("b")), std::optional<QByteArray>("beside"));
        QCOMPARE(other.read(QStringLiteral("a")), std::optional<QByteArray>("elsewhere"));
        // One item: after removing it nothing of the key is left.
        store.remove(QStringLiteral("a"));
        QCOMPARE(store.read(QStringLiteral("a")), std::optional<QByteArray>());
    }

    // A missing item reads as absent and removes without a failure.
    void missingItems()
    {
        KeychainAccountCredentialStore credentials(freshService());
        QCOMPARE(credentials.read(QStringLiteral("nothing")), std::optional<QByteArray>());
        credentials.remove(QStringLiteral("nothing"));
        credentials.write("x", QStringLiteral("once"));
        credentials.remove(QStringLiteral("once"));
        credentials.remove(QStringLiteral("once"));
        QCOMPARE(credentials.read(QStringLiteral("once")), std::optional<QByteArray>());
    }

    // The session store over the keyring: a stored device id that is not
    // UTF-8 is replaced; the session is stored, read and cleared; nothing of
    // it lands in a file in the clear.
    void theSessionInTheKeyring()
    {
        auto credentials = std::make_shared<KeychainAccountCredentialStore>(freshService());
        AccountSessionStore session(credentials);
        credentials->write(QByteArray("\xff\xfe\xfd"), AccountSessionStore::deviceIDKey);

        const QString deviceID = session.loadOrCreateDeviceID();
        QVERIFY(QRegularExpression(QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$"))
                    .match(deviceID)
                    .hasMatch());
        QCOMPARE(credentials->read(AccountSessionStore::deviceIDKey), std::optional<QByteArray>(deviceID.toUtf8()));
        QCOMPARE(session.loadOrCreateDeviceID(), deviceID);

        const QString token = QStringLiteral("tok-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
        const AccountSummary account{QStringLiteral("acct-9"), QStringLiteral("active"), QStringLiteral("sess-9"),
                                     {AccountIdentitySummary{QStringLiteral("id-1"), QStringLiteral("wechat"),
                                                             std::nullopt, std::nullopt}}};
        session.saveSession(token, account);
        QCOMPARE(session.loadSessionToken(), std::optional<QString>(token));
        QCOMPARE(session.loadAccountSummary(), std::optional<AccountSummary>(account));
        const QStringList folders{qEnvironmentVariable("HOME"), qEnvironmentVariable("XDG_DATA_HOME"),
                                  qEnvironmentVariable("XDG_CONFIG_HOME"), qEnvironmentVariable("XDG_CACHE_HOME"),
                                  qEnvironmentVariable("XDG_STATE_HOME")};
        QCOMPARE(filesHolding(folders, token.toUtf8()), QStringList());

        session.clearSession();
        QCOMPARE(session.loadSessionToken(), std::optional<QString>());
        QCOMPARE(session.loadAccountSummary(), std::optional<AccountSummary>());
        QCOMPARE(session.loadOrCreateDeviceID(), deviceID);
    }
};

ORVANE_TEST_GUILESS_MAIN(SecretStoreTest)
#include "tst_secretstore.moc"
