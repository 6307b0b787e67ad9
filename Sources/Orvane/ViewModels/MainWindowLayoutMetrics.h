#pragma once

// Layout arithmetic of the main window.
namespace MainWindowLayoutMetrics {

// How many of `availableCount` versions the result card's picker shows as
// chips in `availableWidth` points: 72 points per chip with its 6-point gap,
// at least one when there is any, at most four. A negative or NaN width
// counts as 0; an infinite one leaves only the count and the four-chip limit.
int recognitionCandidateCount(double availableWidth, int availableCount);

} // namespace MainWindowLayoutMetrics
