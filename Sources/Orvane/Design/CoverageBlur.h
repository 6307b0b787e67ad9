#pragma once

#include <vector>

// A Gaussian blur of a plane of coverage values (row by row, `width` ×
// `height`), separable, with nothing beyond the edges: across, then down.
// The bell has the standard deviation `sigma` and reaches `reach` values to
// each side; its weights are normalised over that reach.
std::vector<float> gaussianBlurred(const std::vector<float> &plane, int width, int height, double sigma, int reach);
