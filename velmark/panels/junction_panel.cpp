// The junction panel and the segment actions. Index: [SECTION] Junction, [SECTION] Segment
// actions, [SECTION] Toolkit layer.
#include "velmark/panels/junction_panel.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <utility>
#include <vector>

#include <imgui.h>

#include "velbase/edit/commands.h"
#include "velbase/history/history.h"
#include "velmark/editor/profile_edit.h"
#include "velmark/panels/inspector.h"
#include "velmark/kit/pending_edit.h"
#include "velmark/drawing/plan_paint.h"
#include "velmark/tools/select_tool.h"

namespace velmark::junction_panel {

using velbase::junction::Roundabout;

// [SECTION] Junction

namespace {

constexpr double node_radius = 0.5;     // a junction point finds its node this close
constexpr double same_centre = 1e-6;    // a roundabout record belongs to the node this close
constexpr double auto_ring_width = 7.0; // as the automatic rule builds them
constexpr double auto_island_height = 0.3;

// NaN has to be caught first: std::clamp compares with less-than, which is false for NaN, so it
// would hand the NaN back. For the island radius, 75 becomes 60 and NaN becomes the size before.
double clamp_size(double v, double before, SizeRange r) {
    return std::isnan(v) ? before : std::clamp(v, r.min, r.max);
}

// No stored kind and a stored Auto both give 0. The cast relies on the variant listing its
// alternatives in the order of KindChoice, so reordering either one would show the wrong choice.
std::int32_t kind_choice(const std::optional<velbase::JunctionKind> &kind) {
    if (!kind)
        return std::int32_t(KindChoice::Auto);
    return std::int32_t(kind->index()); // Auto, Merge, Roundabout in the choice's order
}

} // namespace

Roundabout clamp_sizes(Roundabout sizes, const Roundabout &before) {
    return {clamp_size(sizes.island_r, before.island_r, island_radius_range),
            clamp_size(sizes.ring_w, before.ring_w, ring_width_range),
            clamp_size(sizes.island_h, before.island_h, island_height_range)};
}

// The reach covers island and ring together, so the island gets what is left after the fixed ring
// width: a reach of 12 gives an island radius of 5 and a ring of 7.
Roundabout default_roundabout(const velbase::geom::GraphNode &node) {
    constexpr double least_island = 2.0;
    // With fewer than two arms the automatic rule is not asked and fixed sizes are used;
    // pick_junction_kind relies on this when it passes an empty node.
    if (node.arms.size() < 2)
        return {least_island, auto_ring_width, auto_island_height};
    double reach = velbase::geom::automatic_roundabout_reach(node.arms);
    return {reach - auto_ring_width, auto_ring_width, auto_island_height};
}

std::optional<JunctionView> junction_view(const velbase::MapDoc &doc,
                                          const intersections::Intersections &junctions,
                                          velbase::Vec2 point) {
    // Copied in graph order, so the index found below is also an index into junctions.graph.
    std::vector<velbase::Vec2> nodes;
    nodes.reserve(junctions.graph.size());
    for (const velbase::geom::GraphNode &n : junctions.graph)
        nodes.push_back(n.point);
    std::optional<std::size_t> node = inspector::nearest_node_within(nodes, point, node_radius);
    if (!node)
        return std::nullopt;
    JunctionView v;
    v.node = *node;
    // From here on the node's own point counts, not the one passed in, which may lie up to 0.5 m
    // away; the stored kind, the record and the edits all go by it.
    v.point = nodes[*node];
    v.stored = pending_edit::junction_kind_near(doc, v.point);
    v.kind = kind_choice(v.stored);
    for (const velbase::geom::RoundaboutRecord &r : junctions.junction_nodes)
        if (std::abs(r.centre.x - v.point.x) <= same_centre &&
            std::abs(r.centre.y - v.point.y) <= same_centre) {
            v.record = r;
            break;
        }
    // Without a record the sizes stay empty, which is how junction_panel knows to leave out the
    // size rows, whatever kind is stored.
    if (!v.record) {
        v.hint = "A plain crossing: the roads overlap.";
        return v;
    }
    if (v.kind == std::int32_t(KindChoice::Auto))
        v.hint = "Auto: two divided roads meet, so it became a roundabout.";
    // Sizes stored in the document win over those of the built record, so a live edit shows the
    // values it has just written; the record serves when the stored kind has no sizes.
    if (const Roundabout *own = v.stored ? std::get_if<Roundabout>(&*v.stored) : nullptr)
        v.sizes = *own;
    else
        v.sizes = Roundabout{v.record->island_r, v.record->ring_w, v.record->island_h};
    return v;
}

void pick_junction_kind(PlanState &plan, Editor &editor,
                        const intersections::Intersections &junctions, const JunctionView &view,
                        std::int32_t kind) {
    // Auto stays for any value other than Merge and Roundabout. A switch to Roundabout takes over
    // the sizes of an existing record, so an automatic roundabout keeps its shape when it is made
    // explicit; a node without a record gets default sizes.
    velbase::JunctionKind wanted = velbase::junction::Auto{};
    if (kind == std::int32_t(KindChoice::Merge))
        wanted = velbase::junction::Merge{};
    else if (kind == std::int32_t(KindChoice::Roundabout))
        wanted = view.record
                     ? Roundabout{view.record->island_r, view.record->ring_w, view.record->island_h}
                 : view.node < junctions.graph.size()
                     ? default_roundabout(junctions.graph[view.node])
                     : default_roundabout({});
    pending_edit::commit_pending_junction(plan, editor);
    velbase::apply_and_push(
        editor.history,
        velbase::change_junction_command(editor.doc, view.point.x, view.point.y, wanted),
        editor.doc);
}

// There are three cases: a change is written, a frame neither changed nor active commits, and an
// active row without a change, such as a drag held still, leaves the edit open so that one drag
// stays one step.
void roundabout_rows_event(PlanState &plan, Editor &editor, const JunctionView &view,
                           const Roundabout &edited, bool changed, bool active) {
    if (changed) {
        // The slot is opened before the write, while the document still holds the junction as it
        // was.
        pending_edit::begin_pending_junction(plan, editor.doc, view.point);
        Roundabout sizes = clamp_sizes(edited, view.sizes.value_or(edited));
        velbase::set_junction_style_at(editor.doc, view.point.x, view.point.y,
                                       velbase::JunctionKind{sizes});
        // The write above bypasses the command history, so the changed road parts are announced
        // here.
        velbase::mark_changed(editor.history, velbase::road_parts);
    } else if (!active) {
        pending_edit::commit_pending_junction(plan, editor);
    }
}

// [SECTION] Segment actions

std::size_t stepped_segment(std::size_t index, std::size_t count, int step) {
    if (count == 0)
        return 0;
    // Adding count before taking one away keeps the unsigned index from going below zero: from 0
    // of 5, a step back gives (0 + 5 - 1) % 5 = 4, and a step on from 4 gives 0. A step of 0
    // counts as forward.
    return step < 0 ? (index + count - 1) % count : (index + 1) % count;
}

void segment_action(PlanState &plan, Editor &editor, std::uint64_t road, std::size_t index,
                    std::size_t count, SegmentAction action) {
    switch (action) {
    case SegmentAction::UseRoadStyle:
        if (auto command =
                velbase::set_segment_profile_command(editor.doc, road, index, std::nullopt)) {
            pending_edit::commit_pending_segment(plan, editor);
            velbase::apply_and_push(editor.history, std::move(command), editor.doc);
        }
        break;
    case SegmentAction::Previous:
    case SegmentAction::Next:
        // Only the selection moves. An open edit of the old segment is not closed here but by
        // close_stale_edits, which commits slots whose object is no longer selected.
        plan.segment = viewport2d::RoadIndex{
            road, stepped_segment(index, count, action == SegmentAction::Previous ? -1 : 1)};
        break;
    case SegmentAction::Delete:
        pending_edit::commit_pending_segment(plan, editor);
        // the road is about to split: its open cross-section edit is its own step first
        profile_edit::commit_profile_edit(plan, editor);
        // the button names the segment: a picked strip or vertex is not what it deletes
        plan.cross_section_pick.reset();
        plan.vertex.reset();
        // delete_road_part is given no road or index and works from the plan, so the selection is
        // set to the named segment first.
        plan.segment = viewport2d::RoadIndex{road, index};
        tools::delete_road_part(plan, editor);
        break;
    }
}

// [SECTION] Toolkit layer

namespace {

// ImGui adds its item spacing after the dummy, so that much is taken off the height, but never
// below 0.
void gap(float height) {
    ImGui::Dummy(ImVec2(0, std::max(0.0f, height - ImGui::GetStyle().ItemSpacing.y)));
}

void hover_text(const char *text) {
    if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled))
        ImGui::SetTooltip("%s", text);
}

// One size row's field, oring its facts into the flags.
void size_field(const char *id, double &value, SizeRange range, bool &changed, bool &active) {
    constexpr float drag_speed = 0.05f;
    ImGui::SetNextItemWidth(-FLT_MIN);
    double before = value;
    if (ImGui::DragScalar(id, ImGuiDataType_Double, &value, drag_speed, &range.min, &range.max,
                          "%.2f m", ImGuiSliderFlags_AlwaysClamp))
        changed |= value != before;
    // Or-ed rather than assigned, as the three rows share both flags.
    active |= ImGui::IsItemActive();
}

} // namespace

void intersection_card(const widgets::CardAccent &accent, std::string_view title,
                       const std::optional<std::string> &subtitle,
                       const intersections::JunctionPoint &record, PlanState &plan, Editor &editor,
                       const intersections::Intersections &junctions) {
    velbase::Vec2 point = record.point;
    widgets::card(accent, title, subtitle, [&] {
        ImGui::PushStyleColor(ImGuiCol_Text, paint::to_straight(widgets::palette::secondary_text));
        ImGui::TextWrapped("%s", viewport2d::crossing_label(record).c_str());
        ImGui::PopStyleColor();
        junction_panel(plan, editor, junctions, point);
    });
}

void junction_panel(PlanState &plan, Editor &editor, const intersections::Intersections &junctions,
                    velbase::Vec2 point) {
    std::optional<JunctionView> view = junction_view(editor.doc, junctions, point);
    if (!view)
        return;
    // An edit still open for another node is committed before the rows below can write to this
    // one. The exact comparison works because edits are opened with the node's own point.
    if (plan.junction_edit && !(plan.junction_edit->point == view->point))
        pending_edit::commit_pending_junction(plan, editor);
    gap(4);
    std::int32_t kind = view->kind;
    if (widgets::choice_row<std::int32_t>("junction_kind", kind_options, kind))
        pick_junction_kind(plan, editor, junctions, *view, kind);
    gap(4);
    if (view->hint)
        widgets::hint_label(*view->hint);
    if (!view->sizes)
        return;
    Roundabout sizes = *view->sizes;
    bool changed = false, active = false;
    using Rows = std::pair<std::string, std::function<void()>>;
    // The lambdas hold references to the locals above, and the flags are complete only once the
    // grid has run all rows.
    const Rows rows[] = {
        {"Island radius",
         [&] { size_field("##island_r", sizes.island_r, island_radius_range, changed, active); }},
        {"Ring width",
         [&] { size_field("##ring_w", sizes.ring_w, ring_width_range, changed, active); }},
        {"Island height",
         [&] { size_field("##island_h", sizes.island_h, island_height_range, changed, active); }},
    };
    widgets::roundabout_grid("roundabout", rows);
    roundabout_rows_event(plan, editor, *view, sizes, changed, active);
}

void segment_actions_row(PlanState &plan, Editor &editor) {
    std::optional<viewport2d::RoadIndex> seg = inspector::valid_segment(plan, editor.doc);
    if (!seg)
        return;
    // valid_segment has checked that the road exists, so the lookup is dereferenced without a
    // test.
    const velbase::Polyline &road = *pending_edit::find_item(editor.doc.polylines, seg->first);
    std::size_t count = velbase::segment_count(road);
    // The overrides may be fewer than the segments, and an index past their end means that the
    // segment has no style of its own.
    bool own = seg->second < road.overrides.size() && road.overrides[seg->second].has_value();
    using widgets::ButtonStyle;
    using widgets::IconKind;
    // The click is kept and acted on after the row is drawn, as an action can change the road and
    // the selection the buttons are drawn from.
    std::optional<SegmentAction> clicked;
    float right = ImGui::GetCursorScreenPos().x + ImGui::GetContentRegionAvail().x;
    bool first = true;
    auto button = [&](const char *id, IconKind icon, const char *text, ButtonStyle style,
                      SegmentAction action) {
        if (!first) {
            ImGui::SameLine();
            float w = widgets::icon_text_button_width(ImGui::CalcTextSize(text).x, true);
            if (ImGui::GetCursorScreenPos().x + w > right)
                ImGui::NewLine();
        }
        first = false;
        if (widgets::icon_text_button(id, icon, text, style))
            clicked = action;
    };
    if (own)
        button("use_road_style", IconKind::ChevronLeft, "Use the road's style",
               ButtonStyle::plain(), SegmentAction::UseRoadStyle);
    button("previous_segment", IconKind::ChevronLeft, "Previous", ButtonStyle::plain(),
           SegmentAction::Previous);
    button("next_segment", IconKind::ChevronRight, "Next", ButtonStyle::plain(),
           SegmentAction::Next);
    button("delete_segment", IconKind::Bin, "Delete segment", ButtonStyle::danger(),
           SegmentAction::Delete);
    hover_text("Splits the road at this gap (Del)");
    if (clicked)
        segment_action(plan, editor, seg->first, seg->second, count, *clicked);
}

} // namespace velmark::junction_panel
