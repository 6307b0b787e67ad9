#pragma once

#include <QList>
#include <QString>

#include <optional>

// The main window's sidebar sections. The raw values are stored (the saved
// playback context keeps the section its list came from).
enum class MainWindowNavigationSection { discover, search, favorites, stationHistory, recognitionHistory, settings };

// "discover", "search", "favorites", "stationHistory", "recognitionHistory", "settings".
QString toString(MainWindowNavigationSection section);
// The section whose raw value is exactly `raw` (case-sensitive).
std::optional<MainWindowNavigationSection> mainWindowNavigationSectionFromString(const QString &raw);
// Every section, in sidebar order.
const QList<MainWindowNavigationSection> &allMainWindowNavigationSections();
