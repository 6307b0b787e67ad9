#pragma once

#include "OrvaneCore/Playback/MainWindowNavigationSection.h"

// The sidebar selection and whether the full player covers the pages.
struct MainWindowPresentationState
{
    MainWindowNavigationSection selectedSection = MainWindowNavigationSection::discover;
    bool isPlayerPresented = false;

    // The given section, with the player put away.
    MainWindowPresentationState selectingSidebarSection(MainWindowNavigationSection section) const
    {
        return {section, false};
    }
    MainWindowPresentationState presentingPlayer() const { return {selectedSection, true}; }
    bool showsMiniPlayer(bool hasCurrentStation) const { return hasCurrentStation && !isPlayerPresented; }

    bool operator==(const MainWindowPresentationState &) const = default;
};
