// The box models of the eleven furniture kinds and their placement.
#include "velbase/generate/buildings/furniture.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace velbase::geom {

namespace {

// Bounds the width and depth alone; heights come from kHeights and never pass through it.
constexpr double kLeastSize = 0.1;

// Model heights by kind, in the enumeration's order.
constexpr std::array<double, 11> kHeights = {0.95, 0.85, 0.76, 0.9,  0.76, 2.0,
                                             1.8,  0.9,  0.8,  0.85, 0.55};

constexpr SurfaceKind kMetal = SurfaceKind::Metal;
constexpr SurfaceKind kConcrete = SurfaceKind::Concrete;
constexpr SurfaceKind kPlaster = SurfaceKind::Plaster;
constexpr SurfaceKind kWood = SurfaceKind::Wood;
constexpr SurfaceKind kFabric = SurfaceKind::Fabric;

double at_least(double v, double least) {
    return v > least ? v : least; // NaN gives the least
}

} // namespace

// A kind past the end of the table gets the first height, 0.95, instead of a read beyond the
// array. furniture_parts has no case for such a kind and returns an empty list.
double furniture_height(FurnitureKind kind) {
    auto i = static_cast<std::size_t>(kind);
    return i < kHeights.size() ? kHeights[i] : kHeights[0];
}

// The coordinates are the outer corners and each leg grows inward from its own. With x0 = -0.6, x1
// = 0.6 and size 0.07 the legs stand at -0.6 to -0.53 and 0.53 to 0.6. The legs are appended, so a
// caller must assign its other boxes before this call, or the assignment wipes the legs out.
void furniture_leg_parts(std::vector<FurniturePart> &parts, double x0, double z0, double x1,
                         double z1, double size, double top) {
    parts.push_back({x0, x0 + size, 0, top, z0, z0 + size, kWood});
    parts.push_back({x1 - size, x1, 0, top, z0, z0 + size, kWood});
    parts.push_back({x0, x0 + size, 0, top, z1 - size, z1, kWood});
    parts.push_back({x1 - size, x1, 0, top, z1 - size, z1, kWood});
}

std::vector<FurniturePart> furniture_parts(const Furniture &item) {
    double w = at_least(item.width, kLeastSize), d = at_least(item.depth, kLeastSize);
    double H = furniture_height(item.kind);
    double l = -w / 2, r = w / 2, b = -d / 2, f = d / 2; // left, right, back, front
    std::vector<FurniturePart> p;
    switch (item.kind) {
    case FurnitureKind::Bed:
        // The frame stands on feet 0.1 high, the mattress fills 0.32 to 0.5 and the two pillows
        // lie on it with a gap of 0.08 between them. The headboard starts at the frame's lower
        // edge and reaches the full height.
        p = {{l, r, 0.1, 0.32, b, f, kWood},
             {l, l + 0.06, 0, 0.1, b, b + 0.06, kWood},
             {r - 0.06, r, 0, 0.1, b, b + 0.06, kWood},
             {l, l + 0.06, 0, 0.1, f - 0.06, f, kWood},
             {r - 0.06, r, 0, 0.1, f - 0.06, f, kWood},
             {l + 0.04, r - 0.04, 0.32, 0.5, b + 0.04, f - 0.04, kFabric},
             {l, r, 0.1, H, b, b + 0.07, kWood},
             {l + 0.1, -0.04, 0.5, 0.6, b + 0.12, b + 0.5, kPlaster},
             {0.04, r - 0.1, 0.5, 0.6, b + 0.12, b + 0.5, kPlaster}};
        break;
    case FurnitureKind::Sofa: {
        // The arms take a tenth of the width, held between 0.12 and 0.2: a width of 1 gives 0.12,
        // 1.6 gives 0.16 and 2.5 gives 0.2.
        double a = std::min(0.2, std::max(0.12, 0.1 * w));
        p = {{l, r, 0, 0.18, b, f, kWood},
             {l + a, r - a, 0.18, 0.45, b + 0.2, f, kFabric},
             {l, r, 0.18, H, b, b + 0.2, kFabric},
             {l, l + a, 0.18, 0.62, b + 0.2, f, kFabric},
             {r - a, r, 0.18, 0.62, b + 0.2, f, kFabric}};
        break;
    }
    case FurnitureKind::Table:
        // The legs end at H - 0.06, the underside of the top, so the boxes touch without
        // overlapping.
        p = {{l, r, H - 0.06, H, b, f, kWood}};
        furniture_leg_parts(p, l, b, r, f, 0.07, H - 0.06);
        break;
    case FurnitureKind::Chair:
        p = {{l, r, 0.42, 0.46, b, f, kWood}};
        furniture_leg_parts(p, l, b, r, f, 0.04, 0.42);
        p.push_back({l, r, 0.46, H, b, b + 0.04, kWood});
        break;
    case FurnitureKind::Desk: {
        // The drawer block at the right takes 0.3 of the width, held between 0.3 and 0.5, so a
        // desk 1.4 wide gets 0.42. The handle is centred on the block at m and stands 0.02 in
        // front of the item's depth.
        double c = std::min(0.5, std::max(0.3, 0.3 * w));
        double m = r - c / 2;
        p = {{l, r, H - 0.04, H, b, f, kWood},
             {l, l + 0.04, 0, H - 0.04, b, f, kWood},
             {r - c, r, 0, H - 0.04, b, f, kWood},
             {m - 0.06, m + 0.06, H - 0.2, H - 0.17, f, f + 0.02, kMetal}};
        break;
    }
    case FurnitureKind::Wardrobe:
        p = {{l, r, 0, H, b, f, kWood},
             {-0.05, -0.03, 0.9, 1.2, f, f + 0.025, kMetal},
             {0.03, 0.05, 0.9, 1.2, f, f + 0.025, kMetal}};
        break;
    case FurnitureKind::Shelf:
        p = {{l, r, 0, H, b, b + 0.02, kWood},
             {l, l + 0.03, 0, H, b, f, kWood},
             {r - 0.03, r, 0, H, b, f, kWood}};
        for (int i = 0; i < 5; ++i) {
            // The spacing is a quarter of H - 0.03, so the fifth board's upper face ends exactly
            // at H. For H = 1.8 the boards start at 0, 0.4425, 0.885, 1.3275 and 1.77.
            double y = i * (H - 0.03) * 0.25;
            p.push_back({l, r, y, y + 0.03, b, f, kWood});
        }
        break;
    case FurnitureKind::Counter:
        // The worktop reaches past the item's width and depth, by 0.01 at the sides and back and
        // 0.02 at the front.
        p = {{l, r, 0, H - 0.04, b, f, kWood},
             {l - 0.01, r + 0.01, H - 0.04, H, b - 0.01, f + 0.02, kConcrete}};
        break;
    case FurnitureKind::Toilet:
        // These boxes follow the item's size: at a depth of 0.7 the tank ends 0.196 from the back
        // and the bowl starts at 0.21.
        p = {{l + 0.1 * w, r - 0.1 * w, 0, 0.4, b + 0.3 * d, f, kPlaster},
             {l, r, 0, H, b, b + 0.28 * d, kPlaster}};
        break;
    case FurnitureKind::Sink:
        p = {{-0.07, 0.07, 0, H - 0.15, b + 0.05, b + 0.19, kPlaster},
             {l, r, H - 0.15, H, b, f, kPlaster}};
        break;
    case FurnitureKind::Bath:
        // The front and back walls fit between the two end walls, so the corners are not built
        // twice.
        p = {{l, r, 0, 0.1, b, f, kPlaster},
             {l, l + 0.08, 0, H, b, f, kPlaster},
             {r - 0.08, r, 0, H, b, f, kPlaster},
             {l + 0.08, r - 0.08, 0, H, b, b + 0.08, kPlaster},
             {l + 0.08, r - 0.08, 0, H, f - 0.08, f, kPlaster}};
        break;
    }
    return p;
}

// Each part's centre is turned about the item's centre and then moved to its plan position. At a
// quarter turn a part 0.5 towards the back (pz = -0.5) lands 0.5 along plan x. The half sizes stay
// in the item's frame, since the direction (c, s) carries the turn. The sums are made in double
// and narrowed to float last.
std::vector<PlacedBox> place_furniture(const Furniture &item, double floor) {
    double c = std::cos(item.angle), s = std::sin(item.angle);
    auto f = [](double v) { return static_cast<float>(v); };
    std::vector<PlacedBox> out;
    for (const FurniturePart &part : furniture_parts(item)) {
        double px = (part.x0 + part.x1) / 2, py = (part.y0 + part.y1) / 2;
        double pz = (part.z0 + part.z1) / 2;
        out.push_back(
            {{f(item.at.x + px * c - pz * s), f(floor + py), f(item.at.y + px * s + pz * c)},
             {f((part.x1 - part.x0) / 2), f((part.y1 - part.y0) / 2), f((part.z1 - part.z0) / 2)},
             {f(c), f(s)},
             part.kind});
    }
    return out;
}

void push_furniture(const Furniture &item, double floor,
                    const std::function<MeshPart &(SurfaceKind)> &part_for) {
    // The target part is looked up afresh for each box, so no reference is held from one box to
    // the next.
    for (const PlacedBox &box : place_furniture(item, floor)) {
        push_box(part_for(box.kind), box.centre, box.half_sizes, box.direction);
    }
}

} // namespace velbase::geom
