// Small documents the generator tests build their cases from.
#pragma once

#include <utility>
#include <vector>

#include "velbase/document/doc.h"

namespace velbase::geom {

// An empty map holding just these roads and junction styles.
inline MapDoc map_of(std::vector<Polyline> roads, std::vector<JunctionStyle> styles = {}) {
    MapDoc doc = empty_map_document();
    doc.polylines = std::move(roads);
    doc.junctions = std::move(styles);
    return doc;
}

} // namespace velbase::geom
