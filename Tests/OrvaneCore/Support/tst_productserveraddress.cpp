// The product server's address: which addresses may receive secrets, where
// the address comes from (the environment, else the one built in), and how
// endpoint paths are joined to it.

#include "OrvaneCore/Support/ProductServerAddress.h"
#include "Support/TestMain.h"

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

class TestProductServerAddress : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void acceptsOnlySafeBases_data();
    void acceptsOnlySafeBases();
    void joinsPaths_data();
    void joinsPaths();
    void builtInAddressIsSecure();
    void takesOnlySecureAddresses_data();
    void takesOnlySecureAddresses();
    void reportsARejectedValueOnce();
};

void TestProductServerAddress::acceptsOnlySafeBases_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("accepted");

    QTest::newRow("https") << QStringLiteral("https://api.example.com") << true;
    QTest::newRow("https with path and port") << QStringLiteral("https://api.example.com:8443/v1/") << true;
    QTest::newRow("https in capitals") << QStringLiteral("HTTPS://API.EXAMPLE.COM") << true;
    QTest::newRow("surrounding blanks") << QStringLiteral("  https://api.example.com\n") << true;
    QTest::newRow("http to localhost") << QStringLiteral("http://localhost:8080") << true;
    QTest::newRow("http to LOCALHOST") << QStringLiteral("http://LOCALHOST:8080/api") << true;
    QTest::newRow("http to 127.0.0.1") << QStringLiteral("http://127.0.0.1:9000/api") << true;
    QTest::newRow("http to elsewhere in 127/8") << QStringLiteral("http://127.8.9.10") << true;
    QTest::newRow("http to ::1") << QStringLiteral("http://[::1]:8080/") << true;

    QTest::newRow("http to a public host") << QStringLiteral("http://api.example.com") << false;
    QTest::newRow("http to a private network") << QStringLiteral("http://192.168.1.10") << false;
    QTest::newRow("http to any address") << QStringLiteral("http://0.0.0.0:8080") << false;
    QTest::newRow("loopback-looking name") << QStringLiteral("http://127.0.0.1.evil.com") << false;
    QTest::newRow("localhost as a subdomain") << QStringLiteral("http://localhost.example") << false;
    QTest::newRow("localhost as a label") << QStringLiteral("http://localhost.example.com/api") << false;
    QTest::newRow("loopback as user info") << QStringLiteral("http://127.0.0.1@evil.com") << false;
    QTest::newRow("https with a password") << QStringLiteral("https://user:secret@api.example.com") << false;
    QTest::newRow("https with a user name") << QStringLiteral("https://user@api.example.com") << false;
    QTest::newRow("http with user to localhost") << QStringLiteral("http://user@localhost") << false;
    QTest::newRow("other scheme") << QStringLiteral("ftp://api.example.com") << false;
    QTest::newRow("web socket to localhost") << QStringLiteral("ws://localhost:8080") << false;
    QTest::newRow("file") << QStringLiteral("file:///etc/passwd") << false;
    QTest::newRow("no scheme") << QStringLiteral("api.example.com") << false;
    QTest::newRow("no host") << QStringLiteral("https:///v1") << false;
    QTest::newRow("space in host") << QStringLiteral("https://api example.com") << false;
    QTest::newRow("empty") << QString() << false;
    // Endpoints would land inside the query or fragment.
    QTest::newRow("https with a query") << QStringLiteral("https://host/prefix?tenant=a") << false;
    QTest::newRow("https with an empty query") << QStringLiteral("https://host/prefix?") << false;
    QTest::newRow("https with a fragment") << QStringLiteral("https://host/prefix#part") << false;
    QTest::newRow("loopback with a query") << QStringLiteral("http://127.0.0.1:8080/?x=1") << false;
}

void TestProductServerAddress::acceptsOnlySafeBases()
{
    QFETCH(QString, text);
    QFETCH(bool, accepted);

    const std::optional<ProductServerAddress> address = ProductServerAddress::fromText(text);
    QCOMPARE(address.has_value(), accepted);
    if (address)
        QVERIFY(ProductServerAddress::fromURL(address->baseURL()));
    QCOMPARE(ProductServerAddress::fromURL(QUrl(text.trimmed())).has_value(), accepted);
}

void TestProductServerAddress::joinsPaths_data()
{
    QTest::addColumn<QString>("base");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("joined");

    const QString expected = QStringLiteral("https://api.example.com/api/v1/login");
    QTest::newRow("neither slash") << QStringLiteral("https://api.example.com/api") << QStringLiteral("v1/login") << expected;
    QTest::newRow("base slash") << QStringLiteral("https://api.example.com/api/") << QStringLiteral("v1/login") << expected;
    QTest::newRow("path slash") << QStringLiteral("https://api.example.com/api") << QStringLiteral("/v1/login") << expected;
    QTest::newRow("both slashes") << QStringLiteral("https://api.example.com/api/") << QStringLiteral("/v1/login") << expected;
    QTest::newRow("host only") << QStringLiteral("https://api.example.com") << QStringLiteral("v1/login")
                               << QStringLiteral("https://api.example.com/v1/login");
    QTest::newRow("host with slash") << QStringLiteral("https://api.example.com/") << QStringLiteral("/v1/login")
                                     << QStringLiteral("https://api.example.com/v1/login");
    QTest::newRow("loopback with port") << QStringLiteral("http://127.0.0.1:8080/") << QStringLiteral("health")
                                        << QStringLiteral("http://127.0.0.1:8080/health");
    QTest::newRow("query kept as written") << QStringLiteral("https://api.example.com/api")
                                           << QStringLiteral("search?q=a%2Bb&name=%E5%91%A8")
                                           << QStringLiteral("https://api.example.com/api/search?q=a%2Bb&name=%E5%91%A8");
    QTest::newRow("encoded base path") << QStringLiteral("https://api.example.com/%E7%94%B5%E5%8F%B0/")
                                       << QStringLiteral("list")
                                       << QStringLiteral("https://api.example.com/%E7%94%B5%E5%8F%B0/list");
}

void TestProductServerAddress::joinsPaths()
{
    QFETCH(QString, base);
    QFETCH(QString, path);
    QFETCH(QString, joined);

    const std::optional<ProductServerAddress> address = ProductServerAddress::fromText(base);
    QVERIFY(address);
    const QUrl result = address->endpointURL(path);
    QVERIFY(result.isValid());
    QCOMPARE(result.toString(QUrl::FullyEncoded), joined);
}

void TestProductServerAddress::builtInAddressIsSecure()
{
    const QUrl builtIn = ProductServerAddress::builtIn().baseURL();
    QVERIFY(builtIn.isValid());
    QCOMPARE(builtIn.scheme(), QStringLiteral("https"));
    QVERIFY(!builtIn.host().isEmpty());
    QCOMPARE(ProductServerAddress::resolve(QProcessEnvironment()).address.baseURL(), builtIn);
    QCOMPARE(ProductServerAddress::resolve(QProcessEnvironment()).rejectedValue, std::optional<QString>());
}

void TestProductServerAddress::takesOnlySecureAddresses_data()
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

void TestProductServerAddress::takesOnlySecureAddresses()
{
    QFETCH(QString, value);
    QFETCH(QString, taken);

    const ProductServerAddress::Resolution resolution = ProductServerAddress::resolve(environmentWith(value));
    if (taken.isEmpty()) {
        QCOMPARE(resolution.address, ProductServerAddress::builtIn());
        QCOMPARE(resolution.rejectedValue, std::optional(value));
    } else {
        QCOMPARE(resolution.address.baseURL(), QUrl(taken));
        QCOMPARE(resolution.rejectedValue, std::optional<QString>());
    }
}

void TestProductServerAddress::reportsARejectedValueOnce()
{
    const QtMessageHandler previous = qInstallMessageHandler(collectWarnings);
    const ProductServerAddress accepted =
        ProductServerAddress::configured(environmentWith(QStringLiteral("https://api.example.com/")));
    const ProductServerAddress first =
        ProductServerAddress::configured(environmentWith(QStringLiteral("http://api.example.com/?key=secret")));
    const ProductServerAddress second =
        ProductServerAddress::configured(environmentWith(QStringLiteral("http://other.example.com/")));
    qInstallMessageHandler(previous);

    QCOMPARE(accepted.baseURL(), QUrl(QStringLiteral("https://api.example.com/")));
    QCOMPARE(first, ProductServerAddress::builtIn());
    QCOMPARE(second, ProductServerAddress::builtIn());
    QCOMPARE(warnings.size(), 1);
    QVERIFY(warnings.first().contains(QStringLiteral("ORVANE_BILLING_SERVER_URL")));
    QVERIFY(!warnings.first().contains(QStringLiteral("secret")));
}

ORVANE_TEST_GUILESS_MAIN(TestProductServerAddress)
#include "tst_productserveraddress.moc"
