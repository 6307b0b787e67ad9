/*
 * Exercises AccountSessionStore against an in-memory credential store, covering the device id, the
 * session token, the account summary and the error type. A test usually shares one
 * InMemoryAccountCredentialStore with the store under test, so it can plant raw bytes under a key,
 * make one operation on one key fail, or look at what was really written. Slots ending in _data
 * supply the rows for the slot of the same name, and QFETCH reads them by column name. Credentials
 * are created afresh in the test body, so no state passes between rows or tests.
 */
#include "Account/AccountSessionStore.h"
#include "Orvane/Account/InMemoryAccountCredentialStore.h"
#include "Support/TestMain.h"

#include <QJsonDocument>
#include <QRegularExpression>
#include <QtTest>

using namespace TestSupport;

namespace {

using Operation = InMemoryAccountCredentialStore::Operation;

// Builds a summary whose account and third field vary with accountID, so "acct-old" and "acct-new"
// compare unequal. The identities are fixed and their order matters: the wechat one has both
// optional fields, the phone one at index 1 has neither, and savingReplacesTheSession relies on
// that index.
AccountSummary summary(const QString &accountID)
{
    return AccountSummary{accountID, QStringLiteral("active"), QStringLiteral("sess-") + accountID,
                          {AccountIdentitySummary{QStringLiteral("wx-1"), QStringLiteral("wechat"),
                                                  QStringLiteral("微信用户"),
                                                  QUrl(QStringLiteral("https://img.example.test/a.png"))},
                           AccountIdentitySummary{QStringLiteral("ph-1"), QStringLiteral("phone"), std::nullopt,
                                                  std::nullopt}}};
}

// Accepts only the 36-character form with groups of 8, 4, 4, 4 and 12 lower-case hex digits.
// Upper-case digits or surrounding braces, which QUuid::toString() adds by default, do not match.
bool isLowerUuidText(const QString &text)
{
    static const QRegularExpression pattern(
        QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$"));
    return pattern.match(text).hasMatch();
}

} // namespace

class AccountSessionStoreTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Made once, then the same; an empty or non-UTF-8 stored id is replaced.
    void theDeviceID_data()
    {
        QTest::addColumn<std::optional<QByteArray>>("stored");
        QTest::newRow("fresh installation") << std::optional<QByteArray>();
        // An optional holding an empty array is not the same as an empty optional: here the item
        // exists with no bytes, while in the row above nothing is written at all.
        QTest::newRow("empty item") << std::optional<QByteArray>(QByteArray());
        // 0xC3 opens a two-byte UTF-8 sequence and needs a following byte in 0x80 to 0xBF; 0x28 is
        // outside that range, so decoding fails.
        QTest::newRow("not UTF-8") << std::optional<QByteArray>(QByteArray("\xc3\x28"));
    }
    void theDeviceID()
    {
        QFETCH(std::optional<QByteArray>, stored);
        auto credentials = std::make_shared<InMemoryAccountCredentialStore>();
        if (stored)
            credentials->write(*stored, AccountSessionStore::deviceIDKey);
        AccountSessionStore store(credentials);

        const QString deviceID = store.loadOrCreateDeviceID();
        QVERIFY2(isLowerUuidText(deviceID), qPrintable(deviceID));
        // Reads past the session store to prove that the returned id was written, and that it
        // replaced whatever bytes the row had planted.
        QCOMPARE(credentials->read(AccountSessionStore::deviceIDKey), std::optional<QByteArray>(deviceID.toUtf8()));
        QCOMPARE(store.loadOrCreateDeviceID(), deviceID);
    }

    void aStoredDeviceIDIsKept()
    {
        auto credentials = std::make_shared<InMemoryAccountCredentialStore>();
        credentials->write("device-from-before", AccountSessionStore::deviceIDKey);
        QCOMPARE(AccountSessionStore(credentials).loadOrCreateDeviceID(), QStringLiteral("device-from-before"));
    }

    // A device id that cannot be kept is not handed out.
    void anUnwritableDeviceIDFails()
    {
        auto credentials = std::make_shared<InMemoryAccountCredentialStore>();
        // The failure is tied to one operation and one key, so reading the missing id still works
        // and only storing the new one fails.
        credentials->setFailure(Operation::write, AccountSessionStore::deviceIDKey, -1004);
        QVERIFY_THROWS_EXCEPTION(AccountCredentialError, AccountSessionStore(credentials).loadOrCreateDeviceID());
    }

    // Saving over a stored session replaces both values; optional identity
    // fields that are absent stay absent.
    void savingReplacesTheSession()
    {
        auto credentials = std::make_shared<InMemoryAccountCredentialStore>();
        AccountSessionStore store(credentials);
        store.saveSession(QStringLiteral("token-old"), summary(QStringLiteral("acct-old")));
        store.saveSession(QStringLiteral("token-new"), summary(QStringLiteral("acct-new")));

        QCOMPARE(store.loadSessionToken(), std::optional<QString>(QStringLiteral("token-new")));
        QCOMPARE(store.loadAccountSummary(), std::optional<AccountSummary>(summary(QStringLiteral("acct-new"))));
        // The dereference relies on saveSession having written the item just before. The raw JSON
        // is parsed here because the comparison above cannot tell an absent key from a null one.
        const QJsonObject stored = QJsonDocument::fromJson(*credentials->read(AccountSessionStore::accountSummaryKey)).object();
        const QJsonObject phone = stored.value(QStringLiteral("identities")).toArray().at(1).toObject();
        // contains() would also be true for a key holding null, so this demands that the key is
        // left out altogether.
        QVERIFY(!phone.contains(QStringLiteral("displayHint")));
        QVERIFY(!phone.contains(QStringLiteral("avatarURL")));
    }

    // The token is whatever text was stored, an empty one included; bytes
    // that are not UTF-8 are no token.
    void theStoredToken_data()
    {
        QTest::addColumn<std::optional<QByteArray>>("stored");
        QTest::addColumn<std::optional<QString>>("token");
        QTest::newRow("none") << std::optional<QByteArray>() << std::optional<QString>();
        QTest::newRow("text") << std::optional<QByteArray>("令牌-1") << std::optional<QString>(QStringLiteral("令牌-1"));
        QTest::newRow("empty") << std::optional<QByteArray>(QByteArray()) << std::optional<QString>(QString());
        // The byte 0xFF never occurs in valid UTF-8.
        QTest::newRow("not UTF-8") << std::optional<QByteArray>("\xff") << std::optional<QString>();
    }
    void theStoredToken()
    {
        QFETCH(std::optional<QByteArray>, stored);
        QFETCH(std::optional<QString>, token);
        auto credentials = std::make_shared<InMemoryAccountCredentialStore>();
        if (stored)
            credentials->write(*stored, AccountSessionStore::sessionTokenKey);
        const std::optional<QString> loaded = AccountSessionStore(credentials).loadSessionToken();
        // Presence is compared before the text, which keeps "empty" and "none" apart and makes the
        // dereference below valid, since QCOMPARE leaves the slot when it fails.
        QCOMPARE(loaded.has_value(), token.has_value());
        if (token)
            QCOMPARE(*loaded, *token);
    }

    // A summary that no longer decodes is an error, not "nothing stored".
    void anUndecodableSummaryThrows()
    {
        auto credentials = std::make_shared<InMemoryAccountCredentialStore>();
        // This is well-formed JSON without the identities, so the error has to come from decoding
        // the fields, not from parsing the text.
        credentials->write(R"({"accountID":"a","status":"active"})", AccountSessionStore::accountSummaryKey);
        QVERIFY_THROWS_EXCEPTION(DecodingError, AccountSessionStore(credentials).loadAccountSummary());
    }

    // A session is stored whole or not at all: a summary that cannot be
    // written takes the new token away again (back to the previous one), so
    // the next start is not signed in with a token of one account and the
    // summary of another.
    void aFailedSummaryWriteLeavesNoNewToken_data()
    {
        QTest::addColumn<bool>("hadSession");
        QTest::newRow("over a stored session") << true;
        QTest::newRow("first session") << false;
    }
    void aFailedSummaryWriteLeavesNoNewToken()
    {
        QFETCH(bool, hadSession);
        auto credentials = std::make_shared<InMemoryAccountCredentialStore>();
        AccountSessionStore store(credentials);
        if (hadSession)
            store.saveSession(QStringLiteral("token-old"), summary(QStringLiteral("acct-old")));
        // Set only after the old session is saved, or that setup would throw too. Token writes
        // keep working, which lets the store put the old token back.
        credentials->setFailure(Operation::write, AccountSessionStore::accountSummaryKey, -1002);

        try {
            store.saveSession(QStringLiteral("token-new"), summary(QStringLiteral("acct-new")));
            // Reached only when saveSession does not throw; QFAIL then ends the slot.
            QFAIL("a half-stored session was reported as stored");
        } catch (const AccountCredentialError &error) {
            // The caller must see the status of the summary write, -1002, even though the token
            // was undone in between.
            QCOMPARE(error, AccountCredentialError(-1002));
        }
        QCOMPARE(store.loadSessionToken(),
                 hadSession ? std::optional<QString>(QStringLiteral("token-old")) : std::optional<QString>());
        // Looks through the stored values under every key, so a new token left anywhere but the
        // token key is caught as well.
        QVERIFY(!credentials->plaintextValues().contains(QStringLiteral("token-new")));
        if (hadSession)
            QCOMPARE(store.loadAccountSummary(), std::optional<AccountSummary>(summary(QStringLiteral("acct-old"))));
    }

    // A failed token write leaves the old session as it was.
    void aFailedTokenWriteChangesNothing()
    {
        auto credentials = std::make_shared<InMemoryAccountCredentialStore>();
        AccountSessionStore store(credentials);
        store.saveSession(QStringLiteral("token-old"), summary(QStringLiteral("acct-old")));
        credentials->setFailure(Operation::write, AccountSessionStore::sessionTokenKey, -1003);
        QVERIFY_THROWS_EXCEPTION(AccountCredentialError,
                                 store.saveSession(QStringLiteral("token-new"), summary(QStringLiteral("acct-new"))));
        QCOMPARE(store.loadSessionToken(), std::optional<QString>(QStringLiteral("token-old")));
        QCOMPARE(store.loadAccountSummary(), std::optional<AccountSummary>(summary(QStringLiteral("acct-old"))));
    }

    // Clearing removes the token and the summary, keeps the device id, and
    // succeeds with nothing stored; what the store holds as text shows it.
    void clearing()
    {
        auto credentials = std::make_shared<InMemoryAccountCredentialStore>();
        AccountSessionStore store(credentials);
        // Nothing is stored yet, and an exception here would fail the test.
        store.clearSession();
        const QString deviceID = store.loadOrCreateDeviceID();
        store.saveSession(QStringLiteral("token-1"), summary(QStringLiteral("acct-1")));
        const QString summaryJson = QString::fromUtf8(*credentials->read(AccountSessionStore::accountSummaryKey));
        QVERIFY(credentials->plaintextValues().contains(QStringLiteral("token-1")));
        QVERIFY(credentials->plaintextValues().contains(summaryJson));

        store.clearSession();
        QCOMPARE(store.loadSessionToken(), std::optional<QString>());
        QCOMPARE(store.loadAccountSummary(), std::optional<AccountSummary>());
        // Comparing the whole list shows that the device id is the single value left, with no
        // stray entry under another key.
        QCOMPARE(credentials->plaintextValues(), QStringList{deviceID});
    }

    // When the token cannot be removed the summary is not tried either.
    void aFailedTokenRemovalStopsTheClearing()
    {
        auto credentials = std::make_shared<InMemoryAccountCredentialStore>();
        AccountSessionStore store(credentials);
        store.saveSession(QStringLiteral("token-1"), summary(QStringLiteral("acct-1")));
        // Only removal of the token fails, so a summary still present afterwards shows that the
        // token is removed first and the error ends the clearing.
        credentials->setFailure(Operation::remove, AccountSessionStore::sessionTokenKey, -1002);
        QVERIFY_THROWS_EXCEPTION(AccountCredentialError, store.clearSession());
        QVERIFY(credentials->contains(AccountSessionStore::accountSummaryKey));
    }

    void theErrorText_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("text");
        // The status appears in decimal between full-width brackets, with its minus sign kept.
        QTest::newRow("negative") << -1001 << QStringLiteral("无法访问安全登录凭据（-1001）");
        QTest::newRow("positive") << 42 << QStringLiteral("无法访问安全登录凭据（42）");
    }
    void theErrorText()
    {
        QFETCH(int, status);
        QFETCH(QString, text);
        QCOMPARE(AccountCredentialError(status).description(), text);
        QCOMPARE(AccountCredentialError(status), AccountCredentialError(status));
        // Equality follows the status: -1001 equals another -1001 but differs from -1000.
        QVERIFY(!(AccountCredentialError(status) == AccountCredentialError(status + 1)));
    }
};

// The class has Q_OBJECT inside a .cpp file, so the moc output is included below, after the class
// definition it needs; without it the meta-object code would be missing at link time.
ORVANE_TEST_GUILESS_MAIN(AccountSessionStoreTest)
#include "tst_accountsessionstore.moc"
