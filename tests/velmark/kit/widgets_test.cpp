// The panel kit: its looks as plain values, the choice row's semantics for values of one, two
// and eight bytes, and the widgets run through a toolkit context without a display.
#include "velmark/kit/widgets.h"

#include <gtest/gtest.h>

#include "tests/velmark/headless_gui.h"
#include "velmark/shell/ui_tools.h"

using namespace velmark::widgets;

namespace {

// `choose_option` takes the index of an option, not its value, and returns true only when the
// stored value really changes.
TEST(ChoiceSemantics, OneTwoAndEightByteValues) {
    // one byte
    static constexpr ChoiceOption<std::uint8_t> corners[] = {
        {"Round", 0, ""}, {"Sharp", 1, "Mitred corners"}, {"Cut", 2, ""}};
    std::uint8_t c = 0;
    EXPECT_FALSE(choose_option<std::uint8_t>(corners, c, 0)); // already selected
    EXPECT_TRUE(choose_option<std::uint8_t>(corners, c, 2));
    EXPECT_EQ(c, 2);
    // Index 3 is one past the last of three options; it must be refused without touching the
    // value.
    EXPECT_FALSE(choose_option<std::uint8_t>(corners, c, 3)); // no such option
    EXPECT_EQ(c, 2);

    // two bytes: the payload counts for kinds 2 and 5 only
    struct Case {
        KindPayload option, current;
        bool matches;
    };
    // Kind 1 matches with payloads 0 and 9 because its payload is ignored, while kind 2 with the
    // same payloads does not. Different kinds never match here, even with equal payloads.
    for (const Case &k :
         {Case{{1, 0}, {1, 9}, true}, Case{{2, 0}, {2, 9}, false}, Case{{2, 9}, {2, 9}, true},
          Case{{5, 1}, {5, 2}, false}, Case{{4, 1}, {4, 2}, true}, Case{{3, 0}, {4, 0}, false}})
        EXPECT_EQ(choice_matches(k.option, k.current), k.matches)
            << int(k.option.kind) << "/" << int(k.option.payload) << " vs "
            << int(k.current.payload);
    // Forward and Backward share kind 2, so only the payload, 0 or 1, tells them apart.
    static constexpr ChoiceOption<KindPayload> lanes[] = {
        {"Lane", {0, 0}, ""}, {"Forward", {2, 0}, ""}, {"Backward", {2, 1}, ""}};
    KindPayload lane{2, 1};
    EXPECT_FALSE(choose_option<KindPayload>(lanes, lane, 2));
    EXPECT_TRUE(choose_option<KindPayload>(lanes, lane, 1)); // same kind, other payload
    EXPECT_EQ(lane, (KindPayload{2, 0}));
    KindPayload other{0, 7}; // payload ignored: option 0 is the selected one
    EXPECT_FALSE(choose_option<KindPayload>(lanes, other, 0));
    // Choosing the selected option must not copy the option over the value, or the ignored payload
    // 7 would turn into 0.
    EXPECT_EQ(other.payload, 7);

    // eight bytes
    static constexpr ChoiceOption<std::uint64_t> ids[] = {{"a", 1ull << 40, ""}, {"b", 7, ""}};
    // The value 1 << 40 has no bits in its lower 32, so a path that narrowed it to 32 bits would
    // store 0.
    std::uint64_t id = 7;
    EXPECT_TRUE(choose_option<std::uint64_t>(ids, id, 0));
    EXPECT_EQ(id, 1ull << 40);
    // signed 32 bits
    static constexpr ChoiceOption<std::int32_t> levels[] = {{"-1", -1, ""}, {"0", 0, ""}};
    // A negative value checks that the sign survives the way options are compared and stored.
    std::int32_t level = 0;
    EXPECT_TRUE(choose_option<std::int32_t>(levels, level, 0));
    EXPECT_EQ(level, -1);
}

TEST(WidgetLooks, ToolIcons) {
    using velmark::ui::PlanTool;
    // The numbers are the underlying values of the icon kinds, so renumbering those kinds fails
    // here as surely as giving a tool another icon.
    const std::pair<PlanTool, int> tools[] = {{PlanTool::Select, 0},   {PlanTool::Road, 2},
                                              {PlanTool::Building, 3}, {PlanTool::Erase, 6},
                                              {PlanTool::Terrain, 5},  {PlanTool::Scenery, 28},
                                              {PlanTool::Water, 4},    {PlanTool::Pan, 1}};
    for (auto [tool, kind] : tools)
        EXPECT_EQ(int(velmark::ui::tool_info(tool).icon), kind) << int(tool);
}

TEST(WidgetLooks, ChoiceRowCornersAndColours) {
    // Corners run clockwise from the top left. The outer corners of the whole row get radius 7 and
    // those between neighbours get 2, so the first of three is 7, 2, 2, 7 and a lone option is 7
    // all round.
    EXPECT_EQ(choice_corners(0, 1), (Corners{7, 7, 7, 7}));
    EXPECT_EQ(choice_corners(0, 3), (Corners{7, 2, 2, 7}));
    EXPECT_EQ(choice_corners(1, 3), (Corners{2, 2, 2, 2}));
    EXPECT_EQ(choice_corners(2, 3), (Corners{2, 7, 7, 2}));
    ChoiceLook selected = choice_look(true, true);
    // Colours are premultiplied: this fill is the outline colour 0xffffa06e at alpha 95. Each
    // channel is scaled by 95/255, so 0xa0 (160) becomes 60, or 0x3c, and 0x6e (110) becomes 41,
    // or 0x29.
    EXPECT_EQ(selected.fill, 0x5f5f3c29u);
    EXPECT_EQ(selected.outline, 0xffffa06eu);
    EXPECT_EQ(selected.text, 0xffffffffu);
    EXPECT_EQ(choice_look(false, true).fill, 0xff4b3b34u);
    EXPECT_EQ(choice_look(false, false).fill, 0xff362b26u);
    // Zero stands for no outline; only the selected option has one.
    EXPECT_EQ(choice_look(false, false).outline, 0u);
    EXPECT_EQ(choice_look(false, false).text, 0xffece3deu);
}

TEST(WidgetLooks, Buttons) {
    EXPECT_EQ(icon_button_look(true, true).background, 0xff503f38u);
    EXPECT_EQ(icon_button_look(true, true).icon, 0xffffffffu);
    EXPECT_EQ(icon_button_look(false, true).icon, 0xffa6958bu);
    // disabled: the faded grey, also while hovered, and no background
    EXPECT_EQ(icon_button_look(true, false).icon, 0x80403833u);
    EXPECT_EQ(icon_button_look(true, false).background, 0u);

    struct Case {
        ButtonStyle style;
        bool hovered;
        ButtonLook look;
    };
    // The first two colours of the danger and tinted rows are a base colour scaled by an alpha.
    // For danger without the pointer, 0xff6262f0 at alpha 28 turns 0x62 into 0x0b and 0xf0 into
    // 0x1a, giving 0x1c0b0b1a; with the pointer the alpha rises to 70.
    const Case cases[] = {
        {ButtonStyle::plain(), true, {0xff503f38, 0xff82665a, 0xffece3de, 0xffece3de}},
        {ButtonStyle::plain(), false, {0xff392d28, 0xff4e3f38, 0xffece3de, 0xffece3de}},
        {ButtonStyle::danger(), true, {0x461b1b42, 0xdc5555cf, 0xffffffff, 0xffffffff}},
        {ButtonStyle::danger(), false, {0x1c0b0b1a, 0x6e2a2a68, 0xff6262f0, 0xff6262f0}},
        {ButtonStyle::tinted(0xffffa06e), false, {0x34342116, 0x96965e41, 0xffffffff, 0xffffffff}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(button_look(c.style, c.hovered), c.look) << int(c.style.kind) << c.hovered;
    // A width of 36 is less than the text's 50, so the false form has no room for the text; the
    // true form adds 42 to it.
    EXPECT_EQ(icon_text_button_width(50, false), 36);
    EXPECT_EQ(icon_text_button_width(50, true), 92);
    // The badge adds 14 to the text's width and 6 to its height.
    EXPECT_EQ(badge_size({20, 11.5f}), (Pt{34, 17.5f}));
    EXPECT_EQ(notice_look(0xff3cc4ff).fill, velmark::paint::at_alpha(0xff3cc4ff, 26));
    EXPECT_EQ(card_badge_fill(0xff54b8ff), velmark::paint::at_alpha(0xff54b8ff, 38));
}

TEST(WidgetLooks, RoundedRectanglesAndWrapping) {
    // Without radii each corner is a single point, clockwise from the minimum corner.
    std::vector<Pt> sharp = rounded_rect_points({0, 0}, {10, 4}, {});
    EXPECT_EQ(sharp, (std::vector<Pt>{{0, 0}, {10, 0}, {10, 4}, {0, 4}}));
    // radii cut to half the shorter side; every point inside the box
    std::vector<Pt> round = rounded_rect_points({0, 0}, {10, 4}, {7, 7, 7, 7});
    // The shorter side is 4, so the radii of 7 become 2. Uncut, the arcs would leave the box,
    // which the bounds below would catch; their small tolerance absorbs float rounding.
    EXPECT_GT(round.size(), 4u);
    for (Pt p : round) {
        EXPECT_GE(p.x, -1e-4f);
        EXPECT_LE(p.x, 10 + 1e-4f);
        EXPECT_GE(p.y, -1e-4f);
        EXPECT_LE(p.y, 4 + 1e-4f);
    }
    // Counting each character as one unit keeps the wrapping independent of a font.
    auto chars = [](std::string_view t) { return float(t.size()); };
    // "one two" takes 7 of the 9 units, and "three four" would need 10, so each of those words
    // gets its own line.
    EXPECT_EQ(wrap_words("one two three four", 9, chars),
              (std::vector<std::string>{"one two", "three", "four"}));
    // A word wider than the limit keeps a line to itself and is never cut.
    EXPECT_EQ(wrap_words("enormousword x", 3, chars),
              (std::vector<std::string>{"enormousword", "x"}));
    EXPECT_TRUE(wrap_words("", 3, chars).empty());
}

// A toolkit context without a display, one frame per call.
struct WidgetFrames : ::testing::Test {
    // Owned by the fixture, so each test starts with a fresh context that outlives all its frames.
    velmark_test::HeadlessGui gui{ImVec2(800, 600)};

    // Runs `body` in a window at the top left; the pointer at `mouse`, the button as given.
    void frame(ImVec2 mouse, bool down, const std::function<void()> &body) {
        ImGuiIO &io = ImGui::GetIO();
        // ImGui needs a positive time step, and the input fields must be set before NewFrame,
        // which reads them.
        io.DeltaTime = 1.0f / 60;
        io.MousePos = mouse;
        io.MouseDown[0] = down;
        ImGui::NewFrame();
        // A fixed position and size keep the widgets still, so a position measured in one frame
        // can be clicked in the next.
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(400, 500));
        ImGui::Begin("panel", nullptr, ImGuiWindowFlags_NoDecoration);
        body();
        ImGui::End();
        // Render also ends the frame and builds the draw data that a test may read afterwards.
        ImGui::Render();
    }
};

TEST_F(WidgetFrames, ClickingAnOptionChangesTheValueOnce) {
    static constexpr ChoiceOption<std::uint8_t> options[] = {{"A", 0, ""}, {"B", 1, ""}};
    std::uint8_t value = 0;
    ImVec2 second{-1, -1};
    bool changed = false;
    auto row = [&] {
        ImVec2 start = ImGui::GetCursorScreenPos();
        float a = ImGui::CalcTextSize("A").x + 22;
        // The first option is its text plus 22 wide and a gap of 2 follows; 5 more lands inside
        // the second option, and 13 down is within its height.
        second = ImVec2(start.x + a + 2 + 5, start.y + 13);
        changed |= choice_row<std::uint8_t>("row", options, value);
    };
    frame({-100, -100}, false, row); // lays the row out
    // The pointer rests on the option before the button goes down, and the press alone must not
    // change the value: a click counts on release.
    frame(second, false, row);
    frame(second, true, row);
    EXPECT_FALSE(changed);
    frame(second, false, row); // released over the option
    EXPECT_TRUE(changed);
    EXPECT_EQ(value, 1);
    changed = false;
    frame(second, true, row);
    frame(second, false, row); // the selected one again: no change
    EXPECT_FALSE(changed);
}

TEST_F(WidgetFrames, DisabledButtonsIgnoreClicks) {
    // The enabled pass proves that the clicks really land, so the zero of the disabled pass means
    // they were ignored.
    for (bool enabled : {false, true}) {
        int clicks = 0;
        ImVec2 text_at, icon_at;
        auto buttons = [&] {
            text_at = ImGui::GetCursorScreenPos();
            clicks +=
                icon_text_button("paste", IconKind::Paste, "Paste", ButtonStyle::plain(), enabled);
            icon_at = ImGui::GetCursorScreenPos();
            clicks += icon_button("x", IconKind::Cross, "Remove", enabled);
        };
        // This frame only fills in the two positions, which the loop below copies before it
        // clicks.
        frame({-100, -100}, false, buttons);
        for (ImVec2 at :
             {ImVec2(text_at.x + 10, text_at.y + 10), ImVec2(icon_at.x + 11, icon_at.y + 11)}) {
            frame(at, false, buttons);
            frame(at, true, buttons);
            frame(at, false, buttons);
        }
        EXPECT_EQ(clicks, enabled ? 2 : 0);
    }
}

TEST_F(WidgetFrames, EveryWidgetDrawsInsideCards) {
    // Starts true so that the final false shows the body ran and assigned it.
    bool clicked = true;
    for (int i = 0; i < 2; ++i)
        frame({-100, -100}, false, [&] {
            card(accent::road, "New roads", std::string("Used for the next road you draw"), [&] {
                section_title(std::uint8_t(IconKind::Layers), "Shape");
                section_title(velmark::paint::no_icon, "Walls and fences");
                notice_frame(accent::remark, "A long notice text that has to wrap over more "
                                             "than one line in a narrow panel.");
                warning_frame("Careful");
                hint_label("A hint");
                if (begin_form_grid("grid")) {
                    form_row();
                    grid_label("Width");
                    ImGui::TableSetColumnIndex(1);
                    ImGui::TextUnformatted("7.0 m");
                    end_form_grid();
                }
                // The chain stops at the first button that reports a click, so the later ones are
                // drawn only while the earlier ones return false.
                clicked =
                    icon_button("b", IconKind::Bin, "Delete", false) ||
                    icon_text_button("t", IconKind::Copy, "Copy", ButtonStyle::plain()) ||
                    icon_text_button("d", IconKind::Bin, "Delete", ButtonStyle::danger(), false);
                show_badge(0xff54b8ff, "2 roads");
                tool_tip_title("Road", "P");
            });
            card(accent::mixed, "3 things selected", std::nullopt, [] {});
            show_empty_message(IconKind::Pointer, "Nothing selected",
                               "Click a road, building, ground or water to edit it.");
        });
    EXPECT_FALSE(clicked);
    ImDrawData *data = ImGui::GetDrawData();
    ASSERT_TRUE(data);
    EXPECT_GT(data->TotalVtxCount, 100);
    // the premultiplied palette reaches the toolkit in straight alpha
    auto drawn = [&](Colour premultiplied) {
        ImU32 want = velmark::paint::to_straight(premultiplied);
        for (int l = 0; l < data->CmdListsCount; ++l)
            for (const ImDrawVert &v : data->CmdLists[l]->VtxBuffer)
                if (v.col == want)
                    return true;
        return false;
    };
    EXPECT_TRUE(drawn(palette::card_fill));
    EXPECT_TRUE(drawn(card_badge_fill(accent::road.accent)));
    EXPECT_TRUE(drawn(notice_look(palette::warning).fill));
    EXPECT_TRUE(drawn(palette::empty_disc));
}

} // namespace
