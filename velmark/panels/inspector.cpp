// The inspector: the dispatch to the cards of the tool and of the selection, the selection
// summaries, and the toolkit layer that draws the cards. Index: [SECTION] Summaries,
// [SECTION] Dispatch, [SECTION] Toolkit layer.
#include "velmark/panels/inspector.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>
#include <imgui.h>

#include "velbase/document/terrain.h"
#include "velbase/geometry/mod.h"
#include "velmark/editor/profile_edit.h"
#include "velmark/floor/floor_panel.h"
#include "velmark/panels/building_panel.h"
#include "velmark/panels/cross_section_ui.h"
#include "velmark/panels/junction_panel.h"
#include "velmark/panels/land_panels.h"
#include "velmark/kit/pending_edit.h"
#include "velmark/panels/road_panel.h"
#include "velmark/panels/scenery_panel.h"
#include "velmark/tools/indoor_ui.h"
#include "velmark/tools/selection.h"

namespace velmark::inspector {

using pending_edit::find_item;
using velbase::Vec2;
namespace accent = widgets::accent;

// [SECTION] Summaries

double polyline_length(const std::vector<Vec2> &points) {
    // Adds the gaps between neighbouring points and no closing edge: (0,0), (3,4), (3,10) give 5 +
    // 6 = 11. Fewer than two points give 0.
    double total = 0;
    for (std::size_t i = 1; i < points.size(); ++i)
        total += velbase::distance(points[i - 1], points[i]);
    return total;
}

// Compares width, height, solid and join exactly, without a tolerance, and stops at the first
// difference. An id that is no longer in the document is skipped, so it never counts as a
// difference.
bool selected_roads_differ(const std::set<std::uint64_t> &roads, const velbase::MapDoc &doc,
                           const velbase::SimpleCrossSection &first) {
    for (std::uint64_t id : roads)
        if (const velbase::Polyline *r = find_item(doc.polylines, id)) {
            velbase::SimpleCrossSection s = velbase::simple_cross_section(*r);
            if (s.width != first.width || s.height != first.height || s.solid != first.solid ||
                s.join != first.join)
                return true;
        }
    return false;
}

std::vector<std::string>
selected_road_labels(const std::vector<velbase::geom::StripOverlap> &overlaps,
                     const std::set<std::uint64_t> &roads) {
    std::vector<std::string> out;
    // One selected road of the pair is enough. An overlap between two selected roads still gives a
    // single label, because the loop runs over overlaps and not over roads.
    for (const velbase::geom::StripOverlap &o : overlaps)
        if (roads.contains(o.road_a) || roads.contains(o.road_b))
            out.push_back(
                fmt::format("#{} and #{} ({:.1f} m apart)", o.road_a, o.road_b, o.distance));
    return out;
}

std::optional<std::size_t> nearest_node_within(const std::vector<Vec2> &nodes, Vec2 point,
                                               double radius) {
    std::optional<std::size_t> best;
    double best_d = 0;
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        double d = velbase::distance(nodes[i], point);
        // The radius is inclusive, and the strict comparison keeps the earlier node on a tie. With
        // a radius of 5, distances of 4, 3 and 3 give index 1; when all nodes are farther away the
        // result is empty.
        if (d <= radius && (!best || d < best_d)) {
            best = i;
            best_d = d;
        }
    }
    return best;
}

namespace {

// Counts the primary item only when the set does not hold it already: {4, 7} with primary 7 gives
// 2, with primary 9 it gives 3.
std::size_t with_primary(const std::set<std::uint64_t> &set,
                         const std::optional<std::uint64_t> &primary) {
    return set.size() + (primary && !set.contains(*primary) ? 1 : 0);
}

const char *plural(std::size_t n, const char *one, const char *many) {
    return n == 1 ? one : many;
}

} // namespace

// Roads have no separate primary item, so their set is counted as it is. The ground, junction and
// segment selections are not part of this number.
std::size_t mixed_selection_count(const PlanState &plan) {
    return with_primary(plan.buildings, plan.building) + with_primary(plan.waters, plan.water) +
           plan.roads.size();
}

// The badges come in the fixed order roads, buildings, water, and a kind with a count of zero gets
// none. The counts use the same rule as mixed_selection_count, so they add up to the number in the
// card title.
std::vector<CountBadge> selection_badges(const PlanState &plan) {
    std::vector<CountBadge> out;
    std::size_t roads = plan.roads.size();
    std::size_t buildings = with_primary(plan.buildings, plan.building);
    std::size_t waters = with_primary(plan.waters, plan.water);
    if (roads)
        out.push_back({fmt::format("{} {}", roads, plural(roads, "road", "roads")), 0xff54b8ff});
    if (buildings)
        out.push_back({fmt::format("{} {}", buildings, plural(buildings, "building", "buildings")),
                       0xff6880e8});
    if (waters)
        out.push_back({fmt::format("{} water", waters), 0xfffabe58});
    return out;
}

// [SECTION] Dispatch

const intersections::JunctionPoint *
selected_junction(const PlanState &plan, const intersections::Intersections &junctions) {
    if (!plan.junction)
        return nullptr;
    // The selection stores a position and not an id, so the junction is found again by its place,
    // within 0.01 on each axis. A junction that moved farther than that counts as gone. The
    // returned pointer refers into junction_points and lasts only as long as that vector is
    // unchanged.
    for (const intersections::JunctionPoint &j : junctions.junction_points)
        if (std::abs(j.point.x - plan.junction->x) <= 0.01 &&
            std::abs(j.point.y - plan.junction->y) <= 0.01)
            return &j;
    return nullptr;
}

std::optional<viewport2d::RoadIndex> valid_segment(const PlanState &plan,
                                                   const velbase::MapDoc &doc) {
    if (!plan.segment)
        return std::nullopt;
    // The pair holds the road id and the segment index. Either can be out of date after an edit:
    // the road may be gone, or have fewer segments than the index needs.
    const velbase::Polyline *r = find_item(doc.polylines, plan.segment->first);
    if (!r || plan.segment->second >= velbase::segment_count(*r))
        return std::nullopt;
    return plan.segment;
}

// Commits each live edit whose target is no longer the selected one, so that a value typed for one
// item is kept and cannot carry on into the next. show_inspector calls it before the cards are
// built.
void close_stale_edits(PlanState &plan, Editor &editor,
                       const intersections::Intersections &junctions) {
    if (plan.water_edit && (!plan.water || *plan.water != plan.water_edit->id))
        pending_edit::commit_water_edit(plan, editor);
    // Also true when no junction is selected at all, so a pending junction edit ends together with
    // its selection. The reset drops a stored point that no longer matches a junction.
    if (!selected_junction(plan, junctions)) {
        plan.junction.reset();
        pending_edit::commit_pending_junction(plan, editor);
    }
    if (plan.building_edit && (!plan.building || *plan.building != plan.building_edit->id))
        pending_edit::commit_building_edit(plan, editor);
    // Road and index must both match: going from segment 2 to segment 3 of the same road ends the
    // edit too.
    if (plan.segment_edit &&
        (!plan.segment ||
         *plan.segment != viewport2d::RoadIndex{plan.segment_edit->road, plan.segment_edit->index}))
        pending_edit::commit_pending_segment(plan, editor);
    // Editing another road or segment closes the cross-section edit as its own step.
    if (plan.profile_edit) {
        std::optional<velbase::ProfileTarget> current = profile_edit::current_target(plan);
        if (!current || !(*current == plan.profile_edit->target))
            profile_edit::commit_profile_edit(plan, editor);
    }
}

namespace {

// The kind is preset for a segment; the card of a whole road reuses the same text and then
// overwrites the kind.
CardPlan cross_section_card() {
    return {CardKind::SegmentCrossSection, accent::cross_section, "Cross-section",
            "What the road is made of, left to right of the way you drew it"};
}

std::vector<CardPlan> nothing_selected_cards(ui::PlanTool tool) {
    using ui::PlanTool;
    // These three tools get their card from tool_cards, so an empty list here keeps the "Nothing
    // selected" message from appearing below it.
    if (tool == PlanTool::Terrain || tool == PlanTool::Scenery || tool == PlanTool::Water)
        return {};
    if (tool == PlanTool::Building)
        return {{CardKind::NewBuilding, accent::building, "New building",
                 "Click its corners in the plan view"}};
    return {{CardKind::NothingSelected,
             {0, widgets::IconKind::Pointer},
             "Nothing selected",
             "Click a road, building, ground or water to edit it, or pick a tool on the left to "
             "make something new."},
            {CardKind::NewRoads, accent::road, "New roads", "Used for the next road you draw"}};
}

// Adds the card of the active tool ahead of the selection cards. Tools without a card of their own
// add nothing.
void tool_cards(std::vector<CardPlan> &out, const PlanState &plan, const velbase::MapDoc &doc,
                ui::PlanTool tool) {
    switch (tool) {
    case ui::PlanTool::Terrain: {
        std::string subtitle = "The land is flat";
        // The height range is asked for only when the terrain has chunks; without them the
        // subtitle stays "The land is flat".
        if (!velbase::terrain_chunk_keys(doc.terrain).empty()) {
            auto [lowest, highest] = velbase::terrain_height_range(doc.terrain);
            // The plus in the format prints the sign of heights above zero too, as in "highest
            // +12.5 m · lowest -3.0 m".
            subtitle = fmt::format("highest {:+.1f} m · lowest {:+.1f} m", highest, lowest);
        }
        out.push_back({CardKind::Terrain, accent::terrain, "Terrain", subtitle});
        break;
    }
    case ui::PlanTool::Scenery: {
        std::size_t n = doc.scenery.size();
        out.push_back({CardKind::Scenery, accent::scenery, "Scenery",
                       fmt::format("{} piece{} on the map", n, n == 1 ? "" : "s")});
        break;
    }
    case ui::PlanTool::Water:
        out.push_back(
            {CardKind::NewWater, accent::water, "New water",
             plan.new_water_river ? "Click along the river" : "Click the corners of a lake"});
        break;
    default:
        break;
    }
}

// The remainder closes the loop: with four points, segment 3 runs from point 3 back to point 0.
// The index must already be checked against segment_count, as valid_segment does, because nothing
// is checked here.
double segment_length(const velbase::Polyline &r, std::size_t index) {
    const auto &p = r.points;
    return velbase::distance(p[index], p[(index + 1) % p.size()]);
}

double ground_area(const velbase::Ground &g) {
    double total = 0;
    for (const velbase::CoordPolygon &polygon : g.area) {
        // All rings of one polygon go into one shape, in their order, so that shape_area sees the
        // polygon as a whole instead of each ring as an area of its own.
        velbase::Shape shape;
        for (const velbase::CoordRing &ring : polygon) {
            velbase::Ring &out = shape.emplace_back();
            for (const velbase::Coord &c : ring)
                out.push_back({c[0], c[1]});
        }
        total += velbase::geom::shape_area(shape);
    }
    return total;
}

double building_area(const velbase::Building &b) {
    auto outline = velbase::geom::clean_polygon(b.points);
    // The sign of the area depends on the direction in which the corners were drawn, so only its
    // size is used. An outline that clean_polygon gives no result for counts as 0.
    return outline ? std::abs(velbase::geom::signed_area(*outline)) : 0.0;
}

} // namespace

// Decides which cards are shown and in what order, without drawing anything. The tool and junction
// cards can stand above others; after them the first match wins: segment, mixed selection, water,
// building, ground, roads, and last the cards for nothing selected.
std::vector<CardPlan> inspector_cards(const PlanState &plan, const velbase::MapDoc &doc,
                                      const intersections::Intersections &junctions,
                                      ui::PlanTool tool) {
    std::vector<CardPlan> out;
    // Inside a building this single card replaces all the others, including the card of the tool.
    if (plan.interior)
        return {{CardKind::Interior, accent::building, "Inside the building",
                 indoor_ui::floor_name(plan.interior->storey)}};
    tool_cards(out, plan, doc, tool);
    // No return here: the junction card is added above whatever else is selected.
    if (const intersections::JunctionPoint *j = selected_junction(plan, junctions))
        out.push_back({CardKind::Intersection, accent::intersection, "Intersection",
                       fmt::format("x {:.1f}   y {:.1f} m", j->point.x, j->point.y)});
    if (auto seg = valid_segment(plan, doc)) {
        // Dereferenced without a check because valid_segment has just found this road in the same
        // document.
        const velbase::Polyline &r = *find_item(doc.polylines, seg->first);
        out.push_back(
            {CardKind::Segment, accent::segment,
             fmt::format("Segment {} of {}", seg->second + 1, velbase::segment_count(r)),
             fmt::format("Road #{} · {:.1f} m long", r.id, segment_length(r, seg->second))});
        out.push_back(cross_section_card());
        return out;
    }
    // Tests only the sets. A lone primary building or water leaves them empty and gets its own
    // card further down.
    if (!plan.buildings.empty() || !plan.waters.empty()) {
        out.push_back({CardKind::Selection, accent::mixed,
                       fmt::format("{} things selected", mixed_selection_count(plan)),
                       std::nullopt});
        return out;
    }
    // A selected road takes precedence over a single water, building or ground, whose cards appear
    // only without one.
    bool no_road = plan.roads.empty();
    // When the id is no longer in the document nothing is returned, and the search goes on with
    // the building.
    if (plan.water && no_road)
        if (const velbase::Water *w = find_item(doc.waters, *plan.water)) {
            bool lake = std::holds_alternative<velbase::water_shape::Lake>(w->shape);
            out.push_back({CardKind::Water, accent::water, lake ? "Lake" : "River",
                           fmt::format("{:.1f} m deep · level {:+.2f} m", w->depth, w->level)});
            return out;
        }
    if (plan.building && no_road)
        if (const velbase::Building *b = find_item(doc.buildings, *plan.building)) {
            // The ground floor has its own height and only the storeys above it use storey_height:
            // 4 m with 3 stories of 3 m gives 4 + 2 × 3 = 10 m. The maximum keeps a count of 0
            // from wrapping round in the unsigned subtraction.
            double tall = b->ground_height +
                          double(std::max<std::uint32_t>(b->stories, 1) - 1) * b->storey_height;
            out.push_back({CardKind::Building, accent::building, "Building",
                           fmt::format("{} corners · {:.0f} m² · {:.1f} m tall", b->points.size(),
                                       building_area(*b), tall)});
            return out;
        }
    // Unlike water and building, this returns even when the ground is not found, so a stale id
    // shows neither a ground card nor the "Nothing selected" cards.
    if (plan.ground && no_road) {
        if (const velbase::Ground *g = find_item(doc.grounds, *plan.ground))
            out.push_back({CardKind::Ground, accent::ground, "Ground",
                           fmt::format("{:.0f} m²", ground_area(*g))});
        return out;
    }
    // The set is sorted, so this is the selected road with the lowest id, not the one clicked
    // first. Its values stand for the whole selection.
    const velbase::Polyline *first =
        no_road ? nullptr : find_item(doc.polylines, *plan.roads.begin());
    // Reached with no road selected, and also when the lowest id is no longer in the document.
    if (!first) {
        std::vector<CardPlan> rest = nothing_selected_cards(tool);
        out.insert(out.end(), rest.begin(), rest.end());
        return out;
    }
    velbase::SimpleCrossSection simple = velbase::simple_cross_section(*first);
    CardPlan roads{CardKind::Roads, simple.solid ? accent::wall : accent::road, "", std::nullopt};
    if (plan.roads.size() > 1) {
        roads.title = fmt::format("{} roads", plan.roads.size());
        roads.subtitle = "Changing a value sets it on all of them";
    } else {
        roads.title = fmt::format("{} #{}", simple.solid ? "Wall" : "Road", first->id);
        roads.subtitle = fmt::format("{} points · {:.1f} m long", first->points.size(),
                                     polyline_length(first->points));
    }
    out.push_back(std::move(roads));
    // The layered cross-section is offered for one road only; several roads share just the values
    // on the Roads card.
    if (plan.roads.size() == 1) {
        CardPlan cs = cross_section_card();
        cs.kind = CardKind::RoadCrossSection;
        out.push_back(std::move(cs));
    }
    // A single road is compared with its own values here, so the notice needs at least two roads.
    if (selected_roads_differ(plan.roads, doc, simple))
        out.push_back({CardKind::RoadsDiffer, accent::differ,
                       "The selected roads differ; the first road's values are shown.",
                       std::nullopt});
    return out;
}

// Ends the edits of cards that have no active row. A drag reports active in each frame and stays
// one open edit; the first idle frame commits it. The entries of active belong to the cards at the
// same index.
void close_idle_edits(PlanState &plan, Editor &editor, const std::vector<CardPlan> &cards,
                      const std::vector<bool> &active) {
    bool selection_card = false;
    for (std::size_t i = 0; i < cards.size(); ++i) {
        const CardPlan &c = cards[i];
        // Noted before the active test below, so that a card in use also counts as a selection
        // card and the final commit does not cut off its edit.
        selection_card |= c.kind == CardKind::Segment || c.kind == CardKind::Selection ||
                          c.kind == CardKind::Water || c.kind == CardKind::Building ||
                          c.kind == CardKind::Ground || c.kind == CardKind::Roads ||
                          c.kind == CardKind::Interior;
        // A card without an entry in active is treated as idle.
        if (i < active.size() && active[i])
            continue;
        switch (c.kind) {
        case CardKind::Segment:
            pending_edit::commit_pending_segment(plan, editor);
            break;
        case CardKind::Water:
            pending_edit::commit_water_edit(plan, editor);
            break;
        case CardKind::Building:
            pending_edit::commit_building_edit(plan, editor);
            break;
        case CardKind::Roads:
            pending_edit::commit_pending_road(plan, editor);
            break;
        // The other kinds have no edit that is closed here; the cross-section card ends its own.
        default:
            break;
        }
    }
    // with nothing selected the road slot has no card left to close it
    if (!selection_card)
        pending_edit::commit_pending_road(plan, editor);
}

// [SECTION] Toolkit layer

namespace {

// Refers to the item drawn just before, so it has to follow that item directly. The flag lets a
// disabled button, such as Paste with an empty clipboard, show its tip as well.
void hover_text(const char *text) {
    if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled))
        ImGui::SetTooltip("%s", text);
}

// Keeps a row of items on one line while they fit, else starts the next line.
void wrap_after(float next_width, float row_right) {
    // SameLine moves the cursor to where the next item would start, which makes the test possible;
    // NewLine gives that place up if the item would pass the right edge.
    ImGui::SameLine();
    if (ImGui::GetCursorScreenPos().x + next_width > row_right)
        ImGui::NewLine();
}

// Every card but the selection card, which has buttons of its own.
void draw_plain_card(const CardPlan &c) {
    switch (c.kind) {
    case CardKind::NothingSelected:
        widgets::show_empty_message(c.accent.icon, c.title, c.subtitle.value_or(""));
        break;
    case CardKind::RoadsDiffer:
        widgets::notice_text(c.accent, c.title);
        break;
    case CardKind::NewBuilding:
        building_panel::new_building_card(c.accent, c.title, c.subtitle);
        break;
    default:
        // the cards' own rows come with their panels
        widgets::card(c.accent, c.title, c.subtitle, [] {});
        break;
    }
}

// Gives whether a row of the card was active (dragged or holding the focus).
bool draw_card(PlanState &plan, Editor &editor, const intersections::Intersections &junctions,
               road_panel::ClearanceCache &clearances, const CardPlan &c) {
    // Cards that return false count as idle in close_idle_edits. A card with a live edit that is
    // closed there must pass on its real state, or the edit would be committed in the middle of a
    // drag.
    switch (c.kind) {
    case CardKind::Selection:
        select_tool_panel(plan, editor);
        return false;
    case CardKind::Interior:
        floor_panel::inside_building_panel(plan, editor);
        return false;
    case CardKind::Intersection:
        // The card plan holds only texts, so the junction itself is looked up again, and the card
        // is left out if it is not found.
        if (const intersections::JunctionPoint *j = selected_junction(plan, junctions))
            junction_panel::intersection_card(c.accent, c.title, c.subtitle, *j, plan, editor,
                                              junctions);
        return false;
    case CardKind::Roads:
        return road_panel::road_card(c.accent, c.title, c.subtitle, plan, editor,
                                     selected_road_labels(junctions.strip_overlaps, plan.roads));
    case CardKind::Segment:
        return road_panel::segment_style_card(c.accent, c.title, c.subtitle, plan, editor);
    case CardKind::Scenery:
        return scenery_panel::scenery_panel(c.accent, c.title, c.subtitle, plan, editor);
    case CardKind::Building:
        // The test guards the dereference: a card drawn earlier in the frame receives the same
        // plan and could have cleared the building.
        return plan.building && building_panel::building_card(c.accent, c.title, c.subtitle, plan,
                                                              editor, *plan.building);
    case CardKind::NewRoads:
        road_panel::new_road_card(c.accent, c.title, c.subtitle, plan.new_road);
        return false;
    case CardKind::Terrain:
        land_panels::terrain_card(c.accent, c.title, c.subtitle, plan, editor);
        return false;
    case CardKind::NewWater:
        land_panels::new_water_card(c.accent, c.title, c.subtitle, plan);
        return false;
    case CardKind::Water:
        return land_panels::water_card(c.accent, c.title, c.subtitle, plan, editor);
    case CardKind::Ground:
        land_panels::ground_card(c.accent, c.title, c.subtitle, plan, editor);
        return false;
    case CardKind::RoadCrossSection:
    case CardKind::SegmentCrossSection: {
        // the level, clearance and ramp rows above the lists; the card closes its own live edit
        bool busy = cross_section_ui::cross_section_section(
            plan, editor, c.accent, c.title, c.subtitle, [&] {
                // The target is read when the head is drawn, and without one the head draws
                // nothing and reports no active row.
                std::optional<velbase::ProfileTarget> t = profile_edit::current_target(plan);
                return t && road_panel::road_profile_head(plan, editor, *t, clearances);
            });
        // Drawn after the section, so the actions stand below the lists, and only for a segment,
        // not for a whole road.
        if (c.kind == CardKind::SegmentCrossSection)
            junction_panel::segment_actions_row(plan, editor);
        return busy;
    }
    default:
        draw_plain_card(c);
        return false;
    }
}

} // namespace

void select_tool_panel(PlanState &plan, Editor &editor) {
    widgets::card(
        accent::mixed, fmt::format("{} things selected", mixed_selection_count(plan)), std::nullopt,
        [&] {
            // Taken once before the first badge, because the width still available shrinks as the
            // cursor moves along the row.
            float right = ImGui::GetCursorScreenPos().x + ImGui::GetContentRegionAvail().x;
            bool first = true;
            for (const CountBadge &b : selection_badges(plan)) {
                if (!first)
                    wrap_after(ImGui::CalcTextSize(b.text.c_str()).x + 14, right);
                first = false;
                widgets::show_badge(b.colour, b.text);
            }
            ImGui::Dummy(ImVec2(0, 6 - ImGui::GetStyle().ItemSpacing.y));
            using widgets::ButtonStyle;
            using widgets::IconKind;
            if (widgets::icon_text_button("duplicate", IconKind::Duplicate, "Duplicate",
                                          ButtonStyle::plain()))
                selection::duplicate_selection(plan, editor);
            hover_text("Ctrl+D");
            ImGui::SameLine();
            if (widgets::icon_text_button("copy", IconKind::Copy, "Copy", ButtonStyle::plain()))
                selection::copy_to_clipboard(plan, editor);
            hover_text("Ctrl+C");
            ImGui::SameLine();
            // The last argument tells the button whether there is anything to paste.
            if (widgets::icon_text_button("paste", IconKind::Paste, "Paste", ButtonStyle::plain(),
                                          plan.clipboard.has_value()))
                // the cursor is known only while the pointer is over the plan
                selection::paste_at_cursor(plan, editor, plan.cursor.value_or(plan.centre));
            hover_text("Ctrl+V pastes where the cursor is");
            // ImGui adds its own item spacing, so that is subtracted from the wanted gap. With a
            // spacing of 4 the result would be -2, and the maximum makes it 0.
            ImGui::Dummy(ImVec2(0, std::max(0.0f, 2 - ImGui::GetStyle().ItemSpacing.y)));
            if (widgets::icon_text_button("delete", IconKind::Bin, "Delete", ButtonStyle::danger()))
                selection::delete_selection(plan, editor);
            hover_text("Del");
            ImGui::Dummy(ImVec2(0, std::max(0.0f, 4 - ImGui::GetStyle().ItemSpacing.y)));
            widgets::hint_label("Drag any selected thing to move them all. Shift+click "
                                "adds or removes one; drag a box to select many.");
        });
}

// Shows the same cards as inspector_cards does for an empty selection, but without the card of the
// tool, so it draws nothing for Terrain, Scenery and Water.
void nothing_selected_panel([[maybe_unused]] PlanState &plan, ui::PlanTool tool) {
    for (const CardPlan &c : nothing_selected_cards(tool))
        draw_plain_card(c);
}

// The order within a frame matters: cancelled edits are taken back first, edits of a former
// selection are committed next, then the cards are built and drawn, and last the edits left idle
// are committed.
void show_inspector(PlanState &plan, Editor &editor, const ui::Layout &layout,
                    const intersections::Intersections &intersections,
                    road_panel::ClearanceCache &clearances, app::InputRecord &input,
                    bool modal_open) {
    ImGui::Dummy(ImVec2(0, std::max(0.0f, 2 - ImGui::GetStyle().ItemSpacing.y)));
    // Escape or another tool takes a live edit back; the toolkit ends the row's edit as well
    auto tool = std::uint8_t(layout.tool);
    // With a modal window open, Escape does not cancel the edits here.
    bool escape = !modal_open && app::key_pressed(input, app::key::Escape);
    // Must come before close_stale_edits, which could otherwise commit the very edit that is to be
    // taken back. In the first frame inspector_tool is empty, so no change of tool is seen.
    if (pending_edit::any_pending_edit(plan) &&
        (escape || (plan.inspector_tool && *plan.inspector_tool != tool)))
        pending_edit::take_back_pending_edits(plan, editor);
    // Stored after the comparison, so that a change of tool is noticed in exactly one frame.
    plan.inspector_tool = tool;

    ImGui::BeginDisabled(modal_open);
    // Inside a building neither closing step runs, here or after drawing.
    if (!plan.interior)
        close_stale_edits(plan, editor, intersections);
    // Built after the stale edits are closed, since that can clear the junction and change the
    // document. The list is fixed before drawing, so a change made in a card reaches the titles in
    // the next frame.
    std::vector<CardPlan> cards = inspector_cards(plan, editor.doc, intersections, layout.tool);
    std::vector<bool> active;
    // Adds one entry for each card in the same order, which is the pairing that close_idle_edits
    // relies on.
    for (const CardPlan &c : cards)
        active.push_back(draw_card(plan, editor, intersections, clearances, c));
    if (!plan.interior)
        close_idle_edits(plan, editor, cards, active);
    // Called without a condition, because BeginDisabled needs its EndDisabled even when it was
    // given false.
    ImGui::EndDisabled();
}

} // namespace velmark::inspector
