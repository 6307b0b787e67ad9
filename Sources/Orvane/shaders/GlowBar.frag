#version 440

// One bar of the large playing indicator with its glow, in one pass and
// without a texture: a rounded rectangle filled with a vertical gradient
// (top colour at the top), over the soft halo that a Gaussian blur of its
// shape leaves, tinted. The bar is centred in the item, which leaves room for
// the halo around it. Lengths are in pixels. Premultiplied output.

layout(location = 0) in vec2 qt_TexCoord0;
layout(location = 0) out vec4 fragColor;

layout(std140, binding = 0) uniform buf {
    mat4 qt_Matrix;
    float qt_Opacity;
    vec2 pixelSize;
    vec2 barSize;
    float cornerRadius;
    float deviation;
    vec4 topColor;
    vec4 bottomColor;
    vec4 glowColor;
};

float roundedBoxDistance(vec2 p, vec2 halfSize, float radius)
{
    vec2 q = abs(p) - halfSize + vec2(radius);
    return length(max(q, 0.0)) + min(max(q.x, q.y), 0.0) - radius;
}

// The share of a blurred edge's full strength at signed distance d from the
// edge (inside negative): half the complementary error function of
// d / (deviation * sqrt(2)), after Abramowitz and Stegun 7.1.27.
float blurredEdge(float d, float deviation)
{
    float x = abs(d) / (deviation * 1.41421356);
    float p = 1.0 + x * (0.278393 + x * (0.230389 + x * (0.000972 + x * 0.078108)));
    float tail = 0.5 / (p * p * p * p);
    return d >= 0.0 ? tail : 1.0 - tail;
}

void main()
{
    vec2 p = (qt_TexCoord0 - 0.5) * pixelSize;
    float d = roundedBoxDistance(p, 0.5 * barSize, min(cornerRadius, 0.5 * min(barSize.x, barSize.y)));
    float cover = clamp(0.5 - d, 0.0, 1.0);
    // Colours arrive premultiplied by their alpha.
    vec4 glow = glowColor * blurredEdge(d, max(deviation, 0.001));
    float along = clamp(p.y / max(barSize.y, 1.0) + 0.5, 0.0, 1.0);
    vec3 fill = mix(topColor.rgb, bottomColor.rgb, along);
    vec4 bar = vec4(fill, 1.0) * cover;
    fragColor = (bar + glow * (1.0 - bar.a)) * qt_Opacity;
}
