// File actions: the unsaved-changes guard, open and save with their messages, start-up, the
// recovery prompt, the autosave and the export.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "tests/velmark/env_fixture.h"
#include "velbase/document/mapfile.h"
#include "velbase/edit/commands.h"
#include "velmark/shell/files.h"

namespace {

using namespace velmark::files;
using velmark::editor::Editor;
using velmark::viewport2d::PlanState;
using velmark_test::ScratchTest;

// Builds parallel roads, each 20 long and 10 apart, with ids counted from 1. Two calls with the
// same count give equal documents, so the tests compare editor.doc with a fresh a_map(n) and tell
// maps apart by their number of roads.
velbase::MapDoc a_map(std::size_t roads) {
    velbase::MapDoc d = velbase::empty_map_document();
    for (std::size_t i = 0; i < roads; ++i) {
        velbase::Polyline p;
        p.id = i + 1;
        p.points = {{0, double(i) * 10}, {20, double(i) * 10}};
        p.profile.strips = {{velbase::StripKind::LaneBoth, 6, 0.2, std::nullopt}};
        d.polylines.push_back(p);
    }
    // The next free id has to lie past the ids handed out above. With one road it is 2, which is
    // the number the crossing-outline test expects in its message.
    d.next_id = roads + 1;
    return d;
}

// Gives each test its own store, editor and plan state, with the real file functions working on a
// scratch folder. The fixture's autosave path has to stay the one the editor uses under its data
// folder, since tests both plant a record there and check whether one is left.
struct ActionsTest : ScratchTest {
    Files files;
    Editor editor;
    PlanState plan;
    fs::path autosave;

    void SetUp() override {
        ScratchTest::SetUp();
        files = default_files();
        // Only a store whose recent list counts as loaded writes that list out. Without this, the
        // failed opens below would leave no data/recent.txt to read back.
        files.recent_loaded = true;
        autosave = dir / "data/autosave.json";
        // The map on disk has two roads; tests that open it expect a_map(2), and other counts mark
        // work from elsewhere.
        write("city.json", velbase::write_map_document(a_map(2)));
    }
    // With check true, a guarded request on a modified map is parked behind the unsaved-changes
    // prompt. With false it runs at once, as tests need when they set up unsaved work but are not
    // about the prompt.
    void run(FileRequest r, bool check = true) {
        run_file_request(files, std::move(r), editor, plan, check);
    }
    // No message reads as an empty text, so comparing with "" covers the case where nothing was
    // said.
    std::string message() const { return files.message ? files.message->text : ""; }
    bool message_is_error() const { return files.message && files.message->is_error; }
    // Puts a program name in front, as in argv, because startup_files takes the whole argument
    // list. start({}) therefore means a launch with no arguments.
    void start(std::vector<std::string> args) {
        args.insert(args.begin(), "velmark");
        startup_files(files, args, editor, plan);
    }
    // Plants the record an earlier session would have left. An origin of nullopt stands for an
    // untitled map. The ASSERT ends only this helper when it fails, not the test that called it.
    void leave_autosave(const velbase::MapDoc &doc, std::optional<fs::path> origin) {
        ASSERT_TRUE(write_autosave(autosave, doc, origin));
    }
};

TEST_F(ActionsTest, GuardedRequestsWaitForTheUnsavedChangesPromptOnAModifiedMap) {
    run(request::OpenPath{"city.json"});
    ASSERT_FALSE(document_modified(files, editor.history.revisions));
    editor.doc.buildings.emplace_back(); // not a road: still a change
    // document_modified is given revisions and not the document, so an edit made directly on
    // editor.doc has to be marked by hand before it counts as a change.
    velbase::mark_changed(editor.history, velbase::building_parts);
    ASSERT_TRUE(document_modified(files, editor.history.revisions));

    // Quit is held in the prompt's parked field instead of running, and the prompt's wording is
    // chosen from that parked request.
    run(request::Quit{});
    auto *p = std::get_if<prompt::UnsavedChanges>(&files.prompt);
    ASSERT_TRUE(p);
    EXPECT_EQ(unsaved_changes_text(files, p->parked),
              "“city” has unsaved changes. Save them before quitting?");
    EXPECT_FALSE(files.exit_requested);
    run(request::OpenPath{"other.json"}); // a newer guarded request replaces the parked one
    // The pointer is fetched again because the second request puts a new prompt in the variant,
    // and the old pointer must not be relied on after that.
    p = std::get_if<prompt::UnsavedChanges>(&files.prompt);
    ASSERT_TRUE(p);
    EXPECT_EQ(unsaved_changes_text(files, p->parked),
              "“city” has unsaved changes. Save them before opening another map?");
    EXPECT_EQ(unsaved_changes_text(files, request::New{}),
              "“city” has unsaved changes. Save them before starting a new map?");
    run(request::SaveAs{}); // not guarded: runs at once
    EXPECT_TRUE(files.dialog);

    // Escape drops the parked request and leaves the edit in place: the building added above is
    // still there.
    answer_prompt(files, PromptChoice::Escape, editor, plan);
    EXPECT_TRUE(std::holds_alternative<prompt::None>(files.prompt));
    EXPECT_EQ(editor.doc.buildings.size(), 1u);

    // Discard runs the parked New straight away, with no queue in between, so the empty document
    // can be checked on the next line.
    run(request::New{});
    answer_prompt(files, PromptChoice::Discard, editor, plan);
    EXPECT_EQ(editor.doc, velbase::empty_map_document());
    EXPECT_FALSE(files.current_path);
}

TEST_F(ActionsTest, SaveInThePromptSavesThenRunsTheParkedRequest) {
    run(request::OpenPath{"city.json"});
    editor.doc.polylines.pop_back();
    velbase::mark_changed(editor.history, velbase::road_parts);
    run(request::Quit{});
    answer_prompt(files, PromptChoice::Save, editor, plan);
    EXPECT_EQ(message(), "Saved city.json");
    EXPECT_FALSE(message_is_error());
    // Reads the file back from disk: two roads less the one popped leaves one.
    EXPECT_EQ(velbase::read_map_document(read("city.json"))->polylines.size(), 1u);
    // After a successful save the parked Quit goes into the request queue, and run_queued_requests
    // is what carries it out.
    ASSERT_EQ(files.requests.size(), 1u);
    run_queued_requests(files, editor, plan);
    EXPECT_TRUE(files.exit_requested);

    // Untitled: the save dialog opens, and cancelling it drops the parked request.
    files = default_files();
    // The fresh store has no current path, so a save has to ask for a name, and a document
    // installed this way counts as unsaved.
    velmark::editor::set_document(editor, a_map(1));
    run(request::New{});
    answer_prompt(files, PromptChoice::Save, editor, plan);
    ASSERT_TRUE(files.dialog);
    EXPECT_EQ(files.dialog->kind, FileDialogKind::SaveMapAs);
    EXPECT_EQ(files.dialog->name, "untitled.json");
    finish_dialog_result(files, FileDialogKind::SaveMapAs, dialog_result::Cancelled{}, editor,
                         plan);
    EXPECT_FALSE(files.after_save);
    // A cancelled dialog is not a save: the map must still count as modified, or the next Quit
    // would lose it without asking.
    EXPECT_TRUE(document_modified(files, editor.history.revisions));
}

TEST_F(ActionsTest, AFailedSaveKeepsEverythingAndSaysWhy) {
    run(request::OpenPath{"city.json"});
    editor.doc.polylines.pop_back();
    velbase::mark_changed(editor.history, velbase::road_parts);
    // The map file is swapped for a folder that has something in it. A file cannot take the place
    // of a non-empty folder, so the save fails at its replacing step.
    fs::remove("city.json");
    fs::create_directories("city.json/full");
    run(request::Save{});
    EXPECT_TRUE(message_is_error());
    // rfind with position 0 is a starts-with test. Only the start is fixed, because the rest is
    // the system's own reason and differs between platforms.
    EXPECT_EQ(message().rfind("Cannot replace city.json: ", 0), 0u) << message();
    EXPECT_EQ(files.current_path, fs::path("city.json"));
    // The path and the modified state both survive the failure, so the user can save again once
    // the cause is gone.
    EXPECT_TRUE(document_modified(files, editor.history.revisions));
}

TEST_F(ActionsTest, AFailedOpenSaysWhyKeepsTheMapAndForgetsThePath) {
    // Well-formed JSON with a number where the list of roads belongs, so it fails on the map's
    // structure and not on its syntax.
    write("bad.json", "{\"version\": 11, \"polylines\": 3}");
    write("new.json", "{\"version\": 99}");
    // The byte e9 opens a multi-byte sequence in UTF-8, but a plain quote follows it, so the text
    // is invalid.
    write("latin1.json", "{\"version\": 11, \"x\": \"\xe9\"}");
    // The length is passed because the data holds zero bytes, at which a plain string literal
    // would be cut: eight signature bytes and two zeros make 10.
    write("png.json", std::string("\x89PNG\r\n\x1a\n\0\0", 10));
    // These four bytes are valid UTF-8, control characters though they are. The file passes the
    // text check and is refused later, hence the expected message without "Cannot open".
    write("binary.json", std::string("\0\x01\x02\x03", 4));
    // The first 40 characters of a valid map give JSON that stops midway, like a file whose
    // copying was interrupted.
    write("cut.json", velbase::write_map_document(a_map(3)).substr(0, 40));
    fs::create_directory("folder.json");
    { // sparse: nothing is written, only the size is set
        std::ofstream("huge.json");
        // One byte over the limit is the smallest size that must be refused.
        fs::resize_file("huge.json", max_map_bytes + 1);
    }
    // The target does not exist, so the link itself is there but opening it fails.
    fs::create_symlink(dir / "gone.json", "link.json");
    struct Case {
        const char *path;
        // Failures found before the content is parsed start with "Cannot open"; failures of the
        // content start with the file name alone. The name is the last part of the path, so
        // /dev/zero is reported as zero.
        std::string prefix;
    } cases[] = {
        {"missing.json", "Cannot open missing.json: "},
        {"folder.json", "Cannot open folder.json: it is a folder, not a map file"},
        {"huge.json", "Cannot open huge.json: the file is larger than 512 MB"},
        {"latin1.json", "Cannot open latin1.json: the file is not UTF-8 text"},
        {"link.json", "Cannot open link.json: "},
        {"/dev/zero", "Cannot open zero: it is not a regular file"},
        {"bad.json", "bad.json: "},
        {"new.json", "new.json: "},
        {"png.json", "Cannot open png.json: the file is not UTF-8 text"},
        {"binary.json", "binary.json: "},
        {"cut.json", "cut.json: "},
    };
    editor.doc = a_map(4);
    for (const Case &c : cases) {
        // The list is set anew for each case with the failing path in front, so the check below
        // proves that this very path was dropped and its neighbour kept.
        files.recent = {c.path, "city.json"};
        // The guard is off so that the four-road map, which was never saved, cannot park the open
        // behind a prompt.
        run(request::OpenPath{c.path}, false);
        EXPECT_TRUE(message_is_error()) << c.path;
        EXPECT_EQ(message().rfind(c.prefix, 0), 0u) << message();
        EXPECT_GT(message().size(), c.prefix.size() - 1);
        EXPECT_EQ(files.recent, std::vector<fs::path>{"city.json"}) << c.path;
        EXPECT_EQ(editor.doc, a_map(4)) << c.path;
    }
    EXPECT_EQ(read(dir / "data/recent.txt"), "city.json\n");
}

TEST_F(ActionsTest, OpeningInstallsTheMapAndRemembersIt) {
    fs::create_directory("maps");
    write("maps/town.json", velbase::write_map_document(a_map(1)));
    // The lines from here to the open plant leftovers of an earlier map: a half-drawn road, a
    // selection, an undo step, an autosave and its revisions. Opening has to clear them, as they
    // would refer to a document that is gone.
    plan.road_draft = {{1, 1}};
    plan.roads = {5};
    // A null step is enough, since the test only checks that the list ends up empty and never
    // undoes it.
    editor.history.undo_steps.push_back(nullptr);
    leave_autosave(a_map(7), std::nullopt);
    files.autosaved = velbase::Revisions{7, 7, 7, 7, 7};
    run(request::OpenPath{"maps/town.json"});
    EXPECT_EQ(editor.doc, a_map(1));
    EXPECT_TRUE(editor.history.undo_steps.empty());
    EXPECT_EQ(files.current_path, fs::path("maps/town.json"));
    // The folder is kept as the path was given, relative here, while the recent list stores the
    // full path so that it still works from another working folder.
    EXPECT_EQ(files.maps_folder, fs::path("maps"));
    EXPECT_EQ(files.recent.front(), fs::current_path() / "maps/town.json"); // kept in full
    EXPECT_TRUE(files.document_replaced);
    EXPECT_TRUE(plan.road_draft.empty() && plan.roads.empty() && plan.frame_request);
    EXPECT_FALSE(fs::exists(autosave));
    EXPECT_FALSE(files.message);
    EXPECT_EQ(window_title(files, editor.history.revisions), "town — Orvane Editor");
}

TEST_F(ActionsTest, OpeningAMapWithACrossingOutlineNamesTheBuilding) {
    velbase::MapDoc doc = a_map(1);
    velbase::Building bow;
    bow.id = doc.next_id++;
    // The corners are joined in order, so the edge from (0,0) to (10,10) and the edge from (10,0)
    // to (0,10) cross at (5,5), giving a bow-tie.
    bow.points = {{0, 0}, {10, 10}, {10, 0}, {0, 10}};
    doc.buildings.push_back(bow);
    write("bow.json", velbase::write_map_document(doc));
    run(request::OpenPath{"bow.json"});
    EXPECT_EQ(editor.doc, doc); // kept as stored: only the build splits it
    EXPECT_EQ(message(),
              "The outline of building #2 crosses itself: only its simple parts are built");
}

TEST_F(ActionsTest, StartUpOpensTheMapArgumentOrOffersTheAutosavedWork) {
    leave_autosave(a_map(3), dir / "city.json");
    // The option is skipped and the first path opens. The second is not used: other.json does not
    // exist, yet the map is there and no error stands in its way.
    start({"-v", "city.json", "other.json"});
    EXPECT_EQ(editor.doc, a_map(2));
    EXPECT_FALSE(fs::exists(autosave)); // a map that opens drops the old work unasked
    EXPECT_TRUE(std::holds_alternative<prompt::None>(files.prompt));

    files = default_files();
    leave_autosave(a_map(3), std::nullopt);
    // A named map that fails to open still suppresses the offer, and the record has to stay on
    // disk for a later start.
    start({"missing.json"});
    EXPECT_TRUE(fs::exists(autosave)); // neither offered nor removed
    EXPECT_TRUE(std::holds_alternative<prompt::None>(files.prompt));

    files = default_files();
    // An argument that starts with a dash is not a map name, so this start counts as one without a
    // map and offers the record left by the step before.
    start({"-x"});
    auto *recover = std::get_if<prompt::Recover>(&files.prompt);
    ASSERT_TRUE(recover);
    EXPECT_EQ(recover_text(*recover->work), "The editor did not close properly last time. It kept "
                                            "a copy of unsaved work on an untitled map (3 roads).");

    // A record without roads and one cut off midway are not offered, yet both stay on disk:
    // start-up never deletes what it could not offer.
    struct Case {
        const char *name;
        std::string text;
    } not_offered[] = {{"no roads", autosave_record_text(a_map(0), std::nullopt)},
                       {"damaged", "{\"origin\":null,\"doc\":{\"version\":11,"}};
    for (const Case &c : not_offered) {
        files = default_files();
        write(autosave, c.text);
        start({});
        EXPECT_TRUE(std::holds_alternative<prompt::None>(files.prompt)) << c.name;
        EXPECT_TRUE(fs::exists(autosave)) << c.name;
    }
}

// A map named on the command line goes through the same background read as File > Open: the
// first frames show the empty map and the progress, and a later frame takes the result in.
TEST_F(ActionsTest, AMapNamedAtStartUpIsReadOffTheFrameLikeAnyOpen) {
    fs::create_directory("maps");
    write("maps/town.json", velbase::write_map_document(a_map(3)));
    write("maps/bad.json", "{\"version\": 11, \"polylines\": 3}");
    fs::create_directory("data");
    // An unrelated entry that no case opens. It has to survive both the opens that succeed and
    // those that fail.
    const fs::path kept = dir / "kept.json";
    struct Case {
        const char *arg;
        std::size_t roads;
        const char *title;
    } cases[] = {
        {"maps/town.json", 3, "town — Orvane Editor"},
        {"maps/bad.json", 0, "untitled — Orvane Editor"},
        {"maps/missing.json", 0, "untitled — Orvane Editor"},
    };
    for (const Case &c : cases) {
        // What opening it from within the editor says; this store never writes the recent list.
        Files within = default_files();
        Editor other;
        // This store reads directly, without the background load. Its message is the reference the
        // background read must match, including no message at all for the good map.
        run_file_request(within, request::OpenPath{c.arg}, other, plan, false);
        const std::optional<StatusMessage> expected = within.message;

        const fs::path full = fs::current_path() / c.arg;
        // The path about to be opened is already in the list, so a success must not list it twice
        // and a failure must take it out.
        write(dir / "data/recent.txt", format_recent_list({full, kept}));
        files = default_files();
        files.load_in_background = true;
        editor = Editor{};
        start({c.arg});
        ASSERT_TRUE(files.load) << c.arg;
        // No bytes have been taken in yet, so the progress starts at 0 of the file's size, and a
        // missing file counts as size 0.
        EXPECT_EQ(message(), opening_text(c.arg, 0, fs::exists(c.arg) ? fs::file_size(c.arg) : 0));
        EXPECT_FALSE(message_is_error());
        EXPECT_EQ(editor.doc, velbase::empty_map_document()) << c.arg;
        EXPECT_TRUE(modal_open(files)) << "nothing edits the map about to be replaced";
        EXPECT_EQ(window_title(files, editor.history.revisions), "untitled — Orvane Editor");

        // A frame polls the load; the read ends however long the machine takes.
        for (int i = 0; i < 100000 && poll_map_load(files, editor, plan); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        // The polling gives up after 100000 waits of a millisecond, at least 100 seconds, so a
        // load that hangs fails here instead of blocking the run.
        ASSERT_FALSE(files.load) << c.arg;
        EXPECT_EQ(editor.doc.polylines.size(), c.roads) << c.arg;
        EXPECT_EQ(window_title(files, editor.history.revisions), c.title);
        EXPECT_EQ(files.message.has_value(), expected.has_value()) << c.arg;
        if (files.message && expected) {
            EXPECT_EQ(files.message->text, expected->text);
            EXPECT_EQ(files.message->is_error, expected->is_error);
        }
        // Kept once and in full however the path was given; a map that fails is dropped.
        std::vector<fs::path> recent =
            c.roads ? std::vector<fs::path>{full, kept} : std::vector<fs::path>{kept};
        EXPECT_EQ(files.recent, recent) << c.arg;
        EXPECT_EQ(read(dir / "data/recent.txt"), format_recent_list(recent)) << c.arg;
    }
}

TEST_F(ActionsTest, WorkOfferedForRecoveryIsKeptUntilTheUserDecides) {
    leave_autosave(a_map(3), dir / "city.json");
    start({});
    ASSERT_TRUE(std::holds_alternative<prompt::Recover>(files.prompt));
    EXPECT_TRUE(modal_open(files));
    // An hour is far past the autosave interval. The tick must still leave the record alone while
    // it is on offer, although the editor itself holds no unsaved work.
    autosave_tick(files, editor, Clock::now() + std::chrono::hours(1));
    EXPECT_TRUE(fs::exists(autosave));

    run(request::OpenPath{"city.json"}); // a dropped map opens; the work stays offered
    EXPECT_EQ(editor.doc, a_map(2));
    EXPECT_TRUE(std::holds_alternative<prompt::Recover>(files.prompt));
    run(request::Quit{});
    EXPECT_TRUE(files.exit_requested);
    EXPECT_TRUE(fs::exists(autosave)); // offered again next time

    // Restoring takes the record's origin as the current path but leaves the map modified, because
    // city.json on disk still has two roads and not three.
    answer_prompt(files, PromptChoice::Restore, editor, plan);
    EXPECT_EQ(editor.doc, a_map(3));
    EXPECT_EQ(files.current_path, dir / "city.json");
    EXPECT_TRUE(document_modified(files, editor.history.revisions));
    EXPECT_EQ(message(), "Restored unsaved work from the last session.");
    // The record must still be readable with its origin after the restore, so that another crash
    // before the first save does not lose the work.
    auto rewritten = read_autosave_record(read(autosave));
    ASSERT_TRUE(rewritten);
    EXPECT_EQ(rewritten->origin, dir / "city.json");
    EXPECT_EQ(window_title(files, editor.history.revisions), "city* — Orvane Editor");
}

TEST_F(ActionsTest, RestoreThatCannotRewriteTheAutosaveSaysSoAndDiscardRemovesIt) {
    leave_autosave(a_map(3), std::nullopt);
    start({});
    set("VELMARK_DATA_DIR", (dir / "city.json/data").c_str()); // a file where a folder must be
    // No folder can be made below a regular file, so the record cannot be written. The work is
    // restored all the same, with the failure shown in place of the usual message.
    answer_prompt(files, PromptChoice::Restore, editor, plan);
    EXPECT_EQ(editor.doc, a_map(3));
    EXPECT_TRUE(message_is_error());
    EXPECT_NE(message().find("Cannot create"), std::string::npos) << message();
    EXPECT_TRUE(fs::exists(autosave)); // the old record is still there

    set("VELMARK_DATA_DIR", (dir / "data").c_str());
    files = default_files();
    start({});
    // Neither no answer nor Escape may close this prompt: unlike the unsaved-changes one, it goes
    // away only by a choice to restore or discard.
    answer_prompt(files, PromptChoice::Nothing, editor, plan);
    answer_prompt(files, PromptChoice::Escape, editor, plan); // does nothing here
    EXPECT_TRUE(std::holds_alternative<prompt::Recover>(files.prompt));
    answer_prompt(files, PromptChoice::Discard, editor, plan);
    EXPECT_FALSE(fs::exists(autosave));
    EXPECT_TRUE(std::holds_alternative<prompt::None>(files.prompt));
}

TEST_F(ActionsTest, AutosaveWritesChangedWorkOfAnyKindAndRemovesItOnceSaved) {
    set("VELMARK_AUTOSAVE_SECS", "5");
    run(request::OpenPath{"city.json"});
    // The ticks below are given times counted from here, so the test passes through 30 seconds
    // without waiting.
    auto t0 = files.last_autosave;
    // Going through the command gives both a new revision and an undo step, which the undo further
    // down relies on.
    velbase::apply_and_push(
        editor.history,
        velbase::scenery_change_command("Paint scenery", {}, {},
                                        {{velbase::SceneryKind::Rock, {3, 4}, 1, 0}}),
        editor.doc);
    autosave_tick(files, editor, t0 + std::chrono::seconds(4));
    EXPECT_FALSE(fs::exists(autosave)); // too soon
    autosave_tick(files, editor, t0 + std::chrono::seconds(5));
    ASSERT_TRUE(fs::exists(autosave));
    auto written = read_autosave_record(read(autosave));
    ASSERT_TRUE(written);
    EXPECT_EQ(written->doc.scenery.size(), 1u);

    // The file is deleted by hand so that a needless second write would show: the interval has
    // passed again, and only the unchanged revisions hold the tick back.
    fs::remove(autosave);
    autosave_tick(files, editor, t0 + std::chrono::seconds(10));
    EXPECT_FALSE(fs::exists(autosave)); // nothing changed since the last autosave

    // The ids are collected before the deletion and serve a second time after the undo, which
    // brings the same roads back.
    std::vector<std::uint64_t> every_road; // every road deleted: still work worth keeping
    for (const velbase::Polyline &p : editor.doc.polylines)
        every_road.push_back(p.id);
    velbase::apply_and_push(editor.history,
                            velbase::delete_polylines_command(editor.doc, every_road), editor.doc);
    autosave_tick(files, editor, t0 + std::chrono::seconds(15));
    ASSERT_TRUE(fs::exists(autosave));
    written = read_autosave_record(read(autosave));
    ASSERT_TRUE(written);
    EXPECT_TRUE(written->doc.polylines.empty());

    // Two undos, the deletion first and then the scenery, return to the map as opened. The next
    // tick then removes the record, as a copy of saved work would only cause a false offer at the
    // next start.
    velbase::undo_edit(editor.history, editor.doc); // back to the saved map
    velbase::undo_edit(editor.history, editor.doc);
    ASSERT_EQ(editor.doc, a_map(2));
    autosave_tick(files, editor, t0 + std::chrono::seconds(20));
    EXPECT_FALSE(fs::exists(autosave));
    EXPECT_FALSE(files.autosaved);

    // Changes thrown away by a Quit stay away in the frames before the editor ends.
    velbase::apply_and_push(editor.history,
                            velbase::delete_polylines_command(editor.doc, every_road), editor.doc);
    autosave_tick(files, editor, t0 + std::chrono::seconds(25));
    ASSERT_TRUE(fs::exists(autosave));
    // Without the check this is the Quit that follows a Discard: the map is still modified, but
    // its changes are given up and the record goes with them.
    run(request::Quit{}, false);
    EXPECT_FALSE(fs::exists(autosave));
    // Five seconds have passed since the last tick and the map still differs from its file, so
    // neither time nor revisions would stop a new record here.
    autosave_tick(files, editor, t0 + std::chrono::seconds(30));
    EXPECT_FALSE(fs::exists(autosave));
}

TEST_F(ActionsTest, AFailedAutosaveIsShownAndLogged) {
    set("VELMARK_AUTOSAVE_SECS", "0");
    set("VELMARK_DATA_DIR", (dir / "city.json/data").c_str());
    // A document that was never saved gives the tick something to write, and the interval of 0
    // makes it due at once.
    velmark::editor::set_document(editor, a_map(1));
    // Capturing has to start before the tick, as only output written after this call is collected.
    testing::internal::CaptureStderr();
    autosave_tick(files, editor, Clock::now());
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("autosave failed: Cannot create"), std::string::npos) << log;
    EXPECT_TRUE(message_is_error());
    EXPECT_EQ(message().rfind("Autosave failed: Cannot create", 0), 0u) << message();
}

TEST_F(ActionsTest, ExportNeedsARoadAndQuitEndsWithoutAPromptOnASavedMap) {
    run(request::ExportGltf{});
    EXPECT_EQ(message(), "There is nothing to export yet: draw some roads first.");
    EXPECT_FALSE(files.dialog);
    run(request::OpenPath{"city.json"});
    run(request::ExportGltf{});
    ASSERT_TRUE(files.dialog);
    // The suggested name is the map's own with the extension changed, unlike the save dialog's
    // "untitled.json" for a map without a path.
    EXPECT_EQ(files.dialog->name, "city.glb");
    // Nothing offered this record, so Quit removes it. A record still on offer in the recovery
    // prompt survives a Quit.
    leave_autosave(a_map(1), std::nullopt);
    run(request::Quit{});
    EXPECT_TRUE(files.exit_requested);
    EXPECT_FALSE(fs::exists(autosave));
}

TEST_F(ActionsTest, ExportNeedsARoadSurface) {
    velbase::MapDoc zero_length = a_map(1);
    // Both points coincide: the document has a road, but it covers no ground. Counting roads would
    // not be enough to refuse this export.
    zero_length.polylines[0].points = {{5, 5}, {5, 5}};
    struct Case {
        const char *name;
        velbase::MapDoc doc;
        bool dialog;
    } cases[] = {
        {"no road", a_map(0), false},
        {"a road of zero length", zero_length, false},
        {"a road", a_map(1), true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The dialog and the message are cleared each time, or the refusal from an earlier case
        // would still be there when the real road is tried.
        files.dialog.reset();
        files.message.reset();
        editor.doc = c.doc;
        run(request::ExportGltf{});
        EXPECT_EQ(files.dialog.has_value(), c.dialog);
        EXPECT_EQ(message(),
                  c.dialog ? "" : "There is nothing to export yet: draw some roads first.");
        EXPECT_EQ(message_is_error(), !c.dialog);
    }
}

TEST_F(ActionsTest, ExportedSizeIsInKilobytesRoundedUp) {
    // Sizes are divided by 1024 and rounded up: 1 byte shows as 1 KB, 1025 bytes as 2 KB, and 5 <<
    // 20 bytes as 5120 KB. Only an empty file shows 0. The folder is left out of the name.
    struct Case {
        std::uint64_t bytes;
        const char *text;
    } cases[] = {
        {0, "Exported town.glb (0 KB)"},           {1, "Exported town.glb (1 KB)"},
        {1024, "Exported town.glb (1 KB)"},        {1025, "Exported town.glb (2 KB)"},
        {5u << 20, "Exported town.glb (5120 KB)"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(exported_message("out/town.glb", c.bytes), c.text) << c.bytes;
}

TEST_F(ActionsTest, ExportWritesTheSceneAndLeavesTheMapFileAlone) {
    run(request::OpenPath{"city.json"});
    editor.doc.polylines.pop_back(); // modified: the export must not count as a save
    velbase::mark_changed(editor.history, velbase::road_parts);
    // The saved revisions and the recent list are copied before any export, as both must come
    // through every case unchanged.
    const std::optional<velbase::Revisions> saved = files.saved;
    const std::vector<fs::path> recent = files.recent;
    // A folder with content at the target path makes the final replacing step fail, as in the
    // failed-save test.
    fs::create_directories("out/folder.glb/full");
    struct Case {
        const char *name;
        velbase::MapDoc doc;
        fs::path path;
        std::string message; // its start
        bool error;
        fs::path maps_folder;
    } cases[] = {
        {"written", editor.doc, "out/city.glb", "Exported city.glb (", false, "out"},
        {"over a folder", editor.doc, "out/folder.glb", "Cannot replace out/folder.glb: ", true,
         "out"},
        {"nothing built", a_map(0), "out/empty.glb",
         "there is nothing to export yet: draw some roads first", true, "out"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case puts its own document in and the earlier one back at the end of the loop,
        // without marking a change, so the revisions checked last are those of the edit above.
        const velbase::MapDoc kept = editor.doc;
        editor.doc = c.doc;
        finish_dialog_result(files, FileDialogKind::ExportGltf, dialog_result::Chosen{c.path},
                             editor, plan);
        EXPECT_EQ(message().rfind(c.message, 0), 0u) << message();
        EXPECT_EQ(message_is_error(), c.error);
        // The chosen folder is remembered even when the export fails, so a second try starts where
        // the user was.
        EXPECT_EQ(files.maps_folder, c.maps_folder);
        EXPECT_EQ(files.current_path, fs::path("city.json"));
        EXPECT_EQ(files.saved, saved);
        EXPECT_EQ(files.recent, recent);
        // After a failure there is no exported file: the folder is still a folder, and nothing was
        // created at out/empty.glb.
        EXPECT_EQ(fs::is_regular_file(c.path), !c.error);
        if (!c.error) {
            const std::string glb = read(c.path);
            // Binary glTF files begin with these four ASCII characters, so this tells a real
            // export from a file that merely exists.
            EXPECT_EQ(glb.substr(0, 4), "glTF");
            EXPECT_EQ(message(), exported_message(c.path, glb.size()));
        }
        editor.doc = kept;
    }
    EXPECT_TRUE(document_modified(files, editor.history.revisions));
}

} // namespace
