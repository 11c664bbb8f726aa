// The colours of the plan view, 0xAABBGGRR as the painter takes them.
// Each shade is written once; where it colours several things, each of them has its own name.
#pragma once

#include <array>

#include "velmark/paint/painter.h"

namespace velmark::viewport2d::colour {

using paint::Colour;

// The plan itself
inline constexpr Colour background = 0xff1b1512;
inline constexpr Colour axis = 0xff7c665a;
inline constexpr Colour grid_major = 0xff45352c;
inline constexpr Colour grid_minor = 0xff30241e;

// Selection, hover and the marks of a tool at work
inline constexpr Colour selected = 0xffffa95a;
inline constexpr Colour select_hover = 0xffe1d2c8;
inline constexpr Colour erase_hover = 0xff5c5cff;
inline constexpr Colour mark = 0xff54b4ff;
inline constexpr Colour warning = 0xff3cc4ff;
inline constexpr Colour hover_segment = 0x78285578;
inline constexpr Colour selected_segment = mark;
// Handles are cut out of the selection in the plan's own background.
inline constexpr Colour vertex = background;
inline constexpr Colour corner_fill = background;
inline constexpr Colour brush_idle = 0xffeee2dc;
inline constexpr Colour brush_stroke = warning;
inline constexpr Colour box_fill = 0x2424180d;
inline constexpr Colour draft_casing = 0x5a1e405a;
inline constexpr Colour draft_fill = 0x32102332;
inline constexpr Colour draft_line = mark;
inline constexpr Colour draft_close = hover_segment;

// Roads: strips by kind, casings, edges and markings
inline constexpr Colour lane = 0xff50423b;
inline constexpr Colour median = 0xff406e46;
inline constexpr Colour verge = median;
inline constexpr Colour footpath = 0xff808e96;
inline constexpr Colour shoulder = 0xff5c686e;
inline constexpr Colour solid = 0xff3a4a68;
inline constexpr Colour casing = 0xff98887d;
inline constexpr Colour solid_casing = 0xff6884b0;
inline constexpr Colour wall = solid_casing;
inline constexpr Colour fence = 0xff70b0ce;
inline constexpr Colour rail = 0xffd0c4be;
inline constexpr Colour bridge_shadow = 0x46000000;
inline constexpr Colour centre_dash = 0xff8a786e;
inline constexpr Colour paint_line = 0xc837a0b9;
inline constexpr Colour lane_line = 0xaa999d9d;
inline constexpr Colour arrow = 0xc8b4b8b8;
inline constexpr Colour ramp_arrow = 0xbe689cbe;
inline constexpr Colour picked_strip = 0x8c2e638c;
inline constexpr Colour picked_edge = 0xcc4390cc;

// Props along a road
inline constexpr Colour lamp = 0xff82e0ff;
inline constexpr Colour tree_crown = 0x96234c23;
inline constexpr Colour tree_trunk = 0xff283e5a;
inline constexpr Colour bollard = 0xffbabebe;
inline constexpr Colour picked_prop = mark;

// Junctions and the road graph
inline constexpr Colour roundabout_ring = lane;
inline constexpr Colour roundabout_island = 0xff345434;
inline constexpr Colour roundabout_edge = casing;
inline constexpr Colour roundabout_arrow = arrow;
inline constexpr Colour overlap_ring = 0xd9a0ab41;
inline constexpr Colour graph = 0xffbcc94c;
inline constexpr Colour shared_stretch = 0x8c5a2b8c;
inline constexpr Colour junction = 0xffa34fff;

// Buildings
inline constexpr Colour brick = 0xd73d4e8c;
inline constexpr Colour concrete = 0xd77d7e7e;
inline constexpr Colour plaster = 0xd79bacb4;
inline constexpr Colour glass = 0xd78b765d;
// in the order of velbase::BuildingStyle
inline constexpr std::array<Colour, 4> building_by_style = {brick, concrete, plaster, glass};
inline constexpr Colour building_on_road = 0x5a15155a;
inline constexpr Colour listed_outline = erase_hover;
inline constexpr Colour outline = 0xffe4ecf0;
inline constexpr Colour roof_line = 0x96101215;
inline constexpr Colour storeys = 0xff1c1614;

// Water
inline constexpr Colour water = 0x6969461e;
inline constexpr Colour water_line = 0xffe8b060;
inline constexpr Colour water_draft = 0xffffc860;
inline constexpr Colour water_draft_close = 0x78785e2d;

// Inside a building: the map shows dimly through the shade, under the storey's floor.
inline constexpr Colour interior_shade = 0xb2130f0d;
inline constexpr Colour interior_floor = 0xff483a34;
inline constexpr Colour interior_selected = 0xffffa06e;
inline constexpr Colour interior_fits = 0xff96cc5c;
inline constexpr Colour interior_misfit = 0xff6262f0;
inline constexpr Colour interior_white = 0xffffffff;
// floor finishes, laid over the floor
inline constexpr Colour finish_wood = 0x46152230;
inline constexpr Colour finish_tile = 0x3c332d23;
inline constexpr Colour finish_carpet = 0x3c2f1f23;
inline constexpr Colour selected_room = 0x2e2e1d14;
// the storeys below and above, faint under this one
inline constexpr Colour wall_below = 0x3225211f;
inline constexpr Colour storey_outline = 0x46342f2c;
inline constexpr Colour column_other_storey = 0x5a4c4743;
// openings in the floor and their railings
inline constexpr Colour floor_opening = 0xd70c0807;
inline constexpr Colour selected_floor_opening = 0x3c3c261a;
inline constexpr Colour railing = rail;
inline constexpr Colour stair_hole = 0xdc34a9dc;
// walls, their openings, stairs, columns and furniture
inline constexpr Colour outer_wall = 0xffe4dad6;
inline constexpr Colour stairs = outer_wall;
inline constexpr Colour interior_wall = 0xffe8f0f4;
inline constexpr Colour opening_line = interior_wall;
inline constexpr Colour wall_gap = interior_floor;
inline constexpr Colour window_pane = 0xfffabe58;
inline constexpr Colour door_swing = 0x96888d90;
inline constexpr Colour selected_door_swing = 0x96965e41;
inline constexpr Colour column_fill = 0xffd4d0ce;
inline constexpr Colour column_edge = 0xff544a46;
inline constexpr Colour furniture = 0xff96c4de;
inline constexpr Colour furniture_name = 0xd2d2d2d2;
// what a tool would place, and the points being drawn
inline constexpr Colour row_line = 0x7847602b;
inline constexpr Colour fits_fill = 0x46293819;
inline constexpr Colour misfit_fill = 0x461b1b42;
inline constexpr Colour cut_area = 0x3213132f;
inline constexpr Colour add_area = 0x321d2812;
inline constexpr Colour drawn_line = 0xc85264b6;
inline constexpr Colour drawn_point = 0xff6880e8;
inline constexpr Colour cursor_ring = drawn_point;
// room labels and the header
inline constexpr Colour room_name = 0xffeee6e2;
inline constexpr Colour room_area = room_name;
inline constexpr Colour room_area_below_name = 0xaa9f9997;
inline constexpr Colour selected_room_area = 0xaaaaaaaa;
inline constexpr Colour interior_header = 0xffece3de;
inline constexpr Colour interior_leave = 0xffa6958b;

// The captions of the plan panel
inline constexpr Colour caption = casing;

} // namespace velmark::viewport2d::colour
