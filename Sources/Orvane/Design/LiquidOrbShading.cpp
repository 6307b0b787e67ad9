/*
 * Computes the orb's colour at a point from position, view size and time, with no stored state.
 * pixel() turns a column and row into the coordinates of the pixel's centre and packs the result
 * into bytes. shade() compares the distance from the centre with a wobbling edge, returns a halo
 * outside it, and inside lays body, veils, wave and rim lights over one another. The order
 * matters: the depth factor darkens only what was added before it, so the rim lights keep their
 * strength.
 */
#include "Design/LiquidOrbShading.h"

#include <algorithm>
#include <cstdint>
#include <cmath>

// Every step mirrors shaders/LiquidOrb.frag line for line, in float, so that
// the two agree to a fraction of an 8-bit step.
namespace {

struct Vec2
{
    float x, y;
};

struct Vec3
{
    float r, g, b;
    Vec3 operator+(Vec3 o) const { return {r + o.r, g + o.g, b + o.b}; }
    Vec3 operator-(Vec3 o) const { return {r - o.r, g - o.g, b - o.b}; }
    Vec3 operator*(float k) const { return {r * k, g * k, b * k}; }
};

constexpr Vec3 ink{LiquidOrbShading::deepInk.red, LiquidOrbShading::deepInk.green, LiquidOrbShading::deepInk.blue};
constexpr Vec3 cyan{0.0f, 0.85f, 1.0f};
constexpr Vec3 pink{LiquidOrbShading::recognitionPink.red, LiquidOrbShading::recognitionPink.green,
                               LiquidOrbShading::recognitionPink.blue};
constexpr Vec3 purple{0.557f, 0.486f, 1.0f};
constexpr Vec3 white{1.0f, 1.0f, 1.0f};
constexpr Vec3 crestTint{1.0f, 0.93f, 0.98f};

// Rises from 0 at edge0 to 1 at edge1, level at both ends; halfway gives 0.25 * 2 = 0.5. The edges
// must differ, as their distance is the divisor.
float smoothstep(float edge0, float edge1, float x)
{
    const float u = std::clamp((x - edge0) / (edge1 - edge0), 0.0f, 1.0f);
    return u * u * (3.0f - 2.0f * u);
}

Vec3 mix(Vec3 a, Vec3 b, float k)
{
    return a + (b - a) * k;
}

// The vector must not be zero; shade() passes only fixed ones that are not.
Vec2 normalized(Vec2 v)
{
    const float length = std::sqrt(v.x * v.x + v.y * v.y);
    return {v.x / length, v.y / length};
}

float dot(Vec2 a, Vec2 b)
{
    return a.x * b.x + a.y * b.y;
}

// Clamped first, because a value above 1 would wrap round in eight bits. 0.5 gives 127.5, which
// rounds to 128.
std::uint8_t toByte(float value)
{
    return std::uint8_t(std::lround(std::clamp(value, 0.0f, 1.0f) * 255.0f));
}

} // namespace

LiquidOrbShading::Color LiquidOrbShading::shade(float u, float v, float width, float height, float time)
{
    // The point in units of the view's half-height, y upwards; the orb stays
    // round in a view that is not square.
    Vec2 p{u * 2.0f - 1.0f, v * 2.0f - 1.0f};
    // Only x is stretched: in a 200 by 100 view it runs from -2 to 2 while y stays within -1 to 1.
    p.x *= width / std::max(height, 1.0f);

    const float r = std::sqrt(p.x * p.x + p.y * p.y);
    const float a = std::atan2(p.y, p.x);
    const float t = time * 0.95f;

    // The edge wobbles a little around 0.91.
    const float contour = 0.010f * std::sin(2.0f * a + 0.27f * t) + 0.004f * std::sin(4.0f * a - 0.16f * t + 2.1f);
    const float radius = 0.91f + contour;
    // Falls from 1 to 0 across the soft edge; for a radius of 0.91 that is from 0.885 to 0.928.
    const float sphereAlpha = 1.0f - smoothstep(radius - 0.025f, radius + 0.018f, r);

    if (sphereAlpha <= 0.001f) {
        const float halo = (1.0f - smoothstep(radius, radius + 0.15f, r)) * 0.24f;
        // One factor of halo is the premultiplication by alpha, the other dims the cyan itself: a
        // halo of 0.2 gives blue 0.04 at alpha 0.2.
        const Vec3 glow = cyan * (halo * halo);
        return {glow.r, glow.g, glow.b, halo};
    }

    // Inside, on the sphere scaled to unit radius.
    const float scale = std::max(radius, 0.001f);
    const Vec2 q{p.x / scale, p.y / scale};
    // Is 1 on the vertical axis and 0 at the left and right ends, so the wave dies out there. The
    // soft edge reaches a little past unit radius, and max() keeps the base of pow() from going
    // negative there.
    const float envelope = std::pow(std::max(1.0f - q.x * q.x, 0.0f), 0.72f);

    const float drift = 0.82f * t;
    const float waveY = envelope
        * (0.247f * std::sin(1.48f * q.x + drift) + 0.055f * std::sin(3.2f * q.x - 0.43f * drift + 1.1f));
    // Signed height above the wave line. The bells below are centred on it, except the upper veil
    // at +0.105 and the lower one at -0.115.
    const float delta = q.y - waveY;
    const float band = 0.151f;
    const float membrane = std::exp(-(delta * delta) / (band * band)) * envelope;
    const float upperVeil = std::exp(-((delta - 0.105f) * (delta - 0.105f)) / (2.4f * band * band)) * envelope;
    const float lowerVeil = std::exp(-((delta + 0.115f) * (delta + 0.115f)) / (2.8f * band * band)) * envelope;
    const float crest = std::exp(-(delta * delta) / 0.0026f) * envelope;

    // Height of a unit sphere's surface above this point: 1 at the centre, 0.8 at a distance of
    // 0.6, and 0 at the edge and beyond.
    const float depth = std::sqrt(std::max(1.0f - std::clamp(dot(q, q), 0.0f, 1.0f), 0.0f));

    Vec3 color = mix(ink, purple * 0.34f, smoothstep(-0.82f, 0.82f, q.y));
    color = mix(color, cyan, upperVeil * 0.72f);
    color = mix(color, pink, lowerVeil * 0.68f);
    color = color + mix(cyan, pink, 0.46f) * (membrane * 0.38f);
    color = color + crestTint * (crest * 0.18f);
    color = color * (0.58f + 0.42f * depth);

    const float rim = std::pow(1.0f - depth, 2.2f);
    const float qLength = std::sqrt(dot(q, q));
    // The centre has no direction, so a fixed one stands in; rim is 0 there and the choice does
    // not show.
    const Vec2 normal = qLength > 0.001f ? Vec2{q.x / qLength, q.y / qLength} : Vec2{0.0f, 1.0f};
    const float cool = std::pow(std::max(dot(normal, normalized({-0.68f, 0.73f})), 0.0f), 4.0f);
    const float warm = std::pow(std::max(dot(normal, normalized({0.74f, -0.67f})), 0.0f), 5.0f);
    color = color + cyan * (rim * cool * 0.78f);
    color = color + pink * (rim * warm * 0.64f);
    color = color + white * (rim * cool * 0.25f);

    const float pulse = 0.96f + 0.04f * std::sin(0.72f * t);
    color = color * (pulse * 1.35f);
    // The gain of 1.35 can push a part above 1. Clamping before the multiplication by alpha keeps
    // each part no larger than the alpha, as premultiplied colour requires.
    color = {std::clamp(color.r, 0.0f, 1.0f), std::clamp(color.g, 0.0f, 1.0f), std::clamp(color.b, 0.0f, 1.0f)};

    return {color.r * sphereAlpha, color.g * sphereAlpha, color.b * sphereAlpha, sphereAlpha};
}

QRgb LiquidOrbShading::pixel(int x, int y, QSize size, float time)
{
    const float width = float(size.width());
    const float height = float(size.height());
    // Rows count downwards while v grows upwards, hence the flip: row 0 of a 100 pixel high view
    // gives v = 0.995. Both sides of the size must be above zero.
    const Color color = shade((float(x) + 0.5f) / width, 1.0f - (float(y) + 0.5f) / height, width, height, time);
    return qRgba(toByte(color.red), toByte(color.green), toByte(color.blue), toByte(color.alpha));
}
