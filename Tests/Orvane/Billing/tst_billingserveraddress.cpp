// Where the product server is looked for: the environment, else the address
// built in; only secure addresses are taken.

#include "Billing/BillingServerAddress.h"

#include <QTest>

namespace {

QStringList warnings;

void collectWarnings(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    if (type == QtWarningMsg)
        warnings.append(message);
}

QProcessEnvironment environmentWith(const QString &value)
{
    QProcessEnvironment environment;
    environment.insert(QStringLiteral("ORVANE_BILLING_SERVER_URL"), value);
    return environment;
}

} // namespace

class TestBillingServerAddress : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void builtInAddressIsSecure();
    void takesOnlySecureAddresses_data();
    void takesOnlySecureAddresses();
    void reportsARejectedValueOnce();
};

void TestBillingServerAddress::builtInAddressIsSecure()
{
    const QUrl builtIn = BillingServerAddress::builtInURL();
    QVERIFY(builtIn.isValid());
    QCOMPARE(builtIn.scheme(), QStringLiteral("https"));
    QVERIFY(!builtIn.host().isEmpty());
    QCOMPARE(BillingServerAddress::resolve(QProcessEnvironment()).baseURL, builtIn);
    QCOMPARE(BillingServerAddress::resolve(QProcessEnvironment()).rejectedValue, std::optional<QString>());
}

void TestBillingServerAddress::takesOnlySecureAddresses_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("taken"); // empty: the built-in address

    QTest::newRow("https") << QStringLiteral("https://api.example.com/v2/") << QStringLiteral("https://api.example.com/v2/");
    QTest::newRow("https, surrounding spaces") << QStringLiteral("  https://api.example.com\n")
                                               << QStringLiteral("https://api.example.com");
    QTest::newRow("http to 127.0.0.1") << QStringLiteral("http://127.0.0.1:8787/api")
                                       << QStringLiteral("http://127.0.0.1:8787/api");
    QTest::newRow("http to localhost") << QStringLiteral("http://localhost:8787") << QStringLiteral("http://localhost:8787");
    QTest::newRow("http to ::1") << QStringLiteral("http://[::1]:8787/") << QStringLiteral("http://[::1]:8787/");
    QTest::newRow("http to another host") << QStringLiteral("http://api.example.com/") << QString();
    QTest::newRow("set but empty") << QString() << QString();
    QTest::newRow("not a URL") << QStringLiteral("api.example.com") << QString();
    QTest::newRow("other scheme") << QStringLiteral("ftp://api.example.com/") << QString();
    QTest::newRow("credentials") << QStringLiteral("https://user:pw@api.example.com/") << QString();
    QTest::newRow("query") << QStringLiteral("https://host/prefix?tenant=a") << QString();
    QTest::newRow("fragment") << QStringLiteral("https://host/prefix#a") << QString();
}

void TestBillingServerAddress::takesOnlySecureAddresses()
{
    QFETCH(QString, value);
    QFETCH(QString, taken);

    const BillingServerAddress::Resolution resolution = BillingServerAddress::resolve(environmentWith(value));
    if (taken.isEmpty()) {
        QCOMPARE(resolution.baseURL, BillingServerAddress::builtInURL());
        QCOMPARE(resolution.rejectedValue, std::optional(value));
    } else {
        QCOMPARE(resolution.baseURL, QUrl(taken));
        QCOMPARE(resolution.rejectedValue, std::optional<QString>());
    }
}

void TestBillingServerAddress::reportsARejectedValueOnce()
{
    const QtMessageHandler previous = qInstallMessageHandler(collectWarnings);
    const QUrl accepted = BillingServerAddress::baseURL(environmentWith(QStringLiteral("https://api.example.com/")));
    const QUrl first = BillingServerAddress::baseURL(environmentWith(QStringLiteral("http://api.example.com/?key=secret")));
    const QUrl second = BillingServerAddress::baseURL(environmentWith(QStringLiteral("http://other.example.com/")));
    qInstallMessageHandler(previous);

    QCOMPARE(accepted, QUrl(QStringLiteral("https://api.example.com/")));
    QCOMPARE(first, BillingServerAddress::builtInURL());
    QCOMPARE(second, BillingServerAddress::builtInURL());
    QCOMPARE(warnings.size(), 1);
    QVERIFY(warnings.first().contains(QStringLiteral("ORVANE_BILLING_SERVER_URL")));
    QVERIFY(!warnings.first().contains(QStringLiteral("secret")));
}

QTEST_GUILESS_MAIN(TestBillingServerAddress)
#include "tst_billingserveraddress.moc"
