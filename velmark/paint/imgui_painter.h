// The painter's toolkit back end: writes a window's draw list.
#pragma once

#include "velmark/paint/painter.h"

struct ImDrawList;
struct ImFont;

namespace velmark::paint {

class ImGuiPainter : public Painter {
  public:
    // `font` none: the toolkit's current font.
    explicit ImGuiPainter(ImDrawList *list, ImFont *font = nullptr);

    Pt text_size(float size, std::string_view text) const override;
    void push_clip(Pt min, Pt max) override;
    void pop_clip() override;

  protected:
    void draw_line(Pt a, Pt b, Stroke s) override;
    void draw_polyline(std::span<const Pt> points, bool closed, Stroke s) override;
    void draw_polygon(std::span<const Pt> points, Colour fill, Stroke s) override;
    void draw_triangles(std::span<const Pt> corners, std::span<const Colour> colours) override;
    void draw_circle(Pt centre, float radius, Colour fill, Stroke s) override;
    void draw_band(std::span<const Pt> points, Stroke s, bool round_start, bool round_end) override;
    void draw_dashed_polyline(std::span<const Pt> points, Stroke s, float dash, float gap) override;
    void draw_rect(Pt min, Pt max, float rounding, Colour fill, Stroke s) override;
    void draw_text(Pt at, Anchor anchor, float size, Colour colour,
                   std::string_view text) override;

  private:
    // Whether the points, widened by `pad` on every side, lie wholly outside the clip rectangle:
    // the toolkit would make their vertices all the same, for the GPU to throw away.
    bool outside_clip(std::span<const Pt> points, float pad) const;

    ImDrawList *list_;
    ImFont *font_;
};

} // namespace velmark::paint
