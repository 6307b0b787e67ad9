// A change of the listener's data that cannot be saved, on real places (a
// full file system, a read-only one, a folder without write permission): the
// window's alert says why in plain words with the file's place on a second
// line, the status line says why after the failure's text, and the file that
// was there stays as it was.

#include "Orvane/State/AppStateTestSupport.h"

#include "OrvaneCore/Library/FavoritesStore.h"
#include "OrvaneCore/Library/HistoryStore.h"
#include "Platform/GStreamerAudioEngine.h"

#include "Support/AudioFixtures.h"
#include "Support/FailingPlaces.h"
#include "Support/TestMain.h"

#include <QApplication>
#include <QtTest>

#include <memory>

using namespace std::chrono_literals;
using namespace TestSupport;
using namespace AppStateTesting;

namespace {

// 128 kbit/s, the rate of the MP3 fixture.
constexpr int mp3BytesPerSecond = 16000;

} // namespace

// Each row gets its own Installation and, where needed, its own small file system. Only the radio
// server, the audio and the two stations are shared, and the test does not change them.
class SaveFailureAlertsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        qputenv("ORVANE_AUDIO_SINK", "fakesink sync=true");
        QVERIFY(GStreamerAudioEngine::initialise());
        m_mp3 = AudioFixtures::toneMp3(m_work.path(), 2.0);
        // The stream has no end and is sent at the speed it plays, 128,000 bits or 16,000 bytes a
        // second, so the station keeps playing for as long as a row has to wait.
        m_radio.route("GET", QStringLiteral("/a.mp3"), FakeResponse::endless(m_mp3, mp3BytesPerSecond));
        m_a = station(QStringLiteral("st-a"), QStringLiteral("城市音乐台"), m_radio.url(QStringLiteral("/a.mp3")).toString());
        // No route is served for this station and no step selects it. It is the entry already in
        // the saved files, distinct from m_a, which causes the change.
        m_b = station(QStringLiteral("st-b"), QStringLiteral("海岸音乐台"), QStringLiteral("http://127.0.0.1:9/b.mp3"));
    }

    void alertSaysWhyAndWhere_data()
    {
        QTest::addColumn<QString>("data");
        QTest::addColumn<QString>("place");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("reason");
        // The title depends only on the data and the reason only on the place, so a new row can be
        // put together from the existing texts.
        QTest::newRow("station history, full disk") << "history" << "full disk" << "电台历史保存失败" << "磁盘空间不足";
        QTest::newRow("favourites, full disk") << "favorites" << "full disk" << "收藏保存失败" << "磁盘空间不足";
        QTest::newRow("favourites, no permission") << "favorites" << "no permission" << "收藏保存失败" << "没有写入权限";
        QTest::newRow("favourites, read-only") << "favorites" << "read-only" << "收藏保存失败" << "文件夹是只读的";
        QTest::newRow("settings, full disk") << "settings" << "full disk" << "设置保存失败" << "磁盘空间不足";
        QTest::newRow("settings, no permission") << "settings" << "no permission" << "设置保存失败" << "没有写入权限";
    }

    void alertSaysWhyAndWhere()
    {
        QFETCH(QString, data);
        QFETCH(QString, place);
        QFETCH(QString, title);
        QFETCH(QString, reason);

        Installation installation;
        const QString disk = installation.folder.filePath(QStringLiteral("disk"));
        QVERIFY(QDir().mkpath(disk));
        std::unique_ptr<ScratchFileSystem> fileSystem;
        // Missing permission needs only the folder's mode, so no file system is made for it. Where
        // one cannot be set up, the row is skipped with the reason and not failed.
        if (place != u"no permission") {
            fileSystem = std::make_unique<ScratchFileSystem>(disk);
            if (!fileSystem->problem().isEmpty())
                QSKIP(qPrintable(fileSystem->problem()));
        }

        // The file as an earlier run left it, in the failing place.
        const QString file = disk + (data == u"history"     ? QStringLiteral("/history.json")
                                     : data == u"favorites" ? QStringLiteral("/favorites-state.json")
                                                            : QStringLiteral("/defaults.json"));
        AppState::Collaborators collaborators = installation.collaborators();
        collaborators.stations = QList<Station>{m_a, m_b};
        // Each branch saves its file while the place still accepts writes, with content that the
        // later change would alter: m_b against m_a, or a volume of 0.8 against 0.3.
        if (data == u"history") {
            HistoryStore history;
            history.record(m_b, Timestamp::fromReferenceSeconds(790'000'000));
            history.save(file);
            collaborators.historyURL = file;
        } else if (data == u"favorites") {
            FavoritesStore({m_b}, {}, {}).save(file);
            collaborators.favoritesURL = file;
        } else {
            auto defaults = std::make_shared<UserDefaults>(file);
            defaults->setValue(AppState::playbackVolumeKey, 0.8);
            collaborators.userDefaults = defaults;
        }
        QFile kept(file);
        QVERIFY(kept.open(QIODevice::ReadOnly));
        // The bytes before the failure, compared at the end. The file is closed so that the same
        // QFile can be opened again.
        const QByteArray before = kept.readAll();
        kept.close();

        std::unique_ptr<WithoutPermissionOverride> noOverride;
        if (place == u"full disk")
            QVERIFY(fileSystem->fill());
        else if (place == u"read-only")
            QVERIFY(fileSystem->makeReadOnly());
        else {
            // Execute permission stays, so files in the folder can still be opened and read; only
            // creating or replacing them fails. On Linux a process privileged to override
            // permissions ignores these bits, hence the object held alongside.
            QVERIFY(QFile::setPermissions(disk, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
            noOverride = std::make_unique<WithoutPermissionOverride>();
        }
        // Runs on every way out, including a failed check, and makes the folder writable again so
        // that it can be removed. It is declared before the state, so the state is destroyed
        // first.
        const auto restore = qScopeGuard([&] {
            noOverride.reset();
            QFile::setPermissions(disk, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        });

        AppState state(std::move(collaborators), AppState::Mode::testing);
        // Loading from the failing place must raise no notice, so the one found later comes from
        // the change below.
        QVERIFY(state.libraryNotices().isEmpty());
        if (data == u"history")
            state.selectStation(m_a, std::nullopt, std::nullopt, std::nullopt, std::nullopt);
        else if (data == u"favorites") {
            // toggleFavorite() works on the selected station, which is not yet a favourite, so
            // this is an addition. Only the favourites file was pointed at the failing place.
            state.selectStation(m_a, std::nullopt, std::nullopt, std::nullopt, std::nullopt);
            state.toggleFavorite();
        } else
            state.setVolume(0.3f);
        // The station history is written once the station plays.
        QVERIFY(waitUntil([&] { return !state.libraryNotices().isEmpty(); }, 60s));

        const LibraryNotice notice = state.libraryNotices().constFirst();
        QCOMPARE(notice.title, title);
        QCOMPARE(notice.message, reason + QStringLiteral("\n文件位置：") + file);
        QCOMPARE(state.playbackMessage(), std::optional<QString>(title + QStringLiteral("：") + reason));
        // The failed addition is taken back in memory too, so the display agrees with the file.
        if (data == u"favorites")
            QCOMPARE(state.isFavorite(), false);

        noOverride.reset();
        QVERIFY(kept.open(QIODevice::ReadOnly));
        // Byte for byte: a save that cut or partly overwrote the old file before failing would
        // show here.
        QCOMPARE(kept.readAll(), before);
    }

private:
    TempFolder m_work;
    QByteArray m_mp3;
    FakeHttpServer m_radio;
    Station m_a;
    Station m_b;
};

// The mount namespace comes first: a user namespace needs a process of one thread.
ORVANE_TEST_WRAPPER(SaveFailureAlertsTest, TestSupport::enterOwnMountNamespace(); QTEST_MAIN_SETUP())
#include "tst_savefailurealerts.moc"
