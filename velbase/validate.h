// The checks every loaded map must pass.
#pragma once

#include <optional>
#include <string>
#include <variant>

#include "velbase/doc.h"
#include "velbase/materials.h"
#include "velbase/util.h"

namespace velbase {

// Nothing when the document passes, else the problem text of the first failing check.
std::optional<std::string> validate_map_document(const MapDoc &doc);

// Passes for a valid name, colour and finish (and texture reference, when there is one); else
// fails with the problem phrase "a name, colour or finish that is not valid".
Result<std::monostate> material_def_valid(const MaterialDef &m);

// True when a strip or edge item of the road's cross-sections names a missing material. The
// second form looks ids up in an index made once for many roads.
bool check_material_refs(const Polyline &road, const MapDoc &doc);
bool check_material_refs(const Polyline &road, const MaterialIndex &materials);

} // namespace velbase
