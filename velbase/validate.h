// The checks every loaded map must pass, and the lookup of material ids.
#pragma once

#include <optional>
#include <string>

#include "velbase/doc.h"

namespace velbase {

// Nothing when the document passes, else the problem text of the first failing check.
std::optional<std::string> validate_map_document(const MapDoc &doc);

// The checks of one record, shared by the loader and the edit commands so that an edit never
// makes what a load would refuse. Each gives the problem phrase that follows "road #{} has " or
// "a junction style has ", or nothing.

// A cross-section: no strips, then every width, then every height (materials are the road's).
std::optional<std::string> profile_problem(const Profile &p);
// A road apart from its id: points, cross-sections, materials, override count, elevation.
std::optional<std::string> road_problem(const Polyline &road, const MapDoc &doc);
// The sizes of a junction kind; only a roundabout has any.
std::optional<std::string> junction_kind_problem(const JunctionKind &kind);
// A junction style: its anchor, then its kind.
std::optional<std::string> junction_style_problem(const JunctionStyle &j);

// A valid name, colour and finish (and texture reference, when there is one).
bool material_def_valid(const MaterialDef &m);

// True when a strip or edge item of the road's cross-sections names a missing material.
bool check_material_refs(const Polyline &road, const MapDoc &doc);

// The map's own material of that id, else the built-in one, else none.
const MaterialDef *find_material(const MapDoc &doc, MaterialId id);

} // namespace velbase
