// Writes the texture sets that the built-in materials name: for each set a folder with
// color.jpg, normal.jpg, rough.jpg (512 x 512) and thumb.jpg (128 x 128), drawn procedurally by
// the set's kind of surface. Every pattern wraps around, and every random value comes from the
// set's name, so two runs write the same bytes.
//
// Usage: texgen <materials folder>
//
// [SECTION] noise      hashing, tileable value noise and cells
// [SECTION] patterns   one function per kind of surface
// [SECTION] images     height to normals, JPEG files
// [SECTION] main
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <fmt/core.h>
#include <turbojpeg.h>

#include "velbase/document/materials.h"

namespace {

namespace fs = std::filesystem;

constexpr int size = 512;
constexpr int thumb_size = 128;
constexpr int jpeg_quality = 90;
constexpr float pi = 3.14159265358979f;

// ---------------------------------------------------------------------------------------------
// [SECTION] noise

std::uint32_t hash(std::uint32_t x) {
    x ^= x >> 16;
    x *= 0x7feb352du;
    x ^= x >> 15;
    x *= 0x846ca68bu;
    x ^= x >> 16;
    return x;
}

std::uint32_t hash(std::uint32_t seed, int a, int b) {
    return hash(seed ^ hash(std::uint32_t(a) * 0x9e3779b9u ^ hash(std::uint32_t(b) + 0x632be5abu)));
}

float unit(std::uint32_t h) {
    return float(h >> 8) / float(1u << 24);
}

int wrap(int i, int period) {
    return ((i % period) + period) % period;
}

float smooth(float t) {
    return t * t * (3 - 2 * t);
}

float mix(float a, float b, float t) {
    return a + (b - a) * t;
}

// Value noise in [0, 1) over the unit tile with `period` lattice cells across it, so that it
// wraps at the tile's edges; u and v are tile fractions.
float value_noise(std::uint32_t seed, float u, float v, int pu, int pv) {
    const float x = u * float(pu), y = v * float(pv);
    const int x0 = int(std::floor(x)), y0 = int(std::floor(y));
    const float fx = smooth(x - float(x0)), fy = smooth(y - float(y0));
    auto at = [&](int i, int j) { return unit(hash(seed, wrap(i, pu), wrap(j, pv))); };
    return mix(mix(at(x0, y0), at(x0 + 1, y0), fx), mix(at(x0, y0 + 1), at(x0 + 1, y0 + 1), fx),
               fy);
}

// Octaves doubling the lattice, centred on 0, roughly in [-0.5, 0.5].
float fbm(std::uint32_t seed, float u, float v, int pu, int pv, int octaves) {
    float sum = 0, amp = 0.5f, norm = 0;
    for (int o = 0; o < octaves; ++o) {
        sum += amp * (value_noise(seed + std::uint32_t(o) * 101u, u, v, pu << o, pv << o) - 0.5f);
        norm += amp;
        amp *= 0.5f;
    }
    return sum / norm;
}

// The nearest and second nearest of one jittered point per cell, in cell units, and the
// nearest's cell; the grid wraps at the tile's edges.
struct Cells {
    float f1 = 9, f2 = 9;
    std::uint32_t id = 0;
};

Cells cells(std::uint32_t seed, float u, float v, int period) {
    const float x = u * float(period), y = v * float(period);
    const int cx = int(std::floor(x)), cy = int(std::floor(y));
    Cells out;
    for (int j = -1; j <= 1; ++j)
        for (int i = -1; i <= 1; ++i) {
            const int gx = wrap(cx + i, period), gy = wrap(cy + j, period);
            const std::uint32_t h = hash(seed, gx, gy);
            const float px = float(cx + i) + 0.15f + 0.7f * unit(h);
            const float py = float(cy + j) + 0.15f + 0.7f * unit(hash(h));
            const float d = std::hypot(px - x, py - y);
            if (d < out.f1) {
                out.f2 = out.f1;
                out.f1 = d;
                out.id = h;
            } else if (d < out.f2) {
                out.f2 = d;
            }
        }
    return out;
}

// One unit of a bond of bricks, pavers or tiles: rows of `cols` units, each row shifted by
// `shift` of a unit; distance to the unit's nearest edge in units of its height.
struct Unit {
    float edge = 0;   // 0 at the joint, growing inwards
    float across = 0; // position along the row within the unit, 0 to 1
    float down = 0;   // position down the unit, 0 to 1
    std::uint32_t id = 0;
};

Unit bond(std::uint32_t seed, float u, float v, int cols, int rows, float shift) {
    const float y = v * float(rows);
    const int row = int(std::floor(y));
    const float x = u * float(cols) + shift * float(row);
    const int col = int(std::floor(x));
    Unit out;
    out.across = x - float(col);
    out.down = y - float(row);
    // Along the row a unit is rows / cols of its height long.
    out.edge = std::min(std::min(out.down, 1 - out.down),
                        std::min(out.across, 1 - out.across) * float(rows) / float(cols));
    out.id = hash(seed, wrap(col, cols), wrap(row, rows));
    return out;
}

// ---------------------------------------------------------------------------------------------
// [SECTION] patterns

// A pixel of a set before colouring: brightness around 1 (times the set's colour), a hue shift
// towards `warm` (a second colour), height 0 to 1 and roughness 0 to 1.
struct Sample {
    float shade = 1;
    float warm = 0;
    float height = 0.5f;
    float rough = 0.85f;
};

struct Style {
    std::uint32_t seed = 0;
    float variant = 0; // 0 to 1 from the name, picks among the variants of a kind
};

float clamp01(float x) {
    return std::clamp(x, 0.0f, 1.0f);
}

// Joints sink and show darker mortar; the unit rises with a small bevel.
Sample jointed(const Unit &b, float joint, float bevel, float mortar_shade) {
    Sample s;
    if (b.edge < joint) {
        s.shade = mortar_shade;
        s.height = 0.1f;
        s.rough = 0.95f;
        return s;
    }
    s.height = 0.6f + 0.4f * clamp01((b.edge - joint) / bevel);
    return s;
}

Sample asphalt(const Style &st, float u, float v) {
    Sample s;
    const float grain = fbm(st.seed, u, v, 96, 96, 3);
    const Cells c = cells(st.seed + 7, u, v, 90);
    const float stone = c.f1 < 0.28f ? 0.25f * unit(c.id) : 0;
    const float patches = fbm(st.seed + 3, u, v, 4, 4, 3);
    s.shade = 1 + 0.5f * grain + stone + 0.2f * patches;
    s.height = clamp01(0.5f + grain + stone);
    s.rough = 0.9f + 0.1f * grain;
    return s;
}

Sample concrete(const Style &st, float u, float v) {
    Sample s;
    const float mottle = fbm(st.seed, u, v, 4, 4, 5);
    const float fine = fbm(st.seed + 1, u, v, 128, 128, 2);
    const Cells c = cells(st.seed + 2, u, v, 40);
    const float pit = c.f1 < 0.09f ? 1 - c.f1 / 0.09f : 0;
    s.shade = 1 + 0.22f * mottle + 0.12f * fine - 0.25f * pit;
    s.height = clamp01(0.6f + 0.3f * mottle + 0.2f * fine - 0.4f * pit);
    s.rough = 0.85f + 0.1f * fine;
    return s;
}

Sample plaster(const Style &st, float u, float v) {
    Sample s;
    const float broad = fbm(st.seed, u, v, 8, 8, 5);
    const float fine = fbm(st.seed + 1, u, v, 64, 64, 3);
    s.shade = 1 + 0.1f * broad + 0.08f * fine;
    s.height = clamp01(0.5f + 0.5f * broad + 0.6f * fine);
    s.rough = 0.9f;
    return s;
}

Sample bricks(const Style &st, float u, float v) {
    const Unit b = bond(st.seed, u, v, 8, 16, 0.5f);
    Sample s = jointed(b, 0.09f, 0.12f, 1.25f);
    if (s.height > 0.2f) {
        const float face = fbm(st.seed + 1, u, v, 64, 64, 3);
        s.shade = 0.8f + 0.4f * unit(b.id) + 0.3f * face;
        s.warm = 0.3f * unit(hash(b.id));
        s.height += 0.2f * face;
    }
    return s;
}

Sample paving(const Style &st, float u, float v) {
    // Three bonds, chosen by the name: running pavers, square setts, large slabs.
    const int pick = int(st.variant * 3);
    const Unit b = pick == 0   ? bond(st.seed, u, v, 8, 16, 0.5f)
                   : pick == 1 ? bond(st.seed, u, v, 10, 10, 0)
                               : bond(st.seed, u, v, 4, 4, 0.5f);
    Sample s = jointed(b, pick == 2 ? 0.03f : 0.07f, 0.15f, 0.6f);
    const float face = fbm(st.seed + 1, u, v, 48, 48, 3);
    if (s.height > 0.2f) {
        s.shade = 0.85f + 0.3f * unit(b.id) + 0.25f * face;
        s.warm = 0.2f * unit(hash(b.id));
        s.height += 0.15f * face;
    } else {
        s.shade += 0.2f * face;
    }
    return s;
}

Sample tiles(const Style &st, float u, float v) {
    const int n = st.variant < 0.5f ? 8 : 4;
    const Unit b = bond(st.seed, u, v, n, n, 0);
    Sample s = jointed(b, 0.035f, 0.05f, 0.7f);
    if (s.height > 0.2f) {
        s.shade = 0.95f + 0.1f * unit(b.id) + 0.04f * fbm(st.seed + 1, u, v, 32, 32, 3);
        s.rough = 0.3f;
    }
    return s;
}

Sample marble(const Style &st, float u, float v) {
    Sample s;
    const float turb = fbm(st.seed, u, v, 4, 4, 5);
    const float vein = std::abs(std::sin(2 * pi * (u * 2 + v) + 6 * turb));
    const float line = std::pow(1 - vein, 8.0f);
    s.shade = 1.05f + 0.1f * turb - 0.45f * line;
    s.warm = 0.3f * line;
    s.height = 0.5f - 0.1f * line;
    s.rough = 0.2f;
    return s;
}

Sample speckled(const Style &st, float u, float v, int period, float spread) {
    Sample s;
    const Cells c = cells(st.seed, u, v, period);
    const float fleck = unit(c.id);
    s.shade = 1 + spread * (fleck - 0.5f) + 0.1f * fbm(st.seed + 1, u, v, 8, 8, 3);
    s.warm = fleck > 0.8f ? 0.5f : 0;
    s.height = 0.5f + 0.1f * (fleck - 0.5f);
    s.rough = 0.35f;
    return s;
}

Sample travertine(const Style &st, float u, float v) {
    Sample s;
    const float bands = fbm(st.seed, u, v, 2, 32, 4);
    const Cells c = cells(st.seed + 1, u, v, 48);
    const float pit = c.f1 < 0.12f && unit(c.id) < 0.4f ? 1 : 0;
    s.shade = 1 + 0.3f * bands - 0.3f * pit;
    s.warm = 0.3f + 0.4f * bands;
    s.height = clamp01(0.6f + 0.2f * bands - 0.5f * pit);
    s.rough = 0.5f;
    return s;
}

Sample grass(const Style &st, float u, float v) {
    Sample s;
    const float patches = fbm(st.seed, u, v, 6, 6, 4);
    const float blades = fbm(st.seed + 1, u, v, 160, 24, 2);
    const float tips = fbm(st.seed + 2, u, v, 96, 96, 2);
    s.shade = 1 + 0.5f * blades + 0.3f * tips + 0.2f * patches;
    s.warm = clamp01(0.6f * patches + 0.3f - 0.5f * blades);
    s.height = clamp01(0.5f + blades + 0.5f * tips);
    s.rough = 0.9f;
    return s;
}

// Stones packed in cells of `period` across the tile, over `fill` (the soil between them).
Sample stones(const Style &st, float u, float v, int period, float coverage, float fill) {
    Sample s;
    const Cells c = cells(st.seed, u, v, period);
    const float gap = c.f2 - c.f1;
    const float soil = fbm(st.seed + 1, u, v, 16, 16, 4);
    const bool stone = unit(hash(c.id)) < coverage && gap > 0.08f;
    if (stone) {
        const float dome = clamp01(gap / 0.5f);
        s.shade = 0.75f + 0.5f * unit(c.id) + 0.15f * soil;
        s.warm = 0.4f * unit(hash(c.id + 1));
        s.height = 0.4f + 0.6f * std::sqrt(dome);
        s.rough = 0.8f;
    } else {
        s.shade = fill + 0.3f * soil;
        s.warm = 0.5f;
        s.height = 0.2f + 0.2f * soil;
        s.rough = 0.95f;
    }
    return s;
}

Sample rock(const Style &st, float u, float v) {
    Sample s;
    const float ridged = 1 - 2 * std::abs(fbm(st.seed, u, v, 4, 4, 6));
    const float strata = std::sin(2 * pi * (v * 6 + 0.6f * fbm(st.seed + 1, u, v, 3, 3, 3)));
    const float cracks = std::pow(clamp01(ridged), 6.0f);
    s.shade = 0.9f + 0.15f * strata + 0.2f * ridged - 0.25f * cracks;
    s.warm = 0.2f + 0.1f * strata;
    s.height = clamp01(0.3f + 0.5f * ridged + 0.1f * strata);
    s.rough = 0.85f;
    return s;
}

Sample snow(const Style &st, float u, float v) {
    Sample s;
    const float drift = fbm(st.seed, u, v, 4, 4, 5);
    const Cells c = cells(st.seed + 1, u, v, 128);
    s.shade = 1 + 0.08f * drift + (c.f1 < 0.05f ? 0.08f : 0);
    s.height = clamp01(0.5f + 0.6f * drift);
    s.rough = 0.6f;
    return s;
}

// Boards along u in `rows` rows, `boards` per row, each row's joints shifted by its own amount.
Sample planks(const Style &st, float u, float v, int rows, int boards, float painted) {
    Sample s;
    const float y = v * float(rows);
    const int row = int(std::floor(y));
    const float shift = unit(hash(st.seed, row, 0));
    const float x = u * float(boards) + shift;
    const int board = int(std::floor(x));
    const std::uint32_t id = hash(st.seed, wrap(board, boards), wrap(row, rows));
    const float down = y - float(row), along = x - float(board);
    const float edge = std::min(std::min(down, 1 - down),
                                std::min(along, 1 - along) * float(rows) / float(boards) * 4);
    const float grain = fbm(st.seed + id % 97u, u, v + unit(id), 3, 96, 4);
    const float rings = std::sin(2 * pi * (v * float(rows) * 6 + 4 * grain + unit(id) * 8));
    s.shade = 0.85f + (1 - painted) * (0.3f * unit(id) + 0.15f * rings + 0.4f * grain) +
              painted * 0.1f * grain;
    s.warm = (1 - painted) * (0.3f + 0.2f * rings);
    s.height = clamp01(0.7f + 0.1f * rings + 0.2f * grain);
    s.rough = painted > 0 ? 0.55f : 0.75f;
    if (edge < 0.05f) {
        s.shade *= 0.45f;
        s.height = 0.1f;
    }
    return s;
}

// Overlapping boards: each row's lower edge stands out over the next.
Sample siding(const Style &st, float u, float v) {
    Sample s = planks(st, u, v, 10, 1, 0.5f);
    const float down = v * 10 - std::floor(v * 10);
    s.height = 0.2f + 0.8f * down;
    s.shade *= 0.75f + 0.3f * down;
    return s;
}

Sample brushed(const Style &st, float u, float v) {
    Sample s;
    const float streaks = fbm(st.seed, u, v, 2, 256, 3);
    const float smudge = fbm(st.seed + 1, u, v, 4, 4, 4);
    s.shade = 1 + 0.25f * streaks + 0.15f * smudge;
    s.height = clamp01(0.5f + 0.3f * streaks);
    s.rough = 0.45f + 0.2f * smudge;
    return s;
}

Sample plates(const Style &st, float u, float v) {
    Sample s = brushed(st, u, v);
    const Unit b = bond(st.seed, u, v, 2, 2, 0);
    if (b.edge < 0.01f) {
        s.shade *= 0.4f;
        s.height = 0.1f;
    }
    // Rivets along each plate's edges.
    const float ru = b.across * 16 - std::floor(b.across * 16) - 0.5f;
    const float rv = std::min(b.down, 1 - b.down) - 0.04f;
    const float d = std::hypot(ru / 16 * 2, rv) * 16;
    if (d < 0.25f) {
        s.height = 0.9f;
        s.shade *= 1.15f;
    }
    return s;
}

Sample diamond(const Style &st, float u, float v) {
    Sample s = brushed(st, u, v);
    // Raised lozenges in a herringbone of diagonals.
    const float a = u * 24 + v * 24, b = u * 24 - v * 24;
    const float fa = a - std::floor(a) - 0.5f, fb = b - std::floor(b) - 0.5f;
    const bool odd = (int(std::floor(a)) + int(std::floor(b))) % 2 != 0;
    const float w = odd ? std::abs(fa) * 4 + std::abs(fb) : std::abs(fa) + std::abs(fb) * 4;
    if (w < 0.55f) {
        s.height = 0.9f;
        s.shade *= 1.1f;
    }
    return s;
}

Sample corrugated(const Style &st, float u, float v) {
    Sample s = brushed(st, v, u);
    const float wave = std::sin(2 * pi * u * 16);
    s.height = 0.5f + 0.5f * wave;
    s.shade *= 0.9f + 0.15f * wave;
    return s;
}

Sample rust(const Style &st, float u, float v) {
    Sample s = brushed(st, u, v);
    const float blotch = fbm(st.seed + 5, u, v, 6, 6, 6);
    const float amount = clamp01(0.5f + 3 * blotch);
    s.warm = amount;
    s.shade = mix(s.shade, 0.8f + 0.6f * fbm(st.seed + 6, u, v, 64, 64, 2), amount);
    s.rough = mix(s.rough, 0.95f, amount);
    s.height = clamp01(s.height + 0.3f * amount);
    return s;
}

Sample painted_metal(const Style &st, float u, float v) {
    Sample s = brushed(st, u, v);
    const float chips = fbm(st.seed + 5, u, v, 16, 16, 5);
    s.shade = 1 + 0.05f * s.shade;
    s.rough = 0.55f;
    if (chips > 0.22f) {
        s.shade = 0.5f;
        s.warm = 0.8f;
        s.height = 0.3f;
        s.rough = 0.9f;
    }
    return s;
}

Sample roof_tiles(const Style &st, float u, float v) {
    Sample s;
    const int rows = 12, cols = st.variant < 0.5f ? 8 : 10;
    const Unit b = bond(st.seed, u, v, cols, rows, 0.5f);
    const float curve = st.variant < 0.5f ? std::sin(pi * b.across) : 1 - 0.3f * b.across;
    // The tile above overlaps this one's top: it is in shadow and lower.
    s.height = clamp01(0.2f + 0.6f * b.down + 0.2f * curve);
    s.shade = (0.65f + 0.45f * b.down) * (0.85f + 0.2f * curve) *
              (0.85f + 0.3f * unit(b.id) + 0.2f * fbm(st.seed + 1, u, v, 48, 48, 3));
    s.warm = 0.3f * unit(hash(b.id));
    s.rough = 0.8f;
    if (std::min(b.across, 1 - b.across) < 0.03f)
        s.shade *= 0.5f;
    return s;
}

Sample thatch(const Style &st, float u, float v) {
    Sample s;
    const float strands = fbm(st.seed, u, v, 192, 6, 3);
    const float layer = v * 8 - std::floor(v * 8 + 0.3f * fbm(st.seed + 1, u, v, 8, 1, 2));
    s.shade = (0.7f + 0.5f * layer) * (1 + 0.7f * strands);
    s.warm = 0.4f + strands;
    s.height = clamp01(0.2f + 0.6f * layer + 0.5f * strands);
    s.rough = 0.95f;
    return s;
}

Sample facade(const Style &st, float u, float v) {
    const Unit b = bond(st.seed, u, v, 4, 4, 0);
    Sample s = concrete(st, u, v);
    if (b.edge < 0.02f) {
        s.shade *= 0.5f;
        s.height = 0.1f;
    } else {
        s.shade *= 0.92f + 0.16f * unit(b.id);
    }
    return s;
}

using Pattern = Sample (*)(const Style &, float, float);

struct Kind {
    std::string_view prefix;
    Pattern pattern;
};

// Longest prefix first where one prefix starts another ("metalplates" before "metal").
const Kind kinds[] = {
    {"asphalt", asphalt},
    {"paintedbricks",
     [](const Style &st, float u, float v) {
         // Paint evens the bricks out; the joints stay in shadow.
         Sample s = bricks(st, u, v);
         s.shade = s.height < 0.2f ? 0.8f : 0.95f + 0.1f * (s.shade - 1);
         s.warm = 0;
         return s;
     }},
    {"bricks", bricks},
    {"concrete", concrete},
    {"corrugatedsteel", corrugated},
    {"diamondplate", diamond},
    {"facade", facade},
    {"granite", [](const Style &st, float u, float v) { return speckled(st, u, v, 160, 0.8f); }},
    {"grass", grass},
    {"gravel", [](const Style &st, float u, float v) { return stones(st, u, v, 36, 0.95f, 0.5f); }},
    {"ground", [](const Style &st, float u,
                  float v) { return stones(st, u, v, 20, 0.15f + 0.3f * st.variant, 0.95f); }},
    {"marble", marble},
    {"metalplates", plates},
    {"metal", brushed},
    {"paintedmetal", painted_metal},
    {"paintedplaster", plaster},
    {"paintedwood", [](const Style &st, float u, float v) { return planks(st, u, v, 6, 1, 1); }},
    {"pathway", paving},
    {"pavingstones", paving},
    {"planks", [](const Style &st, float u, float v) { return planks(st, u, v, 6, 2, 0); }},
    {"plaster", plaster},
    {"rocks", [](const Style &st, float u, float v) { return stones(st, u, v, 8, 1, 0.5f); }},
    {"rock", rock},
    {"roofingtiles", roof_tiles},
    {"rust", rust},
    {"snow", snow},
    {"terrazzo", [](const Style &st, float u, float v) { return speckled(st, u, v, 90, 0.6f); }},
    {"thatchedroof", thatch},
    {"tiles", tiles},
    {"travertine", travertine},
    {"woodfloor", [](const Style &st, float u, float v) { return planks(st, u, v, 10, 3, 0); }},
    {"woodsiding", siding},
    {"wood", [](const Style &st, float u, float v) { return planks(st, u, v, 4, 1, 0); }},
};

Pattern pattern_for(std::string_view set) {
    for (const Kind &k : kinds)
        if (set.starts_with(k.prefix))
            return k.pattern;
    return plaster; // a plain, quiet surface for a name of no known kind
}

// ---------------------------------------------------------------------------------------------
// [SECTION] images

struct Rgb8 {
    float r, g, b;
};

struct Job {
    std::string set;
    Rgb8 color; // the mean colour the set should show, 0 to 1
};

std::uint32_t name_seed(std::string_view s) {
    std::uint32_t h = 2166136261u; // FNV-1a
    for (char c : s)
        h = (h ^ std::uint8_t(c)) * 16777619u;
    return h;
}

std::uint8_t byte(float x) {
    return std::uint8_t(std::lround(clamp01(x) * 255));
}

bool write_jpeg(const fs::path &path, const std::vector<std::uint8_t> &rgb, int side) {
    tjhandle tj = tjInitCompress();
    if (!tj)
        return false;
    unsigned char *jpeg = nullptr;
    unsigned long jpeg_size = 0;
    const bool ok = tjCompress2(tj, rgb.data(), side, 0, side, TJPF_RGB, &jpeg, &jpeg_size,
                                TJSAMP_444, jpeg_quality, TJFLAG_ACCURATEDCT) == 0;
    bool written = false;
    if (ok) {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char *>(jpeg), std::streamsize(jpeg_size));
        written = bool(out);
    }
    tjFree(jpeg);
    tjDestroy(tj);
    return written;
}

bool generate(const fs::path &root, const Job &job) {
    const Style st{name_seed(job.set), unit(hash(name_seed(job.set) ^ 0x5bd1e995u))};
    const Pattern pattern = pattern_for(job.set);
    std::vector<Sample> samples(std::size_t(size) * size);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
            samples[std::size_t(y) * size + x] =
                pattern(st, (float(x) + 0.5f) / size, (float(y) + 0.5f) / size);

    // The warm colour: the set's colour shifted towards red-brown and darker.
    const Rgb8 warm{job.color.r * 1.15f, job.color.g * 0.85f, job.color.b * 0.6f};
    std::vector<std::uint8_t> color(std::size_t(size) * size * 3), normal(color.size()),
        rough(color.size());
    constexpr float bump = 6; // height steps across one pixel to normal slope
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            const std::size_t i = std::size_t(y) * size + x;
            const Sample &s = samples[i];
            const float w = clamp01(s.warm);
            color[i * 3 + 0] = byte(mix(job.color.r, warm.r, w) * s.shade);
            color[i * 3 + 1] = byte(mix(job.color.g, warm.g, w) * s.shade);
            color[i * 3 + 2] = byte(mix(job.color.b, warm.b, w) * s.shade);
            auto h = [&](int dx, int dy) {
                return samples[std::size_t(wrap(y + dy, size)) * size + wrap(x + dx, size)].height;
            };
            const float nx = -(h(1, 0) - h(-1, 0)) * 0.5f * bump;
            const float ny = (h(0, 1) - h(0, -1)) * 0.5f * bump; // green points up the image
            const float len = std::sqrt(nx * nx + ny * ny + 1);
            normal[i * 3 + 0] = byte(0.5f + 0.5f * nx / len);
            normal[i * 3 + 1] = byte(0.5f + 0.5f * ny / len);
            normal[i * 3 + 2] = byte(0.5f + 0.5f / len);
            const std::uint8_t r = byte(s.rough);
            rough[i * 3 + 0] = rough[i * 3 + 1] = rough[i * 3 + 2] = r;
        }

    constexpr int step = size / thumb_size;
    std::vector<std::uint8_t> thumb(std::size_t(thumb_size) * thumb_size * 3);
    for (int y = 0; y < thumb_size; ++y)
        for (int x = 0; x < thumb_size; ++x)
            for (int c = 0; c < 3; ++c) {
                int sum = 0;
                for (int j = 0; j < step; ++j)
                    for (int i = 0; i < step; ++i)
                        sum += color[(std::size_t(y * step + j) * size + x * step + i) * 3 + c];
                thumb[(std::size_t(y) * thumb_size + x) * 3 + c] =
                    std::uint8_t((sum + step * step / 2) / (step * step));
            }

    const fs::path dir = root / job.set;
    std::error_code ec;
    fs::create_directories(dir, ec);
    return !ec && write_jpeg(dir / "color.jpg", color, size) &&
           write_jpeg(dir / "normal.jpg", normal, size) &&
           write_jpeg(dir / "rough.jpg", rough, size) &&
           write_jpeg(dir / "thumb.jpg", thumb, thumb_size);
}

// Every set the built-in materials name, once, with the colour of the first material naming it
// divided by that material's tint, so that the tinted texture looks like the plain material.
std::vector<Job> jobs() {
    std::map<std::string, Rgb8> sets;
    for (const velbase::MaterialDef &m : velbase::builtin_material_library()) {
        if (!m.texture)
            continue;
        auto untint = [](float c, float t) {
            return std::clamp(c / std::max(t, 0.05f), 0.02f, 1.0f);
        };
        sets.try_emplace(m.texture->set, Rgb8{untint(m.color[0], m.texture->tint[0]),
                                              untint(m.color[1], m.texture->tint[1]),
                                              untint(m.color[2], m.texture->tint[2])});
    }
    // A bright mean leaves the pattern no room above it before white clips it flat: scale the
    // brightest channel down to this, keeping the hue.
    constexpr float brightest = 0.82f;
    std::vector<Job> out;
    for (auto &[set, color] : sets) {
        const float top = std::max({color.r, color.g, color.b});
        const float k = top > brightest ? brightest / top : 1;
        out.push_back({set, Rgb8{color.r * k, color.g * k, color.b * k}});
    }
    return out;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// [SECTION] main

int main(int argc, char **argv) {
    if (argc != 2) {
        fmt::print(stderr, "usage: texgen <materials folder>\n");
        return 2;
    }
    const auto start = std::chrono::steady_clock::now();
    const fs::path root = argv[1];
    const std::vector<Job> all = jobs();
    const unsigned threads =
        std::clamp(std::thread::hardware_concurrency(), 1u, unsigned(all.size()));
    std::atomic<std::size_t> next{0};
    std::atomic<bool> failed{false};
    {
        std::vector<std::jthread> pool;
        for (unsigned t = 0; t < threads; ++t)
            pool.emplace_back([&] {
                for (std::size_t i = next++; i < all.size(); i = next++)
                    if (!generate(root, all[i])) {
                        fmt::print(stderr, "texgen: cannot write the set {} under {}\n", all[i].set,
                                   root.string());
                        failed = true;
                    }
            });
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    fmt::print("texgen: {} texture sets in {:.2f} s on {} threads\n", all.size(), seconds, threads);
    return failed ? 1 : 0;
}
