#version 440
// A floor's glow: 9 filtered taps of the source alpha, tinted, under the item.
layout(location = 0) in vec2 qt_TexCoord0;
layout(location = 0) out vec4 fragColor;
layout(std140, binding = 0) uniform buf {
    mat4 qt_Matrix;
    float qt_Opacity;
    vec4 glowColor;
    float spread;
};
layout(binding = 1) uniform sampler2D source;
float tap(vec2 uv) {
    vec2 inside = step(vec2(0.0), uv) * step(uv, vec2(1.0));
    return texture(source, uv).a * inside.x * inside.y;
}
void main() {
    vec2 uv = qt_TexCoord0;
    float s = spread;
    float a = tap(uv) + 0.5 * (tap(uv + vec2(s, 0.0)) + tap(uv - vec2(s, 0.0)) + tap(uv + vec2(0.0, s)) + tap(uv - vec2(0.0, s)))
        + 0.25 * (tap(uv + vec2(s, s)) + tap(uv - vec2(s, s)) + tap(uv + vec2(s, -s)) + tap(uv - vec2(s, -s)));
    a /= 4.0;
    vec4 item = texture(source, uv);
    vec4 glow = vec4(glowColor.rgb * glowColor.a, glowColor.a) * a;
    fragColor = (item + (1.0 - item.a) * glow) * qt_Opacity;
}
