/*
 * Checks how the access key, secret and host are picked from environment variables, and that the
 * live matcher picks them the same way from the process itself. The table rows go to the parser as
 * a plain hash, so they neither read nor change the real environment, and an empty optional stands
 * for a configuration that cannot be built. The last test does change the process environment, in
 * two steps: first without a key, then with one.
 */
#include "Recognition/ACRCloudAudioMatcher.h"
#include "Support/TestMain.h"

#include <QtTest>

using namespace Qt::StringLiterals;

using Environment = QHash<QString, QString>;
using Configuration = std::optional<ACRCloudRecognitionConfiguration>;

class ACRCloudRecognitionConfigurationTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void fromEnvironment_data()
    {
        // QFETCH looks the columns up by name at run time, so names and types here must match
        // those in fromEnvironment.
        QTest::addColumn<Environment>("environment");
        QTest::addColumn<Configuration>("expected");

        const QString defaultHost = QLatin1String(ACRCloudRecognitionConfiguration::defaultHost);
        // The first name wins, so "other" is ignored; whitespace is cut at both ends, turning "
        // key\n" into "key".
        QTest::newRow("first keys, trimmed")
            << Environment{{u"ACRCLOUD_ACCESS_KEY"_s, u" key\n"_s}, {u"ACRCLOUD_ACCESS_SECRET"_s, u"\tsecret "_s},
                           {u"ACRCLOUD_HOST"_s, u" host.example "_s}, {u"MUSIC_RECOGNITION_ACRCLOUD_ACCESS_KEY"_s, u"other"_s}}
            << Configuration(ACRCloudRecognitionConfiguration{u"key"_s, u"secret"_s, u"host.example"_s});
        QTest::newRow("only the second keys")
            << Environment{{u"MUSIC_RECOGNITION_ACRCLOUD_ACCESS_KEY"_s, u" key2 "_s},
                           {u"MUSIC_RECOGNITION_ACRCLOUD_ACCESS_SECRET"_s, u"secret2"_s},
                           {u"MUSIC_RECOGNITION_ACRCLOUD_HOST"_s, u"host2"_s}}
            << Configuration(ACRCloudRecognitionConfiguration{u"key2"_s, u"secret2"_s, u"host2"_s});
        // A first key of whitespace counts as unset, and the lookup moves on to the second name.
        // Key and secret are looked up separately: here the key comes from the second name, the
        // secret from the first.
        QTest::newRow("blank first key, second key set")
            << Environment{{u"ACRCLOUD_ACCESS_KEY"_s, u" \n "_s}, {u"MUSIC_RECOGNITION_ACRCLOUD_ACCESS_KEY"_s, u"key2"_s},
                           {u"ACRCLOUD_ACCESS_SECRET"_s, u"secret"_s}}
            << Configuration(ACRCloudRecognitionConfiguration{u"key2"_s, u"secret"_s, defaultHost});
        QTest::newRow("blank host falls back to the default")
            << Environment{{u"ACRCLOUD_ACCESS_KEY"_s, u"key"_s}, {u"ACRCLOUD_ACCESS_SECRET"_s, u"secret"_s}, {u"ACRCLOUD_HOST"_s, u"  "_s}}
            << Configuration(ACRCloudRecognitionConfiguration{u"key"_s, u"secret"_s, defaultHost});
        // Just the host has a default; without a secret the result is empty, not half filled.
        QTest::newRow("secret missing")
            << Environment{{u"ACRCLOUD_ACCESS_KEY"_s, u"key"_s}, {u"ACRCLOUD_HOST"_s, u"host"_s}} << Configuration();
        QTest::newRow("key blank in both") << Environment{{u"ACRCLOUD_ACCESS_KEY"_s, u""_s},
                                                          {u"MUSIC_RECOGNITION_ACRCLOUD_ACCESS_KEY"_s, u" "_s},
                                                          {u"ACRCLOUD_ACCESS_SECRET"_s, u"secret"_s}}
                                           << Configuration();
        QTest::newRow("empty environment") << Environment{} << Configuration();
    }

    void fromEnvironment()
    {
        QFETCH(Environment, environment);
        QFETCH(Configuration, expected);
        QCOMPARE(ACRCloudRecognitionConfiguration::fromEnvironment(environment), expected);
    }

    void liveMatcherFollowsTheProcessEnvironment()
    {
        // Both key names are cleared because a key inherited from the shell would make the first
        // check fail. The secret is set, so the missing key is what yields no matcher.
        qunsetenv("ACRCLOUD_ACCESS_KEY");
        qunsetenv("MUSIC_RECOGNITION_ACRCLOUD_ACCESS_KEY");
        qputenv("ACRCLOUD_ACCESS_SECRET", "secret");
        QVERIFY(!ACRCloudAudioMatcher::liveFromEnvironment());

        // The second call must see this change, so the environment has to be read on each call.
        qputenv("MUSIC_RECOGNITION_ACRCLOUD_ACCESS_KEY", "key");
        const auto matcher = ACRCloudAudioMatcher::liveFromEnvironment();
        // QVERIFY returns from the test on failure, so the lines below never dereference a null
        // matcher.
        QVERIFY(matcher);
        QVERIFY(matcher->network());
        QCOMPARE(matcher->configuration(),
                 (ACRCloudRecognitionConfiguration{u"key"_s, u"secret"_s, QLatin1String(ACRCloudRecognitionConfiguration::defaultHost)}));
    }
};

ORVANE_TEST_GUILESS_MAIN(ACRCloudRecognitionConfigurationTest)
#include "tst_acrcloudrecognitionconfiguration.moc"
