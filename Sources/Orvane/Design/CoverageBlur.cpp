/*
 * Blurs a plane with one row of weights used twice, first along rows into a temporary plane, then
 * along that plane's columns. This needs 2 * (2 * reach + 1) samples a value at most, not the
 * square of the kernel's width.
 */
#include "Design/CoverageBlur.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

std::vector<float> gaussianBlurred(const std::vector<float> &plane, int width, int height, double sigma, int reach)
{
    // A plane that does not match its stated size gives an empty result.
    if (width <= 0 || height <= 0 || plane.size() != std::size_t(width) * std::size_t(height))
        return {};
    reach = std::max(0, reach);
    std::vector<float> kernel(std::size_t(2 * reach + 1));
    float total = 0;
    for (int i = -reach; i <= reach; ++i) {
        // Without a positive sigma only the centre weighs, so the plane comes back unchanged.
        const float weight = sigma > 0 ? float(std::exp(-(i * i) / (2 * sigma * sigma))) : (i == 0 ? 1.0f : 0.0f);
        kernel[std::size_t(i + reach)] = weight;
        total += weight;
    }
    for (float &weight : kernel)
        weight /= total;

    const auto at = [width](int x, int y) { return std::size_t(y) * std::size_t(width) + std::size_t(x); };
    std::vector<float> across(plane.size(), 0.0f);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            float sum = 0;
            // Samples beyond the edge are left out and the weights are not rescaled, so borders
            // fade: with sigma and reach 1, a plane of ones gives about 0.73 in its first column
            // here.
            for (int i = std::max(-reach, -x); i <= std::min(reach, width - 1 - x); ++i)
                sum += plane[at(x + i, y)] * kernel[std::size_t(i + reach)];
            across[at(x, y)] = sum;
        }
    }
    std::vector<float> result(plane.size(), 0.0f);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            float sum = 0;
            for (int i = std::max(-reach, -y); i <= std::min(reach, height - 1 - y); ++i)
                sum += across[at(x, y + i)] * kernel[std::size_t(i + reach)];
            result[at(x, y)] = sum;
        }
    }
    return result;
}
