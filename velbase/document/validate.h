// The checks every loaded map must pass.
#pragma once

#include <optional>
#include <string>
#include <variant>

#include "velbase/document/doc.h"
#include "velbase/document/materials.h"
#include "velbase/geometry/util.h"

namespace velbase {

// Whether a plan point is finite and lies within 10,000 km of the origin: the geometry builds
// nothing farther out, and the load check refuses it.
bool within_map_reach(const Vec2 &p);

// Nothing when the document passes, else the problem text of the first failing check.
std::optional<std::string> validate_map_document(const MapDoc &doc);

// The checks of one record, shared by the loader and the edit commands so that an edit never
// makes what a load would refuse. Each gives the problem phrase that follows "road #{} has " or
// "a junction style has ", or nothing.

// A cross-section: no strips, then every width, then every height (materials are the road's).
std::optional<std::string> profile_problem(const Profile &p);
// A road apart from its id: points, cross-sections, materials, override count, elevation.
// The second form looks material ids up in an index made once for many roads.
std::optional<std::string> road_problem(const Polyline &road, const MapDoc &doc);
std::optional<std::string> road_problem(const Polyline &road, const MaterialIndex &materials);
// The sizes of a junction kind; only a roundabout has any.
std::optional<std::string> junction_kind_problem(const JunctionKind &kind);
// A junction style: its anchor, then its kind.
std::optional<std::string> junction_style_problem(const JunctionStyle &j);

// The load check's text for one building (its id and materials aside), water or scenery item,
// or nothing when a load would take it.
std::optional<std::string> building_refusal(const Building &b);
std::optional<std::string> water_refusal(const Water &w);
std::optional<std::string> scenery_refusal(const Scenery &s);

// Passes for a valid name, colour and finish (and texture reference, when there is one); else
// fails with the problem phrase "a name, colour or finish that is not valid".
Result<std::monostate> material_def_valid(const MaterialDef &m);

// True when a strip or edge item of the road's cross-sections names a missing material. The
// second form looks ids up in an index made once for many roads.
bool check_material_refs(const Polyline &road, const MapDoc &doc);
bool check_material_refs(const Polyline &road, const MaterialIndex &materials);

} // namespace velbase
