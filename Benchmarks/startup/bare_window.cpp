// The floor of the start-up measure: a QML application that shows an empty
// ApplicationWindow of the main window's size and nothing else.
#include <QGuiApplication>
#include <QQmlApplicationEngine>

int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    QQmlApplicationEngine engine;
    engine.loadData(R"(import QtQuick
import QtQuick.Controls
ApplicationWindow { width: 980; height: 760; visible: true; title: "Orvane"; color: "#0A0A0F" })");
    return engine.rootObjects().isEmpty() ? 1 : app.exec();
}
