#pragma once

#include <QRgb>
#include <QSize>

// The liquid orb's picture, pixel by pixel, computed on the processor in
// single precision exactly as the orb's fragment shader computes it
// (shaders/LiquidOrb.frag): a dark liquid sphere with a drifting glowing wave
// inside, rim lights and a cyan halo. The shader draws the live orb; this is
// the reference the shader's output is checked against.
namespace LiquidOrbShading {

struct Rgb
{
    float red, green, blue;
};

// The orb's own colours, which the static sphere shares.
inline constexpr Rgb recognitionPink{1.0f, 0.0f, 0.43f};
inline constexpr Rgb deepInk{0.035f, 0.012f, 0.055f};

// One pixel's colour, premultiplied by its alpha, each part in [0, 1].
struct Color
{
    float red = 0;
    float green = 0;
    float blue = 0;
    float alpha = 0;
};

// The orb's colour at `u`, `v` (0 to 1 across the view, v growing upwards)
// of a view of `width` by `height` pixels, `time` seconds after the orb began.
Color shade(float u, float v, float width, float height, float time);

// The pixel at column `x`, row `y` (from the top) of a view of `size`
// pixels, sampled at the pixel's centre, as 8-bit premultiplied ARGB.
QRgb pixel(int x, int y, QSize size, float time);

} // namespace LiquidOrbShading
