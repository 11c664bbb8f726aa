// Replacing the edited document.
#include "velmark/editor/editor.h"

#include <utility>

namespace velmark::editor {

void set_document(Editor &editor, velbase::MapDoc doc) {
    editor.doc = std::move(doc);
    velbase::reset_history(editor.history);
}

} // namespace velmark::editor
