// The checks every loaded map must pass, and the lookup of material ids.
#pragma once

#include <optional>
#include <string>

#include "velbase/doc.h"

namespace velbase {

// Nothing when the document passes, else the problem text of the first failing check.
std::optional<std::string> validate_map_document(const MapDoc &doc);

// A valid name, colour and finish (and texture reference, when there is one).
bool material_def_valid(const MaterialDef &m);

// True when a strip or edge item of the road's cross-sections names a missing material.
bool check_material_refs(const Polyline &road, const MapDoc &doc);

// The map's own material of that id, else the built-in one, else none.
const MaterialDef *find_material(const MapDoc &doc, MaterialId id);

} // namespace velbase
