// The credential stores on a machine without a Secret Service: the session
// bus address points at nothing, and home and the XDG folders are the test's
// own, so that nothing written anywhere can go unnoticed.
#include "Account/AccountSessionStore.h"
#include "Account/KeychainAccountCredentialStore.h"
#include "Orvane/Account/SecretFiles.h"
#include "Platform/SecretStore.h"
#include "Orvane/State/AppStateTestSupport.h"
#include "Support/CategoryLog.h"
#include "Support/FakeAccountServer.h"
#include "Support/TempFolder.h"
#include "Support/TestMain.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QtTest>

using namespace TestSupport;

class SecretStoreUnavailableTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        for (const char *name : {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"}) {
            const QString folder = m_root.filePath(QString::fromLatin1(name));
            QVERIFY(QDir().mkpath(folder));
            qputenv(name, folder.toUtf8());
            m_folders.append(folder);
        }
        qputenv("DBUS_SESSION_BUS_ADDRESS", (QStringLiteral("unix:path=") + m_root.filePath(QStringLiteral("no-bus"))).toUtf8());
    }

    // Reads are absent and removals succeed (nothing can be stored there);
    // a write fails at once with the unavailable status, never the time-out;
    // one log line names the cause, however often it is met.
    void nothingCanBeKept()
    {
        CategoryLog log("orvane.account");
        auto credentials = std::make_shared<KeychainAccountCredentialStore>();
        QCOMPARE(credentials->serviceName(), QStringLiteral("fm.orvane"));
        AccountSessionStore session(credentials);

        QCOMPARE(credentials->read(AccountSessionStore::sessionTokenKey), std::optional<QByteArray>());
        QCOMPARE(session.loadSessionToken(), std::optional<QString>());
        QCOMPARE(session.loadAccountSummary(), std::optional<AccountSummary>());
        session.clearSession();
        try {
            session.saveSession(QStringLiteral("never-kept-token"), AccountSummary{QStringLiteral("acct-1")});
            QFAIL("the session was reported as kept");
        } catch (const AccountCredentialError &error) {
            QCOMPARE(error.status(), static_cast<int>(SecretStore::unavailable));
            QCOMPARE(error.description(), QStringLiteral("无法访问安全登录凭据（-1001）"));
        }
        QVERIFY_THROWS_EXCEPTION(AccountCredentialError, session.loadOrCreateDeviceID());

        QCOMPARE(log.messages(),
                 QStringList{QStringLiteral("warning: Secret Service unavailable: the account session cannot be kept")});
        QCOMPARE(filesHolding(m_folders, "never-kept-token"), QStringList());
    }

    // A WeChat login cannot keep the device id: the fixed text, and nothing
    // is asked of the server.
    void aWeChatLoginShowsTheFixedText()
    {
        qputenv("ORVANE_AUDIO_SINK", "fakesink sync=true");
        FakeAccountServer server;
        AppStateTesting::Installation installation;
        AppState::Collaborators collaborators = installation.collaborators();
        collaborators.accountSessionStore =
            std::make_shared<AccountSessionStore>(std::make_shared<KeychainAccountCredentialStore>());
        collaborators.accountClient = std::make_shared<AccountClient>(server.baseURL());
        AppState state(std::move(collaborators), AppState::Mode::testing);
        QCOMPARE(state.accountState(), AccountState::guest());

        state.requestAccountLogin();
        runTask(state.startWeChatAccountLogin());
        QCOMPARE(state.accountLoginErrorMessage(), std::optional<QString>(QStringLiteral("微信登录暂时不可用，请稍后重试。")));
        QCOMPARE(state.isStartingAccountLogin(), false);
        QVERIFY(server.journal().isEmpty());
    }

    // The platform store itself reports every call as unavailable; the
    // policy of absent reads belongs to the credential store above it.
    void thePlatformStoreSaysWhy()
    {
        const SecretStore store(QStringLiteral("fm.orvane"));
        try {
            store.read(QStringLiteral("session-token"));
            QFAIL("a read without a Secret Service succeeded");
        } catch (const SecretStoreError &error) {
            QCOMPARE(error.status(), static_cast<int>(SecretStore::unavailable));
        }
    }

    // Without a bus in the environment GLib asks X11's `dbus-launch` for one,
    // forking the process. Where that finds none, later calls do not ask again.
    void withoutASessionBusTheLauncherIsAskedOnce()
    {
        if (!QFile::exists(QStringLiteral("/etc/machine-id")) && !QFile::exists(QStringLiteral("/var/lib/dbus/machine-id")))
            QSKIP("GLib asks no launcher on a machine without a machine id");
        const TempFolder folder;
        const QString asked = folder.filePath(QStringLiteral("asked"));
        const QString launcher = folder.write(QStringLiteral("bin/dbus-launch"),
                                              "#!/bin/sh\necho \"$*\" >> \"$ORVANE_TEST_LAUNCHES\"\nexit 1\n");
        QVERIFY(QFile::setPermissions(launcher, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        QVERIFY(QDir().mkpath(folder.filePath(QStringLiteral("runtime"))));

        const QByteArray busAddress = qgetenv("DBUS_SESSION_BUS_ADDRESS");
        const QByteArray path = qgetenv("PATH");
        const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
        const QByteArray display = qgetenv("DISPLAY");
        const auto restore = qScopeGuard([&] {
            qputenv("DBUS_SESSION_BUS_ADDRESS", busAddress);
            qputenv("PATH", path);
            qputenv("XDG_RUNTIME_DIR", runtime);
            if (display.isNull())
                qunsetenv("DISPLAY");
            else
                qputenv("DISPLAY", display);
        });
        qunsetenv("DBUS_SESSION_BUS_ADDRESS");
        qputenv("PATH", (folder.filePath(QStringLiteral("bin")) + QLatin1Char(':')).toUtf8() + path);
        qputenv("XDG_RUNTIME_DIR", folder.filePath(QStringLiteral("runtime")).toUtf8());
        qputenv("DISPLAY", ":79");
        qputenv("ORVANE_TEST_LAUNCHES", asked.toUtf8());

        const SecretStore store(QStringLiteral("fm.orvane"));
        for (int call = 0; call < 3; ++call) {
            try {
                store.read(QStringLiteral("session-token"));
                QFAIL("a read without a session bus succeeded");
            } catch (const SecretStoreError &error) {
                QCOMPARE(error.status(), static_cast<int>(SecretStore::unavailable));
            }
        }
        QVERIFY2(folder.exists(QStringLiteral("asked")), "the launcher was never asked");
        const QList<QByteArray> launches = folder.read(QStringLiteral("asked")).trimmed().split('\n');
        QCOMPARE(launches.size(), 1);
        QVERIFY(launches.constFirst().startsWith("--autolaunch="));
    }

private:
    TempFolder m_root;
    QStringList m_folders;
};

ORVANE_TEST_MAIN(SecretStoreUnavailableTest)
#include "tst_secretstoreunavailable.moc"
