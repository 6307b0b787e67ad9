#version 440

// The neon glow in one pass: the item's shape in the glow colour, blurred
// twice (a wide faint halo and a narrow brighter one), under the item itself.
// The effect covers the item plus `pad` points on every side.

layout(location = 0) in vec2 qt_TexCoord0;
layout(location = 0) out vec4 fragColor;

layout(std140, binding = 0) uniform buf {
    mat4 qt_Matrix;
    float qt_Opacity;
    vec4 glowColor;
    vec2 itemSize;
    float pad;
    float glowRadius;
};

layout(binding = 1) uniform sampler2D source;

// The item's alpha at `point` (in points, item coordinates); clear outside it.
float alphaAt(vec2 point)
{
    vec2 uv = point / itemSize;
    vec2 inside = step(vec2(0.0), uv) * step(uv, vec2(1.0));
    return texture(source, uv).a * inside.x * inside.y;
}

// A Gaussian of deviation `deviation` from 3 x 3 filtered taps 1.2
// deviations apart (weights: the Gaussian at the taps, normalised).
float blurredAlpha(vec2 point, float deviation)
{
    const float side = 0.48675226;   // exp(-0.5 * 1.44)
    const float corner = 0.23692776; // side * side
    const float total = 1.0 + 4.0 * side + 4.0 * corner;
    float d = 1.2 * deviation;
    float axes = alphaAt(point + vec2(d, 0.0)) + alphaAt(point - vec2(d, 0.0))
        + alphaAt(point + vec2(0.0, d)) + alphaAt(point - vec2(0.0, d));
    float corners = alphaAt(point + vec2(d, d)) + alphaAt(point - vec2(d, d))
        + alphaAt(point + vec2(d, -d)) + alphaAt(point - vec2(d, -d));
    return (alphaAt(point) + side * axes + corner * corners) / total;
}

void main()
{
    vec2 point = qt_TexCoord0 * (itemSize + 2.0 * pad) - pad;
    vec2 uv = point / itemSize;
    vec2 inside = step(vec2(0.0), uv) * step(uv, vec2(1.0));
    vec4 item = texture(source, uv) * inside.x * inside.y;
    vec4 glow = vec4(0.0);
    if (glowRadius > 0.0) {
        vec4 tint = vec4(glowColor.rgb * glowColor.a, glowColor.a);
        float wide = 0.14 * blurredAlpha(point, glowRadius / 2.0);
        float narrow = 0.38 * blurredAlpha(point, 0.45 * glowRadius / 2.0);
        glow = tint * narrow + (1.0 - tint.a * narrow) * (tint * wide);
    }
    fragColor = (item + (1.0 - item.a) * glow) * qt_Opacity;
}
