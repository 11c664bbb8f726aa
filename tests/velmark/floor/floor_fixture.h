// A building of four storeys for the floor panel's own tests: 10 x 8 m, floor 1 with an own
// shape 10 x 4 m, so the ground floor has 40 m² open to the sky; two walls on the ground floor.
#pragma once

#include <vector>

#include "tests/velmark/floor/floor_rig.h"

namespace velmark_test {

inline velbase::Building four_storey_house() {
    velbase::Building b;
    b.id = house_id;
    b.points = {{0, 0}, {10, 0}, {10, 8}, {0, 8}};
    b.stories = 4;
    b.storey_height = 3;
    b.roof.material = 3;
    b.floors.resize(4);
    for (velbase::FloorPlan &f : b.floors)
        f.custom = true;
    b.floors[1].footprint = std::vector<velbase::Shape>{{{{0, 0}, {10, 0}, {10, 4}, {0, 4}}}};
    b.floors[0].walls = {{{1, 1}, {1, 6}, {}}, {{2, 1}, {6, 1}, {}}};
    return b;
}

// Entered on its ground floor.
struct HouseRig : FloorRig {
    HouseRig() : FloorRig(four_storey_house()) {}
};

} // namespace velmark_test
