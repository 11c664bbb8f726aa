// The plan state's rules: defaults, framing, the reset for a new map, the selection checked
// against the document, and the filters the plan tools share.
#include "velmark/plan/viewport2d.h"

#include <algorithm>
#include <cmath>

#include "velmark/plan/plan_input.h"
#include "velmark/plan/plan_transform.h"

namespace velmark::viewport2d {

namespace {

template <class T> bool has_id(const std::vector<T> &items, std::uint64_t id) {
    return std::any_of(items.begin(), items.end(), [id](const T &t) { return t.id == id; });
}

// The pointer leads into the document's own list, so it must not outlive a change to that list.
// Null means the id is gone, which the callers treat as a lost selection.
const velbase::Polyline *find_road(const velbase::MapDoc &doc, std::uint64_t id) {
    for (const velbase::Polyline &p : doc.polylines)
        if (p.id == id)
            return &p;
    return nullptr;
}

template <class T> void drop_missing(std::set<std::uint64_t> &ids, const std::vector<T> &items) {
    std::erase_if(ids, [&](std::uint64_t id) { return !has_id(items, id); });
}

template <class T>
void clear_missing(std::optional<std::uint64_t> &slot, const std::vector<T> &items) {
    if (slot && !has_id(items, *slot))
        slot.reset();
}

// The set is sorted, so this is the smallest id. An empty set gives an empty slot, which the
// caller uses to clear the other primary.
std::optional<std::uint64_t> first_of(const std::set<std::uint64_t> &ids) {
    return ids.empty() ? std::nullopt : std::optional(*ids.begin());
}

// The cross-section that an edit of the target would change: the segment's in force, or the
// road's own; none when the target is gone.
const velbase::Profile *target_profile(const velbase::MapDoc &doc,
                                       const velbase::ProfileTarget &target) {
    // The segment index may be older than the last edit of the road, so it is checked against the
    // current count before the profile is looked up.
    if (const auto *seg = std::get_if<velbase::profile_target::Segment>(&target)) {
        const velbase::Polyline *road = find_road(doc, seg->road.value);
        if (!road || seg->segment >= velbase::segment_count(*road))
            return nullptr;
        return &velbase::effective_profile(*road, seg->segment);
    }
    const velbase::Polyline *road =
        find_road(doc, std::get<velbase::profile_target::Road>(target).road.value);
    return road ? &road->profile : nullptr;
}

// The target the inspector edits: the selected segment, else the only selected road.
std::optional<velbase::ProfileTarget> current_target(const PlanState &plan) {
    if (plan.segment)
        return velbase::profile_target::Segment{{plan.segment->first}, plan.segment->second};
    if (plan.roads.size() == 1)
        return velbase::profile_target::Road{{*plan.roads.begin()}};
    return std::nullopt;
}

// A pick holds only while its target is still the one the inspector edits and its index lies
// inside the picked row. Selecting another road or segment therefore ends the pick even if that
// profile has as many strips.
bool pick_still_valid(const PlanState &plan, const velbase::MapDoc &doc,
                      const CrossSectionPick &pick) {
    std::optional<velbase::ProfileTarget> target = current_target(plan);
    if (!target || *target != pick.target)
        return false;
    const velbase::Profile *profile = target_profile(doc, *target);
    if (!profile)
        return false;
    switch (pick.row) {
    case CrossSectionRow::Strip:
        return pick.index < profile->strips.size();
    case CrossSectionRow::Edge:
        return pick.index < profile->edges.size();
    case CrossSectionRow::Prop:
        return pick.index < profile->props.size();
    }
    return false;
}

bool finite(velbase::Vec2 p) {
    return std::isfinite(p.x) && std::isfinite(p.y);
}

} // namespace

PlanState default_plan_state() {
    return PlanState{};
}

// Starts from a default state and copies back only what the user has set, so a new field is reset
// unless it gets a line here. The old scenery state is moved out before the old plan is
// overwritten.
void reset_plan_state(PlanState &plan) {
    PlanState fresh = default_plan_state();
    fresh.snap = plan.snap;
    fresh.junction_arms = plan.junction_arms;
    fresh.textures = plan.textures;
    fresh.terrain_relief = plan.terrain_relief;
    fresh.layers = plan.layers;
    fresh.new_road = plan.new_road;
    fresh.brush = plan.brush;
    fresh.scenery = std::move(plan.scenery);
    plan = std::move(fresh);
}

// Example: points (0,0) and (100,0) with a widest cross-section of 10 give a box from (-5,-5) to
// (105,5). In an area of 1100 by 500 the candidate scales are 1100 * 0.85 / 110 = 8.5 and 500 *
// 0.85 / 10 = 42.5. The smaller one wins so both directions fit, and the centre becomes (50,0).
bool frame_view(PlanState &plan, ScreenRect rect, const std::vector<velbase::Polyline> &roads) {
    std::optional<velbase::Vec2> lo, hi;
    for (const velbase::Polyline &road : roads) {
        double half = velbase::widest_profile_width(road) * 0.5;
        for (const velbase::Vec2 &p : road.points) {
            velbase::Vec2 a{p.x - half, p.y - half}, b{p.x + half, p.y + half};
            if (!finite(a) || !finite(b))
                continue; // a broken point would take the view with it
            lo = lo ? velbase::Vec2{std::min(lo->x, a.x), std::min(lo->y, a.y)} : a;
            hi = hi ? velbase::Vec2{std::max(hi->x, b.x), std::max(hi->y, b.y)} : b;
        }
    }
    // Both corners are set together, so testing one is enough. A list whose points are all broken
    // ends here too, as if it had no points.
    if (!lo) {
        PlanState fresh = default_plan_state();
        plan.centre = fresh.centre;
        plan.scale = fresh.scale;
        plan.grid_step = fresh.grid_step;
        return false;
    }
    plan.centre = {(lo->x + hi->x) * 0.5, (lo->y + hi->y) * 0.5};
    double w = hi->x - lo->x, h = hi->y - lo->y;
    double width = double(rect.x1) - rect.x0, height = double(rect.y1) - rect.y0;
    // Treating the box as at least 1 metre in each direction keeps a single point of zero width
    // from dividing by zero.
    double scale =
        std::min(width * frame_margin / std::max(w, 1.0), height * frame_margin / std::max(h, 1.0));
    // Clamping would let a NaN through, so a scale that is not finite is replaced by the minimum
    // first. An area of no size also ends at the minimum.
    plan.scale = std::clamp(std::isfinite(scale) ? scale : min_scale, min_scale, max_scale);
    return true;
}

void frame_plan_view(PlanState &plan, ScreenRect rect,
                     const std::vector<velbase::Polyline> &roads) {
    // Unlike framing alone, a map without a usable road point also loses its selection and drafts
    // here, while the user's settings stay.
    if (!frame_view(plan, rect, roads))
        reset_plan_state(plan);
}

void reset_for_new_document(PlanState &plan) {
    // Nothing of the old map may point into the new one; the live-edit slots are dropped with
    // the rest since the old map's history goes with it.
    reset_plan_state(plan);
    // The scenery tool keeps its brush, but a picked piece or an open edit would name a
    // piece of the old map by its index.
    plan.scenery.picked.reset();
    plan.scenery.stroke.reset();
    plan.scenery.piece_edit.reset();
    plan.scenery.drag.reset();
    // Set last, because the reset above replaces the whole state and would overwrite an earlier
    // request.
    plan.frame_request = true;
}

// The order matters: the sets are pruned first, since the primary items, the vertex and the
// segment are judged by them, and the cross-section pick is judged after the segment it may depend
// on.
void validate_selection(PlanState &plan, const velbase::MapDoc &doc) {
    drop_missing(plan.roads, doc.polylines);
    drop_missing(plan.buildings, doc.buildings);
    drop_missing(plan.waters, doc.waters);
    // With buildings {7} and no waters, the primary building becomes 7 and the primary water is
    // emptied. With several items, or with a road selected, the primaries stay as they are and are
    // only cleared below if their item is gone.
    if (plan.roads.empty() && plan.buildings.size() + plan.waters.size() == 1) {
        plan.building = first_of(plan.buildings);
        plan.water = first_of(plan.waters);
    }
    clear_missing(plan.ground, doc.grounds);
    clear_missing(plan.water, doc.waters);
    clear_missing(plan.building, doc.buildings);
    // The vertex needs its road among the selected ones, and an index that still exists after
    // points were removed.
    if (plan.vertex) {
        const velbase::Polyline *road = find_road(doc, plan.vertex->first);
        if (!road || plan.vertex->second >= road->points.size() ||
            !plan.roads.contains(plan.vertex->first))
            plan.vertex.reset();
    }
    // Stricter than the vertex: the road must be the only one selected, because the inspector
    // takes the segment as its single target.
    if (plan.segment) {
        const velbase::Polyline *road = find_road(doc, plan.segment->first);
        if (!road || plan.segment->second >= velbase::segment_count(*road) ||
            plan.roads.size() != 1 || *plan.roads.begin() != plan.segment->first)
            plan.segment.reset();
    }
    // This check reads the selected roads and segment again, so it has to come after both were
    // cleaned up. Otherwise a pick could be kept for a segment that is about to be dropped.
    if (plan.cross_section_pick && !pick_still_valid(plan, doc, *plan.cross_section_pick))
        plan.cross_section_pick.reset();
    clear_missing(plan.hover_road, doc.polylines);
}

// The building and water selections are left alone.
void drop_road_picks(PlanState &plan) {
    plan.roads.clear();
    plan.vertex.reset();
    plan.segment.reset();
    plan.cross_section_pick.reset();
    plan.ground.reset();
}

// Heights are compared with exact zero. A bridge at 5 passes when tunnels are hidden but not for
// ground only, and a tunnel at -4 passes only when all layers show.
bool road_layer_filter(PlanLayers layers, double level_height) {
    switch (layers) {
    case PlanLayers::GroundOnly:
        return level_height == 0;
    case PlanLayers::HideTunnels:
        return level_height >= 0;
    case PlanLayers::All:
        break;
    }
    return true;
}

// The choice is captured by value, so the filter keeps the layers it was made with even if the
// plan's setting changes later.
LevelFilter layer_filter(PlanLayers layers) {
    return [layers](double h) { return road_layer_filter(layers, h); };
}

bool same_vertex(RoadIndex dragged, std::uint64_t road, std::size_t index) {
    return dragged.first == road && dragged.second == index;
}

velbase::SnapFilter skip_dragged_vertex(RoadIndex dragged) {
    return [dragged](std::uint64_t road, std::size_t index) {
        return same_vertex(dragged, road, index);
    };
}

// Segment i starts at point i, so dragging vertex 3 rejects segments 3 and 2. The test for a
// positive index keeps 0 - 1 from wrapping round to the largest unsigned value.
velbase::SnapFilter skip_dragged_segments(RoadIndex dragged) {
    return [dragged](std::uint64_t road, std::size_t segment) {
        return road == dragged.first &&
               (segment == dragged.second || (dragged.second > 0 && segment == dragged.second - 1));
    };
}

// This is a copy of the view at the time of the call. After a pan, zoom or framing it has to be
// made again, or screen and world points no longer match.
PlanTransform plan_transform(const PlanState &plan, ScreenRect rect) {
    return {rect, plan.centre, plan.scale};
}

// [SECTION] Navigation

namespace {

// A wheel notch scrolls this many points, as a touchpad would for the same turn.
constexpr double wheel_points_per_line = 40;

paint::Pt rect_middle(ScreenRect r) {
    return {(r.x0 + r.x1) * 0.5f, (r.y0 + r.y1) * 0.5f};
}

std::optional<paint::Pt> pointer_of(const app::InputRecord &input) {
    if (!input.pointer)
        return std::nullopt;
    return paint::Pt{float(input.pointer->first), float(input.pointer->second)};
}

} // namespace

// Two notches become 80 points, while a device that reports pixels is passed through unchanged.
// Both then zoom at the same rate per point.
double wheel_points(const app::InputRecord &input) {
    return input.wheel_in_pixels ? input.wheel : input.wheel * wheel_points_per_line;
}

// The world point under the pointer is centre + offset / scale, and the new centre is solved so
// that this sum stays equal. Example: with the pointer 100 points right of the middle, going from
// scale 10 to 20 moves the centre 100/10 - 100/20 = 5 metres right. The point was 10 metres from
// the centre and is now 5, which is again 100 points.
void zoom_at(PlanState &plan, ScreenRect rect, paint::Pt pointer, double d) {
    // A NaN would pass through the clamp and spoil both the scale and the centre for good.
    if (d == 0 || !std::isfinite(d))
        return;
    double old_scale = plan.scale;
    double new_scale = std::clamp(old_scale * std::exp(d * zoom_rate), min_scale, max_scale);
    if (new_scale == old_scale)
        return; // at a limit: the view stays exactly where it was
    paint::Pt m = rect_middle(rect);
    double ox = double(pointer.x) - m.x, oy = double(pointer.y) - m.y;
    plan.centre = {plan.centre.x + ox / old_scale - ox / new_scale,
                   plan.centre.y + oy / old_scale - oy / new_scale};
    plan.scale = new_scale;
}

// Pan comes first, then zoom, then framing, so in a frame with several of them each works on the
// view the one before left, and F has the last word.
PlanNavigation navigate_plan(PlanState &plan, const PlanRegion &region,
                             const app::InputRecord &input, ui::PlanTool tool, bool space,
                             const std::vector<velbase::Polyline> &roads) {
    PlanNavigation nav;
    bool hand_tool = tool == ui::PlanTool::Pan || space;
    // The middle button pans with whatever tool is active, the primary button only with the pan
    // tool or space. Hover is not required, so a pan goes on when the pointer leaves the plan.
    bool panning = region.dragged && (pointer_button_state(input, middle_button) ||
                                      (pointer_button_state(input, primary_button) && hand_tool));
    if (panning) {
        // Subtracting the motion makes the map follow the hand: 20 points to the right at scale 10
        // move the centre 2 metres left.
        plan.centre = {plan.centre.x - input.motion.first / plan.scale,
                       plan.centre.y - input.motion.second / plan.scale};
        nav.panned = true;
        nav.cursor = PlanCursor::Grabbing;
    } else if (hand_tool && region.hovered) {
        nav.cursor = PlanCursor::OpenHand;
    }
    std::optional<paint::Pt> pointer = pointer_of(input);
    if (region.hovered && pointer)
        zoom_at(plan, region.rect, *pointer, wheel_points(input));
    if (region.hovered && app::view_key_pressed(input, app::key::F))
        frame_view(plan, region.rect, roads); // the view only: the selection and edits stay
    return nav;
}

// Distance is measured on screen, so the reach feels the same at every zoom: at scale 12 the 9
// points cover 0.75 metres. List order decides between several hits, not which is nearest, and a
// junction point wins over an overlap that is closer.
PlanTooltipTarget plan_tooltip_target(const intersections::Intersections &intersections,
                                      const PlanTransform &transform, paint::Pt pointer) {
    auto near = [&](velbase::Vec2 world) {
        paint::Pt s = to_screen(transform, world);
        return std::hypot(double(s.x) - pointer.x, double(s.y) - pointer.y) <= tooltip_reach_px;
    };
    const auto &points = intersections.junction_points;
    for (std::size_t i = 0; i < points.size(); ++i)
        if (near(points[i].point))
            return {i, std::nullopt};
    const auto &overlaps = intersections.strip_overlaps;
    for (std::size_t i = 0; i < overlaps.size(); ++i)
        if (near(overlaps[i].point))
            return {std::nullopt, i};
    return {};
}

} // namespace velmark::viewport2d
