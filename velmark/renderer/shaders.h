// The renderer's shader sources.
#pragma once

namespace velmark::renderer::shaders {

// These GLSL 3.30 sources form three programs. The depth pair writes only depth, as seen through
// u_light_view_projection. The scene pair projects a shifted copy of the surface point through a
// uniform of the same name and compares it with u_shadow_map, so both need the same matrix for the
// shadows to line up. The line pair draws coloured vertices without lighting. Positions are at
// location 0 in all three, but location 1 is a normal for the scene and a colour for lines, so
// those two need different vertex layouts.
inline constexpr const char *scene_vertex = R"(#version 330 core
layout(location = 0) in vec3 a_position;
layout(location = 1) in vec3 a_normal;
layout(location = 2) in vec2 a_uv;
uniform mat4 u_view_projection;
uniform mat4 u_light_view_projection;
uniform float u_uv_scale;
uniform vec3 u_to_light;
uniform float u_normal_offset;
uniform float u_depth_offset;
out vec3 v_position;
out vec3 v_normal;
out vec2 v_uv;
out vec4 v_light;
void main() {
    v_position = a_position;
    v_normal = a_normal;
    v_uv = a_uv * u_uv_scale;
    // Moving the looked-up point off the surface keeps a face from shadowing itself.
    vec3 offset = a_normal * u_normal_offset + u_to_light * u_depth_offset;
    v_light = u_light_view_projection * vec4(a_position + offset, 1.0);
    gl_Position = u_view_projection * vec4(a_position, 1.0);
}
)";

// Light is summed in linear colour, then tone mapped and encoded as sRGB last. Roughness is held
// at 0.089 or more because d_ggx at noh = 1 comes to 1 / (PI * roughness^4): 0.089 gives a peak
// near 5000, 0 would divide by zero. u_flags is a bit set, so 5 means base and normal textures
// without u_mr_texture. Where texture coordinates do not vary on screen, perturbed_normal keeps
// the plain normal. Points beyond the shadow map's sides or far end count as lit; inside, nine
// comparisons are averaged, so three blocked and six clear give 6/9.
inline constexpr const char *scene_fragment = R"(#version 330 core
in vec3 v_position;
in vec3 v_normal;
in vec2 v_uv;
in vec4 v_light;
uniform vec4 u_base_colour;
uniform vec3 u_emissive;
uniform float u_roughness;
uniform float u_metallic;
uniform int u_flags;
uniform sampler2D u_base_texture;
uniform sampler2D u_mr_texture;
uniform sampler2D u_normal_texture;
uniform sampler2DShadow u_shadow_map;
uniform vec3 u_eye;
uniform vec3 u_to_light;
uniform vec3 u_sun;
uniform vec3 u_ambient;
uniform int u_shadows;
uniform float u_shadow_texel;
out vec4 frag_colour;

const float PI = 3.14159265;
const int HAS_BASE = 1;
const int HAS_MR = 2;
const int HAS_NORMAL = 4;

// Tangents from the screen-space change of position and texture coordinate.
vec3 perturbed_normal(vec3 n, vec3 map) {
    vec3 dp1 = dFdx(v_position), dp2 = dFdy(v_position);
    vec2 duv1 = dFdx(v_uv), duv2 = dFdy(v_uv);
    vec3 dp2perp = cross(dp2, n), dp1perp = cross(n, dp1);
    vec3 t = dp2perp * duv1.x + dp1perp * duv2.x;
    vec3 b = dp2perp * duv1.y + dp1perp * duv2.y;
    float m = max(dot(t, t), dot(b, b));
    if (!(m > 0.0))
        return n;
    float s = inversesqrt(m);
    return normalize(mat3(t * s, b * s, n) * map);
}

float d_ggx(float noh, float a) {
    float a2 = a * a;
    float f = noh * noh * (a2 - 1.0) + 1.0;
    return a2 / (PI * f * f);
}

float v_smith(float nov, float nol, float a) {
    float a2 = a * a;
    float gv = nol * sqrt(nov * nov * (1.0 - a2) + a2);
    float gl = nov * sqrt(nol * nol * (1.0 - a2) + a2);
    return 0.5 / max(gv + gl, 1e-5);
}

vec3 env_brdf(vec3 f0, float roughness, float nov) {
    const vec4 c0 = vec4(-1.0, -0.0275, -0.572, 0.022);
    const vec4 c1 = vec4(1.0, 0.0425, 1.04, -0.04);
    vec4 r = roughness * c0 + c1;
    float a004 = min(r.x * r.x, exp2(-9.28 * nov)) * r.x + r.y;
    vec2 ab = vec2(-1.04, 1.04) * a004 + r.zw;
    return f0 * ab.x + ab.y;
}

float sun_visibility() {
    if (u_shadows == 0)
        return 1.0;
    vec3 p = v_light.xyz / v_light.w * 0.5 + 0.5;
    if (p.x < 0.0 || p.x > 1.0 || p.y < 0.0 || p.y > 1.0 || p.z > 1.0)
        return 1.0;
    float sum = 0.0;
    for (int y = -1; y <= 1; ++y)
        for (int x = -1; x <= 1; ++x)
            sum += texture(u_shadow_map, vec3(p.xy + vec2(x, y) * u_shadow_texel, p.z));
    return sum / 9.0;
}

vec3 aces(vec3 x) {
    return clamp((x * (2.51 * x + 0.03)) / (x * (2.43 * x + 0.59) + 0.14), 0.0, 1.0);
}

vec3 to_srgb(vec3 c) {
    return mix(c * 12.92, 1.055 * pow(c, vec3(1.0 / 2.4)) - 0.055, step(0.0031308, c));
}

void main() {
    vec4 base = u_base_colour;
    if ((u_flags & HAS_BASE) != 0)
        base *= texture(u_base_texture, v_uv);
    float roughness = u_roughness, metallic = u_metallic;
    if ((u_flags & HAS_MR) != 0) {
        vec4 mr = texture(u_mr_texture, v_uv);
        roughness *= mr.g;
        metallic *= mr.b;
    }
    roughness = clamp(roughness, 0.089, 1.0);
    float a = roughness * roughness;
    vec3 n = normalize(v_normal);
    if (!gl_FrontFacing)
        n = -n;
    if ((u_flags & HAS_NORMAL) != 0)
        n = perturbed_normal(n, texture(u_normal_texture, v_uv).xyz * 2.0 - 1.0);
    vec3 v = normalize(u_eye - v_position);
    vec3 l = u_to_light;
    vec3 h = normalize(v + l);
    float nov = max(dot(n, v), 1e-4);
    float nol = clamp(dot(n, l), 0.0, 1.0);
    float noh = clamp(dot(n, h), 0.0, 1.0);
    float voh = clamp(dot(v, h), 0.0, 1.0);
    vec3 f0 = mix(vec3(0.04), base.rgb, metallic);
    vec3 diffuse = base.rgb * (1.0 - metallic);
    vec3 f = f0 + (1.0 - f0) * pow(1.0 - voh, 5.0);
    vec3 specular = d_ggx(noh, a) * v_smith(nov, nol, a) * f;
    vec3 direct = (diffuse / PI + specular) * u_sun * nol * sun_visibility();
    vec3 ambient = (diffuse + env_brdf(f0, roughness, nov)) * u_ambient;
    vec3 colour = direct + ambient + u_emissive;
    frag_colour = vec4(to_srgb(aces(colour)), base.a);
}
)";

// Reads only location 0, so a mesh laid out for scene_vertex can be drawn with it unchanged. There
// is no model matrix: positions must already be in the space the light matrix expects. The shadow
// offset is applied in scene_vertex, not here.
inline constexpr const char *depth_vertex = R"(#version 330 core
layout(location = 0) in vec3 a_position;
uniform mat4 u_light_view_projection;
void main() { gl_Position = u_light_view_projection * vec4(a_position, 1.0); }
)";

// The empty body is enough: depth comes from gl_Position during rasterisation, and no colour
// output is declared because nothing reads one.
inline constexpr const char *depth_fragment = R"(#version 330 core
void main() {}
)";

inline constexpr const char *line_vertex = R"(#version 330 core
layout(location = 0) in vec3 a_position;
layout(location = 1) in vec3 a_colour;
uniform mat4 u_view_projection;
out vec3 v_colour;
void main() {
    v_colour = a_colour;
    gl_Position = u_view_projection * vec4(a_position, 1.0);
    // a hair nearer than the ground they lie on, so that they do not flicker with it
    gl_Position.z -= 1e-5 * gl_Position.w;
}
)";

// Line colours are given as sRGB and the window stores sRGB: they pass through unchanged.
inline constexpr const char *line_fragment = R"(#version 330 core
in vec3 v_colour;
out vec4 frag_colour;
void main() { frag_colour = vec4(v_colour, 1.0); }
)";

} // namespace velmark::renderer::shaders
