// Road heights along their length: stations, the vertical profile with its automatic 6 %
// ramps, the pieces of one cross-section and one grade, and the height lookups and callbacks
// that the road generators build on them.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "velbase/document/doc.h"

namespace velbase::geom {

// One road's heights: the plan length at every vertex and (station, height) points in road
// order, stations never decreasing; two points at one station with different heights are a
// vertical step.
struct ProfilePoint {
    double station = 0;
    double height = 0;
    bool operator==(const ProfilePoint &) const = default;
};

struct VerticalProfile {
    std::vector<double> stations;
    std::vector<ProfilePoint> profile_points;
    bool operator==(const VerticalProfile &) const = default;
};

// A stretch of one road with one cross-section and one straight grade. Refers into the road
// it was cut from and must not outlive it.
struct ProfilePiece {
    std::vector<Vec2> path;
    const Profile *cross_section = nullptr;
    std::uint64_t first_segment = 0; // of the run the piece belongs to
    std::uint64_t last_segment = 0;
    double start_station = 0;
    double start_height = 0;
    double end_height = 0;
    bool is_first = false;
    bool is_last = false;
};

// A plan path with heights at both ends.
struct SlopedPath {
    std::vector<Vec2> path;
    double start_height = 0;
    double end_height = 0;
    bool operator==(const SlopedPath &) const = default;
};

// Ascending stations with one value each, read by `profile_value_at`.
struct SampledProfile {
    std::vector<double> stations;
    std::vector<double> values;
};

// A sloped roof facet: its outline and the plane (c + kx * x) + ky * y over it.
struct RoofFacetPlane {
    Ring outline;
    double c = 0;
    double kx = 0;
    double ky = 0;
    bool operator==(const RoofFacetPlane &) const = default;
};

VerticalProfile road_vertical_profile(const Polyline &road);
std::vector<ProfilePiece> split_spans_at_grade_breaks(const Polyline &road,
                                                      const VerticalProfile &profile);
// The sub-path between two arc lengths from the first point. An empty path stops the program.
std::vector<Vec2> path_between_lengths(const std::vector<Vec2> &path, double from, double to);
double height_at_segment_param(const VerticalProfile &profile, std::uint64_t segment,
                               double fraction);
double projected_height_on_path(const SlopedPath &path, double x, double y);
double profile_value_at(const SampledProfile &profile, double station);

// Height callbacks; each holds references to its path, piece or plane, which must outlive it.
using DistanceHeightFn = std::function<double(double)>;                // distance along a path
using CeilingHeightFn = std::function<double(double, double, double)>; // plan x, y, distance
std::function<double(double, double)> slope_height_offset(const SlopedPath &path, double offset);
std::function<double(double, double)> slope_paint_height(const SlopedPath &path, double offset);
std::function<double(double, double)> slope_underside_height(const SlopedPath &path);
std::function<double(double, double)> slope_capped_top(const SlopedPath &path);
CeilingHeightFn slope_capped_ceiling(const SlopedPath &path);
std::function<double(double, double)> plane_height_offset(const RoofFacetPlane &plane,
                                                          double offset);
DistanceHeightFn span_height_at(const ProfilePiece &piece, double length);
CeilingHeightFn span_height_plus_clearance(const ProfilePiece &piece, double length);

} // namespace velbase::geom
