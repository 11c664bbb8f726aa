#include "velmark/paint/icons.h"

namespace velmark::paint {

void paint_icon(Painter &, Pt, Pt, IconKind, Colour) {}

std::array<Pt, 13> wave_icon_points(float) {
    return {};
}

} // namespace velmark::paint
