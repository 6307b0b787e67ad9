#pragma once

// A bare web view in a window of its own, for tests of web profiles: loads one
// address on a given profile and reports when the load ended.

#include <QObject>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QTest>
#include <QUrl>

#include <memory>

namespace TestSupport {

class WebPageHost
{
public:
    // Makes the view on the profile (a QQuickWebEngineProfile) and starts the load.
    WebPageHost(QQmlEngine &engine, QObject *profile, const QUrl &url)
    {
        QQmlComponent component(&engine);
        component.setData("import QtQuick\n"
                          "import QtWebEngine\n"
                          "Window {\n"
                          "    required property var webProfile\n"
                          "    property alias view: view\n"
                          "    property int finishedLoads: 0\n"
                          "    width: 320; height: 240; visible: true\n"
                          "    WebEngineView {\n"
                          "        id: view\n"
                          "        anchors.fill: parent\n"
                          "        profile: webProfile\n"
                          "        onLoadingChanged: request => {\n"
                          "            if (request.status !== WebEngineView.LoadStartedStatus)\n"
                          "                finishedLoads += 1\n"
                          "        }\n"
                          "    }\n"
                          "}\n",
                          QUrl(QStringLiteral("memory:WebPageHost.qml")));
        // The web engine's QML module may still be loading on first use.
        for (int wait = 0; component.isLoading() && wait < 3000; ++wait)
            QTest::qWait(10);
        if (!component.isReady()) {
            qWarning("WebPageHost: %s", qPrintable(component.errorString()));
            return;
        }
        m_window.reset(qobject_cast<QQuickWindow *>(
            component.createWithInitialProperties({{QStringLiteral("webProfile"), QVariant::fromValue(profile)}})));
        if (!m_window)
            qWarning("WebPageHost: %s", qPrintable(component.errorString()));
        else
            load(url);
    }

    bool isValid() const { return m_window != nullptr; }

    void load(const QUrl &url)
    {
        view()->setProperty("url", url);
    }

    QObject *view() const { return m_window->property("view").value<QObject *>(); }
    // Loads that ended (finished or failed) since the view was made.
    int finishedLoads() const { return m_window->property("finishedLoads").toInt(); }

private:
    std::unique_ptr<QQuickWindow> m_window;
};

} // namespace TestSupport
