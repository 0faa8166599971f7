/*
 * Supplies the GLSL text that initFixedFunction compiles and links, with uploadUniforms feeding
 * its uniforms before a draw. The vertex stage takes a position to eye space, works out colour and
 * texture coordinates there, and then projects. It hands the colour on twice, interpolated and
 * flat, and the fragment stage picks one, applies unit 0, then unit 1 to that result, and last the
 * line coverage. Uniform names and the mode numbers for texture generation and environment are
 * shared with the C++ side, so a change to either must be made in both places.
 */
#pragma once

// The fixed-function pipeline the piece relies on, as one pair of GLSL ES 3.00 shaders:
// transform, one light per vertex, texture-coordinate generation, two texture units with
// modulate and add, flat or smooth colour, and the coverage of antialiased wide lines.

namespace quorvane::fixedfunction {

// The #version line must come first, so it follows the opening quote directly. A light with w = 0
// is a direction; otherwise its position is divided by w. Lit alpha comes from the material's
// diffuse alone. For the sphere map, a normal facing the viewer head-on reflects to (0, 0, 1), so
// m = 4 and the coordinate is (0.5, 0.5). Line offsets are in pixels: 3 pixels in a 600 wide
// viewport are 3 * 2 / 600 = 0.01, multiplied by w so that the perspective divide cancels out.
inline constexpr const char* vertexShaderSource = R"(#version 300 es
precision highp float;
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec4 aColor;
layout(location = 2) in vec3 aNormal;
layout(location = 3) in vec2 aTexCoord0;
layout(location = 4) in vec2 aTexCoord1;
layout(location = 5) in vec3 aLine;

uniform mat4 uModelView;
uniform mat4 uProjection;
uniform mat3 uNormalMatrix;
uniform vec2 uViewportSize;
uniform bool uLighting;
uniform vec4 uLightPosition;
uniform vec4 uLightDiffuse;
uniform vec4 uLightAmbient;
uniform vec4 uSceneColor;
uniform vec4 uMaterialAmbient;
uniform vec4 uMaterialDiffuse;
uniform ivec2 uTexGen0;
uniform ivec2 uTexGen1;
uniform vec4 uPlanes[4];
uniform bool uLine;

out vec4 vColor;
flat out vec4 vFlatColor;
out vec2 vTexCoord0;
out vec2 vTexCoord1;
out float vEdge;

// 1 object linear, 2 eye linear, 3 sphere map, 0 the coordinate as given.
float generate(int mode, vec4 plane, vec4 object, vec4 eye, float sphere, float given) {
    if (mode == 1) return dot(plane, object);
    if (mode == 2) return dot(plane, eye);
    if (mode == 3) return sphere;
    return given;
}

void main() {
    vec4 object = vec4(aPosition, 1.0);
    vec4 eye = uModelView * object;
    // Normals are not renormalised (GL_NORMALIZE is never on).
    vec3 normal = uNormalMatrix * aNormal;
    vec4 color = aColor;
    if (uLighting) {
        vec3 toLight = uLightPosition.w != 0.0
            ? uLightPosition.xyz / uLightPosition.w - eye.xyz / eye.w
            : uLightPosition.xyz;
        float diffuse = max(dot(normal, normalize(toLight)), 0.0);
        color = uSceneColor + uLightAmbient * uMaterialAmbient
            + diffuse * uLightDiffuse * uMaterialDiffuse;
        color.a = uMaterialDiffuse.a;
        color = clamp(color, 0.0, 1.0);
    }
    vec3 u = normalize(eye.xyz);
    vec3 r = u - 2.0 * normal * dot(normal, u);
    float m = 2.0 * sqrt(r.x * r.x + r.y * r.y + (r.z + 1.0) * (r.z + 1.0));
    vec2 sphere = r.xy / m + 0.5;
    vTexCoord0 = vec2(generate(uTexGen0.x, uPlanes[0], object, eye, sphere.x, aTexCoord0.x),
                      generate(uTexGen0.y, uPlanes[1], object, eye, sphere.y, aTexCoord0.y));
    vTexCoord1 = vec2(generate(uTexGen1.x, uPlanes[2], object, eye, sphere.x, aTexCoord1.x),
                      generate(uTexGen1.y, uPlanes[3], object, eye, sphere.y, aTexCoord1.y));
    gl_Position = uProjection * eye;
    // Wide lines arrive as quads: each corner is pushed sideways by whole pixels.
    if (uLine) gl_Position.xy += aLine.xy * 2.0 / uViewportSize * gl_Position.w;
    vEdge = aLine.z;
    vColor = color;
    vFlatColor = color;
    gl_PointSize = 1.0;
}
)";

// In sampleUnit, x is the position in texels counted from the first texel's centre. With width 4
// and one clamped axis, u = 0 gives x = -0.5, so half of the result is border; u = 0.125 gives x =
// 0 and no border. An axis that is not clamped keeps its coordinate and adds nothing to outside.
// Units with environment 0 are not sampled at all.
inline constexpr const char* fragmentShaderSource = R"(#version 300 es
precision highp float;
in vec4 vColor;
flat in vec4 vFlatColor;
in vec2 vTexCoord0;
in vec2 vTexCoord1;
in float vEdge;

uniform bool uFlat;
uniform int uEnv0;
uniform int uEnv1;
uniform sampler2D uSampler0;
uniform sampler2D uSampler1;
uniform vec4 uClamp0;
uniform vec4 uClamp1;
uniform vec4 uBorder0;
uniform vec4 uBorder1;
uniform bool uLine;
uniform float uHalfWidth;

out vec4 fragColor;

// GL_CLAMP with linear filtering: the outer half texel fades into the border colour.
// clampInfo.xy marks the clamped axes, clampInfo.zw is the texture's size.
vec4 sampleUnit(sampler2D s, vec2 uv, vec4 clampInfo, vec4 border) {
    if (clampInfo.x == 0.0 && clampInfo.y == 0.0) return texture(s, uv);
    vec2 c = mix(uv, clamp(uv, 0.0, 1.0), clampInfo.xy);
    vec4 texel = texture(s, c);
    vec2 x = c * clampInfo.zw - 0.5;
    vec2 outside = (max(-x, 0.0) + max(x - (clampInfo.zw - 1.0), 0.0)) * clampInfo.xy;
    return mix(border, texel, (1.0 - outside.x) * (1.0 - outside.y));
}

// 1 GL_MODULATE, 2 GL_ADD, 3 GL_REPLACE, 0 the unit is off.
vec4 combine(int env, vec4 previous, vec4 texel) {
    if (env == 1) return previous * texel;
    if (env == 2) return vec4(min(previous.rgb + texel.rgb, 1.0), previous.a * texel.a);
    if (env == 3) return texel;
    return previous;
}

void main() {
    vec4 color = uFlat ? vFlatColor : vColor;
    if (uEnv0 != 0) color = combine(uEnv0, color, sampleUnit(uSampler0, vTexCoord0, uClamp0, uBorder0));
    if (uEnv1 != 0) color = combine(uEnv1, color, sampleUnit(uSampler1, vTexCoord1, uClamp1, uBorder1));
    if (uLine) color.a *= clamp(uHalfWidth + 0.5 - abs(vEdge), 0.0, 1.0);
    fragColor = color;
}
)";

}  // namespace quorvane::fixedfunction
