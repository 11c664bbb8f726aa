// The material picker: which slot a decision goes to and when it is dropped, the window's
// filter, search and category counts, and the slot buttons run through a toolkit context
// without a display.
#include "velmark/kit/material_picker.h"

#include <gtest/gtest.h>

#include <imgui.h>
#include <imgui_internal.h>

#include "tests/velmark/headless_gui.h"
#include "velbase/document/materials.h"

using namespace velmark::material_ui;
using velbase::MaterialDef;

namespace {

constexpr velbase::Rgb grey{0.5f, 0.5f, 0.5f};

// [SECTION] Slot rules over whole frames

// One frame of the picker: the slots drawn (with the one clicked, if any), then the window,
// which may decide or be closed.
struct Frame {
    std::vector<SlotId> drawn;
    std::optional<SlotId> clicked;
    std::optional<PickerDecision> decision;
    bool closed = false;
};

// What each drawn slot took, frame by frame.
using Taken = std::vector<std::vector<std::pair<SlotId, MaterialChoice>>>;

Taken run_frames(PickerRecords &records, const std::vector<Frame> &frames) {
    Taken taken;
    std::int64_t frame = 1;
    for (const Frame &f : frames) {
        taken.emplace_back();
        for (SlotId s : f.drawn) {
            std::optional<PickerRequest> click;
            if (f.clicked == s)
                click = open_request(s, 7, grey, "road");
            if (auto got = records.slot_frame(s, frame, click))
                taken.back().emplace_back(s, *got);
        }
        if (std::optional<PickerRequest> r = records.window_start(frame))
            records.window_end(end_window_frame(*r, !f.closed, f.decision, frame));
        ++frame;
    }
    return taken;
}

constexpr SlotId A = 11, B = 22;
const PickerDecision brick{ResultState::Material, 14};

TEST(PickerSlots, ADecisionGoesOnlyToTheSlotThatAskedInTheFrameAfter) {
    struct Case {
        const char *name;
        std::vector<Frame> frames;
        Taken want;
    };
    const MaterialChoice to_brick{14}, to_default{std::nullopt};
    const Case cases[] = {
        {"A asks and decides; B in the same panel never takes it",
         {{{A, B}, A, {}}, {{A, B}, {}, brick}, {{A, B}}, {{A, B}}},
         {{}, {}, {{A, to_brick}}, {}}},
        {"A opens, B is clicked before deciding: only B gets it",
         {{{A, B}, A, {}}, {{A, B}, B, {}}, {{A, B}, {}, brick}, {{A, B}}},
         {{}, {}, {}, {{B, to_brick}}}},
        {"back to the default look, also for a slot with no material",
         {{{A}, A, {}}, {{A}, {}, back_to_default()}, {{A}}},
         {{}, {}, {{A, to_default}}}},
        {"the close button records nothing",
         {{{A}, A, {}}, {{A}, {}, {}, true}, {{A}}, {{A}}},
         {{}, {}, {}, {}}},
        {"a slot not drawn in the frame after the decision never gets it later",
         {{{A}, A, {}}, {{A}, {}, brick}, {{}}, {{A}}, {{A}}},
         {{}, {}, {}, {}, {}}},
        {"the decision is made in the frame the window opens",
         {{{A}, A, brick}, {{A}}, {{A}}},
         {{}, {{A, to_brick}}, {}}},
    };
    for (const Case &c : cases) {
        PickerRecords records;
        EXPECT_EQ(run_frames(records, c.frames), c.want) << c.name;
        EXPECT_FALSE(records.has_request()) << c.name;
        EXPECT_EQ(records.result().state, ResultState::Nothing) << c.name;
    }
}

TEST(PickerSlots, TheWindowKeepsItsRequestUntilItDecidesAndAClickReplacesIt) {
    PickerRecords records;
    run_frames(records, {{{A}, A, {}}});
    std::optional<PickerRequest> r = records.window_start(2);
    ASSERT_TRUE(r);
    r->search = "wood";
    r->category = "Wood";
    cell_click(*r, 19);
    records.window_end(end_window_frame(*r, true, std::nullopt, 2));
    // The next frame's window sees the search, category and working choice again.
    std::optional<PickerRequest> again = records.window_start(3);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->search, "wood");
    EXPECT_EQ(again->working_choice, 19u);
    EXPECT_EQ(again->initial_choice, 7u);
    records.window_end(end_window_frame(*again, true, std::nullopt, 3));
    // A click on B starts over: "All", an empty search, B's material marked.
    records.slot_frame(B, 4, open_request(B, std::nullopt, grey, "grass"));
    std::optional<PickerRequest> b = records.window_start(4);
    ASSERT_TRUE(b);
    EXPECT_EQ(*b, open_request(B, std::nullopt, grey, "grass"));
    EXPECT_FALSE(b->category);
    EXPECT_FALSE(use_this_material(*b)); // no working choice: the button stays off
}

// [SECTION] Filter, search and categories

std::vector<MaterialDef> fixture() {
    auto m = [](velbase::MaterialId id, std::string name, std::string category) {
        MaterialDef d;
        d.id = id;
        d.name = std::move(name);
        d.category = std::move(category);
        return d;
    };
    return {m(1, "Red Brick", "Bricks"),
            m(2, "Brickwork grey", "Bricks"),
            m(3, "Oak", "Wood"),
            m(4, "Tiled floor", "Tiles & marble"),
            m(1000, "Old BRICK wall", "Bricks"),
            m(1001, "", ""),
            m(1002, std::string(10000, 'x') + "brick", "Facades")};
}

std::vector<velbase::MaterialId> ids(const std::vector<const MaterialDef *> &list) {
    std::vector<velbase::MaterialId> out;
    for (const MaterialDef *m : list)
        out.push_back(m->id);
    return out;
}

TEST(PickerFilter, CategoryAndSearchTogether) {
    std::vector<MaterialDef> all = fixture();
    std::span<const MaterialDef> builtin(all.data(), 4), own(all.data() + 4, 3);
    std::vector<const MaterialDef *> list = window_materials(builtin, own);
    struct Case {
        const char *search;
        std::optional<std::string> category;
        std::vector<velbase::MaterialId> want;
    };
    const Case cases[] = {
        {"", std::nullopt, {1, 2, 3, 4, 1000, 1001, 1002}},
        {"  Brick \t", std::nullopt, {1, 2, 1000, 1002}}, // blanks cut, any letter case
        {"", std::string(), {1000, 1001, 1002}},          // "This map"
        {"brick", std::string("Bricks"), {1, 2, 1000}},
        {"", std::string("Tiles & marble"), {4}},
        {"", std::string("bricks"), {}}, // a category matches exactly
        {"oak", std::string("Bricks"), {}},
        {"xxxx", std::nullopt, {1002}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ids(filtered_materials(list, c.category, search_needle(c.search))), c.want)
            << "'" << c.search << "' in " << (c.category ? "'" + *c.category + "'" : "All");
}

TEST(PickerFilter, CategoryCountsFollowTheNeedleAndThisMapOnlyWithOwnMaterials) {
    std::vector<MaterialDef> all = fixture();
    std::vector<const MaterialDef *> list = window_materials(all, {});
    std::vector<CategoryEntry> entries = category_entries(list, true, "brick");
    ASSERT_EQ(entries.size(), 17u);
    EXPECT_EQ(category_label(entries[0]), "All  (4)");
    EXPECT_EQ(category_label(entries[1]), "This map  (2)");
    EXPECT_EQ(category_label(entries[5]), "Bricks  (3)");
    EXPECT_EQ(category_label(entries[8]), "Wood  (0)"); // listed, weak, still choosable
    EXPECT_EQ(entries[16].name, "Glass");
    EXPECT_EQ(category_entries(list, false, "")[1].name, "Roads"); // no "This map"

    // Every built-in material sits in one of the 15 categories, so "All" is their sum.
    const std::vector<MaterialDef> &lib = velbase::builtin_material_library();
    std::vector<const MaterialDef *> builtin = window_materials(lib, {});
    std::vector<CategoryEntry> counts = category_entries(builtin, false, "");
    std::size_t sum = 0;
    for (std::size_t i = 1; i < counts.size(); ++i)
        sum += counts[i].count;
    EXPECT_EQ(counts[0].count, lib.size());
    EXPECT_EQ(sum, lib.size());
    // "Brick" with blanks around it: the coded brick and the 13 library bricks.
    EXPECT_EQ(filtered_materials(builtin, std::nullopt, search_needle(" Brick ")).size(), 14u);
}

TEST(PickerFilter, NamesAndDetailsAsShown) {
    EXPECT_EQ(shown_name("Oak", 10), "Oak");
    EXPECT_EQ(shown_name(std::string(10000, 'x'), 5), "xxxxx…");
    EXPECT_EQ(shown_name("ab\xC3\xA9"
                         "cd",
                         3),
              "ab…"); // never half a character
    MaterialDef steel;
    steel.name = "Steel";
    steel.category = "Metal";
    steel.metallic = 0.6f;
    steel.texture = velbase::TextureRef{"metal01", 2.25f, {1, 1, 1}};
    EXPECT_EQ(detail_lines(steel),
              (std::vector<std::string>{"Metal", "picture repeats every 2.2 m", "metallic"}));
    steel.texture.reset();
    steel.metallic = 0.3f;
    EXPECT_EQ(detail_lines(steel), (std::vector<std::string>{"Metal", "flat colour"}));
    EXPECT_EQ(slot_hover_text(&steel, "road"), "Steel — click to choose a material");
    EXPECT_EQ(slot_hover_text(nullptr, "road"), "road (default) — click to choose a material");
    std::vector<MaterialDef> own = fixture();
    EXPECT_EQ(slot_material(own, 1000u)->name, "Old BRICK wall");
    EXPECT_EQ(slot_material(own, 14u)->name, "Brick"); // built in
    EXPECT_EQ(slot_material(own, 999u), nullptr);
}

TEST(PickerSlotIds, SaltsAndPanelsKeepSlotsApart) {
    using velbase::profile_target::Road;
    const std::string salts[] = {
        salt_text("flat"),
        salt_text("steep"),
        salt_text(velbase::ProfileTarget{Road{velbase::PolyId{7}}}, "strip", 1),
        salt_text(velbase::ProfileTarget{Road{velbase::PolyId{7}}}, "edge", 1),
        salt_text(velbase::ProfileTarget{Road{velbase::PolyId{7}}}, "strip", 2),
        salt_text("ground", 1),
        salt_text("ground1", 0),
        salt_text("walls", 3, 1),
        salt_text("walls", 31, 0),
    };
    std::set<SlotId> seen;
    for (const std::string &s : salts)
        EXPECT_TRUE(seen.insert(slot_id(5, s)).second) << s;
    EXPECT_EQ(slot_id(5, salts[0]), slot_id(5, salt_text("flat")));
    EXPECT_NE(slot_id(5, salts[0]), slot_id(6, salts[0]));
}

// [SECTION] The slot buttons through the toolkit

struct PickerFrames : ::testing::Test {
    velmark_test::HeadlessGui gui{ImVec2(1600, 1000)};
    velbase::MapDoc doc;

    // One frame: the panel with its two slots, then the window. Gives what each slot took.
    std::pair<std::optional<MaterialChoice>, std::optional<MaterialChoice>>
    frame(std::optional<ImVec2> pointer = {}, bool down = false,
          const velmark::app::InputRecord &input = {}) {
        ImGuiIO &io = ImGui::GetIO();
        io.DeltaTime = 1.0f / 60;
        io.MousePos = pointer ? *pointer : ImVec2(-1, -1);
        io.MouseDown[0] = down;
        ImGui::NewFrame();
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(300, 200));
        ImGui::Begin("panel", nullptr, ImGuiWindowFlags_NoTitleBar);
        slot_a = ImGui::GetCursorScreenPos();
        auto a = material_slot_button_terrain("flat", doc.materials, 14, grey, "grass");
        slot_b = ImGui::GetCursorScreenPos();
        auto b = material_slot_button_terrain("steep", doc.materials, std::nullopt, grey, "rock");
        ImGui::End();
        show_material_window(doc, input);
        ImGui::Render();
        return {a, b};
    }
    void click(ImVec2 at) {
        const ImVec2 centre(at.x + 12, at.y + 9);
        frame(centre, true);
        frame(centre); // released over it: the button reports its click
    }
    ImVec2 slot_a, slot_b;
};

// The middle of the grid's first cell in the open window.
ImVec2 first_cell_middle() {
    for (ImGuiWindow *w : ImGui::GetCurrentContext()->Windows)
        if (std::string_view(w->Name).starts_with("Materials/grid"))
            return ImVec2(w->DC.CursorStartPos.x + 46, w->DC.CursorStartPos.y + 46);
    ADD_FAILURE() << "no grid in the window";
    return ImVec2(-1, -1);
}

TEST_F(PickerFrames, AClickOpensTheWindowForThatSlotAtOnceAndAnotherSlotTakesItOver) {
    frame();
    EXPECT_FALSE(has_material_request());
    click(slot_a);
    std::optional<PickerRequest> r = picker_records().request();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->default_name, "grass");
    EXPECT_EQ(r->initial_choice, 14u);
    EXPECT_EQ(r->working_choice, 14u);
    ImGuiWindow *window = ImGui::FindWindowByName("Materials");
    ASSERT_TRUE(window); // drawn in the very frame of the click
    EXPECT_TRUE(window->Active);
    EXPECT_EQ(window->Size.x, 880);
    EXPECT_EQ(window->Size.y, 540);
    EXPECT_EQ(window->Pos.x, 800 - 440);
    EXPECT_EQ(window->Pos.y, 500 - 300);
    const SlotId a = r->slot;
    frame();
    EXPECT_EQ(picker_records().request()->slot, a); // the same slot id from frame to frame
    click(slot_b);
    r = picker_records().request();
    ASSERT_TRUE(r);
    EXPECT_NE(r->slot, a);
    EXPECT_EQ(r->default_name, "rock");
    EXPECT_FALSE(r->initial_choice);
    // Nothing was decided, so neither slot takes anything; dropping the request closes it.
    auto [took_a, took_b] = frame();
    EXPECT_FALSE(took_a);
    EXPECT_FALSE(took_b);
    picker_records().window_start(ImGui::GetFrameCount() + 1);
    frame();
    EXPECT_FALSE(has_material_request());
    EXPECT_FALSE(window->Active);
}

TEST_F(PickerFrames, TheRecordsClicksOnACellSelectOrDecideEvenWithinOneFrame) {
    // Both clicks of a double-click in one frame, as on a busy machine: the toolkit sees a
    // single press, the record counts two.
    struct Case {
        const char *name;
        std::vector<int> counts;
        bool decided;
    };
    const Case cases[] = {
        {"one click selects", {1}, false},
        {"a double-click in one frame decides", {1, 2}, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        frame();
        click(slot_b);
        frame();
        const ImVec2 cell = first_cell_middle();
        const MaterialDef &first = velbase::builtin_material_library().front();
        frame(cell); // hovered before the press
        velmark::app::InputRecord input;
        for (int count : c.counts)
            input.clicks.push_back({0, cell.x, cell.y, count});
        frame(cell, true, input);
        auto [took_a, took_b] = frame(cell);
        EXPECT_FALSE(took_a);
        if (c.decided) {
            EXPECT_FALSE(has_material_request());
            EXPECT_EQ(took_b, (MaterialChoice{first.id}));
        } else {
            ASSERT_TRUE(has_material_request());
            EXPECT_EQ(picker_records().request()->working_choice, first.id);
            EXPECT_FALSE(took_b);
            picker_records().window_start(ImGui::GetFrameCount() + 1);
        }
    }
}

} // namespace
