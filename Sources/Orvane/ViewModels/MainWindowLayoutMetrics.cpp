#include "ViewModels/MainWindowLayoutMetrics.h"

#include <algorithm>
#include <cmath>

int MainWindowLayoutMetrics::recognitionCandidateCount(double availableWidth, int availableCount)
{
    constexpr double chipWidth = 72;
    constexpr double gap = 6;
    constexpr int maximumChips = 4;
    if (availableCount <= 0)
        return 0;
    const double usable = std::isnan(availableWidth) || availableWidth < 0 ? 0 : availableWidth;
    const double slots = std::floor((usable + gap) / chipWidth);
    const int fitting = slots >= maximumChips ? maximumChips : std::max(1, static_cast<int>(slots));
    return std::min({fitting, availableCount, maximumChips});
}
