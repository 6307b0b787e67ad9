#pragma once

// What the by-hand measures of a listening window share: the real main window
// at 980 × 760 over the central state, with one station whose stream is an
// endless 128 kbit/s MP3 tone served from 127.0.0.1, played into a
// synchronised fakesink unless ORVANE_AUDIO_SINK says otherwise. Made after
// the application object. Optionally with a listener's favourites file of
// many stations, each on the same local stream.

#include "App/MainWindowHost.h"
#include "State/AppState.h"
#include "ViewModels/MainWindowModel.h"
#include "ViewModels/MainWindowStateBinding.h"

#include "Orvane/State/AppStateTestSupport.h"
#include "Support/AudioFixtures.h"
#include "Support/FakeHttpServer.h"
#include "Support/RunTask.h"
#include "Support/TempFolder.h"
#include "Support/TestStation.h"

#include <QQmlApplicationEngine>
#include <QQuickStyle>
#include <QQuickWindow>

#include <chrono>
#include <functional>
#include <memory>

namespace BenchmarkSupport {

class PlayingWindow
{
public:
    struct Options
    {
        // Favourites written into the favourites file the central state
        // reads: stations "fav-0", "fav-1", … in 8 groups, every fourth one
        // ungrouped.
        int favoriteCount = 0;
        // Runs once the central state is made, before the window's models
        // observe it.
        std::function<void(AppState &)> beforeWindow;
    };

    PlayingWindow() : PlayingWindow(Options()) {}

    explicit PlayingWindow(Options options)
    {
        if (qEnvironmentVariableIsEmpty("ORVANE_AUDIO_SINK"))
            qputenv("ORVANE_AUDIO_SINK", "fakesink sync=true");
        const QByteArray tone = TestSupport::AudioFixtures::toneMp3(m_work.path(), 20, 128, 440);
        m_server.route("GET", QStringLiteral("/live.mp3"), TestSupport::FakeResponse::endless(tone, 128 * 1000 / 8));
        if (options.favoriteCount > 0)
            writeFavorites(options.favoriteCount);
        AppState::Collaborators collaborators = m_installation.collaborators();
        collaborators.stations = QList<Station>{TestSupport::makeStation(
            QStringLiteral("st-local"), QStringLiteral("本地测试台"), m_server.url(QStringLiteral("/live.mp3")).toString())};
        m_state = std::make_unique<AppState>(std::move(collaborators), AppState::Mode::testing);
        m_state->selectFirstStationIfNeeded();
        if (options.beforeWindow)
            options.beforeWindow(*m_state);
        m_binding = std::make_unique<MainWindowStateBinding>(*m_state, m_model);
        // Set once a process: a later window finds it set.
        if (QQuickStyle::name() != QStringLiteral("Basic"))
            QQuickStyle::setStyle(QStringLiteral("Basic"));
        m_window = MainWindowHost::load(m_engine, m_model);
        if (m_window)
            m_window->resize(980, 760);
    }

    // Null when the window could not be made.
    QQuickWindow *window() const { return m_window; }
    AppState &state() { return *m_state; }
    MainWindowModel &model() { return m_model; }

    // Plays the station; false when it is not playing within 15 s.
    bool play()
    {
        m_state->playCurrentStation();
        return TestSupport::waitUntil([this] { return m_state->isPlaying(); }, std::chrono::seconds(15));
    }

private:
    // Each favourite has a stream address of its own (the query differs), all
    // served by the local stream.
    void writeFavorites(int count)
    {
        FavoritesStore favorites;
        QStringList groupIDs;
        for (int group = 0; group < 8; ++group)
            groupIDs.append(favorites.createGroup(QStringLiteral("分组 %1").arg(group + 1))->id);
        for (int index = 0; index < count; ++index) {
            TestSupport::StationDetails details;
            details.tags = {QStringLiteral("pop"), QStringLiteral("mandarin")};
            details.country = QStringLiteral("China");
            const Station station = TestSupport::makeStation(
                QStringLiteral("fav-%1").arg(index), QStringLiteral("收藏电台 %1").arg(index),
                m_server.url(QStringLiteral("/live.mp3")).toString() + QStringLiteral("?station=%1").arg(index),
                std::move(details));
            favorites.add(station);
            if (index % 4 != 3)
                favorites.assign(station, groupIDs[index % groupIDs.size()]);
        }
        favorites.save(m_installation.favoritesPath());
    }

    TestSupport::TempFolder m_work;
    TestSupport::FakeHttpServer m_server;
    AppStateTesting::Installation m_installation;
    std::unique_ptr<AppState> m_state;
    MainWindowModel m_model;
    std::unique_ptr<MainWindowStateBinding> m_binding;
    QQmlApplicationEngine m_engine;
    QQuickWindow *m_window = nullptr;
};

} // namespace BenchmarkSupport
