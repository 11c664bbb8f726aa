// The Files store: data folder, safe write, recent list, autosave record, names and title, and
// the modified test.
#include <gtest/gtest.h>

#include "tests/velmark/env_fixture.h"
#include "velbase/document/mapfile.h"
#include "velbase/edit/commands.h"
#include "velmark/shell/files.h"

namespace {

using namespace velmark::files;
using velmark_test::ScratchTest;

// Checks the Files store through its free functions, against real files in a scratch folder. The
// environment is read when data_folder or default_files is called, so the tests set the variables
// first. The recent list lives in memory and is written out again as it changes, but only once it
// has been loaded. Whether a map is modified comes from comparing the history's revision numbers
// with those the store holds from the last save, and the window title's star follows from that.
struct FilesTest : ScratchTest {};

velbase::Polyline a_road(std::uint64_t id) {
    velbase::Polyline p;
    p.id = id;
    p.points = {{0, 0}, {10, 0}};
    p.profile.strips = {{velbase::StripKind::LaneBoth, 6, 0.2, std::nullopt}};
    return p;
}

// A null pointer leaves the variable unset. VELMARK_DATA_DIR is taken as it is, while the later
// rules append a folder name of their own. An XDG_DATA_HOME that is set but empty therefore gives
// the relative path "velmark" and does not fall through to HOME.
TEST_F(FilesTest, DataFolderTakesTheFirstRuleThatApplies) {
    struct Case {
        const char *data, *local, *xdg, *home;
        const char *want;
    } cases[] = {
        {"/d", "/l", "/x", "/h", "/d"},
        {"", "/l", "/x", "/h", ""}, // set but empty still counts
        {nullptr, "/l", "/x", "/h", "/l/Orvane"},
        {nullptr, nullptr, "/x/", "/h", "/x/velmark"},
        {nullptr, nullptr, "", "/h", "velmark"},
        {nullptr, nullptr, nullptr, "/h", "/h/.local/share/velmark"},
        {nullptr, nullptr, nullptr, nullptr, "./.local/share/velmark"},
    };
    for (const Case &c : cases) {
        set("VELMARK_DATA_DIR", c.data);
        set("LOCALAPPDATA", c.local);
        set("XDG_DATA_HOME", c.xdg);
        set("HOME", c.home);
        EXPECT_EQ(data_folder().string(), c.want) << c.want;
    }
    set("VELMARK_DATA_DIR", "");
    Files f = default_files();
    // Marked as loaded by hand, because a list that was never read is not written.
    f.recent_loaded = true;
    f.recent = {"a.json"};
    save_recent(f);
    EXPECT_EQ(read(dir / "recent.txt"), "a.json\n"); // the working folder
}

// As with the data folder, a variable that is set but empty is taken as given; only an unset one
// passes the choice on to HOME and then to the working folder.
TEST_F(FilesTest, DefaultFilesTakesTheMapsFolderFromTheEnvironment) {
    struct Case {
        const char *maps, *home, *want;
    } cases[] = {
        {"/m", "/h", "/m"}, {"", "/h", ""}, {nullptr, "/h", "/h"}, {nullptr, nullptr, "."}};
    for (const Case &c : cases) {
        set("VELMARK_MAPS_DIR", c.maps);
        set("HOME", c.home);
        // Taken before the call to show that the autosave clock starts when the store is made, so
        // the first autosave is not due at once.
        auto before = Clock::now();
        Files f = default_files();
        EXPECT_EQ(f.maps_folder.string(), c.want);
        EXPECT_GE(f.last_autosave, before);
        EXPECT_FALSE(f.recent_loaded || f.exit_requested || f.document_replaced);
        EXPECT_TRUE(f.recent.empty() && f.requests.empty() && !f.current_path && !f.dialog &&
                    !f.message && !f.after_save && !f.autosaved);
        EXPECT_TRUE(std::holds_alternative<prompt::None>(f.prompt));
    }
}

// The carriage return goes before the test for blank lines, so "\r\n" counts as blank, and a last
// line needs no line end. Spaces stay because they may be part of a file name. Text that is not
// UTF-8 gives an empty list, dropping even its good lines.
TEST_F(FilesTest, RecentListReadsLinesAndNeverWritesBeforeItWasRead) {
    struct Case {
        const char *name;
        std::string text;
        std::vector<std::string> want;
    } cases[] = {
        {"lf", "a\nb\n", {"a", "b"}},
        {"crlf", "a\r\nb\r\n", {"a", "b"}},
        {"blank lines", "\n\na\n\r\n\nb", {"a", "b"}},
        {"spaces kept", " a \n", {" a "}},
        {"not utf-8", "a\n\xff\xfe\n", {}},
    };
    for (const Case &c : cases) {
        std::vector<std::string> got;
        for (const auto &p : parse_recent_list(c.text))
            got.push_back(p.string());
        EXPECT_EQ(got, c.want) << c.name;
    }
    // The blank lines between the entries must not count towards the limit of ten: of these 24
    // lines, m1 to m10 are kept.
    std::string twelve;
    for (int i = 1; i <= 12; ++i)
        twelve += "m" + std::to_string(i) + ".json\n\n";
    auto ten = parse_recent_list(twelve);
    ASSERT_EQ(ten.size(), 10u);
    EXPECT_EQ(ten.back(), "m10.json");

    Files f = default_files();
    remember_recent(f, "x.json");
    EXPECT_FALSE(fs::exists(dir / "data/recent.txt")); // not read yet: nothing written
    fs::create_directories(dir / "data");
    write(dir / "data/recent.txt", "\xff broken");
    // The unreadable text gives an empty list but still counts as read, so the calls below may
    // write the file.
    load_recent(f);
    EXPECT_TRUE(f.recent.empty());
    // Newest first, these eleven leave m10 down to m1, since m0 is the eleventh. Moving m5 to the
    // front afterwards drops nothing, so m1 stays last.
    for (int i = 0; i < 11; ++i)
        remember_recent(f, "maps/m" + std::to_string(i) + ".json");
    remember_recent(f, "maps/./m5.json"); // the same path: moved, not repeated
    remember_recent(f, fs::current_path() / "maps/m5.json"); // and by its full path
    ASSERT_EQ(f.recent.size(), 10u);
    // Entries are full paths, whatever the map was opened by.
    const fs::path here = fs::current_path();
    EXPECT_EQ(f.recent.front(), here / "maps/m5.json");
    EXPECT_EQ(f.recent.back(), here / "maps/m1.json"); // m0 fell off
    EXPECT_EQ(read(dir / "data/recent.txt"), format_recent_list(f.recent));
    // Forgetting compares tidied full paths as well, so the relative path and the doubled slash
    // still find the entry.
    forget_recent(f, "maps//m9.json");
    EXPECT_EQ(f.recent.size(), 9u);
    // Made only now: remembering a map does not need its file to exist. Of the nine entries left
    // just these two have files, and m7 comes first because it was opened later than m3.
    fs::create_directory("maps");
    write("maps/m3.json", "{}");
    write("maps/m7.json", "{}");
    EXPECT_EQ(existing_recent_maps(f),
              (std::vector<fs::path>{here / "maps/m7.json", here / "maps/m3.json"}));
}

// Only the last extension is dropped. A name that merely starts with a dot has none to lose, and a
// path ending in a slash has no file name, so it reads as untitled.
TEST_F(FilesTest, DisplayNamesAndTheWindowTitle) {
    struct Case {
        std::optional<std::string> path;
        const char *want;
    } cases[] = {
        {std::nullopt, "untitled"}, {"maps/a.b.json", "a.b"}, {"archive.tar.gz", "archive.tar"},
        {"/x/.hidden", ".hidden"},  {"/x/..", ".."},          {"/x/", "untitled"},
    };
    // Default revisions match those of a new store, so no star appears in these titles.
    const velbase::Revisions fresh;
    for (const Case &c : cases) {
        Files f = default_files();
        if (c.path)
            f.current_path = *c.path;
        EXPECT_EQ(map_display_name(f), c.want);
        EXPECT_EQ(window_title(f, fresh), std::string(c.want) + " — Orvane Editor");
    }
    // Unlike the map's name, this one keeps the extension. A root has no file name and is shown
    // whole, and a byte that is not UTF-8 is replaced for display.
    EXPECT_EQ(path_display_name("/a/b.json"), "b.json");
    EXPECT_EQ(path_display_name("/"), "/");
    EXPECT_EQ(path_display_name("\xff.json"), "\xEF\xBF\xBD.json");
}

TEST_F(FilesTest, ModifiedWhileAnyPartIsAtAnotherRevisionThanWhenSaved) {
    struct Case {
        const char *name;
        velbase::DocParts renumbered;
        bool modified;
    } cases[] = {
        {"nothing", {}, false},
        {"roads", velbase::road_parts, true},
        {"grounds", velbase::ground_parts, true},
        {"buildings", velbase::building_parts, true},
        {"land", velbase::land_parts, true},
        {"materials", {.materials = true}, true},
    };
    for (const Case &c : cases) {
        Files f = default_files();
        velbase::History h;
        // Only the numbers move here, the document itself is not touched: the test for modified
        // compares revisions, not contents, and one changed part is enough.
        velbase::mark_changed(h, c.renumbered);
        EXPECT_EQ(document_modified(f, h.revisions), c.modified) << c.name;
        EXPECT_EQ(window_title(f, h.revisions),
                  c.modified ? "untitled* — Orvane Editor" : "untitled — Orvane Editor")
            << c.name;
    }

    // An edit undone back to the saved map is not modified; undone past it, it is.
    Files f = default_files();
    // An empty map that was never saved counts as the saved state until save_map_to records
    // another.
    velmark::editor::Editor e;
    auto add_road = [&] {
        auto c = velbase::add_polyline_command(e.doc, a_road(0));
        ASSERT_TRUE(c);
        velbase::apply_and_push(e.history, std::move(*c), e.doc);
    };
    add_road();
    EXPECT_TRUE(document_modified(f, e.history.revisions));
    // Undo brings back the revision numbers from before the edit and does not hand out new ones;
    // with new ones the map would still look modified.
    velbase::undo_edit(e.history, e.doc);
    EXPECT_FALSE(document_modified(f, e.history.revisions));
    velbase::redo_edit(e.history, e.doc);
    // From here on the saved state is the map with one road.
    save_map_to(f, "saved.json", e);
    EXPECT_FALSE(document_modified(f, e.history.revisions));
    add_road();
    EXPECT_TRUE(document_modified(f, e.history.revisions));
    velbase::undo_edit(e.history, e.doc);
    EXPECT_FALSE(document_modified(f, e.history.revisions));
    // This second undo goes past the save to the empty map. That was the unmodified state at the
    // start, but the file now holds a road.
    velbase::undo_edit(e.history, e.doc);
    EXPECT_TRUE(document_modified(f, e.history.revisions));
}

// Anything but an optional plus and digits gives the default of 30, with no part of the value
// used: "5s" is 30, not 5. Zero is accepted as zero. The largest 64-bit value fits, and one more
// falls back to 30 instead of wrapping round.
TEST_F(FilesTest, AutosaveIntervalAcceptsAPlusAndDigitsOnly) {
    struct Case {
        const char *value;
        std::uint64_t want;
    } cases[] = {
        {nullptr, 30},
        {"", 30},
        {"+5", 5},
        {"5", 5},
        {"0", 0},
        {"5s", 30},
        {" 5", 30},
        {"-5", 30},
        {"+", 30},
        {"18446744073709551616", 30},
        {"18446744073709551615", 18446744073709551615ull},
    };
    for (const Case &c : cases)
        EXPECT_EQ(parse_autosave_secs(c.value), c.want) << (c.value ? c.value : "(unset)");
}

TEST_F(FilesTest, SafeWriteReplacesTheTargetAndNeverTouchesAUsersTmpFile) {
    // Sits at the obvious temporary name for map.json, so the writer has to pick another one.
    write("map.json.tmp", "the user's own file");
    ASSERT_TRUE(write_file_atomic("map.json", "new"));
    EXPECT_EQ(read("map.json"), "new");
    EXPECT_EQ(read("map.json.tmp"), "the user's own file");
    // Neither folder exists yet; the write creates both.
    ASSERT_TRUE(write_file_atomic(dir / "deep/er/map.json", "x"));
    EXPECT_EQ(read(dir / "deep/er/map.json"), "x");
    std::size_t files_in_dir = 0;
    // Lists direct entries only, so the new folder counts once, whatever it holds.
    for ([[maybe_unused]] auto &e : fs::directory_iterator(dir))
        ++files_in_dir;
    EXPECT_EQ(files_in_dir, 3u); // map.json, map.json.tmp, deep: no temporary left behind
}

TEST_F(FilesTest, SafeWriteGivesOneOfItsThreeErrorTexts) {
    write("plain", "a regular file");
    // A folder with something in it cannot be replaced by a file, so this case fails at the last
    // step, after the new bytes were written. The count at the end shows that the temporary is
    // removed then too.
    fs::create_directories("taken/inside");
    write("taken/inside/f", "so the folder is not empty");
    // The name alone fits the usual limit of 255 bytes, so it is the longer temporary name that
    // cannot be created.
    std::string long_name(250, 'n');
    struct Case {
        fs::path path;
        std::string prefix;
    } cases[] = {
        {"plain/map.json", "Cannot create plain: "},
        {"plain/sub/map.json", "Cannot create plain/sub: "},
        {long_name, "Cannot write " + long_name + ".tmp: "},
        {"taken", "Cannot replace taken: "},
    };
    for (const Case &c : cases) {
        auto r = write_file_atomic(c.path, "bytes");
        ASSERT_FALSE(r) << c.prefix;
        // Searching backwards from position 0 can match only at the start, so this tests the
        // beginning of the message.
        EXPECT_EQ(r.error().rfind(c.prefix, 0), 0u) << r.error();
        EXPECT_GT(r.error().size(), c.prefix.size()) << "the system's reason follows";
    }
    EXPECT_TRUE(fs::is_directory("taken/inside")); // left untouched
    std::size_t entries = 0;
    for ([[maybe_unused]] auto &e : fs::directory_iterator(dir))
        ++entries;
    EXPECT_EQ(entries, 2u); // no temporary left behind
}

TEST_F(FilesTest, AutosaveRecordIsCompactWithOriginThenDocAndReadsBack) {
    velbase::MapDoc doc = velbase::empty_map_document();
    doc.polylines.push_back(a_road(1));
    // Kept above the road's id 1, so that the id is not given out twice.
    doc.next_id = 2;
    std::string text = autosave_record_text(doc, fs::path("/maps/city.json"));
    EXPECT_EQ(text.rfind("{\"origin\":\"/maps/city.json\",\"doc\":{", 0), 0u) << text;
    // Holds as a test of compactness because neither the path nor this map contains a space.
    EXPECT_EQ(text.find_first_of(" \n"), std::string::npos);
    auto work = read_autosave_record(text);
    ASSERT_TRUE(work);
    EXPECT_EQ(work->doc, doc);
    EXPECT_EQ(work->origin, fs::path("/maps/city.json"));
    // A map without a file is recorded with an explicit null, not by leaving the key out.
    EXPECT_EQ(autosave_record_text(doc, std::nullopt).rfind("{\"origin\":null,", 0), 0u);

    // The origin is optional when reading: missing or of the wrong type, the work is still
    // offered, just without a path. The document is not optional, and one that is missing, cut
    // short or of version 99 gives nothing.
    std::string doc_text = velbase::write_map_document(doc);
    struct Case {
        const char *name;
        std::string text;
        bool offered;
        bool has_origin;
    } cases[] = {
        {"number origin", "{\"origin\":5,\"doc\":" + doc_text + "}", true, false},
        {"no origin", "{\"doc\":" + doc_text + "}", true, false},
        {"no doc", "{\"origin\":\"a\"}", false, false},
        {"not an object", "[1]", false, false},
        {"truncated", text.substr(0, text.size() / 2), false, false},
        {"too new", "{\"doc\":{\"version\":99}}", false, false},
        {"binary", std::string("\0\x01\x02", 3), false, false},
    };
    for (const Case &c : cases) {
        auto w = read_autosave_record(c.text);
        EXPECT_EQ(bool(w), c.offered) << c.name;
        if (w) {
            EXPECT_EQ(bool(w->origin), c.has_origin) << c.name;
        }
    }
    ASSERT_TRUE(write_autosave("data/autosave.json", doc, std::nullopt));
    // The record is read back from disk, so this covers the file's bytes as well as the text made
    // in memory.
    EXPECT_TRUE(read_autosave_record(read("data/autosave.json")));
}

} // namespace
