#version 440

// One direction of a separable Gaussian blur (SoftBlur draws two passes: across,
// into a texture, then down). The taps lie `spread` texels apart and reach
// `kernelRadius` taps to each side; each weighs the Gaussian of deviation
// `deviation` (in taps) at its distance, and the weights are normalised.
//
// With `paired` (taps one texel apart) two neighbouring texels are read in one
// filtered fetch, placed between them by their weights: the same sum at about
// half the fetches. An even radius reads the centre alone and the pairs (1, 2),
// (3, 4), ...; an odd one reads (-1, 0) together, +1 alone, then (2, 3), (4, 5), ...
//
// With `alphaOnly` the result is the blurred alpha over `thickness`, clamped,
// in the colour `color` (the pass of a shadow).

layout(location = 0) in vec2 qt_TexCoord0;
layout(location = 0) out vec4 fragColor;

layout(std140, binding = 0) uniform buf {
    mat4 qt_Matrix;
    float qt_Opacity;
    vec2 dirstep;
    float spread;
    float kernelRadius;
    float deviation;
    float paired;
    float alphaOnly;
    vec4 color;
    float thickness;
};

layout(binding = 1) uniform sampler2D source;

// The Gaussian's weights follow from one tap to the next by two products
// (w(k + 1) = w(k) * q, then q *= c), not an exp() per tap and pixel.
void main()
{
    vec2 tap = dirstep * spread;
    float radius = floor(kernelRadius + 0.5);
    float falloff = 1.0 / (2.0 * deviation * deviation);
    float c = exp(-2.0 * falloff);
    vec2 uv = qt_TexCoord0;
    vec4 sum = texture(source, uv);
    float total = 1.0;

    if (paired > 0.5) {
        float first = 1.0;
        if (mod(radius, 2.0) > 0.5) {
            // -1 and 0 in one fetch, +1 alone.
            float side = exp(-falloff);
            float both = side + 1.0;
            sum = both * texture(source, uv - tap * (side / both)) + side * texture(source, uv + tap);
            total = both + side;
            first = 2.0;
        }
        float weight = exp(-falloff * first * first);
        float q = exp(-falloff * (2.0 * first + 1.0));
        for (float near = first; near < radius; near += 2.0) {
            float nearWeight = weight;
            weight *= q;
            q *= c;
            float farWeight = weight;
            weight *= q;
            q *= c;
            float pair = nearWeight + farWeight;
            if (pair > 0.0) {
                vec2 offset = tap * (near + farWeight / pair);
                sum += pair * (texture(source, uv + offset) + texture(source, uv - offset));
                total += 2.0 * pair;
            }
        }
    } else {
        float weight = 1.0;
        float q = exp(-falloff);
        for (float at = 1.0; at <= radius; at += 1.0) {
            weight *= q;
            q *= c;
            sum += weight * (texture(source, uv + tap * at) + texture(source, uv - tap * at));
            total += 2.0 * weight;
        }
    }

    sum /= total;
    if (alphaOnly > 0.5)
        fragColor = color * clamp(sum.a / thickness, 0.0, 1.0) * qt_Opacity;
    else
        fragColor = sum * qt_Opacity;
}
