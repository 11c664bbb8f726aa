// The status bar's segments, each from its own formatter.
#include <gtest/gtest.h>

#include <imgui.h>
#include <imgui_internal.h>

#include "velbase/document/mapfile.h"
#include "velmark/shell/app.h"
#include "velmark/shell/ui_status.h"
#include "velmark/shell/ui_theme.h"

namespace {

using namespace velmark;

// The star comes from the history's revisions and the name from the path, so the two are changed
// independently. Reporting a change is enough for the star, and the name loses its folder and
// extension.
TEST(StatusBar, MapNameCarriesTheModifiedMark) {
    files::Files f = files::default_files();
    velbase::History history;
    EXPECT_EQ(ui::status_map_name(f, history.revisions), "untitled");
    velbase::mark_changed(history, velbase::road_parts);
    f.current_path = "maps/town.json";
    EXPECT_EQ(ui::status_map_name(f, history.revisions), "town*");
}

TEST(StatusBar, CountsCursorSelectionAndDrawing) {
    EXPECT_EQ(ui::cursor_text(std::nullopt), "x –  y – m");
    // 1.25 is exact in binary and so a true tie at one decimal; it goes to the even digit, 1.2,
    // where rounding half up would give 1.3.
    EXPECT_EQ(ui::cursor_text(velbase::Vec2{1.25, -3.04}), "x 1.2  y -3.0 m");
    velbase::MapDoc doc = velbase::empty_map_document();
    doc.polylines.emplace_back();
    // A kind with no entries is left out. Later segments bring their own separator dot, so the
    // first one has none whichever kind it is.
    EXPECT_EQ(ui::count_texts(doc), (std::vector<std::string>{"1 polylines"}));
    doc.buildings.emplace_back();
    doc.buildings.emplace_back();
    doc.grounds.emplace_back();
    EXPECT_EQ(ui::count_texts(doc),
              (std::vector<std::string>{"1 polylines", "· 2 buildings", "· 1 ground"}));
    EXPECT_EQ(ui::selected_text(3), "3 selected");
    EXPECT_EQ(ui::drawing_text(1), "drawing: 1 points");
}

// Unlike the object counts, the intersections are shown at zero too, while the merged part appears
// only when there are overlaps.
TEST(StatusBar, JunctionCountsSayIntersectionOnlyForOne) {
    struct Case {
        std::size_t points, overlaps;
        std::vector<std::string> want;
    } cases[] = {
        {0, 0, {"0 intersections"}},
        {1, 0, {"1 intersection"}},
        {2, 0, {"2 intersections"}},
        {1, 3, {"1 intersection", "· 3 merged by width"}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ui::intersection_texts(c.points, c.overlaps), c.want) << c.points;
}

TEST(StatusBar, SnapZoomAndBuildTexts) {
    EXPECT_EQ(ui::snap_text(false, 1.0), "snap off (1 m)");
    EXPECT_EQ(ui::snap_text(true, 0.5), "snap on (0.5 m)");
    EXPECT_EQ(ui::snap_text(true, 2.5), "snap on (2.5 m)");
    // A scale of 12 is 100%, and the percentage is rounded to a whole number: 13 / 12 is 1.083,
    // shown as 108%.
    struct Zoom {
        double scale;
        const char *want;
    } zooms[] = {{12, "zoom 100%"}, {18, "zoom 150%"}, {13, "zoom 108%"}, {1.2, "zoom 10%"}};
    for (const Zoom &z : zooms)
        EXPECT_EQ(ui::zoom_text(z.scale), z.want) << z.scale;
    // The first argument is the time of the last build, empty before there was one, and the second
    // says that a rebuild is running. During a rebuild the old time stays in brackets and the
    // triangle count is dropped.
    EXPECT_EQ(ui::build_text(std::nullopt, false, 0), "3D: nothing to build");
    EXPECT_EQ(ui::build_text(std::nullopt, true, 0), "3D rebuilding…");
    EXPECT_EQ(ui::build_text(12.34f, false, 5600), "3D rebuild 12.3 ms · 5600 triangles");
    EXPECT_EQ(ui::build_text(12.34f, true, 5600), "3D rebuilding… (last 12.3 ms)");
}

TEST(StatusBar, LowClearancesBelowTheRequiredRoomOnly) {
    // Sets only the room of each entry; the other fields keep their defaults.
    auto with_rooms = [](std::initializer_list<double> rooms) {
        std::vector<velbase::geom::LowClearance> out;
        for (double r : rooms) {
            velbase::geom::LowClearance c;
            c.room = r;
            out.push_back(c);
        }
        return out;
    };
    EXPECT_EQ(ui::low_clearance_count(with_rooms({4.5})), 0u);
    // The limit itself is enough room: 4.49 and 1.0 count, 4.5 and 6.0 do not.
    EXPECT_EQ(ui::low_clearance_count(with_rooms({4.49, 4.5, 1.0, 6.0})), 2u);
    EXPECT_EQ(ui::low_clearance_text(2), "2 low clearance");
    EXPECT_EQ(ui::low_clearance_hover(),
              "A road passes over another with less than 4.5 m of room.");
    EXPECT_EQ(ui::bridge_in_hill_text(1), "1 bridge in a hill");
}

TEST(StatusBar, AMessageShowsForEightWholeSeconds) {
    files::Files f = files::default_files();
    files::set_message(f, "Saved town.json", false);
    // The time of display is read back from the message and the current time is passed in, so the
    // limit can be tested to the millisecond without waiting: 7999 ms still shows, 8 s does not.
    auto t = f.message->shown_at;
    EXPECT_TRUE(ui::message_visible(*f.message, t + std::chrono::milliseconds(7900)));
    EXPECT_TRUE(ui::message_visible(*f.message, t + std::chrono::milliseconds(7999)));
    EXPECT_FALSE(ui::message_visible(*f.message, t + std::chrono::seconds(8)));
    // A clock behind the message cannot say how long it has been: still shown.
    EXPECT_TRUE(ui::message_visible(*f.message, t - std::chrono::seconds(1)));
}

// The bar as the 1280 px window lays it out, with the editor's own fonts.
TEST(StatusBar, TheLongestLoadErrorIsCutWithAnEllipsisInsideTheBarAndShownWholeOnHover) {
    // The context has to exist before the IO, font and style calls that follow, as they work on
    // the current one.
    ImGui::CreateContext();
    ImGuiIO &io = ImGui::GetIO();
    // Keeps ImGui from reading or writing its settings file, so window state from an earlier run
    // cannot affect the layout.
    io.IniFilename = nullptr;
    io.DisplaySize = ImVec2(1280, 800);
    ui::load_fonts();
    ui::apply_theme(ImGui::GetStyle());
    unsigned char *pixels;
    int w, h;
    // Called for its side effect: it builds the font atlas, which no renderer does here and which
    // NewFrame needs. The pixels are not used.
    io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);

    // The JSON stops inside the first polyline, so reading fails and gives a real load error to
    // show.
    auto broken = velbase::read_map_document("{\"version\": 11, \"polylines\": [{\"id\": 1");
    ASSERT_FALSE(broken);
    const std::string error = "truncated.json: " + velbase::load_error_text(broken.error());
    const std::string saved = "Saved town.json";
    // Both texts go through the same crowded bar: the error must be cut and the short one must
    // not.
    for (const std::string &text : {error, saved}) {
        // The map of 1,000 roads and 200 houses stays open after the failed load.
        app::App a;
        // Large figures make the other segments wide and leave less room for the message.
        a.editor.doc.polylines.resize(1000);
        a.editor.doc.buildings.resize(200);
        a.intersections.junction_points.resize(1800);
        a.intersections.strip_overlaps.resize(40);
        a.rebuild.last_ms = 1234.5f;
        a.rebuild.triangle_count = 2345678;
        a.files.message = files::StatusMessage{text, files::Clock::now(), true};
        bool hovered_tip = false;
        ui::StatusShown shown;
        // A first guess at the message's right edge; from the second frame on it is the edge
        // measured in the frame before.
        float right = 1200;
        // ImGui finds the hovered window from the frame before, so the first frame cannot hover
        // the bar. The repeats let the mouse settle on the measured edge and the tooltip appear.
        for (int frame = 0; frame < 3; ++frame) {
            io.DeltaTime = 1.0f / 60;
            io.MousePos = ImVec2(right - 5, 787); // over the message's end
            ImGui::NewFrame();
            ImGui::SetNextWindowPos(ImVec2(0, 774));
            ImGui::SetNextWindowSize(ImVec2(1280, 26));
            // Begin takes the padding over for this window, so it is popped straight afterwards
            // and does not reach the tooltip.
            ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(10, 4));
            ImGui::Begin("status", nullptr,
                         ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize |
                             ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoSavedSettings);
            ImGui::PopStyleVar();
            shown = ui::status_bar(a);
            // Reads the last item submitted, so it has to follow status_bar directly and relies on
            // the message being the last thing the bar draws.
            right = ImGui::GetItemRectMax().x;
            ImGui::End();
            // The context outlives both texts, so a tooltip window from an earlier frame can still
            // be found. Active tells whether it was shown in this one.
            hovered_tip = ImGui::FindWindowByName("##Tooltip_00") != nullptr &&
                          ImGui::FindWindowByName("##Tooltip_00")->Active;
            ImGui::EndFrame();
        }
        // The bar's right padding of 10 px stays free; the half pixel allows for rounding.
        EXPECT_LE(right, 1280 - 10 + 0.5f) << text;
        if (text == saved) {
            EXPECT_EQ(shown.message, saved);
            EXPECT_FALSE(shown.message_cut);
            continue;
        }
        ASSERT_TRUE(shown.message_cut) << text;
        const std::string ellipsis = "…";
        // Sizes are in bytes and the ellipsis takes three in UTF-8, so this asks for more than 20
        // bytes of the error itself.
        ASSERT_GT(shown.message.size(), ellipsis.size() + 20);
        EXPECT_EQ(shown.message.substr(shown.message.size() - ellipsis.size()), ellipsis);
        std::string start = shown.message.substr(0, shown.message.size() - ellipsis.size());
        // What is kept must be the unchanged beginning of the error, so the cut falls at its end.
        EXPECT_EQ(error.substr(0, start.size()), start);
        EXPECT_TRUE(hovered_tip) << "the whole message shows on hover";
    }
    ImGui::DestroyContext();
}

} // namespace
