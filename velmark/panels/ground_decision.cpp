// The ground decision window. Index: [SECTION] What the window offers, [SECTION] Actions,
// [SECTION] Toolkit layer.
#include "velmark/panels/ground_decision.h"

#include <algorithm>
#include <array>
#include <numeric>
#include <variant>

#include <fmt/format.h>
#include <imgui.h>

#include "velbase/generate/grounds/ground.h"
#include "velbase/geometry/mod.h"
#include "velbase/history/ground_commands.h"
#include "velbase/history/history.h"

namespace velmark::ground_decision {

namespace gi = velbase::ground_issue;

// The numeric value of the kind is the index into the table, so the order of the names must follow
// the values of velbase::GroundKind. A value past the end, such as 7, gives names[0], "Grass",
// instead of reading outside the array.
const char *ground_kind_name(velbase::GroundKind kind) {
    constexpr std::array<const char *, 5> names = {"Grass", "Sand", "Dirt", "Gravel", "Concrete"};
    auto k = std::size_t(kind);
    return k < names.size() ? names[k] : names[0];
}

// [SECTION] What the window offers

namespace {

// The piece goes in as a list of one, and may come back as several shapes, whose areas are added
// up.
double piece_area(const velbase::CoordPolygon &piece) {
    double total = 0;
    for (const velbase::Shape &shape : velbase::geom::ground_area_shapes({piece}))
        total += velbase::geom::shape_area(shape);
    return total;
}

DecisionView open_view(const velbase::Ground &g) {
    using Action = Decision::Action;
    // Both buttons carry the id of the ground and an empty piece list, since neither action reads
    // one. The closing false leaves them on a single row without wrapping.
    return {g.id,
            fmt::format("The {} ground is no longer closed in by roads.", ground_kind_name(g.kind)),
            "Delete it, or detach it so it stays as it is and ignores the roads. Undo brings the "
            "road back.",
            {{"Delete ground", {Action::Delete, g.id, {}}}, {"Detach", {Action::Detach, g.id, {}}}},
            false};
}

DecisionView split_view(const velbase::Ground &g,
                        const std::vector<velbase::CoordPolygon> &pieces) {
    using Action = Decision::Action;
    DecisionView v{g.id,
                   fmt::format("A road now cuts the {} ground into {} pieces.",
                               ground_kind_name(g.kind), pieces.size()),
                   "Choose which pieces keep the ground (they are numbered on the plan).",
                   {},
                   true};
    // Holds every zero-based piece index: three pieces give {0, 1, 2}, which is what "All pieces"
    // hands to the command.
    std::vector<std::uint64_t> all(pieces.size());
    std::iota(all.begin(), all.end(), 0);
    v.buttons.push_back({"All pieces", {Action::KeepPieces, g.id, all}});
    // The label counts from 1 while the decision counts from 0, so the button "Only 2" carries
    // {1}. Both must keep following the order of the pieces in the split.
    for (std::size_t i = 0; i < pieces.size(); ++i)
        v.buttons.push_back({fmt::format("Only {} ({:.0f} m²)", i + 1, piece_area(pieces[i])),
                             {Action::KeepPieces, g.id, {i}}});
    return v;
}

} // namespace

std::optional<DecisionView> decision_view(const velbase::MapDoc &doc) {
    // The first ground with an issue ends the search, so several waiting grounds are offered one
    // after another, as each choice clears the one before it. A ground whose issue is neither Open
    // nor Split is passed over.
    for (const velbase::Ground &g : doc.grounds) {
        if (std::holds_alternative<gi::Open>(g.issue))
            return open_view(g);
        if (const auto *split = std::get_if<gi::Split>(&g.issue))
            return split->pieces.empty() ? open_view(g) : split_view(g, split->pieces);
    }
    return std::nullopt;
}

// [SECTION] Actions

void delete_orphaned_ground(Editor &editor, std::uint64_t ground) {
    // The history takes ownership of the command; an empty one is never applied or pushed.
    if (auto command = velbase::delete_ground_command(editor.doc, ground))
        velbase::apply_and_push(editor.history, std::move(command), editor.doc);
}

void detach_orphaned_ground(Editor &editor, std::uint64_t ground) {
    if (auto command = velbase::detach_ground_command(editor.doc, ground))
        velbase::apply_and_push(editor.history, std::move(command), editor.doc);
}

void keep_ground_pieces(Editor &editor, std::uint64_t ground,
                        const std::vector<std::uint64_t> &pieces) {
    // The pieces are indexes into the split now stored on the ground, so they must come from a
    // view of the same document state.
    if (auto command = velbase::choose_ground_command(editor.doc, ground, pieces))
        velbase::apply_and_push(editor.history, std::move(command), editor.doc);
}

void run_decision(Editor &editor, const Decision &decision) {
    switch (decision.action) {
    case Decision::Action::Delete:
        delete_orphaned_ground(editor, decision.ground);
        break;
    case Decision::Action::Detach:
        detach_orphaned_ground(editor, decision.ground);
        break;
    case Decision::Action::KeepPieces:
        keep_ground_pieces(editor, decision.ground, decision.pieces);
        break;
    }
}

// [SECTION] Toolkit layer

namespace {

// where the window sits, over the plan view and clear of its corner controls
constexpr float window_x = 70, window_y = 90;

// A later click of the frame replaces an earlier one.
void orphaned_ground_buttons(const DecisionView &view, std::optional<Decision> &decision) {
    bool first = true;
    for (const DecisionButton &b : view.buttons) {
        // SameLine puts the next button beside the last item. Before the first button that item is
        // the dimmed text, so the call is left out there.
        if (!first)
            ImGui::SameLine();
        first = false;
        if (ImGui::Button(b.label.c_str()))
            decision = b.decision;
    }
}

void ground_pieces_list(const DecisionView &view, std::optional<Decision> &decision) {
    const ImGuiStyle &style = ImGui::GetStyle();
    // the window sizes itself to its content: the row wraps at the width of the texts above
    float right =
        ImGui::GetCursorScreenPos().x + std::max(ImGui::CalcTextSize(view.text.c_str()).x,
                                                 ImGui::CalcTextSize(view.weak_text.c_str()).x);
    // The right limit above is taken before any button is drawn, while the cursor still stands at
    // the left edge of the row.
    bool first = true;
    for (const DecisionButton &b : view.buttons) {
        // A button is as wide as its label plus the frame padding on both sides: a label of 80
        // with a padding of 4 needs 88.
        float width = ImGui::CalcTextSize(b.label.c_str()).x + 2 * style.FramePadding.x;
        if (!first) {
            // SameLine comes first to learn where the button would start; NewLine then undoes it
            // if the button would pass the limit. With a limit of 470, a start of 400 and a width
            // of 88 end at 488, so the button wraps.
            ImGui::SameLine();
            if (ImGui::GetCursorScreenPos().x + width > right)
                ImGui::NewLine();
        }
        first = false;
        if (ImGui::Button(b.label.c_str()))
            decision = b.decision;
    }
}

void orphaned_ground_window(const DecisionView &view, std::optional<Decision> &decision) {
    ImGui::TextUnformatted(view.text.c_str());
    // TextDisabled takes a format string, so the text goes through "%s" and a percent sign in it
    // stays plain text.
    ImGui::TextDisabled("%s", view.weak_text.c_str());
    if (view.pieces)
        ground_pieces_list(view, decision);
    else
        orphaned_ground_buttons(view, decision);
}

} // namespace

void ground_decision_window(PlanState &plan, Editor &editor) {
    std::optional<DecisionView> view = decision_view(editor.doc);
    if (!view)
        return;
    // Set again in each frame while the ground waits, so selecting another ground does not last
    // past this call.
    plan.ground = view->ground;
    std::optional<Decision> decision;
    ImGui::SetNextWindowPos(ImVec2(window_x, window_y), ImGuiCond_Always);
    // not modal: the rest of the editor keeps its input; it only takes no keyboard focus
    if (ImGui::Begin("Ground needs a decision", nullptr,
                     ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoResize |
                         ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoSavedSettings |
                         ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoFocusOnAppearing))
        orphaned_ground_window(*view, decision);
    // ImGui needs End after every Begin, even when Begin returns false and the content is skipped.
    ImGui::End();
    // The command changes the document only here, after the last read of the view; the next frame
    // builds a new view from the result.
    if (decision)
        run_decision(editor, *decision);
}

} // namespace velmark::ground_decision
