// The edited map and its undo history: the one `Editor` state object of the editor.
#pragma once

#include "velbase/document/doc.h"
#include "velbase/history/history.h"

namespace velmark::editor {

// The history operations take the history and the document apart.
struct Editor {
    velbase::MapDoc doc = velbase::empty_map_document();
    velbase::History history;
};

} // namespace velmark::editor
