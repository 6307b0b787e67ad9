/*
 * Maps the sidebar sections to their stored texts and back. The texts are written only in the
 * switch of toString; parsing walks the section list and compares each text with the input, so a
 * new section needs both a case and a list entry.
 */
#include "OrvaneCore/Playback/MainWindowNavigationSection.h"

QString toString(MainWindowNavigationSection section)
{
    switch (section) {
    case MainWindowNavigationSection::discover: return QStringLiteral("discover");
    case MainWindowNavigationSection::search: return QStringLiteral("search");
    case MainWindowNavigationSection::favorites: return QStringLiteral("favorites");
    case MainWindowNavigationSection::stationHistory: return QStringLiteral("stationHistory");
    case MainWindowNavigationSection::recognitionHistory: return QStringLiteral("recognitionHistory");
    case MainWindowNavigationSection::settings: return QStringLiteral("settings");
    }
    // The switch has no default, so a compiler can warn about an enumerator without a case.
    // Getting here is undefined behaviour.
    Q_UNREACHABLE();
}

std::optional<MainWindowNavigationSection> mainWindowNavigationSectionFromString(const QString &raw)
{
    for (const auto section : allMainWindowNavigationSections()) {
        if (toString(section) == raw)
            return section;
    }
    return std::nullopt;
}

const QList<MainWindowNavigationSection> &allMainWindowNavigationSections()
{
    // A section left out here could still be written by toString but no longer read back.
    static const QList<MainWindowNavigationSection> sections{
        MainWindowNavigationSection::discover,       MainWindowNavigationSection::search,
        MainWindowNavigationSection::favorites,      MainWindowNavigationSection::stationHistory,
        MainWindowNavigationSection::recognitionHistory, MainWindowNavigationSection::settings,
    };
    return sections;
}
