// The file dialog's listing, start folder, moves and name checks, with every message.
#include <gtest/gtest.h>

#include "tests/velmark/env_fixture.h"
#include "velmark/shell/file_dialog.h"

namespace {

using namespace velmark::files;
using velmark_test::ScratchTest;
namespace fs = std::filesystem;

// Drives the dialog's functions on a scratch folder tree, with nothing drawn. The tests open a
// dialog, set its name or folder by hand and call confirm_name or move_dialog_to; the answer is a
// returned path, or else an error or a replace_path left in the dialog. The scratch folder is also
// the working folder, so "maps" and dir / "maps" are the same place.
struct FileDialogTest : ScratchTest {
    void SetUp() override {
        ScratchTest::SetUp();
        fs::create_directories("maps/Data");
        fs::create_directories("maps/elsewhere");
        // One name for each rule of the listing: an extension in capitals, a wrong extension, one
        // that merely begins like json, and a file of the other kind.
        for (const char *f : {".hidden", "b.JSON", "a.json", "c.txt", "A.json~", "road.glb"})
            write(fs::path("maps") / f, "{}");
        write("maps/\xff\xfe.json", "{}"); // a name that is not UTF-8
        fs::create_directory_symlink(dir / "maps/elsewhere", "maps/link");
        // A link without a target: the listing shows it, but opening it is refused.
        fs::create_symlink(dir / "maps/gone", "maps/broken.json");
    }
    // The slash lets one comparison of strings check both the order and which entries are folders.
    static std::vector<std::string> names(const std::vector<DialogEntry> &entries) {
        std::vector<std::string> out;
        for (const DialogEntry &e : entries)
            out.push_back(e.name + (e.is_folder ? "/" : ""));
        return out;
    }
};

TEST_F(FileDialogTest, ListsFoldersFirstThenFilesOfTheKindByLowerCasedName) {
    auto maps = list_folder("maps", "json");
    ASSERT_TRUE(maps);
    // "b.JSON" comes before "broken.json" because a dot sorts before "r". Each of the two
    // undecodable bytes is shown as one replacement character, whose bytes sort after ASCII.
    EXPECT_EQ(names(*maps),
              (std::vector<std::string>{"Data/", "elsewhere/", "link/", "a.json", "b.JSON",
                                        "broken.json", "\xEF\xBF\xBD\xEF\xBF\xBD.json"}));
    auto glb = list_folder("maps", "glb");
    ASSERT_TRUE(glb);
    EXPECT_EQ(names(*glb), (std::vector<std::string>{"Data/", "elsewhere/", "link/", "road.glb"}));
    auto missing = list_folder("nowhere", "json");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().rfind("Cannot read nowhere: ", 0), 0u) << missing.error();
}

// The dot belongs to the ending: "json" becomes "json.json", while ".json" already has it and
// stays. Case is ignored, so "Map.JSON" stays too.
TEST_F(FileDialogTest, WithExtensionAddsItUnlessTheNameEndsWithIt) {
    struct Case {
        const char *name, *want;
    } cases[] = {{"untitled", "untitled.json"},
                 {"Map.JSON", "Map.JSON"},
                 {"notes.txt", "notes.txt.json"},
                 {"json", "json.json"},
                 {".json", ".json"}};
    for (const Case &c : cases)
        EXPECT_EQ(with_extension(c.name, "json"), c.want);
}

// A candidate must be an existing folder. In the third case HOME names a file and is passed over,
// which leaves the working folder.
TEST_F(FileDialogTest, StartsInTheGivenFolderElseHomeElseTheWorkingFolder) {
    struct Case {
        fs::path given;
        std::optional<std::string> home;
        fs::path want;
    } cases[] = {{dir / "maps", std::nullopt, dir / "maps"},
                 {dir / "none", (dir / "maps/Data").string(), dir / "maps/Data"},
                 {"", (dir / "maps/a.json").string(), "."},
                 {"", std::nullopt, "."}};
    for (const Case &c : cases) {
        set("HOME", c.home ? c.home->c_str() : nullptr);
        FileDialog d = open_file_dialog(FileDialogKind::SaveMapAs, c.given, "city");
        EXPECT_EQ(d.folder, c.want);
        EXPECT_EQ(d.folder_text, d.folder.string());
        EXPECT_EQ(d.name, "city.json");
        EXPECT_TRUE(d.focus_name);
    }
    // Only the saving kinds suggest a name, each with its own extension; opening starts with an
    // empty field.
    EXPECT_EQ(open_file_dialog(FileDialogKind::OpenMap, dir / "maps", "city").name, "");
    EXPECT_EQ(open_file_dialog(FileDialogKind::ExportGltf, dir / "maps", "city").name, "city.glb");
}

TEST_F(FileDialogTest, NameChecksGiveTheirMessagesAndAnExistingFileAsksFirst) {
    FileDialog d = open_file_dialog(FileDialogKind::SaveMapAs, dir / "maps", "");
    struct Case {
        const char *name;
        std::optional<std::string> error;
    } cases[] = {
        {"   ", "Type a file name."},
        {"sub/city", "A file name cannot contain slashes."},
        {"a\\b", "A file name cannot contain slashes."},
        {"..", "A file name cannot contain slashes."},
        {".", "A file name cannot contain slashes."},
    };
    for (const Case &c : cases) {
        d.name = c.name;
        // Cleared so that a message left by the case before cannot pass for this one's.
        d.error.reset();
        EXPECT_FALSE(confirm_name(d)) << c.name;
        EXPECT_EQ(d.error, c.error) << c.name;
    }
    // The explicit length keeps the zero byte in the name; built from the bare literal, the string
    // would end after "a".
    d.name = std::string("a\0b", 3);
    EXPECT_FALSE(confirm_name(d));
    EXPECT_EQ(d.error, "A file name cannot contain slashes.");

    d.error.reset();
    // The blanks around the name are dropped and the extension added. No such file exists, so the
    // path comes back at once.
    d.name = " city ";
    EXPECT_EQ(confirm_name(d), dir / "maps/city.json");
    d.name = "city.JSON";
    EXPECT_EQ(confirm_name(d), dir / "maps/city.JSON");

    // This becomes a.json, which SetUp has written. The path is held in replace_path as a question
    // to the user, not reported as an error.
    d.name = "a";
    EXPECT_FALSE(confirm_name(d));
    EXPECT_EQ(d.replace_path, dir / "maps/a.json");
    EXPECT_FALSE(d.error);

    // Opening turns the check round: here the file has to exist.
    FileDialog open = open_file_dialog(FileDialogKind::OpenMap, dir / "maps", "");
    open.name = "zzz";
    EXPECT_FALSE(confirm_name(open));
    EXPECT_EQ(open.error, (dir / "maps/zzz.json").string() + " does not exist.");
    open.name = "broken.json"; // a link to nothing is no map
    EXPECT_FALSE(confirm_name(open));
    EXPECT_EQ(open.error, (dir / "maps/broken.json").string() + " does not exist.");
    open.name = "\xEF\xBF\xBD\xEF\xBF\xBD.json"; // picked from the list: the real bytes are used
    EXPECT_EQ(confirm_name(open), dir / "maps/\xff\xfe.json");
}

TEST_F(FileDialogTest, MovesGoToExistingFoldersOnlyAndKeepTheTypedName) {
    FileDialog d = open_file_dialog(FileDialogKind::OpenMap, dir / "maps", "");
    d.name = "typed";
    // A pending question concerns a file in the old folder, so a move must drop it.
    d.replace_path = "x";
    move_dialog_to(d, dir / "maps/link"); // resolved through the link
    EXPECT_EQ(d.folder, fs::canonical(dir / "maps/elsewhere"));
    EXPECT_EQ(d.folder_text, d.folder.string());
    EXPECT_TRUE(d.entries.empty());
    EXPECT_FALSE(d.replace_path);
    EXPECT_EQ(d.name, "typed");

    move_dialog_to(d, dir / "maps/../maps");
    EXPECT_EQ(d.folder, fs::canonical(dir / "maps"));
    EXPECT_FALSE(d.error);
    // A failed move changes only the error; the dialog stays in the folder it was showing.
    move_dialog_to(d, dir / "no such folder");
    EXPECT_EQ(d.error, (dir / "no such folder").string() + " is not a folder.");
    EXPECT_EQ(d.folder, fs::canonical(dir / "maps"));
    move_dialog_to(d, dir / "maps/a.json");
    EXPECT_EQ(d.error, (dir / "maps/a.json").string() + " is not a folder.");

    move_dialog_to(d, "/");
    move_dialog_to(d, d.folder / ".."); // "Up" at a root stays there
    EXPECT_EQ(d.folder, "/");
    // The path is resolved on disk: "./.." becomes the full path of the working folder's parent,
    // where tidying the text alone would leave "..".
    d.folder = ".";
    move_dialog_to(d, d.folder / ".."); // "Up" from the working folder
    EXPECT_EQ(d.folder, dir.parent_path());
}

} // namespace
