#pragma once

// A window of the real application QML for view tests: a snippet of the
// Orvane module placed in a dark window.

#include "Support/QuickWindowDriver.h"

#include "App/MainWindowHost.h"

#include <QQmlApplicationEngine>

namespace TestSupport {

class QmlViewWindow : public QuickWindowDriver
{
public:
    // `content` is QML placed in the window; it reads the given objects as
    // the window's properties of the same names.
    QmlViewWindow(const QString &content, const QVariantMap &objects, QSize size)
    {
        MainWindowHost::prepareEngine(engine);
        engine.addImportPath(QStringLiteral("qrc:/"));
        QObject::connect(&engine, &QQmlEngine::warnings, [this](const QList<QQmlError> &errors) {
            for (const QQmlError &error : errors)
                warnings << error.toString();
        });
        QString properties;
        for (auto it = objects.cbegin(); it != objects.cend(); ++it)
            properties += QStringLiteral("  property QtObject %1\n").arg(it.key());
        const QString qml = QStringLiteral("import QtQuick\nimport QtQuick.Controls.Basic\nimport Orvane\n"
                                           "ApplicationWindow {\n  color: NeonColors.darkBg\n  visible: true\n%1%2\n}\n")
                                .arg(properties, content);
        engine.setInitialProperties(objects);
        engine.loadData(qml.toUtf8());
        const auto roots = engine.rootObjects();
        window = roots.isEmpty() ? nullptr : qobject_cast<QQuickWindow *>(roots.constLast());
        if (window)
            window->resize(size);
    }

    QQmlApplicationEngine engine;
    QStringList warnings;
};

} // namespace TestSupport
