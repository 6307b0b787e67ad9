#include "WebLoginEngine/WebLoginScripts.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QMetaObject>
#include <QWebEngineScript>
#include <QtWebEngineQuick/QQuickWebEngineProfile>

namespace {

// The text as a JavaScript string literal.
QString literal(const QString &text)
{
    const QByteArray array = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(array.mid(1, array.size() - 2));
}

} // namespace

QString WebLoginScripts::appendStyle(const QString &css, const QString &onlyOnHost)
{
    QString source = QStringLiteral("(function () {\n");
    if (!onlyOnHost.isEmpty())
        source += QStringLiteral("  if (window.location.hostname !== %1) return;\n").arg(literal(onlyOnHost));
    source += QStringLiteral("  var style = document.createElement('style');\n"
                             "  style.textContent = %1;\n"
                             "  (document.head || document.documentElement).appendChild(style);\n"
                             "})();\n")
                  .arg(literal(css));
    return source;
}

void WebLoginScripts::addDocumentReadyScript(QObject *profile, const QString &name, const QString &source,
                                             bool inEveryFrame)
{
    auto *webProfile = qobject_cast<QQuickWebEngineProfile *>(profile);
    if (!webProfile)
        return;
    QWebEngineScript script;
    script.setName(name);
    script.setSourceCode(source);
    script.setInjectionPoint(QWebEngineScript::DocumentReady);
    script.setWorldId(QWebEngineScript::ApplicationWorld);
    script.setRunsOnSubFrames(inEveryFrame);
    // The collection's C++ class is not public; its QML methods are.
    QObject *collection = webProfile->property("userScripts").value<QObject *>();
    if (collection)
        QMetaObject::invokeMethod(collection, "insert", Q_ARG(QWebEngineScript, script));
}
