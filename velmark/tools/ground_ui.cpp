#include "velmark/tools/ground_ui.h"

#include <utility>

#include "velbase/history/history.h"

namespace velmark::ground_ui {

using paint::Colour;
using paint::Pt;

void lay_ground(viewport2d::PlanState &plan, editor::Editor &editor, velbase::Vec2 p) {
    auto added = velbase::add_ground_command(editor.doc, p, plan.ground_kind);
    if (!added)
        return;
    velbase::apply_and_push(editor.history, std::move(added->second), editor.doc);
    plan.roads.clear();
    plan.vertex.reset();
    plan.segment.reset();
    plan.cross_section_pick.reset();
    plan.ground = added->first;
}

// [SECTION] The ground-split overlay

namespace {

constexpr Colour current_background = 0xff805c00;
constexpr Colour hover_background = 0xff4e423c;
constexpr Colour current_icon = 0xffffffff;
constexpr Colour other_icon = 0xffbeb2aa;
constexpr float button_rounding = 4;

} // namespace

Pt ground_split_anchor(const viewport2d::ScreenRect &plan) {
    return {plan.x1 - ground_split_inset, plan.y0 + ground_split_inset};
}

std::pair<Pt, Pt> ground_split_button_rect(Pt origin, std::size_t i) {
    const float x = origin.x + float(i) * (ground_split_button_width + ground_split_button_gap);
    return {{x, origin.y}, {x + ground_split_button_width, origin.y + ground_split_button_height}};
}

void ground_split_buttons(paint::Painter &painter, Pt origin, velbase::GroundSplitPolicy current,
                          std::optional<std::size_t> hovered) {
    for (std::size_t i = 0; i < ground_split_choices.size(); ++i) {
        const auto [min, max] = ground_split_button_rect(origin, i);
        const velbase::GroundSplitPolicy policy = ground_split_choices[i].policy;
        const bool is_current = policy == current;
        if (is_current)
            painter.rect(min, max, button_rounding, current_background, {});
        else if (hovered == i)
            painter.rect(min, max, button_rounding, hover_background, {});
        ground_split_icon(painter, min, max, policy, is_current ? current_icon : other_icon);
    }
}

void ground_split_icon(paint::Painter &painter, Pt min, Pt max, velbase::GroundSplitPolicy policy,
                       Colour colour) {
    const float cx = (min.x + max.x) / 2, cy = (min.y + max.y) / 2;
    switch (policy) {
    case velbase::GroundSplitPolicy::KeepBoth:
        painter.rect({cx - 9, cy - 6}, {cx - 1, cy + 6}, 0, colour, {});
        painter.rect({cx + 1, cy - 6}, {cx + 9, cy + 6}, 0, colour, {});
        break;
    case velbase::GroundSplitPolicy::KeepLarger:
        painter.rect({cx - 9, cy - 6}, {cx + 1, cy + 6}, 0, colour, {});
        painter.rect({cx + 3.5f, cy - 4}, {cx + 8.5f, cy + 4}, 1, 0, {1.2f, colour});
        break;
    case velbase::GroundSplitPolicy::Ask:
        painter.text({cx, cy}, paint::Anchor::Centre, 15, colour, "?");
        break;
    }
}

void choose_ground_split(editor::Editor &editor, velbase::GroundSplitPolicy policy) {
    if (editor.history.ground_split == policy)
        return;
    editor.history.ground_split = policy;
    if (auto update = velbase::update_grounds_command(editor.doc, policy, editor.history.regions))
        velbase::apply_and_push(editor.history, std::move(update), editor.doc);
}

} // namespace velmark::ground_ui
