// The one drawing interface of the plan view, the interior painter, the icons and the painted
// widgets. One back end writes the GUI toolkit's draw list, one records the calls for tests.
//
// Colours are 0xAABBGGRR with the colour already multiplied by its alpha; the toolkit back end
// turns them into the toolkit's straight alpha. Positions are screen points, y down.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace velmark::paint {

struct Pt {
    float x = 0, y = 0;
    bool operator==(const Pt &) const = default;
};

using Colour = std::uint32_t;

// A width of 0 or a colour of 0 draws no stroke.
struct Stroke {
    float width = 0;
    Colour colour = 0;
    bool operator==(const Stroke &) const = default;
    bool visible() const { return width > 0 && colour != 0; }
};

// Which point of the text's box lies at the given position.
enum class Anchor : std::uint8_t {
    LeftTop,
    CentreTop,
    RightTop,
    LeftCentre,
    Centre,
    RightCentre,
    LeftBottom,
    CentreBottom,
    RightBottom
};

// Colour channels (premultiplied) scaled by a factor in [0, 1], rounded.
Colour scale_colour(Colour c, float factor);
// Premultiplied to straight alpha: the toolkit's form. A zero alpha gives 0.
Colour to_straight(Colour premultiplied);

// Non-virtual entry points apply the opacity factor and leave the drawing to the back end, so
// a faded layer looks the same in both back ends.
class Painter {
  public:
    virtual ~Painter() = default;

    void line(Pt a, Pt b, Stroke s);
    // Dashes of `dash` points with `gap` points between, starting with a dash at `a`.
    void dashed_line(Pt a, Pt b, Stroke s, float dash, float gap);
    void polyline(std::span<const Pt> points, bool closed, Stroke s);
    // The same pattern along a whole open line, running on across its corners. A pattern that
    // cannot advance, or would take too many dashes, draws the line whole.
    void dashed_polyline(std::span<const Pt> points, Stroke s, float dash, float gap);
    // Any simple polygon: a convex one is filled directly, a concave one through the ear clipper.
    void polygon(std::span<const Pt> points, Colour fill, Stroke s);
    // Triangles given as corner triples, one colour per corner.
    void triangles(std::span<const Pt> corners, std::span<const Colour> colours);
    // A thick open polyline with discs of half its width at its inner points, and at its ends
    // when asked: a band with round joins (and caps), as the plan draws roads.
    void band(std::span<const Pt> points, Stroke s, bool round_start, bool round_end);
    // A filled disc when `fill` is not 0; the stroke on its edge.
    void circle(Pt centre, float radius, Colour fill, Stroke s);
    // The stroke lies inside the rectangle's edge.
    void rect(Pt min, Pt max, float rounding, Colour fill, Stroke s);
    void text(Pt at, Anchor anchor, float size, Colour colour, std::string_view text);
    virtual Pt text_size(float size, std::string_view text) const = 0;

    // Drawing outside the rectangle is cut away until the matching pop.
    virtual void push_clip(Pt min, Pt max) = 0;
    virtual void pop_clip() = 0;

    float opacity() const { return opacity_; }
    void set_opacity(float factor) { opacity_ = factor; }

  protected:
    virtual void draw_line(Pt a, Pt b, Stroke s) = 0;
    virtual void draw_polyline(std::span<const Pt> points, bool closed, Stroke s) = 0;
    virtual void draw_polygon(std::span<const Pt> points, Colour fill, Stroke s) = 0;
    virtual void draw_triangles(std::span<const Pt> corners, std::span<const Colour> colours) = 0;
    virtual void draw_circle(Pt centre, float radius, Colour fill, Stroke s) = 0;
    // The dashes as lines; a back end may keep the call whole.
    virtual void draw_dashed_polyline(std::span<const Pt> points, Stroke s, float dash, float gap);
    // The polyline, then the discs; a back end may draw both at once.
    virtual void draw_band(std::span<const Pt> points, Stroke s, bool round_start, bool round_end);
    virtual void draw_rect(Pt min, Pt max, float rounding, Colour fill, Stroke s) = 0;
    virtual void draw_text(Pt at, Anchor anchor, float size, Colour colour,
                           std::string_view text) = 0;

  private:
    Colour fade(Colour c) const { return opacity_ >= 1 ? c : scale_colour(c, opacity_); }
    Stroke fade(Stroke s) const { return {s.width, fade(s.colour)}; }
    float opacity_ = 1;
};

// [SECTION] The recording back end

enum class Call : std::uint8_t {
    Line,
    Polyline,
    Polygon,
    Triangles,
    Circle,
    Rect,
    Text,
    Clip,
    Unclip,
    Band,
    DashedPolyline
};

// The points of one recorded call. A single point is held in place; more are kept in the
// painter's store: read them while the painter lives, as with any view.
class PointList {
  public:
    using value_type = Pt;
    using size_type = std::size_t;
    using iterator = const Pt *;
    using const_iterator = const Pt *;

    PointList() : data_(nullptr) {}
    explicit PointList(Pt one) : one_(one), size_(1) {}
    explicit PointList(std::span<const Pt> points)
        : data_(points.data()), size_(std::uint32_t(points.size())) {}

    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    const Pt *data() const { return size_ == 1 ? &one_ : data_; }
    const Pt *begin() const { return data(); }
    const Pt *end() const { return data() + size_; }
    const Pt &operator[](std::size_t i) const { return data()[i]; }
    const Pt &front() const { return data()[0]; }
    const Pt &back() const { return data()[size_ - 1]; }
    operator std::span<const Pt>() const { return {data(), size_}; }

    friend bool operator==(const PointList &a, std::span<const Pt> b) {
        return std::equal(a.begin(), a.end(), b.begin(), b.end());
    }
    friend bool operator==(const PointList &a, const PointList &b) {
        return a == std::span<const Pt>(b);
    }
    friend bool operator==(const PointList &a, const std::vector<Pt> &b) {
        return a == std::span<const Pt>(b);
    }

  private:
    union {
        const Pt *data_;
        Pt one_;
    };
    std::uint32_t size_ = 0;
};

// One call as drawn; fields that a call does not use stay at their defaults. A dashed line is
// recorded as its dashes, a dashed polyline as one call. The points, colours and text live in
// the painter that recorded the call. Small and plain, since a frame records tens of thousands.
struct Record {
    Call call = Call::Line;
    Anchor anchor = Anchor::LeftTop;
    bool closed = false;
    bool round_start = false, round_end = false; // a band's end discs
    Colour fill = 0;                             // polygon, circle and rectangle fill; text colour
    Stroke stroke;
    float dash = 0, gap = 0;         // a dashed polyline's pattern
    float radius = 0;                // circle radius, rectangle rounding, text size
    PointList points;                // line ends, polyline or polygon points, triangle corners,
                                     // circle centre, rectangle min and max, text position
    std::span<const Colour> colours; // per-corner colours of triangles
    std::string_view text;
};

// [SECTION] Fitting text

// The width of a text as some font draws it.
using TextWidth = std::function<float(std::string_view)>;
// The whole text when it fits `width`, else its longest start, cut between characters, that fits
// with "…" after it.
std::string fit_with_ellipsis(std::string_view text, float width, const TextWidth &measure);
// Items joined by " · " (as the hints are): the whole text when it fits, else the text without
// as many of its last items as must go. The first item always stays, cut with "…" if need be.
std::string fit_items(std::string_view text, float width, const TextWidth &measure);
TextWidth text_width(const Painter &painter, float size);

class RecordingPainter : public Painter {
  public:
    RecordingPainter() = default;
    // The records point into this painter's store: a copy would outlive it.
    RecordingPainter(const RecordingPainter &) = delete;
    RecordingPainter &operator=(const RecordingPainter &) = delete;
    RecordingPainter(RecordingPainter &&) = default;
    RecordingPainter &operator=(RecordingPainter &&) = default;

    std::vector<Record> records;

    // Text is measured as if every character were 0.55 of the size wide and one size high.
    Pt text_size(float size, std::string_view text) const override;
    void push_clip(Pt min, Pt max) override;
    void pop_clip() override;

    // The records of one kind, in drawing order.
    std::vector<const Record *> of(Call call) const;
    // The texts drawn, in order.
    std::vector<std::string> texts() const;

  protected:
    void draw_line(Pt a, Pt b, Stroke s) override;
    void draw_polyline(std::span<const Pt> points, bool closed, Stroke s) override;
    void draw_polygon(std::span<const Pt> points, Colour fill, Stroke s) override;
    void draw_triangles(std::span<const Pt> corners, std::span<const Colour> colours) override;
    void draw_circle(Pt centre, float radius, Colour fill, Stroke s) override;
    void draw_band(std::span<const Pt> points, Stroke s, bool round_start, bool round_end) override;
    void draw_dashed_polyline(std::span<const Pt> points, Stroke s, float dash, float gap) override;
    void draw_rect(Pt min, Pt max, float rounding, Colour fill, Stroke s) override;
    void draw_text(Pt at, Anchor anchor, float size, Colour colour, std::string_view text) override;

  private:
    // Copies the items into the store; blocks never move, so what they hold stays put.
    template <class T> std::span<const T> keep(std::span<const T> items) {
        const std::size_t bytes = items.size_bytes(), taken = (bytes + 7) / 8 * 8;
        void *at;
        if (taken <= left_) { // the common case, kept inline
            at = free_;
            free_ += taken;
            left_ -= taken;
        } else {
            at = fresh_room(taken);
        }
        std::copy(items.begin(), items.end(), static_cast<T *>(at));
        return {static_cast<const T *>(at), items.size()};
    }
    // Room for `bytes` (a multiple of 8) in a new block.
    void *fresh_room(std::size_t bytes);
    Record &add(Call call, std::span<const Pt> points);

    std::vector<std::unique_ptr<std::byte[]>> blocks_;
    std::byte *free_ = nullptr;
    std::size_t left_ = 0;
};

// Where the top-left corner of a box of the given size goes for the anchor.
Pt anchored_top_left(Pt at, Anchor anchor, Pt size);

} // namespace velmark::paint
