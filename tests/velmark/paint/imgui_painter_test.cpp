#include "velmark/paint/imgui_painter.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <vector>

#include <gtest/gtest.h>
#include <imgui.h>

#include "tests/velmark/headless_gui.h"

namespace {

using velmark::paint::ImGuiPainter;
using velmark::paint::Painter;
using velmark::paint::Pt;
using velmark::paint::Stroke;

constexpr velmark::paint::Colour kInk = 0xff336699u;

// One frame of a window over the whole display, rendered; gives the window's draw list, which
// holds the frame until the next one.
ImDrawList *canvas_frame(const std::function<void(ImDrawList *)> &body) {
    ImGui::GetIO().DeltaTime = 1.0f / 60;
    ImGui::NewFrame();
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(800, 600));
    ImGui::Begin("canvas", nullptr, ImGuiWindowFlags_NoDecoration);
    ImDrawList *list = ImGui::GetWindowDrawList();
    body(list);
    ImGui::End();
    ImGui::Render();
    return list;
}

// Paints inside the clip (100, 100)-(300, 300); gives how many vertices the painting added to
// the window's draw list.
int vertices_of(const std::function<void(Painter &)> &paint) {
    int added = 0;
    canvas_frame([&](ImDrawList *list) {
        ImGuiPainter painter(list);
        painter.push_clip({100, 100}, {300, 300});
        int before = list->VtxBuffer.Size;
        paint(painter);
        added = list->VtxBuffer.Size - before;
        painter.pop_clip();
    });
    return added;
}

struct ImGuiPainterFrames : ::testing::Test {
    velmark_test::HeadlessGui gui{ImVec2(800, 600)};
};

// What lies wholly outside the clip makes no vertices; the same shape reaching into it does,
// also when only its stroke's width or a thick line's mitre reaches in.
TEST_F(ImGuiPainterFrames, ShapesOutsideTheClipMakeNoVertices) {
    struct Case {
        const char *name;
        std::function<void(Painter &, float dx)> paint; // dx moves the shape along x
    };
    const Stroke thin{2, kInk}, wide{40, kInk};
    const std::vector<Case> cases = {
        {"line",
         [&](Painter &p, float dx) {
             p.line({320 + dx, 150}, {380 + dx, 150}, thin);
         }},
        {"polyline",
         [&](Painter &p, float dx) {
             const Pt pts[] = {{320 + dx, 150}, {350 + dx, 200}, {380 + dx, 150}};
             p.polyline(pts, false, thin);
         }},
        {"polygon",
         [&](Painter &p, float dx) {
             const Pt pts[] = {{320 + dx, 150}, {380 + dx, 150}, {350 + dx, 200}};
             p.polygon(pts, kInk, thin);
         }},
        {"circle",
         [&](Painter &p, float dx) {
             p.circle({330 + dx, 150}, 20, kInk, thin);
         }},
        {"rect",
         [&](Painter &p, float dx) {
             p.rect({320 + dx, 150}, {380 + dx, 200}, 0, kInk, thin);
         }},
        {"band",
         [&](Painter &p, float dx) {
             const Pt pts[] = {{340 + dx, 150}, {360 + dx, 200}, {380 + dx, 150}};
             p.band(pts, wide, true, true);
         }},
        {"dashes",
         [&](Painter &p, float dx) {
             const Pt pts[] = {{320 + dx, 150}, {380 + dx, 150}, {380 + dx, 250}};
             p.dashed_polyline(pts, thin, 4, 4);
         }},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(vertices_of([&](Painter &p) { c.paint(p, 400); }), 0) << c.name;
        EXPECT_GT(vertices_of([&](Painter &p) { c.paint(p, -60); }), 0) << c.name;
    }
    // a band 40 wide whose points stay 10 outside the clip still reaches 10 into it
    const Pt near[] = {{310, 150}, {310, 250}};
    EXPECT_GT(vertices_of([&](Painter &p) { p.band(near, wide, false, false); }), 0);
}

// A band's corner disc is drawn only where the toolkit's mitre falls short of it, so a straight
// band of many points costs its line and its two end discs.
TEST_F(ImGuiPainterFrames, BandsDrawDiscsOnlyAtSharpCorners) {
    const Stroke s{10, kInk};
    const int disc = vertices_of([&](Painter &p) { p.circle({200, 200}, 5, kInk, {}); });
    struct Case {
        const char *name;
        std::vector<Pt> points;
        int discs;
    };
    const Case cases[] = {
        {"straight, ten points",
         {{110, 200},
          {120, 200},
          {130, 200},
          {140, 200},
          {150, 200},
          {160, 200},
          {170, 200},
          {180, 200},
          {190, 200},
          {200, 200}},
         2},
        {"a two-degree bend", {{110, 200}, {200, 200}, {290, 203.14f}}, 2},
        {"a right angle", {{110, 200}, {200, 200}, {200, 290}}, 3},
        {"doubling back", {{110, 200}, {200, 200}, {150, 200}}, 3},
        // the repeat is dropped, so the band runs straight through
        {"a repeated point", {{110, 200}, {200, 200}, {200, 200}, {250, 200}}, 2},
    };
    for (const Case &c : cases) {
        const int line = vertices_of([&](Painter &p) { p.polyline(c.points, false, s); });
        EXPECT_EQ(vertices_of([&](Painter &p) { p.band(c.points, s, true, true); }),
                  line + c.discs * disc)
            << c.name;
    }
}

// A mesh of more vertices than 16-bit indices reach is drawn whole: every corner, in order,
// through the draw commands' vertex offsets.
TEST_F(ImGuiPainterFrames, MeshesPastSixtyFourThousandVerticesDrawWhole) {
    ImGuiIO &io = ImGui::GetIO();
    io.BackendFlags |= ImGuiBackendFlags_RendererHasVtxOffset; // as the GL back end sets it
    constexpr int triangles = 30000;                           // 90,000 corners
    std::vector<Pt> corners;
    std::vector<velmark::paint::Colour> colours;
    for (int i = 0; i < triangles * 3; ++i) {
        corners.push_back({100 + float(i % 1000) * 0.2f, 100 + float(i / 1000) * 2});
        colours.push_back(0xff000000u | std::uint32_t(i));
    }
    const ImDrawList *list = canvas_frame([&](ImDrawList *l) {
        ImGuiPainter painter(l);
        painter.triangles(corners, colours);
    });
    // the vertices the commands address, in drawing order
    std::vector<ImVec2> drawn;
    for (const ImDrawCmd &cmd : list->CmdBuffer)
        for (unsigned k = cmd.IdxOffset; k < cmd.IdxOffset + cmd.ElemCount; ++k) {
            const unsigned v = cmd.VtxOffset + list->IdxBuffer[int(k)];
            ASSERT_LT(v, unsigned(list->VtxBuffer.Size));
            drawn.push_back(list->VtxBuffer[int(v)].pos);
        }
    auto first = std::find_if(drawn.begin(), drawn.end(),
                              [&](ImVec2 p) { return p.x == corners[0].x && p.y == corners[0].y; });
    ASSERT_GE(drawn.end() - first, std::ptrdiff_t(corners.size()));
    for (std::size_t i = 0; i < corners.size(); ++i, ++first)
        ASSERT_TRUE(first->x == corners[i].x && first->y == corners[i].y) << "corner " << i;
}

} // namespace
