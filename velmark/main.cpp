// The editor's entry: everything else is the application layer's.
#include <string>
#include <vector>

#include "velmark/shell/window.h"

int main(int argc, char **argv) {
    return velmark::app::run_editor(std::vector<std::string>(argv, argv + argc));
}
