// The plan's tool dispatcher and its drawing tools.
//
// [SECTION] frame facts
// [SECTION] snapping
// [SECTION] road tool
// [SECTION] building tool
// [SECTION] erase tool
// [SECTION] dispatcher
// [SECTION] tools that do nothing
#include "velmark/tools/tools.h"

#include <cmath>
#include <limits>
#include <utility>

#include "velbase/document/query.h"
#include "velbase/edit/commands.h"
#include "velbase/generate/buildings/building.h"
#include "velbase/generate/roads/intersect.h"
#include "velbase/geometry/mod.h"
#include "velbase/history/history.h"
#include "velmark/plan/plan_hits.h"
#include "velmark/plan/plan_input.h"
#include "velmark/plan/plan_transform.h"
#include "velmark/plan/viewport2d.h"
#include "velmark/tools/indoor_commands.h"
#include "velmark/tools/indoor_ui.h"
#include "velmark/tools/scenery_ui.h"
#include "velmark/tools/select_tool.h"
#include "velmark/tools/terrain_ui.h"
#include "velmark/tools/water_ui.h"

namespace velmark::tools {

using velbase::Vec2;
using viewport2d::PlanState;

// [SECTION] frame facts

std::optional<Vec2> world_pointer(const app::InputRecord &input, const ToolFrame &frame) {
    // Without a world point the drawing tools leave plan.cursor empty, as run_plan_tool reset it,
    // so a click adds nothing.
    if (!frame.hovered || !input.pointer)
        return std::nullopt;
    return viewport2d::to_world(frame.transform,
                                {float(input.pointer->first), float(input.pointer->second)});
}

namespace {

// The right and bottom edges are excluded, so a click on the border between two adjoining
// rectangles belongs to only one of them.
bool in_rect(const viewport2d::ScreenRect &r, double x, double y) {
    return x >= r.x0 && x < r.x1 && y >= r.y0 && y < r.y1;
}

} // namespace

std::vector<int> plan_clicks(const app::InputRecord &input, const ToolFrame &frame) {
    // Clicks are read from the frame's events, so a press and release that both fall within one
    // frame still count.
    std::vector<int> counts;
    if (!frame.hovered)
        return counts;
    // One entry per click, holding its click count: a quick double click can give {1, 2} in one
    // frame. The drawing tools read the values, the erase tool only how many there are.
    for (const app::Click &c : input.clicks)
        if (c.button == viewport2d::primary_button && in_rect(frame.transform.rect, c.x, c.y))
            counts.push_back(c.count);
    return counts;
}

// [SECTION] snapping

namespace {

// Drawn points snap, and an outline closes on its first corner, within the vertex pick radius.
double snap_radius(double scale) {
    // The radius is fixed in pixels and converted at the current scale, so its reach on the ground
    // changes with the zoom.
    return viewport2d::pick_metres(viewport2d::pick_px::vertex, scale);
}

} // namespace

bool snapping_applies(const PlanState &plan, Modifiers mods) {
    return plan.snap && !mods.alt;
}

SnappedPoint snap_plan_point(const velbase::MapDoc &doc, const PlanState &plan, Vec2 pointer,
                             Modifiers mods, double scale) {
    // With snapping off or Alt held the pointer passes through unchanged and is marked as free.
    if (!snapping_applies(plan, mods))
        return {pointer, snap_kind::free};
    velbase::SnapResult s = velbase::snap_point(doc, pointer.x, pointer.y, snap_radius(scale),
                                                plan.grid_step, nullptr, nullptr);
    return {{s.x, s.y}, static_cast<std::uint8_t>(s.kind)};
}

SnappedPoint angle_locked_point(const PlanState &plan, Vec2 from, Vec2 pointer, Modifiers mods) {
    // Only the length step depends on snapping; the angle step is passed on either way, so Alt
    // frees the length and not the direction.
    std::optional<double> length_step;
    if (snapping_applies(plan, mods))
        length_step = plan.grid_step;
    return {velbase::snap_direction(from, pointer, angle_step_degrees, length_step),
            snap_kind::free};
}

SnappedPoint right_angle_point(const PlanState &plan, Vec2 a, Vec2 b, Vec2 pointer,
                               Modifiers mods) {
    // The floor avoids a division by zero when a and b coincide; the normal is then zero and the
    // result is b itself.
    double len = std::max(velbase::distance(a, b), 1e-9);
    // The edge direction turned by a quarter. For a = (0, 0), b = (10, 0) and the pointer at (13,
    // 7), n is (0, 1) and t is 7, giving (10, 7); a grid step of 5 rounds t to 5, giving (10, 5).
    // A negative t puts the corner on the other side of the edge.
    Vec2 n{-(b.y - a.y) / len, (b.x - a.x) / len};
    double t = velbase::dot(pointer - b, n);
    if (snapping_applies(plan, mods) && plan.grid_step > 0)
        t = std::round(t / plan.grid_step) * plan.grid_step;
    return {b + n * t, snap_kind::free};
}

// Each point is compared with the last one kept, not with its neighbour in the input. Points at 0,
// 0.6 and 1.2 times merge_distance along a line keep the first and the third. The last point is
// not compared with the first, so a closed outline's ends are not merged here.
std::vector<Vec2> merge_close_points(const std::vector<Vec2> &points) {
    std::vector<Vec2> kept;
    for (const Vec2 &p : points)
        if (kept.empty() || velbase::distance(p, kept.back()) >= merge_distance)
            kept.push_back(p);
    return kept;
}

namespace {

void set_cursor(PlanState &plan, SnappedPoint s) {
    // Cursor and marker are set together, so the marker shows where the next click would put its
    // point.
    plan.cursor = s.point;
    plan.snap_marker = viewport2d::SnapMarker{s.point, s.kind};
}

// Enter finishes, Escape drops the draft, Backspace takes its last point back; only while the
// draft holds a point.
template <class Finish>
void draft_keys(std::vector<Vec2> &draft, const app::InputRecord &input, Finish finish) {
    if (draft.empty())
        return;
    // At most one key acts per frame, with Enter before Escape before Backspace.
    viewport2d::DraftKeys keys = viewport2d::read_draft_keys(input);
    if (keys.enter)
        finish();
    else if (keys.escape)
        draft.clear();
    else if (keys.backspace)
        draft.pop_back();
}

} // namespace

// [SECTION] road tool

velbase::Polyline new_road(const viewport2d::NewRoadSettings &settings, std::vector<Vec2> points) {
    // Shared by the finished road and the crossing preview, so both have the same join and
    // profile. The id is not set here. The profile is a single strip: solid for a wall, otherwise
    // one lane open in both directions.
    velbase::Polyline road;
    road.points = std::move(points);
    road.join = settings.join;
    road.profile.level = velbase::Level{};
    velbase::Strip strip;
    strip.kind = settings.wall ? velbase::StripKind::Solid : velbase::lane(velbase::Dir::Both);
    strip.width = settings.width;
    strip.height = settings.height;
    road.profile.strips.push_back(strip);
    return road;
}

void finish_road_draft(PlanState &plan, editor::Editor &editor) {
    // The exchange empties the draft before any test, so a draft that comes to nothing is dropped
    // too. A double click on one spot merges to a single point and adds no road.
    std::vector<Vec2> points = merge_close_points(std::exchange(plan.road_draft, {}));
    if (points.size() < 2)
        return;
    auto command = velbase::add_polyline_command(editor.doc, new_road(plan.new_road, points));
    // A road the map would refuse, or no id left: the tools add nothing and say nothing.
    if (command && *command)
        velbase::apply_and_push(editor.history, std::move(*command), editor.doc);
}

void road_tool_input(PlanState &plan, editor::Editor &editor, const app::InputRecord &input,
                     const ToolFrame &frame, std::optional<Vec2> pointer) {
    if (pointer) {
        // The angle lock needs a previous point to turn around, so Shift on an empty draft falls
        // through to ordinary snapping.
        if (frame.mods.shift && !plan.road_draft.empty())
            set_cursor(plan,
                       angle_locked_point(plan, plan.road_draft.back(), *pointer, frame.mods));
        else
            set_cursor(plan, snap_plan_point(editor.doc, plan, *pointer, frame.mods,
                                             frame.transform.scale));
    }
    // The preview is the draft plus the cursor, so one placed point is enough to show crossings.
    // The list is only appended to here; run_plan_tool clears it each frame.
    if (!plan.road_draft.empty() && plan.cursor) {
        std::vector<Vec2> points = plan.road_draft;
        points.push_back(*plan.cursor);
        velbase::Polyline preview = new_road(plan.new_road, std::move(points));
        preview.id = std::numeric_limits<std::uint64_t>::max(); // matches no road of the map
        for (const velbase::geom::Crossing &c :
             velbase::geom::crossings_with_road(editor.doc.polylines, preview))
            plan.crossing_preview.push_back(c.point);
    }
    if (!frame.pan)
        for (int count : plan_clicks(input, frame)) {
            // The first click of a double click has already added its point.
            if (count >= 2)
                finish_road_draft(plan, editor);
            else if (plan.cursor)
                plan.road_draft.push_back(*plan.cursor);
        }
    // Keys are read after the clicks, so Enter in the same frame as a click includes that click's
    // point. They work with the pointer outside the plan as well.
    draft_keys(plan.road_draft, input, [&] { finish_road_draft(plan, editor); });
}

// [SECTION] building tool

void add_building(PlanState &plan, editor::Editor &editor) {
    // As with the road draft, the corners are taken out first, so a refused outline is not kept
    // for another try.
    std::vector<Vec2> corners = merge_close_points(std::exchange(plan.building_draft, {}));
    // The cleaned outline only tests the footprint; the building keeps its corners as drawn.
    // a bow tie's lobes cancel in area: it is told apart before the area test drops it
    if (velbase::geom::outline_crosses_itself(corners)) {
        plan.refusal = velbase::geom::outline_crosses_itself_text;
        return;
    }
    if (!velbase::geom::clean_polygon(corners))
        return;
    // Asked for only after the outline has passed its tests, so a refused one takes no id.
    velbase::Result<std::uint64_t> id = velbase::take_next_id(editor.doc);
    if (!id)
        return;
    // The template supplies every other setting; the id, corners and floors are the new building's
    // own.
    velbase::Building building = plan.building_template;
    building.id = *id;
    building.points = std::move(corners);
    building.floors.clear();
    // The change is made on a copy of the whole list, because the command needs both the list
    // before and the list after. The document itself changes only in apply_and_push.
    std::vector<velbase::Building> after = editor.doc.buildings;
    after.push_back(std::move(building));
    velbase::apply_and_push(
        editor.history,
        velbase::building_snapshot_command("Add building", editor.doc.buildings, std::move(after)),
        editor.doc);
    viewport2d::drop_road_picks(plan);
    plan.building = *id;
}

// Removes only the building from the document, in one undo step; the plan's selection is not
// touched here. The other buildings keep their order.
void delete_building(editor::Editor &editor, std::uint64_t id) {
    std::vector<velbase::Building> after;
    for (const velbase::Building &b : editor.doc.buildings)
        if (b.id != id)
            after.push_back(b);
    velbase::apply_and_push(editor.history,
                            velbase::building_snapshot_command(
                                "Delete building", editor.doc.buildings, std::move(after)),
                            editor.doc);
}

void delete_water(editor::Editor &editor, std::uint64_t id) {
    std::vector<velbase::Water> after;
    for (const velbase::Water &w : editor.doc.waters)
        if (w.id != id)
            after.push_back(w);
    velbase::apply_and_push(
        editor.history,
        velbase::water_snapshot_command("Delete water", editor.doc.waters, std::move(after), {}),
        editor.doc);
}

void building_tool_input(PlanState &plan, editor::Editor &editor, const app::InputRecord &input,
                         const ToolFrame &frame, std::optional<Vec2> pointer) {
    std::vector<Vec2> &draft = plan.building_draft;
    double scale = frame.transform.scale;
    if (pointer) {
        // The order of the cases matters. Shift turns around the only corner, or squares off the
        // last edge once there are two; without Shift, a corner of an existing building wins over
        // the general snapping.
        if (frame.mods.shift && draft.size() == 1)
            set_cursor(plan, angle_locked_point(plan, draft.back(), *pointer, frame.mods));
        else if (frame.mods.shift && draft.size() >= 2)
            set_cursor(plan, right_angle_point(plan, draft[draft.size() - 2], draft.back(),
                                               *pointer, frame.mods));
        else if (auto corner = snapping_applies(plan, frame.mods)
                                   ? viewport2d::snap_to_building_point(editor.doc, *pointer,
                                                                        snap_radius(scale))
                                   : std::nullopt)
            set_cursor(plan, {*corner, snap_kind::free});
        else
            set_cursor(plan, snap_plan_point(editor.doc, plan, *pointer, frame.mods, scale));
    }
    // A click near the first corner of three or more closes the outline there.
    auto closing = [&] {
        // Moves the cursor exactly onto the first corner when it is within reach. Fewer than three
        // corners never close, since they enclose no area.
        if (draft.size() < 3 || !plan.cursor ||
            velbase::distance(*plan.cursor, draft[0]) > snap_radius(scale))
            return false;
        plan.cursor = draft[0];
        return true;
    };
    // Called once before the clicks so that the cursor already shows the closing corner while the
    // pointer only hovers there.
    closing();
    if (!frame.pan)
        for (int count : plan_clicks(input, frame)) {
            // closing is tested again for each click, since an earlier click in the frame may have
            // added a corner or finished the outline. A closing click adds no corner, so the first
            // one is not stored twice.
            if (count >= 2 || closing())
                add_building(plan, editor);
            else if (plan.cursor)
                draft.push_back(*plan.cursor);
        }
    draft_keys(draft, input, [&] { add_building(plan, editor); });
}

// [SECTION] erase tool

namespace {

std::optional<std::uint64_t> road_under(const PlanState &plan, const velbase::MapDoc &doc, Vec2 p,
                                        double scale) {
    // Serves both the hover highlight and the erasing, so the road shown under the pointer is the
    // one a click removes.
    std::vector<viewport2d::RoadHit> hits = viewport2d::roads_at_point(
        doc, p, viewport2d::pick_metres(viewport2d::pick_px::road, scale),
        [&](double level) { return viewport2d::road_layer_filter(plan.layers, level); });
    if (hits.empty())
        return std::nullopt;
    return hits.front().road;
}

// One item at most: the topmost road, else the building, else the water under the point.
void erase_at(PlanState &plan, editor::Editor &editor, Vec2 p, double scale) {
    // The chain stops at the first kind found: a click where a road crosses a building over water
    // removes the road and leaves the other two.
    if (auto road = road_under(plan, editor.doc, p, scale)) {
        velbase::apply_and_push(editor.history,
                                velbase::delete_polylines_command(editor.doc, {*road}), editor.doc);
        // The selection must not keep the id of a road that is gone.
        plan.roads.erase(*road);
    } else if (auto building = viewport2d::building_at(editor.doc, p)) {
        delete_building(editor, *building);
    } else if (auto water = viewport2d::water_at(editor.doc, p)) {
        delete_water(editor, *water);
    }
}

} // namespace

void erase_tool_input(PlanState &plan, editor::Editor &editor, const app::InputRecord &input,
                      const ToolFrame &frame, std::optional<Vec2> pointer) {
    plan.cursor = pointer;
    if (!pointer)
        return;
    // Set before the pan test, so the highlight stays while the view is panned.
    plan.hover_road = road_under(plan, editor.doc, *pointer, frame.transform.scale);
    // A click with Space held is the end of a pan, not an erase.
    if (frame.pan)
        return;
    std::size_t clicks = plan_clicks(input, frame).size();
    if (clicks == 0)
        return;
    // The point is tested anew for each click, so two clicks in one frame can remove a road and
    // then the building beneath it, each as its own undo step.
    for (std::size_t i = 0; i < clicks; ++i)
        erase_at(plan, editor, *pointer, frame.transform.scale);
    // The highlight found above may name a road that has just been erased, so it is looked up
    // again.
    plan.hover_road = road_under(plan, editor.doc, *pointer, frame.transform.scale);
}

// [SECTION] dispatcher

namespace {

// A press in the plan or a key the interior tools answer: what may select, move or delete.
bool interior_tool_may_act(const app::InputRecord &input, const ToolFrame &frame) {
    // The clicks are checked besides the button states. This is a broad test: it does not ask
    // whether a tool will really change anything.
    bool pressed = input.buttons_pressed[0] || input.buttons_pressed[1] || !input.clicks.empty();
    if (frame.hovered && pressed)
        return true;
    // While a text field has the focus these keys belong to the field, but a press in the plan
    // still counts.
    if (input.text_focus)
        return false;
    for (const app::KeyPress &k : input.keys)
        if (k.key == app::key::Delete || k.key == app::key::Backspace ||
            k.key == app::key::Escape || k.key == app::key::Enter ||
            k.key == app::key::KeypadEnter)
            return true;
    return false;
}

} // namespace

void run_plan_tool(PlanState &plan, editor::Editor &editor, ui::PlanTool tool,
                   const app::InputRecord &input, const ToolFrame &frame,
                   const SelectInputs &select) {
    using ui::PlanTool;
    // These values describe one frame only. A tool sets those it needs, and the rest stay empty,
    // so nothing is left over from the tool used before. Drafts, strokes and drags live on between
    // frames and are handled below.
    plan.cursor.reset();
    plan.crossing_preview.clear();
    plan.snap_marker.reset();
    plan.hover_road.reset();
    plan.hover_segment.reset();
    plan.box_rect.reset();
    plan.pointer_shape = viewport2d::SelectPointer::Default;

    // An unfinished draft is not in the document yet, so a change of tool simply drops it.
    if (tool != PlanTool::Road)
        plan.road_draft.clear();
    if (tool != PlanTool::Building)
        plan.building_draft.clear();
    if (tool != PlanTool::Water)
        plan.water_draft.clear();

    // A stroke has already changed the document, so leaving its tool records it as an undo step
    // instead of dropping it. These calls run every frame for the other tools; the terrain one
    // returns at once when no stroke is running.
    if (tool != PlanTool::Terrain)
        terrain_ui::finish_terrain_stroke(plan, editor);
    if (tool != PlanTool::Scenery)
        scenery_ui::finish_scenery_stroke(plan, editor);
    // Unlike a stroke, a drag is taken back when the tool changes, with no undo step.
    if (tool != PlanTool::Select)
        cancel_drag(plan, editor);

    std::optional<Vec2> pointer = world_pointer(input, frame);
    indoor_ui::leave_interior_if_gone(plan, editor.doc);
    // Inside a building the interior tools take over whatever plan tool is chosen, and the switch
    // below is not reached. The clean-up above has still run.
    if (plan.interior) {
        // a floor panel field's live edit is its own step before a tool acts on the building
        if (plan.interior->pending_building && interior_tool_may_act(input, frame))
            indoor_ui::commit_building_change(plan, editor);
        indoor_ui::run_interior_tools(plan, editor, input, frame);
        return;
    }
    // Each case handles one tool and there is no default, so compilers can warn when a new tool
    // has no case here.
    switch (tool) {
    case PlanTool::Select:
        select_tool_input(plan, editor, input, frame, pointer, select);
        break;
    case PlanTool::Road:
        road_tool_input(plan, editor, input, frame, pointer);
        break;
    case PlanTool::Building:
        building_tool_input(plan, editor, input, frame, pointer);
        break;
    case PlanTool::Erase:
        erase_tool_input(plan, editor, input, frame, pointer);
        break;
    case PlanTool::Terrain:
        terrain_ui::terrain_brush_input(plan, editor, input, frame, pointer);
        break;
    case PlanTool::Scenery:
        scenery_ui::scenery_tool_input(plan, editor, input, frame, pointer);
        break;
    case PlanTool::Water:
        water_ui::water_tool_input(plan, editor, input, frame, pointer);
        break;
    case PlanTool::Pan:
        plan.cursor = pointer; // panning itself is the plan panel's
        break;
    }
}

} // namespace velmark::tools
