#pragma once

// One of the module's web views in a window of its own on the X display of
// the test run, with a way to run a script on its page and wait for the
// answer, and a count of the loads that ended.

#include "App/MainWindowHost.h"
#include "Platform/WebLoginEngine.h"

#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QTest>
#include <QVariant>

namespace TestSupport {

class WebViewWindow
{
public:
    // `declarations`: property lines of the window the view binds to (their
    // values come from `properties`); `view`: the view element, with the id
    // "view" and a `webView` property (its WebEngineView).
    WebViewWindow(const QString &declarations, const QString &view, const QVariantMap &properties)
    {
        // The views are the login pages' library's: opened here as the
        // application opens it, when a login page is first needed.
        if (!WebLoginEngine::shared())
            warnings << QStringLiteral("cannot open ") + WebLoginEngine::libraryPath();
        MainWindowHost::prepareEngine(m_engine);
        m_engine.addImportPath(QStringLiteral("qrc:/"));
        QObject::connect(&m_engine, &QQmlEngine::warnings, [this](const QList<QQmlError> &errors) {
            for (const QQmlError &error : errors)
                warnings << error.toString();
        });
        const QString qml = QStringLiteral(
                                "import QtQuick\n"
                                "import QtWebEngine\n"
                                "import Orvane\n"
                                "import Orvane.WebLogin\n"
                                "Window {\n"
                                "    id: window\n"
                                "    width: 420; height: 420; visible: true\n"
                                "    %1\n"
                                "    property var result\n"
                                "    property int results: 0\n"
                                "    property int loads: 0\n"
                                "    function evaluate(script) {\n"
                                "        view.webView.runJavaScript(script, r => { window.result = r; window.results += 1 })\n"
                                "    }\n"
                                "    %2\n"
                                "    Connections {\n"
                                "        target: view.webView\n"
                                "        function onLoadingChanged(info) {\n"
                                "            if (info.status !== WebEngineView.LoadStartedStatus) window.loads += 1\n"
                                "        }\n"
                                "    }\n"
                                "}\n")
                                .arg(declarations, view);
        m_engine.setInitialProperties(properties);
        m_engine.loadData(qml.toUtf8());
        const auto roots = m_engine.rootObjects();
        window = roots.isEmpty() ? nullptr : qobject_cast<QQuickWindow *>(roots.constLast());
    }

    QObject *view() const { return window->findChild<QObject *>(QStringLiteral("view")); }
    int loads() const { return window->property("loads").toInt(); }
    bool waitForLoads(int count) const
    {
        return QTest::qWaitFor([&] { return loads() >= count; }, 30000);
    }

    // The script's answer on the page; invalid when none came.
    QVariant evaluate(const QString &script)
    {
        const int before = window->property("results").toInt();
        QMetaObject::invokeMethod(window, "evaluate", Q_ARG(QVariant, script));
        if (!QTest::qWaitFor([&] { return window->property("results").toInt() > before; }, 30000))
            return QVariant();
        return window->property("result");
    }

    QQmlApplicationEngine m_engine;
    QQuickWindow *window = nullptr;
    QStringList warnings;
};

} // namespace TestSupport
