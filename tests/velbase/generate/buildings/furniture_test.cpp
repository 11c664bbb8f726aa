// Furniture models box by box, their scaling rules and their placement on a floor.
#include "velbase/generate/buildings/furniture.h"

#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

#include <gtest/gtest.h>

namespace velbase::geom {
namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();

Furniture item(FurnitureKind kind, double w, double d) {
    return {kind, {0, 0}, 0, w, d};
}

TEST(FurnitureModels, BoxCountsHeightsAndTheLeastSize) {
    struct Case {
        FurnitureKind kind;
        const char *name;
        std::size_t boxes;
        double height;
    };
    const Case cases[] = {
        {FurnitureKind::Bed, "bed", 9, 0.95},      {FurnitureKind::Sofa, "sofa", 5, 0.85},
        {FurnitureKind::Table, "table", 5, 0.76},  {FurnitureKind::Chair, "chair", 6, 0.9},
        {FurnitureKind::Desk, "desk", 4, 0.76},    {FurnitureKind::Wardrobe, "wardrobe", 3, 2.0},
        {FurnitureKind::Shelf, "shelf", 8, 1.8},   {FurnitureKind::Counter, "counter", 2, 0.9},
        {FurnitureKind::Toilet, "toilet", 2, 0.8}, {FurnitureKind::Sink, "sink", 2, 0.85},
        {FurnitureKind::Bath, "bath", 5, 0.55},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(furniture_height(c.kind), c.height) << c.name;
        for (auto [w, d] : {std::pair{1.5, 0.8}, {3.0, 2.5}}) {
            std::vector<FurniturePart> parts = furniture_parts(item(c.kind, w, d));
            ASSERT_EQ(parts.size(), c.boxes) << c.name;
            double top = 0, left = 0, back = 0;
            for (const FurniturePart &p : parts) {
                EXPECT_LT(p.x0, p.x1) << c.name;
                EXPECT_LT(p.y0, p.y1) << c.name;
                EXPECT_LT(p.z0, p.z1) << c.name;
                top = std::max(top, p.y1);
                left = std::min(left, p.x0);
                back = std::min(back, p.z0);
            }
            EXPECT_NEAR(top, c.height, 1e-12) << c.name << " " << w; // never scaled in height
            // the model spans the width and depth (the counter's top overhangs by 0.01)
            double over = c.kind == FurnitureKind::Counter ? 0.01 : 0;
            EXPECT_NEAR(left, -w / 2 - over, 1e-12) << c.name << " " << w;
            EXPECT_NEAR(back, -d / 2 - over, 1e-12) << c.name << " " << w;
        }
        // under 0.1, or NaN, the model is built 0.1 by 0.1 with every box and its height
        std::vector<FurniturePart> least = furniture_parts(item(c.kind, 0.1, 0.1));
        for (auto [w, d] : {std::pair{0.0, -1.0}, {kNaN, kNaN}, {0.05, 0.1}}) {
            EXPECT_EQ(furniture_parts(item(c.kind, w, d)), least) << c.name << " " << w;
        }
        double top = 0;
        for (const FurniturePart &p : least) {
            EXPECT_TRUE(std::isfinite(p.x0 + p.x1 + p.y0 + p.y1 + p.z0 + p.z1)) << c.name;
            top = std::max(top, p.y1);
        }
        EXPECT_NEAR(top, c.height, 1e-12) << c.name;
    }
}

TEST(FurnitureModels, ScaledParts) {
    struct Case {
        const char *name;
        FurnitureKind kind;
        double width;
        std::size_t part;
        double width_of_part;
    };
    const Case cases[] = {
        {"sofa 1.0 arm", FurnitureKind::Sofa, 1.0, 3, 0.12},
        {"sofa 1.5 arm", FurnitureKind::Sofa, 1.5, 4, 0.15},
        {"sofa 3.0 arm", FurnitureKind::Sofa, 3.0, 3, 0.2},
        {"desk 0.8 drawers", FurnitureKind::Desk, 0.8, 2, 0.3},
        {"desk 1.2 drawers", FurnitureKind::Desk, 1.2, 2, 0.36},
        {"desk 2.0 drawers", FurnitureKind::Desk, 2.0, 2, 0.5},
        {"desk 1.2 handle", FurnitureKind::Desk, 1.2, 3, 0.12},
        {"toilet bowl", FurnitureKind::Toilet, 0.5, 0, 0.4},
    };
    for (const Case &c : cases) {
        std::vector<FurniturePart> parts = furniture_parts(item(c.kind, c.width, 0.6));
        EXPECT_NEAR(parts[c.part].x1 - parts[c.part].x0, c.width_of_part, 1e-12) << c.name;
    }
    // the desk handle sits in the middle of the drawer block, 0.02 proud of the front
    std::vector<FurniturePart> desk = furniture_parts(item(FurnitureKind::Desk, 1.2, 0.6));
    EXPECT_NEAR((desk[3].x0 + desk[3].x1) / 2, (desk[2].x0 + desk[2].x1) / 2, 1e-12);
    EXPECT_NEAR(desk[3].z0, 0.3, 1e-12);
    EXPECT_NEAR(desk[3].z1, 0.32, 1e-12);
    EXPECT_EQ(desk[3].kind, SurfaceKind::Metal);

    // legs flush with the corners: the table's 0.07 square up to its top's underside
    std::vector<FurniturePart> table = furniture_parts(item(FurnitureKind::Table, 1.2, 0.8));
    EXPECT_EQ(table[1], (FurniturePart{-0.6, -0.53, 0, 0.7, -0.4, -0.33, SurfaceKind::Wood}));
    EXPECT_NEAR(table[4].x1, 0.6, 1e-12);
    EXPECT_NEAR(table[4].z1, 0.4, 1e-12);
    EXPECT_NEAR(table[4].y1, 0.7, 1e-12);
    std::vector<FurniturePart> chair = furniture_parts(item(FurnitureKind::Chair, 0.45, 0.45));
    EXPECT_NEAR(chair[2].x1 - chair[2].x0, 0.04, 1e-12);
    EXPECT_EQ(chair[2].y1, 0.42);
    EXPECT_EQ(chair[5].z0, -0.225); // the back

    // the pillows leave 0.08 round the centre line whatever the width
    for (double w : {0.9, 1.6, 2.0}) {
        std::vector<FurniturePart> bed = furniture_parts(item(FurnitureKind::Bed, w, 2));
        EXPECT_NEAR(bed[8].x0 - bed[7].x1, 0.08, 1e-12);
        EXPECT_EQ(bed[7].kind, SurfaceKind::Plaster);
    }
    // the counter top overhangs 0.01 at the sides and back, 0.02 at the front
    std::vector<FurniturePart> counter = furniture_parts(item(FurnitureKind::Counter, 2, 0.6));
    EXPECT_EQ(counter[1],
              (FurniturePart{-1.01, 1.01, 0.86, 0.9, -0.31, 0.32, SurfaceKind::Concrete}));
    // the shelf boards: the lowest on the floor, the top one ending at the height
    std::vector<FurniturePart> shelf = furniture_parts(item(FurnitureKind::Shelf, 1, 0.3));
    EXPECT_EQ(shelf[3].y0, 0);
    EXPECT_NEAR(shelf[7].y1, 1.8, 1e-12);
}

TEST(FurniturePlacement, TurnedAndSetOnTheFloor) {
    // a quarter turn: the width runs along plan y and the front faces plan -x
    Furniture w{FurnitureKind::Wardrobe, {5, 2}, std::numbers::pi / 2, 1.0, 0.6};
    std::vector<PlacedBox> boxes = place_furniture(w, 3.0);
    ASSERT_EQ(boxes.size(), 3u);
    EXPECT_NEAR(boxes[0].centre[0], 5, 1e-6);
    EXPECT_NEAR(boxes[0].centre[1], 4, 1e-6);
    EXPECT_NEAR(boxes[0].centre[2], 2, 1e-6);
    EXPECT_EQ(boxes[0].half_sizes, (Vec3f{0.5f, 1.0f, 0.3f}));
    EXPECT_NEAR(boxes[0].direction[0], 0, 1e-7);
    EXPECT_NEAR(boxes[0].direction[1], 1, 1e-7);
    // a handle on the front: in front of the body along -x, at x = 5 - 0.3 - 0.0125
    EXPECT_NEAR(boxes[1].centre[0], 5 - 0.3125, 1e-6);
    EXPECT_NEAR(boxes[1].centre[2], 2 - 0.04, 1e-6);
    EXPECT_EQ(boxes[1].kind, SurfaceKind::Metal);

    std::vector<std::pair<SurfaceKind, MeshPart>> parts;
    auto part_for = [&](SurfaceKind k) -> MeshPart & {
        for (auto &[kind, part] : parts) {
            if (kind == k) {
                return part;
            }
        }
        parts.emplace_back(k, MeshPart{});
        return parts.back().second;
    };
    push_furniture(w, 0, part_for);
    ASSERT_EQ(parts.size(), 2u);
    EXPECT_EQ(parts[0].first, SurfaceKind::Wood);
    EXPECT_EQ(parts[0].second.indices.size(), 36u);
    EXPECT_EQ(parts[1].second.indices.size(), 72u);
}

} // namespace
} // namespace velbase::geom
