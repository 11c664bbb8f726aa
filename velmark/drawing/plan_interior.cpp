/*
 * Paints one storey of the building being edited over the dimmed plan. paint_interior finds the
 * building and its storey outline, gathers what the frame shares in a Scene, has find_rooms
 * complete it, and then runs the painting steps from floor to labels. The order of those steps is
 * the stacking order, so later ones cover earlier ones. Most steps test items against a widened
 * view box in world metres before converting them to screen points. Tool previews run the same fit
 * tests on a copy of the template and show the result by colour; neither the building nor the
 * editor state is changed.
 */
#include "velmark/drawing/plan_interior.h"

// [SECTION] Helpers
// [SECTION] Stairs and furniture
// [SECTION] Floor, rooms and the storeys around
// [SECTION] Walls and their openings
// [SECTION] Items and the tools' previews
// [SECTION] Labels and header
// [SECTION] The whole storey

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>

#include <fmt/format.h>

#include "velbase/generate/buildings/building.h"
#include "velbase/generate/buildings/columns.h"
#include "velbase/generate/buildings/rooms.h"
#include "velbase/generate/buildings/stairs.h"
#include "velbase/generate/buildings/voids.h"
#include "velmark/drawing/plan_palette.h"
#include "velmark/drawing/plan_road_paint.h"
#include "velmark/drawing/plan_shapes.h"
#include "velmark/paint/icons.h"
#include "velmark/plan/indoor_hits.h"
#include "velmark/plan/plan_transform.h"

namespace velmark::viewport2d {

using paint::at_alpha;
using paint::Colour;
using paint::Pt;
using paint::Stroke;
using velbase::Vec2;

// [SECTION] Helpers

namespace {

constexpr double pi = 3.14159265358979323846;
// The interior walls are 0.15 m thick.
constexpr double wall_thickness = 0.15;
// How far past an item's own extent its strokes, marks and small labels reach on screen, and
// in metres the strokes that grow with the scale: the walls are half as thick as this.
constexpr double cull_margin = 24;
constexpr double cull_margin_world = 2 * wall_thickness;

// These three work on screen points; world positions use the operators of Vec2.
Pt operator+(Pt a, Pt b) {
    return {a.x + b.x, a.y + b.y};
}
Pt operator-(Pt a, Pt b) {
    return {a.x - b.x, a.y - b.y};
}
Pt operator*(Pt a, float k) {
    return {a.x * k, a.y * k};
}
float length_of(Pt v) {
    return std::hypot(v.x, v.y);
}
// The unit vector, or the vector itself when it has no length.
Pt unit_or_raw(Pt v) {
    float len = length_of(v);
    return len > 0 ? v * (1 / len) : v;
}
// A quarter turn that keeps the length: (1, 0) becomes (0, 1). A unit vector gives a unit normal,
// and a zero vector stays zero.
Pt left_normal(Pt s) {
    return {-s.y, s.x};
}

// The world box of the plan area, widened so that what stands just outside it still counts.
struct Cull {
    // In world metres, like the boxes compared with it. The tests compare bounding boxes, so a
    // slanted line may pass though it misses the view, but one that crosses the view is not
    // dropped.
    velbase::PlaneBox view;
    bool shows(const velbase::PlaneBox &box) const { return view.overlaps(box); }
    bool shows(Vec2 a, Vec2 b) const {
        velbase::PlaneBox box;
        box.add(a);
        box.add(b);
        return view.overlaps(box);
    }
    bool shows(const velbase::Ring &ring) const {
        velbase::PlaneBox box;
        box.add(ring);
        return view.overlaps(box);
    }
};

// The margin has a screen part that shrinks in metres as the scale grows and a fixed world part.
// At 40 points per metre it is 24 / 40 + 0.3 = 0.9 m on each side.
Cull cull_for(const PlanTransform &t) {
    Cull c;
    c.view.add(to_world(t, {t.rect.x0, t.rect.y0}));
    c.view.add(to_world(t, {t.rect.x1, t.rect.y1}));
    c.view = c.view.widened(cull_margin / t.scale + cull_margin_world);
    return c;
}

// Tests the measured text box on screen, since the width of a text depends on its characters and
// may exceed the margin of Cull. Touching the edge counts as showing.
bool text_shows(const paint::Painter &painter, const PlanTransform &t, Pt at, paint::Anchor anchor,
                float size, const std::string &text) {
    const Pt box = painter.text_size(size, text);
    const Pt min = paint::anchored_top_left(at, anchor, box);
    return min.x <= t.rect.x1 && min.x + box.x >= t.rect.x0 && min.y <= t.rect.y1 &&
           min.y + box.y >= t.rect.y0;
}

// A fill of 0 means outline only, which goes through a closed polyline instead of a polygon.
void closed_path(paint::Painter &painter, const PlanTransform &t, const velbase::Ring &ring,
                 Colour fill, Stroke stroke) {
    const std::vector<Pt> &p = screen_points(t, ring);
    if (fill)
        painter.polygon(p, fill, stroke);
    else
        painter.polyline(p, true, stroke);
}

// May give null for a storey without a plan, so callers test the result before reading it.
const velbase::FloorPlan *plan_of(const velbase::Building &b, std::size_t storey) {
    return velbase::geom::floor_plan(b, storey);
}

bool storey_exists(const velbase::Building &b, std::size_t storey) {
    return storey < b.stories;
}

bool has_own_footprint(const velbase::Building &b, std::size_t storey) {
    const velbase::FloorPlan *fp = plan_of(b, storey);
    return fp && fp->footprint.has_value();
}

// Looked up by the number of the kind, so the names must stay in enum order. A kind beyond the
// table gets an empty name.
const char *furniture_name(velbase::FurnitureKind kind) {
    static constexpr const char *names[] = {"Bed",    "Sofa",     "Table", "Chair",
                                            "Desk",   "Wardrobe", "Shelf", "Kitchen counter",
                                            "Toilet", "Sink",     "Bath"};
    const std::size_t i = std::size_t(kind);
    return i < std::size(names) ? names[i] : "";
}

const char *opening_kind_name(velbase::OpeningKind kind) {
    switch (kind) {
    case velbase::OpeningKind::Door:
        return "Door";
    case velbase::OpeningKind::Window:
        return "Window";
    case velbase::OpeningKind::Gap:
        return "Opening";
    }
    // Reached by a value outside the enum, which can arise because the opening tool stores its
    // kind as a plain number.
    return "";
}

// The sizes the opening tool takes for its kind: the first template of that kind, else the
// defaults of a fresh interior.
velbase::Opening opening_sizes(const InteriorState &in, velbase::OpeningKind kind) {
    for (const OpeningTemplate &o : in.opening_templates)
        if (o.kind == kind)
            return {kind, 0, o.width, o.height, o.sill};
    for (const OpeningTemplate &o : default_opening_templates())
        if (o.kind == kind)
            return {kind, 0, o.width, o.height, o.sill};
    // A kind in neither list gets sizes of zero. The place along the wall is 0 in all three
    // returns, and the preview reads only the sizes.
    return {kind, 0, 0, 0, 0};
}

// The point `along` metres from the span's start; the start itself on a span of no length.
Vec2 along_span(const indoor_hits::WallSpan &span, double along) {
    // Keeps the division below from dividing by zero. For longer spans, a start of (2, 0), an end
    // of (6, 0) and 1 metre along give (3, 0). The distance is not clamped, so a value below 0 or
    // past the length lands beyond the span's end.
    if (!(span.length > 0))
        return span.start;
    return span.start + (span.end - span.start) * (along / span.length);
}

} // namespace

// Ten equal steps of 9 degrees, both ends included: point 0 lies at centre + u * radius, point 5
// at 45 degrees and point 10 at centre + v * radius. The points lie on a true circle only when u
// and v are perpendicular unit vectors.
std::array<Pt, 11> quarter_arc_points(Pt centre, Pt u, Pt v, float radius) {
    std::array<Pt, 11> out;
    for (std::size_t i = 0; i < out.size(); ++i) {
        const double a = double(i) * (pi / 2) / 10;
        const float c = float(std::cos(a)), s = float(std::sin(a));
        out[i] = centre + (u * c + v * s) * radius;
    }
    return out;
}

// [SECTION] Stairs and furniture

void paint_stairs_plan(paint::Painter &painter, const PlanTransform &t, const velbase::Stair &stair,
                       double storey_height, Colour colour) {
    const Stroke edge{1.0f, at_alpha(colour, 190)};
    const Colour landing = at_alpha(colour, 46), step = at_alpha(colour, 28);
    for (const velbase::geom::StairStep &s : velbase::geom::lay_out_stairs(stair, storey_height)) {
        const Pt p[4] = {to_screen(t, s.corners[0]), to_screen(t, s.corners[1]),
                         to_screen(t, s.corners[2]), to_screen(t, s.corners[3])};
        painter.polygon(p, s.landing ? landing : step, edge);
    }
    // The shaft is measured in metres and grows with the zoom, while its head and the label keep a
    // fixed size on screen.
    constexpr double arrow_length = 1.2;
    const Pt from = to_screen(t, stair.at);
    const Pt to =
        to_screen(t, stair.at + Vec2{std::cos(stair.angle), std::sin(stair.angle)} * arrow_length);
    painter.line(from, to, {2.0f, colour});
    // The direction is taken between the projected ends, so it follows the plan's orientation on
    // screen. If both ends fall on one point, d and n stay zero and the head shrinks to that point
    // without a division by zero.
    const Pt d = unit_or_raw(to - from), n = left_normal(d);
    const Pt head[3] = {to + d * 6, to + n * 4, to - n * 4};
    painter.polygon(head, colour, {});
    painter.text(from + n * 9, paint::Anchor::Centre, 11, colour, "up");
}

void paint_furniture(paint::Painter &painter, const PlanTransform &t,
                     const velbase::Furniture &item, Colour colour, bool emphasised) {
    // u runs along the width and v, a quarter turn on, along the depth. An item 2 m wide and 1 m
    // deep at (5, 5) with angle 0 has its corners at (4, 4.5), (6, 4.5), (6, 5.5) and (4, 5.5), in
    // the order of p.
    const Vec2 u{std::cos(item.angle), std::sin(item.angle)}, v{-u.y, u.x};
    const Vec2 hw = u * (item.width / 2), hd = v * (item.depth / 2);
    // back left, back right, front right, front left: the back on the negative depth side
    const Pt p[4] = {to_screen(t, item.at - hw - hd), to_screen(t, item.at + hw - hd),
                     to_screen(t, item.at + hw + hd), to_screen(t, item.at - hw + hd)};
    painter.polygon(p, at_alpha(colour, emphasised ? 70 : 40),
                    {emphasised ? 1.8f : 1.1f, at_alpha(colour, 220)});
    // The thicker line marks the back edge, so the way an item faces can be read from the plan.
    painter.line(p[0], p[1], {3.0f, at_alpha(colour, 230)});
    // The name only where it has room.
    constexpr float name_back = 34, name_side = 18;
    // Compares side lengths on screen: at 40 points per metre an item of 1 by 0.5 m measures 40 by
    // 20 and gets its name, while one 0.8 m wide measures 32 and does not.
    if (length_of(p[1] - p[0]) > name_back && length_of(p[3] - p[0]) > name_side)
        painter.text(to_screen(t, item.at), paint::Anchor::Centre, 11, colour::furniture_name,
                     furniture_name(item.kind));
}

namespace {

// [SECTION] Floor, rooms and the storeys around

// What every step of one frame shares: the storey, its plan and what is worked out once.
struct Scene {
    // The references and pointers are borrowed for one frame: the building, the editor state and
    // the outline must outlive the Scene and stay unchanged while it is in use.
    const PlanTransform &t;
    const PlanState &plan;
    const InteriorState &in;
    const velbase::Building &b;
    std::size_t s;
    const velbase::FloorPlan *fp; // none when the building holds no plan for the storey
    const velbase::geom::ShapeList &outline;
    double w;      // the interior walls' thickness on screen
    double height; // of storey s
    Cull cull;
    // rooms, room_boxes and info run in parallel: index i means the same room in all three, so
    // they must be resized and reordered together.
    std::vector<velbase::geom::Room> rooms;
    std::vector<velbase::PlaneBox> room_boxes;
    // Per room, the first room record whose point lies in it, or none.
    std::vector<const velbase::RoomInfo *> info;
    // An index in rooms, worked out anew for each frame from the point that the editor state
    // keeps.
    std::optional<std::size_t> selected_room;
};

// The box comparison is a cheap first test that spares most rooms the full polygon test. It needs
// room_boxes to be filled already. The first room that holds the point wins.
std::optional<std::size_t> room_holding(const Scene &sc, Vec2 p) {
    for (std::size_t i = 0; i < sc.rooms.size(); ++i) {
        const velbase::PlaneBox &box = sc.room_boxes[i];
        if (p.x < box.lo.x || p.x > box.hi.x || p.y < box.lo.y || p.y > box.hi.y)
            continue;
        if (velbase::geom::shape_contains(sc.rooms[i].polygon, p))
            return i;
    }
    return std::nullopt;
}

// The order matters: room_holding reads both the rooms and their boxes, so these must be complete
// before records and the selection are matched to rooms.
void find_rooms(Scene &sc) {
    sc.rooms = velbase::geom::room_polygons(sc.b, sc.s);
    sc.room_boxes.resize(sc.rooms.size());
    for (std::size_t i = 0; i < sc.rooms.size(); ++i)
        for (const velbase::Ring &ring : sc.rooms[i].polygon)
            sc.room_boxes[i].add(ring);
    sc.info.assign(sc.rooms.size(), nullptr);
    // When two records lie in one room the first keeps it and the later one is ignored. A record
    // whose point lies in no room is left out, and a room without a record keeps a null entry.
    if (sc.fp)
        for (const velbase::RoomInfo &r : sc.fp->rooms)
            if (std::optional<std::size_t> i = room_holding(sc, r.at); i && !sc.info[*i])
                sc.info[*i] = &r;
    // The selection is a point, not an index, so it survives changes in the number or order of
    // rooms. A point that no longer lies in a room selects nothing.
    if (sc.in.selected_room)
        sc.selected_room = room_holding(sc, *sc.in.selected_room);
}

Colour finish_colour(velbase::FloorFinish finish) {
    switch (finish) {
    case velbase::FloorFinish::Wood:
        return colour::finish_wood;
    case velbase::FloorFinish::Tile:
        return colour::finish_tile;
    case velbase::FloorFinish::Carpet:
        return colour::finish_carpet;
    case velbase::FloorFinish::Plain:
        break;
    }
    // Zero stands for no fill. paint_rooms does not ask for the plain finish, so such rooms keep
    // the floor colour painted beneath, as do rooms without a record.
    return 0;
}

void paint_rooms(paint::Painter &painter, const Scene &sc) {
    // Rooms never overlap, so the rooms of one finish are filled in one call.
    using velbase::FloorFinish;
    std::vector<velbase::Shape> group;
    for (FloorFinish finish : {FloorFinish::Wood, FloorFinish::Tile, FloorFinish::Carpet}) {
        group.clear();
        for (std::size_t i = 0; i < sc.rooms.size(); ++i)
            if (sc.info[i] && sc.info[i]->finish == finish && sc.cull.shows(sc.room_boxes[i]))
                group.push_back(sc.rooms[i].polygon);
        if (!group.empty())
            paint_polygon(painter, sc.t, group, finish_colour(finish));
    }
    // Comes after the finishes so that the highlight lies over the selected room's own colour.
    if (sc.selected_room && sc.cull.shows(sc.room_boxes[*sc.selected_room]))
        paint_polygon(painter, sc.t, {sc.rooms[*sc.selected_room].polygon}, colour::selected_room);
}

void paint_walls_below(paint::Painter &painter, const Scene &sc) {
    // The storey number is unsigned, so the ground storey must be ruled out before subtracting 1,
    // or it would wrap to a huge index.
    const velbase::FloorPlan *below = sc.s > 0 ? plan_of(sc.b, sc.s - 1) : nullptr;
    if (!below)
        return;
    // Never thinner than 2 points: at 10 points per metre a wall would measure 1.5, at 40 it
    // measures 6.
    const Stroke stroke{float(std::max(sc.w, 2.0)), colour::wall_below};
    for (const velbase::InteriorWall &wall : below->walls)
        if (sc.cull.shows(wall.a, wall.b))
            painter.line(to_screen(sc.t, wall.a), to_screen(sc.t, wall.b), stroke);
}

void paint_floor_openings(paint::Painter &painter, const Scene &sc) {
    if (!sc.fp)
        return;
    for (std::size_t i = 0; i < sc.fp->voids.size(); ++i) {
        const velbase::Ring &ring = sc.fp->voids[i];
        if (!sc.cull.shows(ring))
            continue;
        const std::vector<velbase::Shape> shape{{ring}};
        paint_polygon(painter, sc.t, shape, colour::floor_opening);
        // An empty selection equals no index, so no separate test is needed. The selected opening
        // is painted twice, the highlight over the normal fill.
        if (sc.in.selected_floor_opening == i)
            paint_polygon(painter, sc.t, shape, colour::selected_floor_opening);
    }
    // One floor opening selected lights up every railing of the storey.
    const Stroke rail{2.5f,
                      sc.in.selected_floor_opening ? colour::interior_selected : colour::railing};
    for (const velbase::geom::RailingLine &line : velbase::geom::void_railing_lines(sc.b, sc.s))
        if (sc.cull.shows(line.first, line.second))
            painter.line(to_screen(sc.t, line.first), to_screen(sc.t, line.second), rail);
}

// The outlines of the storeys below and above, where one of the two has a shape of its own.
void paint_neighbour_outlines(paint::Painter &painter, const Scene &sc) {
    // A shape of its own on this storey brings in both neighbours; otherwise a neighbour is drawn
    // only if it has one itself.
    const bool own = has_own_footprint(sc.b, sc.s);
    const Stroke stroke{1.5f, colour::storey_outline};
    auto outline_of = [&](std::size_t k) {
        if (storey_exists(sc.b, k) && (own || has_own_footprint(sc.b, k)))
            paint_ring_outlines(painter, sc.t, velbase::geom::storey_outline(sc.b, k), stroke);
    };
    if (sc.s > 0)
        outline_of(sc.s - 1);
    // May be one past the top storey: with three storeys and s = 2, k is 3 and storey_exists turns
    // it away.
    outline_of(sc.s + 1);
}

// [SECTION] Walls and their openings

void paint_interior_walls(paint::Painter &painter, const Scene &sc) {
    if (!sc.fp)
        return;
    // At 20 points per metre the true thickness is 3 points, so the minimum of 3.5 applies. The
    // openings and the opening preview use the same minimum and must change along with it.
    const float width = float(std::max(sc.w, 3.5));
    for (std::size_t i = 0; i < sc.fp->walls.size(); ++i) {
        const velbase::InteriorWall &wall = sc.fp->walls[i];
        const bool selected = sc.in.selected_wall == i;
        // A selected wall skips the view test because its length label, set beside the middle, can
        // reach into view from a wall that lies outside.
        if (!selected && !sc.cull.shows(wall.a, wall.b))
            continue;
        const Pt a = to_screen(sc.t, wall.a), b = to_screen(sc.t, wall.b);
        painter.line(a, b, {width, selected ? colour::interior_selected : colour::interior_wall});
        if (!selected)
            continue;
        for (Pt end : {a, b}) {
            painter.circle(end, 5.5f, colour::interior_selected, {});
            painter.circle(end, 5.5f, 0, {1.5f, colour::interior_white});
        }
        const Pt mid = (a + b) * 0.5f;
        painter.text({mid.x + 8, mid.y - 10}, paint::Anchor::LeftBottom, 12, colour::interior_white,
                     fmt::format("{:.2f} m", velbase::distance(wall.a, wall.b)));
    }
}

void paint_opening(paint::Painter &painter, const Scene &sc, const indoor_hits::WallSpan &span,
                   const velbase::Opening &o, bool selected) {
    // The opening's place is its centre along the span: at 2 m and 0.9 m wide, it runs from 1.55
    // to 2.45 m.
    const Vec2 w0 = along_span(span, o.at - o.width / 2), w1 = along_span(span, o.at + o.width / 2);
    if (!selected && !sc.cull.shows(w0, w1))
        return;
    const Pt p0 = to_screen(sc.t, w0), p1 = to_screen(sc.t, w1);
    // s points along the wall and n across it, both in screen space. An opening of no length
    // leaves both at zero, and its marks fall together in one point.
    const Pt s = unit_or_raw(p1 - p0), n = left_normal(s);
    const float wall = float(std::max(sc.w, 3.5));
    const Colour c = selected ? colour::interior_selected : colour::opening_line;
    // Clears the wall line already painted beneath; being 2 points wider than an interior wall's
    // stroke, it leaves no thin edge of that stroke.
    painter.line(p0, p1, {wall + 2, colour::wall_gap});
    // Draws the short lines across both ends, reaching half to each side. With a wall of 6 points
    // a window gives 3 and ends flush with the stroke, while a plain gap gives 3.6 and stands out
    // a little.
    auto jambs = [&](float half) {
        for (Pt p : {p0, p1})
            painter.line(p - n * half, p + n * half, {1.6f, c});
    };
    switch (o.kind) {
    case velbase::OpeningKind::Window: {
        const Stroke pane{1.4f, selected ? colour::interior_selected : colour::window_pane};
        painter.line(p0 + n * 1.5f, p1 + n * 1.5f, pane);
        painter.line(p0 - n * 1.5f, p1 - n * 1.5f, pane);
        jambs(wall / 2);
        break;
    }
    case velbase::OpeningKind::Gap:
        jambs(0.6f * wall);
        break;
    case velbase::OpeningKind::Door: {
        // Hinged at the end nearer the span's start, opening to its left.
        const float r = length_of(p1 - p0);
        painter.line(p0, p0 + n * r, {2.0f, c});
        // The radius is the opening's width on screen, so the arc starts at p1, the free end of
        // the closed door, and ends at the tip of the open leaf just drawn.
        const std::array<Pt, 11> arc = quarter_arc_points(p0, s, n, r);
        painter.polyline(arc, false,
                         {1.0f, selected ? colour::selected_door_swing : colour::door_swing});
        break;
    }
    }
}

void paint_wall_openings(paint::Painter &painter, const Scene &sc) {
    if (!sc.fp)
        return;
    for (const indoor_hits::WallSpan &span : indoor_hits::storey_wall_spans(sc.b, sc.s)) {
        // Kind 1 is an edge of the outer wall, keyed by edge, and kind 0 an interior wall, keyed
        // by its index in the plan. The list for an edge is built here and has to live as long as
        // the pointer below may refer to it.
        const std::vector<velbase::Opening> outer =
            span.kind == 1 ? indoor_hits::outer_openings_of_edge(sc.fp->outer, span.key)
                           : std::vector<velbase::Opening>();
        const std::vector<velbase::Opening> *openings = &outer;
        if (span.kind == 0) {
            // Guards the lookup below against a key with no wall behind it.
            if (span.key >= sc.fp->walls.size())
                continue;
            openings = &sc.fp->walls[span.key].openings;
        }
        for (std::size_t i = 0; i < openings->size(); ++i) {
            // The index counts within this wall or edge, so a selection matches only if it was
            // made from the same list in the same order.
            const OpeningRef here{std::uint8_t(span.kind), span.key, i};
            paint_opening(painter, sc, span, (*openings)[i], sc.in.selected_opening == here);
        }
    }
}

// [SECTION] Items and the tools' previews

void paint_storey_stairs(paint::Painter &painter, const Scene &sc) {
    if (!sc.fp)
        return;
    for (std::size_t i = 0; i < sc.fp->stairs.size(); ++i) {
        const velbase::Stair &stair = sc.fp->stairs[i];
        const bool selected = sc.in.selected_stairs == i;
        // A stair's steps never reach farther from its place than its climb and width allow.
        const double reach = sc.height * 2 + stair.width * 2 + 2;
        // A storey height of 3 m and a stair width of 1 m give a reach of 6 + 2 + 2 = 10 m to each
        // side. The selected stair is painted without this test.
        if (!selected &&
            !sc.cull.shows(stair.at - Vec2{reach, reach}, stair.at + Vec2{reach, reach}))
            continue;
        paint_stairs_plan(painter, sc.t, stair, sc.height,
                          selected ? colour::interior_selected : colour::stairs);
    }
}

void paint_stair_holes_below(paint::Painter &painter, const Scene &sc) {
    const velbase::FloorPlan *below = sc.s > 0 ? plan_of(sc.b, sc.s - 1) : nullptr;
    if (!below)
        return;
    // The stairs belong to the storey below and rise through its height, so that height and not
    // this storey's shapes the hole.
    const double climb = indoor_hits::storey_height_of(sc.b, sc.s - 1);
    const Stroke stroke{1.6f, colour::stair_hole};
    std::vector<Pt> ring_points;
    for (const velbase::Stair &stair : below->stairs)
        for (const velbase::Shape &shape : velbase::geom::stair_hole(stair, climb))
            for (const velbase::Ring &ring : shape) {
                // The test for an empty ring also protects the call to front below.
                if (ring.empty() || !sc.cull.shows(ring))
                    continue;
                // The dashed line is not closed by itself, so the points are copied and the first
                // is added again at the end: four corners become five points.
                const std::vector<Pt> &p = screen_points(sc.t, ring);
                ring_points.assign(p.begin(), p.end());
                ring_points.push_back(p.front());
                painter.dashed_polyline(ring_points, stroke, 6, 4);
            }
}

void paint_other_columns(paint::Painter &painter, const Scene &sc, std::size_t storey) {
    const velbase::FloorPlan *fp = plan_of(sc.b, storey);
    if (!fp)
        return;
    for (const velbase::Column &c : fp->columns) {
        const velbase::Ring outline = velbase::geom::column_outline(c);
        if (sc.cull.shows(outline))
            closed_path(painter, sc.t, outline, 0, {1.2f, colour::column_other_storey});
    }
}

void paint_columns(paint::Painter &painter, const Scene &sc) {
    // The neighbours' columns go first, so that this storey's filled columns lie over them where
    // they stand in line.
    if (sc.s > 0)
        paint_other_columns(painter, sc, sc.s - 1);
    paint_other_columns(painter, sc, sc.s + 1);
    if (!sc.fp)
        return;
    for (std::size_t i = 0; i < sc.fp->columns.size(); ++i) {
        const velbase::Ring outline = velbase::geom::column_outline(sc.fp->columns[i]);
        if (!sc.cull.shows(outline))
            continue;
        const bool selected = sc.in.selected_column == i;
        closed_path(painter, sc.t, outline,
                    selected ? colour::interior_selected : colour::column_fill,
                    {1.5f, colour::column_edge});
    }
}

// A column the tool would put down, green where it fits, red where it does not.
void paint_column_preview(paint::Painter &painter, const Scene &sc, const velbase::Column &c) {
    const bool fits = velbase::geom::column_fits(sc.b, sc.s, c, std::nullopt);
    closed_path(painter, sc.t, velbase::geom::column_outline(c),
                fits ? colour::fits_fill : colour::misfit_fill,
                {2.0f, fits ? colour::interior_fits : colour::interior_misfit});
}

void paint_column_tools(paint::Painter &painter, const Scene &sc) {
    const std::optional<Vec2> &cursor = sc.plan.cursor;
    if (!cursor)
        return;
    // A row needs its first point before anything shows: until then this branch fails and the next
    // one does not match the tool either.
    if (sc.in.tool.kind == InteriorToolKind::ColumnRow && !sc.in.drawn_points.empty()) {
        const Vec2 a = sc.in.drawn_points.front();
        painter.line(to_screen(sc.t, a), to_screen(sc.t, *cursor), {1.0f, colour::row_line});
        // Each column of the row is tested by itself, so a single row can show both fitting and
        // misfitting columns.
        for (const velbase::Column &c : velbase::geom::column_row_positions(
                 sc.in.column_template, a, *cursor, sc.in.row_spacing))
            paint_column_preview(painter, sc, c);
    } else if (sc.in.tool.kind == InteriorToolKind::Column) {
        // Works on a copy, so the template in the editor state keeps its own position.
        velbase::Column c = sc.in.column_template;
        c.at = *cursor;
        paint_column_preview(painter, sc, c);
    }
}

void paint_storey_furniture(paint::Painter &painter, const Scene &sc) {
    if (!sc.fp)
        return;
    for (std::size_t i = 0; i < sc.fp->furniture.size(); ++i) {
        const velbase::Furniture &item = sc.fp->furniture[i];
        const bool selected = sc.in.selected_furniture == i;
        // Half the sum of the sides is at least half the diagonal, so the box holds the item at
        // any angle: 2 by 1 m gives 1.5 against 1.12. The absolute values keep a negative size
        // from turning the box inside out.
        const double reach = (std::fabs(item.width) + std::fabs(item.depth)) / 2;
        if (!selected && !sc.cull.shows(item.at - Vec2{reach, reach}, item.at + Vec2{reach, reach}))
            continue;
        paint_furniture(painter, sc.t, item,
                        selected ? colour::interior_selected : colour::furniture, selected);
    }
}

void paint_opening_preview(paint::Painter &painter, const Scene &sc, Vec2 cursor) {
    // The tolerance depends on the scale. With no wall near the cursor there is nothing to attach
    // the opening to, and no preview appears.
    const std::optional<indoor_hits::SpanHit> hit =
        indoor_hits::wall_span_at(sc.b, sc.s, cursor, indoor_hits::pick_tolerance(sc.t.scale));
    if (!hit)
        return;
    const velbase::OpeningKind kind = velbase::OpeningKind(sc.in.tool.data);
    const velbase::Opening size = opening_sizes(sc.in, kind);
    // The result may carry another place or width than asked for, so the band and the label below
    // take both from it. Without a result the template's width is shown in the misfit colour.
    const std::optional<velbase::Opening> fitted = indoor_hits::opening_on_wall(
        sc.b, sc.s, hit->span, hit->along, kind, size.width, size.height, size.sill);
    const double width = fitted ? fitted->width : size.width;
    const double half = width / 2;
    // Keeps a misfit on the wall: a 1 m opening on a 3 m span has its centre between 0.5 and 2.5.
    // On a span of 0.6 m the upper limit would be 0.1, below the lower one, which std::clamp does
    // not allow, so it is raised to 0.5.
    const double centre =
        fitted ? fitted->at : std::clamp(hit->along, half, std::max(half, hit->span.length - half));
    const Colour c = fitted ? colour::interior_fits : colour::interior_misfit;
    const Pt a = to_screen(sc.t, along_span(hit->span, centre - half)),
             b = to_screen(sc.t, along_span(hit->span, centre + half));
    painter.line(a, b, {float(std::max(sc.w, 3.5)) + 4, at_alpha(c, 150)});
    const Pt mid = (a + b) * 0.5f;
    painter.text({mid.x + 10, mid.y - 14}, paint::Anchor::LeftBottom, 12, colour::interior_white,
                 fmt::format("{} · {:.2f} m", opening_kind_name(kind), width));
}

void paint_placing_preview(paint::Painter &painter, const Scene &sc) {
    if (!sc.plan.cursor)
        return;
    const Vec2 cursor = *sc.plan.cursor;
    switch (sc.in.tool.kind) {
    case InteriorToolKind::Stairs: {
        velbase::Stair stair = sc.in.stairs_template;
        stair.at = cursor;
        const bool fits = velbase::geom::stairs_fit(sc.b, sc.s, stair, std::nullopt);
        paint_stairs_plan(painter, sc.t, stair, sc.height,
                          fits ? colour::interior_fits : colour::interior_misfit);
        break;
    }
    case InteriorToolKind::Furniture: {
        // The fit is tested on the item as returned here, the same one that is painted, so colour
        // and position agree. Holding Shift passes false as the last argument.
        const velbase::Furniture item = indoor_hits::snap_furniture_to_wall(
            sc.b, sc.s, sc.in.furniture_template, cursor, !sc.plan.shift_held);
        const bool fits = velbase::geom::item_fits_floor(sc.b, sc.s, item);
        paint_furniture(painter, sc.t, item, fits ? colour::interior_fits : colour::interior_misfit,
                        false);
        break;
    }
    case InteriorToolKind::Opening:
        paint_opening_preview(painter, sc, cursor);
        break;
    // Columns, walls and areas have their previews in paint_column_tools, paint_drawn_points and
    // paint_cursor_ring.
    default:
        break;
    }
}

void paint_drawn_points(paint::Painter &painter, const Scene &sc) {
    const std::vector<Vec2> &drawn = sc.in.drawn_points;
    if (drawn.empty())
        return;
    // Lines follow this path, while the dots below use drawn, so dots mark just the points already
    // placed.
    const std::vector<Vec2> path = draft_with_cursor(drawn, sc.plan);
    if (sc.in.tool.kind == InteriorToolKind::Area) {
        // For the area tool any number but 0 means cutting away from the floor, which selects the
        // fill and outline colours.
        const bool cut = sc.in.tool.data != 0;
        // Fewer than three points enclose no area, so just the outline is drawn until then.
        if (path.size() > 2)
            paint_polygon(painter, sc.t, {{path}}, cut ? colour::cut_area : colour::add_area);
        const Colour c = cut ? colour::interior_misfit : colour::interior_fits;
        painter.polyline(screen_points(sc.t, path), true, {2.5f, c});
        for (Vec2 p : drawn)
            painter.circle(to_screen(sc.t, p), 4.5f, c, {});
    } else {
        painter.polyline(screen_points(sc.t, path), false,
                         {float(std::max(sc.w, 3.5)), colour::drawn_line});
        for (Vec2 p : drawn)
            painter.circle(to_screen(sc.t, p), 4.5f, colour::drawn_point, {});
    }
    if (sc.plan.cursor) {
        const Pt at = to_screen(sc.t, *sc.plan.cursor);
        // Measures from the last placed point to the cursor, not the whole path. The early return
        // on an empty list keeps back() valid.
        painter.text({at.x + 10, at.y - 12}, paint::Anchor::LeftBottom, 12, colour::interior_white,
                     fmt::format("{:.2f} m", velbase::distance(drawn.back(), *sc.plan.cursor)));
    }
}

void paint_cursor_ring(paint::Painter &painter, const Scene &sc) {
    const InteriorToolKind kind = sc.in.tool.kind;
    // Shows even before the first point is placed, when paint_drawn_points still returns early.
    if (sc.plan.cursor && (kind == InteriorToolKind::Wall || kind == InteriorToolKind::Area))
        painter.circle(to_screen(sc.t, *sc.plan.cursor), 6.0f, 0, {1.5f, colour::cursor_ring});
}

// [SECTION] Labels and header

void paint_room_labels(paint::Painter &painter, const Scene &sc) {
    // A hair under 36 points, as the label's test has always been made in single precision.
    constexpr double least_side = 35.99999809265137;
    for (std::size_t i = 0; i < sc.rooms.size(); ++i) {
        const velbase::geom::Room &room = sc.rooms[i];
        // The square root of the area is the side of a square of equal size: 9 m² at 12 points per
        // metre gives 36 and is labelled, at 11 it gives 33 and is not. The negated comparison
        // also drops an area that is not a number.
        if (!(std::sqrt(room.area) * sc.t.scale >= least_side))
            continue;
        const Pt at = to_screen(sc.t, room.label);
        const bool lit = sc.selected_room == i;
        const std::string area = fmt::format("{:.1f} m²", room.area);
        if (sc.info[i] && !sc.info[i]->name.empty()) {
            const std::string &name = sc.info[i]->name;
            // Name and area share the label point, one 7 points above it and one 8 below. Each is
            // tested for visibility by itself, so at the edge of the plan one may show without the
            // other.
            const Pt name_at{at.x, at.y - 7}, area_at{at.x, at.y + 8};
            if (text_shows(painter, sc.t, name_at, paint::Anchor::Centre, 13, name))
                painter.text(name_at, paint::Anchor::Centre, 13,
                             lit ? colour::interior_white : colour::room_name, name);
            if (text_shows(painter, sc.t, area_at, paint::Anchor::Centre, 10.5f, area))
                painter.text(area_at, paint::Anchor::Centre, 10.5f,
                             lit ? colour::selected_room_area : colour::room_area_below_name, area);
        } else if (text_shows(painter, sc.t, at, paint::Anchor::Centre, 11, area)) {
            painter.text(at, paint::Anchor::Centre, 11,
                         at_alpha(lit ? colour::interior_white : colour::room_area, 150), area);
        }
    }
}

void paint_header(paint::Painter &painter, const Scene &sc) {
    const Pt corner{sc.t.rect.x0, sc.t.rect.y0};
    painter.text({corner.x + 12, corner.y + 28}, paint::Anchor::LeftTop, 14,
                 colour::interior_header,
                 fmt::format("Inside the building · {}", floor_name(sc.s)));
    painter.text({corner.x + 12, corner.y + 46}, paint::Anchor::LeftTop, 11.5f,
                 colour::interior_leave, "Esc to leave");
}

// A list can hold shapes without rings, so testing the list for emptiness alone would not do.
bool has_rings(const velbase::geom::ShapeList &shapes) {
    return std::any_of(shapes.begin(), shapes.end(),
                       [](const velbase::Shape &s) { return !s.empty(); });
}

} // namespace

// [SECTION] The whole storey

void paint_interior(paint::Painter &painter, const PlanTransform &t, const PlanState &plan,
                    const std::vector<velbase::Building> &buildings) {
    if (!plan.interior)
        return;
    const InteriorState &in = *plan.interior;
    const velbase::Building *b = nullptr;
    // The loop runs to the end, so if two buildings shared an id the last would be taken. The
    // pointer refers into buildings, which must not change during the call.
    for (const velbase::Building &each : buildings)
        if (each.id == in.building)
            b = &each;
    if (!b)
        return;
    const std::size_t s = std::size_t(in.storey);
    const velbase::geom::ShapeList outline = velbase::geom::storey_outline(*b, s);
    // Leaves before the shade is painted, so a storey without an outline leaves the plan as it
    // was.
    if (!has_rings(outline))
        return;
    // The values follow the order of the fields in Scene, so a field added there needs its place
    // here. The empty ones are for find_rooms to fill.
    Scene sc{t,
             plan,
             in,
             *b,
             s,
             plan_of(*b, s),
             outline,
             wall_thickness * t.scale,
             indoor_hits::storey_height_of(*b, s),
             cull_for(t),
             {},
             {},
             {},
             std::nullopt};
    // Has to run before paint_rooms and paint_room_labels, which read the rooms, boxes and records
    // it fills in.
    find_rooms(sc);

    // Dims the plan already painted in this rectangle; the storey's floor then goes over the shade
    // and stands out.
    painter.rect({t.rect.x0, t.rect.y0}, {t.rect.x1, t.rect.y1}, 0, colour::interior_shade, {});
    paint_polygon(painter, t, outline, colour::interior_floor);
    paint_rooms(painter, sc);
    paint_walls_below(painter, sc);
    paint_floor_openings(painter, sc);
    paint_neighbour_outlines(painter, sc);
    // The outer wall is 0.3 m thick but at least 4 points: 10 points per metre would give 3, so 4
    // is used, and 20 give 6.
    paint_ring_outlines(painter, t, outline,
                        {float(std::max(0.3 * t.scale, 4.0)), colour::outer_wall});
    paint_interior_walls(painter, sc);
    // Must follow both wall steps, because each opening paints its gap over the wall line.
    paint_wall_openings(painter, sc);
    paint_storey_stairs(painter, sc);
    paint_stair_holes_below(painter, sc);
    paint_columns(painter, sc);
    paint_column_tools(painter, sc);
    paint_storey_furniture(painter, sc);
    paint_placing_preview(painter, sc);
    paint_drawn_points(painter, sc);
    paint_cursor_ring(painter, sc);
    // Labels and header come last so that furniture, previews and drawn lines do not cover their
    // text.
    paint_room_labels(painter, sc);
    paint_header(painter, sc);
}

} // namespace velmark::viewport2d
