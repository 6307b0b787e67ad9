#pragma once

#include "Platform/WebLoginEngine.h"

#include <QObject>

// The library's entry, found by WebLoginEngine::shared(): off-the-record
// profiles on Qt WebEngine, and the views of the QML module "Orvane.WebLogin".
class WebLoginEnginePlugin : public QObject, public WebLoginEngine
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID WebLoginEngine_iid)
    Q_INTERFACES(WebLoginEngine)

public:
    using QObject::QObject;

    WebLoginEngineProfile *makeOffTheRecordProfile(QObject *parent) override;
    QUrl viewUrl(const QString &fileName) const override;
};
