#version 440

// The liquid orb: a dark liquid sphere with a drifting glowing wave inside,
// rim lights and a cyan halo, drawn over the whole item. Lengths are in units
// of the item's half-height, y upwards, angles in radians. The output is
// premultiplied by its alpha, as Qt Quick blends. Design/LiquidOrbShading.cpp
// computes the same on the processor; keep the two in step.

layout(location = 0) in vec2 qt_TexCoord0;
layout(location = 0) out vec4 fragColor;

layout(std140, binding = 0) uniform buf {
    mat4 qt_Matrix;
    float qt_Opacity;
    // The item's size in pixels.
    vec2 pixelSize;
    // Seconds since the orb began.
    float time;
};

const vec3 deepInk = vec3(0.035, 0.012, 0.055);
const vec3 cyan = vec3(0.0, 0.85, 1.0);
const vec3 recognitionPink = vec3(1.0, 0.0, 0.43);
const vec3 purple = vec3(0.557, 0.486, 1.0);

void main()
{
    vec2 uv = vec2(qt_TexCoord0.x, 1.0 - qt_TexCoord0.y);
    vec2 p = uv * 2.0 - 1.0;
    p.x *= pixelSize.x / max(pixelSize.y, 1.0);

    float r = length(p);
    float a = atan(p.y, p.x);
    float t = time * 0.95;

    float contour = 0.010 * sin(2.0 * a + 0.27 * t) + 0.004 * sin(4.0 * a - 0.16 * t + 2.1);
    float radius = 0.91 + contour;
    float sphereAlpha = 1.0 - smoothstep(radius - 0.025, radius + 0.018, r);

    if (sphereAlpha <= 0.001) {
        float halo = (1.0 - smoothstep(radius, radius + 0.15, r)) * 0.24;
        fragColor = vec4(cyan * (halo * halo), halo) * qt_Opacity;
        return;
    }

    vec2 q = p / max(radius, 0.001);
    float envelope = pow(max(1.0 - q.x * q.x, 0.0), 0.72);

    float drift = 0.82 * t;
    float waveY = envelope * (0.247 * sin(1.48 * q.x + drift) + 0.055 * sin(3.2 * q.x - 0.43 * drift + 1.1));
    float delta = q.y - waveY;
    float band = 0.151;
    float membrane = exp(-(delta * delta) / (band * band)) * envelope;
    float upperVeil = exp(-((delta - 0.105) * (delta - 0.105)) / (2.4 * band * band)) * envelope;
    float lowerVeil = exp(-((delta + 0.115) * (delta + 0.115)) / (2.8 * band * band)) * envelope;
    float crest = exp(-(delta * delta) / 0.0026) * envelope;

    float depth = sqrt(max(1.0 - clamp(dot(q, q), 0.0, 1.0), 0.0));

    vec3 color = mix(deepInk, purple * 0.34, smoothstep(-0.82, 0.82, q.y));
    color = mix(color, cyan, upperVeil * 0.72);
    color = mix(color, recognitionPink, lowerVeil * 0.68);
    color += mix(cyan, recognitionPink, 0.46) * (membrane * 0.38);
    color += vec3(1.0, 0.93, 0.98) * (crest * 0.18);
    color *= 0.58 + 0.42 * depth;

    float rim = pow(1.0 - depth, 2.2);
    float qLength = length(q);
    vec2 normal = qLength > 0.001 ? q / qLength : vec2(0.0, 1.0);
    float cool = pow(max(dot(normal, normalize(vec2(-0.68, 0.73))), 0.0), 4.0);
    float warm = pow(max(dot(normal, normalize(vec2(0.74, -0.67))), 0.0), 5.0);
    color += cyan * (rim * cool * 0.78);
    color += recognitionPink * (rim * warm * 0.64);
    color += vec3(1.0) * (rim * cool * 0.25);

    float pulse = 0.96 + 0.04 * sin(0.72 * t);
    color = clamp(color * (pulse * 1.35), 0.0, 1.0);

    fragColor = vec4(color * sphereAlpha, sphereAlpha) * qt_Opacity;
}
