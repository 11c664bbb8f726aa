// The GUI pass's plain decisions: file shortcuts, the status bar's texts and message lifetime.
#include <gtest/gtest.h>

#include "velmark/ui.h"

namespace {

using namespace velmark;
namespace key = app::key;
namespace mods = app::mods;

TEST(FileShortcuts, TheLongerShortcutWinsAndConsumesItsKeys) {
    // Ctrl+Alt+S still saves, so further modifiers do not stop a match; that is why Ctrl+Shift+S
    // has to be tried before Ctrl+S. In the last case N is pressed first but O is reported: the
    // order of the checks decides, not the order of the keys.
    struct Case {
        const char *name;
        std::vector<app::KeyPress> keys;
        int want; // index in FileRequest, -1 for none
    } cases[] = {
        {"ctrl+shift+s", {{key::S, mods::Ctrl | mods::Shift}}, 4},
        {"ctrl+s", {{key::S, mods::Ctrl}}, 3},
        {"ctrl+alt+s", {{key::S, mods::Ctrl | mods::Alt}}, 3},
        {"ctrl+o", {{key::O, mods::Ctrl}}, 1},
        {"ctrl+n", {{key::N, mods::Ctrl}}, 0},
        {"ctrl+e", {{key::E, mods::Ctrl}}, 5},
        {"plain s", {{key::S, 0}}, -1},
        {"shift+s", {{key::S, mods::Shift}}, -1},
        {"first found wins", {{key::N, mods::Ctrl}, {key::O, mods::Ctrl}}, 1},
    };
    for (const Case &c : cases) {
        app::InputRecord in;
        in.keys = c.keys;
        auto r = ui::read_file_shortcuts(in);
        EXPECT_EQ(r ? int(r->index()) : -1, c.want) << c.name;
        // A second read of the same record must find nothing, or the keys left over would match
        // Ctrl+S.
        if (c.want == 4) // Ctrl+Shift+S never saves as well
            EXPECT_FALSE(ui::read_file_shortcuts(in)) << c.name;
    }
}

TEST(StatusBar, ShowsTheMapWithItsMarkAndAMessageForEightSeconds) {
    files::Files f = files::default_files();
    velbase::MapDoc doc = velbase::empty_map_document();
    EXPECT_EQ(ui::status_map_text(f, doc), "untitled  ·  0 roads");
    // One empty polyline counts as a road and also makes the document differ from the saved state,
    // which brings the star.
    doc.polylines.emplace_back();
    f.current_path = "maps/town.json";
    EXPECT_EQ(ui::status_map_text(f, doc), "town *  ·  1 roads");

    files::set_message(f, "Saved town.json", false);
    // Both times are worked out from shown_at, so the test needs no waiting. The message is gone
    // at exactly 8 s.
    auto t = f.message->shown_at;
    EXPECT_TRUE(ui::message_visible(*f.message, t + std::chrono::milliseconds(7999)));
    EXPECT_FALSE(ui::message_visible(*f.message, t + std::chrono::seconds(8)));
}

} // namespace
