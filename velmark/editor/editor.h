// The edited map and its undo history: the one `Editor` state object of the editor. The
// history keeps the document's revisions; whatever reads the document compares those.
#pragma once

#include "velbase/document/doc.h"
#include "velbase/history/history.h"

namespace velmark::editor {

// The history operations take the history and the document apart.
struct Editor {
    velbase::MapDoc doc = velbase::empty_map_document();
    velbase::History history;
};

// A new document in place of the old, as a load or a new map makes it: the history starts
// afresh and every part of the document takes a new revision.
void set_document(Editor &editor, velbase::MapDoc doc);

} // namespace velmark::editor
