// The built-in material list: its ids and records, the layout of the library text, the read of
// library texts, lookups by id and the shared list under concurrent first use.
#include "velbase/document/materials.h"

#include <algorithm>
#include <fstream>
#include <gtest/gtest.h>
#include <latch>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>

using namespace velbase;

namespace {

// Lets the tables below use plain double literals. The casts are needed because braces refuse to
// narrow a double variable to a float channel.
Rgb rgb(double r, double g, double b) {
    return {static_cast<float>(r), static_cast<float>(g), static_cast<float>(b)};
}

// An unknown id is recorded as a non-fatal failure and a record is still returned, so callers can
// read its fields without a null check and the rest of the test goes on. A fatal assertion would
// not compile here, as it needs a function that returns void.
const MaterialDef &builtin(MaterialId id) {
    const MaterialDef *m = find_builtin_material(id);
    if (!m)
        ADD_FAILURE() << "no built-in material " << id;
    // Static, because the reference handed back must outlive the call.
    static const MaterialDef none;
    return m ? *m : none;
}

// Splits at CR LF pairs only and adds what follows the last pair, even when that is empty. A text
// with k pairs gives k + 1 lines: "[\r\n]" gives "[" and "]", and a line end after the closing
// bracket would show up as one more, empty line.
std::vector<std::string> text_lines(std::string_view text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t at; (at = text.find("\r\n", start)) != std::string_view::npos; start = at + 2)
        lines.emplace_back(text.substr(start, at - start));
    lines.emplace_back(text.substr(start));
    return lines;
}

// First in the file, so that run alone it is the first use of the list.
TEST(MaterialsLookup, ConcurrentFirstUseSharesOneList) {
    // Each thread blocks until the other has arrived, so the two calls start close together and
    // can overlap while the list is being built.
    std::latch start(2);
    // Each thread writes its own slot and the test reads them after the joins, so the array needs
    // no lock.
    const std::vector<MaterialDef> *seen[2] = {nullptr, nullptr};
    auto ask = [&](int i) {
        start.arrive_and_wait();
        seen[i] = &builtin_material_library();
    };
    // The lambda holds the latch and the slots by reference, so both threads must be joined before
    // these locals go out of scope.
    std::thread a(ask, 0), b(ask, 1);
    a.join();
    b.join();
    EXPECT_EQ(seen[0], seen[1]);
    EXPECT_EQ(seen[0], &builtin_material_library()) << "every later call gives the same list";
    // 27 coded materials plus 155 library ones.
    EXPECT_EQ(seen[0]->size(), 182u);
}

TEST(MaterialsList, HoldsCodedThenLibraryIdsInOrder) {
    // Comparing whole id sequences catches a gap, a duplicate or a wrong order, which a count
    // alone would miss.
    std::vector<MaterialId> want;
    for (MaterialId id = 1; id <= 27; ++id)
        want.push_back(id);
    for (MaterialId id = 100; id <= 254; ++id)
        want.push_back(id);
    std::vector<MaterialId> got;
    for (const MaterialDef &m : builtin_material_library())
        got.push_back(m.id);
    EXPECT_EQ(got, want);
}

TEST(MaterialsList, OnlyTheGlassMaterialsAreUntextured) {
    // The expected value is itself a condition on the id, so a texture on glass fails just as a
    // missing texture elsewhere does.
    for (const MaterialDef &m : builtin_material_library())
        EXPECT_EQ(m.texture.has_value(), m.id != 23 && m.id != 24) << m.id;
    EXPECT_EQ(builtin(23).name, "Window glass");
    EXPECT_EQ(builtin(24).name, "Curtain wall");
}

TEST(MaterialsList, CodedRecordsCarryTheirTable) {
    struct Case {
        MaterialId id;
        const char *name, *category;
        Rgb color;
        float roughness, metallic;
        const char *set;
        float tile;
        Rgb tint;
    };
    // The samples include fractional tiles, tints other than white and the one metallic value, so
    // that a field dropped or swapped on the way to the record shows up.
    const Case cases[] = {
        {1, "Asphalt", "Roads", rgb(0.19, 0.21, 0.26), 0.92f, 0, "asphalt031", 4,
         rgb(0.42, 0.42, 0.46)},
        {7, "Red pavers", "Paving", rgb(0.62, 0.32, 0.26), 0.8f, 0, "bricks085", 0.9f,
         rgb(1, 1, 1)},
        {10, "Dry grass", "Grass", rgb(0.55, 0.52, 0.28), 0.9f, 0, "grass004", 2,
         rgb(1, 0.9, 0.55)},
        {22, "Steel", "Metal", rgb(0.72, 0.74, 0.77), 0.4f, 0.6f, "metal049a", 2,
         rgb(0.7, 0.7, 0.7)},
        {25, "Grey roof", "Roofs", rgb(0.30, 0.30, 0.32), 0.85f, 0, "roofingtiles013a", 2,
         rgb(1, 1, 1)},
        {27, "Slate roof", "Roofs", rgb(0.22, 0.24, 0.28), 0.8f, 0, "rock058", 2.5f,
         rgb(0.9, 0.9, 0.9)},
    };
    for (const Case &c : cases) {
        // The record is built whole and compared once; the null texture of the glass materials
        // can't be written in this table and is checked separately below.
        MaterialDef want{c.id,
                         c.name,
                         c.category,
                         c.color,
                         c.roughness,
                         c.metallic,
                         TextureRef{c.set, c.tile, c.tint}};
        EXPECT_EQ(builtin(c.id), want) << c.id;
    }
    // The extra parentheses keep the macro from splitting its arguments at the commas inside the
    // braces.
    EXPECT_EQ(builtin(24), (MaterialDef{24, "Curtain wall", "Glass", rgb(0.34, 0.45, 0.55), 0.25f,
                                        0, std::nullopt}));
    // Steel is the one coded metal.
    for (MaterialId id = 1; id <= 27; ++id)
        EXPECT_EQ(builtin(id).metallic, id == 22 ? 0.6f : 0.0f) << id;
}

// Each probe is a span of one record, so its position is 0 whatever its id. A lookup by position
// would give every probe the same texture, whereas here id 22 must give "metal049a" and id 25
// "roofingtiles013a".
TEST(MaterialsList, CodedTextureIsLookedUpByIdNotPosition) {
    struct Case {
        MaterialId id;
        const char *set; // null: no texture
    };
    // The ids cover both ends of the coded range, both sides of the untextured pair 23 and 24, and
    // ids outside the range (0, 28, 100), which get a record without a texture.
    const Case cases[] = {{0, nullptr},    {1, "asphalt031"}, {22, "metal049a"},
                          {23, nullptr},   {24, nullptr},     {25, "roofingtiles013a"},
                          {27, "rock058"}, {28, nullptr},     {100, nullptr}};
    for (const Case &c : cases) {
        // The list starts with one default record, so that appending (size 2, new record at index
        // 1) can be told from overwriting or clearing.
        std::vector<MaterialDef> out{MaterialDef{}};
        CodedMaterial record{"Probe", "Test", c.id, {0.5f, 0.5f, 0.5f}, 0.7f, 0};
        coded_material_textures(std::span(&record, 1), out);
        ASSERT_EQ(out.size(), 2u) << "appends after what the list holds";
        EXPECT_EQ(out[1].id, c.id);
        EXPECT_EQ(out[1].name, "Probe");
        EXPECT_EQ(out[1].roughness, 0.7f);
        if (c.set) {
            // The conditional yields a std::string, so the names are compared by content, and a
            // missing texture reads as "none" where a dereference would be undefined.
            EXPECT_EQ(out[1].texture ? out[1].texture->set : "none", c.set) << c.id;
        } else {
            EXPECT_FALSE(out[1].texture.has_value()) << c.id;
        }
    }
}

// The blocks join without gaps from 100 to 254, so each of the 155 library ids is checked once.
// When adding an id, extend a block or add one, and keep the metallic ranges below in step.
TEST(MaterialsList, LibraryRecordsFollowTheEntryRules) {
    struct Block {
        // Both ends are inclusive.
        MaterialId first, last;
        const char *category;
    };
    const Block blocks[] = {
        {100, 106, "Roads"},  {107, 115, "Concrete"},       {116, 129, "Paving"},
        {130, 142, "Bricks"}, {143, 160, "Tiles & marble"}, {161, 167, "Plaster"},
        {168, 189, "Wood"},   {190, 212, "Metal"},          {213, 218, "Facades"},
        {219, 222, "Grass"},  {223, 235, "Ground"},         {236, 240, "Gravel"},
        {241, 248, "Rock"},   {249, 254, "Roofs"},
    };
    for (const Block &b : blocks) {
        for (MaterialId id = b.first; id <= b.last; ++id) {
            const MaterialDef &m = builtin(id);
            EXPECT_EQ(m.category, b.category) << id;
            EXPECT_EQ(m.roughness, 1.0f) << id;
            // The category doesn't settle this value: within "Metal", 190-196 and 202-210 have
            // 0.8, 197-201 have 0.3, and 211 and 212 have 0 like the non-metals.
            float metallic = (id >= 190 && id <= 196) || (id >= 202 && id <= 210) ? 0.8f
                             : id >= 197 && id <= 201                             ? 0.3f
                                                                                  : 0.0f;
            EXPECT_EQ(m.metallic, metallic) << id;
            // Fatal, because the texture is dereferenced from here on.
            ASSERT_TRUE(m.texture) << id;
            EXPECT_EQ(m.texture->tint, rgb(1, 1, 1)) << id;
            // The set name must be the display name in lower case without spaces: "Asphalt 025 C"
            // gives "asphalt025c".
            std::string set;
            // The cast to unsigned char is needed because std::tolower is undefined for negative
            // values other than EOF, and char may be signed.
            for (char ch : m.name)
                if (ch != ' ')
                    set += static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
            EXPECT_EQ(m.texture->set, set) << id;
        }
    }
}

TEST(MaterialsList, LibrarySamplesHaveTheirNameAndTile) {
    struct Case {
        MaterialId id;
        const char *name;
        float tile;
    };
    // Tiles are compared exactly, so the value read from the text must be the same float as the
    // literal, for 1.15 as much as for 4.
    const Case cases[] = {
        {100, "Asphalt 010", 4},
        {101, "Asphalt 025 C", 4},
        {104, "Asphalt 023 S", 1.25f},
        {113, "Concrete 046", 2.4f},
        {116, "Paving Stones 070", 1.15f},
        {125, "Paving Stones 099", 2},
        {127, "Paving Stones 122", 3},
        {129, "Pathway 001", 4},
        {131, "Bricks 060", 1.05f},
        {140, "Bricks 008", 1.65f},
        {143, "Tiles 107", 1},
        {145, "Tiles 074", 2.1f},
        {158, "Granite 002 B", 1.5f},
        {160, "Travertine 005", 1.2f},
        {174, "Wood Floor 051", 1.8f},
        {182, "Wood 066", 0.4f},
        {189, "Painted Wood 008 C", 1.5f},
        {212, "Rust 006", 2},
        {217, "Facade 005", 6},
        {218, "Facade 018 A", 4},
        {224, "Ground 048", 1.4f},
        {235, "Snow 006", 2.5f},
        {240, "Gravel 020", 0.8f},
        {247, "Rocks 011", 3},
        {248, "Rocks 022", 0.5f},
        {249, "Roofing Tiles 006", 3.2f},
        {253, "Roofing Tiles 012 A", 2.9f},
        {254, "Thatched Roof 001 A", 2},
    };
    for (const Case &c : cases) {
        const MaterialDef &m = builtin(c.id);
        EXPECT_EQ(m.name, c.name) << c.id;
        // A missing texture reads as -1, which no row expects, so it fails without a null
        // dereference.
        EXPECT_EQ(m.texture ? m.texture->tile : -1.0f, c.tile) << c.id;
    }
    // One record compared in full. Its roughness of 1 and white tint have no key in the library
    // text, so they are set when an entry is turned into a record.
    EXPECT_EQ(builtin(100), (MaterialDef{100, "Asphalt 010", "Roads", rgb(0.255, 0.259, 0.279), 1,
                                         0, TextureRef{"asphalt010", 4, rgb(1, 1, 1)}}));
    EXPECT_EQ(builtin(254).category, "Roofs");
    EXPECT_EQ(builtin(254).texture->set, "thatchedroof001a");
}

TEST(MaterialsList, TellingColoursWithTheLightestAndDarkest) {
    struct Case {
        MaterialId id;
        Rgb color;
    };
    const Case cases[] = {
        {100, rgb(0.255, 0.259, 0.279)}, {143, rgb(0.972, 0.972, 0.972)},
        {241, rgb(0.062, 0.102, 0.116)}, {234, rgb(0.872, 0.935, 0.988)},
        {195, rgb(0.892, 0.692, 0.03)},  {197, rgb(0.962, 0.24, 0.236)},
        {142, rgb(0.119, 0.33, 0.471)},
    };
    for (const Case &c : cases)
        EXPECT_EQ(builtin(c.id).color, c.color) << c.id;

    // Lightness is the plain sum of the channels, without weights: 143 gives 2.916, 234 gives
    // 2.795 and 241 gives 0.28.
    auto sum = [](const MaterialDef &m) { return m.color[0] + m.color[1] + m.color[2]; };
    for (const MaterialDef &m : builtin_material_library()) {
        // The two extremes hold among the library materials; the coded ones are left out of the
        // comparison.
        if (m.id < 100)
            continue;
        for (float ch : m.color) {
            EXPECT_GE(ch, 0.0f) << m.id;
            EXPECT_LE(ch, 1.0f) << m.id;
        }
        // The comparison is strict, so the extreme must skip itself, and a tie with another
        // material fails.
        if (m.id != 143) {
            EXPECT_LT(sum(m), sum(builtin(143))) << m.id << " is lighter than Tiles 107";
        }
        if (m.id != 241) {
            EXPECT_GT(sum(m), sum(builtin(241))) << m.id << " is darker than Rock 035";
        }
    }
}

TEST(MaterialsLookup, FindsOnlyBuiltinIds) {
    for (MaterialId id : {1u, 23u, 27u, 100u, 177u, 254u}) {
        const MaterialDef *m = find_builtin_material(id);
        ASSERT_NE(m, nullptr) << id;
        EXPECT_EQ(m->id, id);
        const std::vector<MaterialDef> &list = builtin_material_library();
        // Shows that the result is an element of the shared list and not a copy. The end pointer
        // is exclusive.
        EXPECT_TRUE(m >= list.data() && m < list.data() + list.size()) << "points into the list";
    }
    // Wrong hits are collected first, so that a broken lookup gives one failure with a count and
    // not one for each of the 818 ids tried.
    std::vector<MaterialId> found;
    for (MaterialId id = 0; id < 1000; ++id)
        if ((id == 0 || (id >= 28 && id <= 99) || id >= 255) && find_builtin_material(id))
            found.push_back(id);
    EXPECT_TRUE(found.empty()) << found.size() << " ids outside 1-27 and 100-254 found";
    // Tested through the constant, so the check follows if its value changes.
    EXPECT_EQ(find_builtin_material(first_map_material_id), nullptr);
}

// A document's lookup takes the first of its own materials with the id, else the built-in one;
// the index made once for a load answers alike.
TEST(MaterialsLookup, MapMaterialsComeFirstByScanAndByIndex) {
    struct Case {
        MaterialId id;
        const char *name; // null: none found
    };
    auto check = [](const MapDoc &d, std::initializer_list<Case> cases) {
        // Built anew in each call, because the document's materials are replaced between the two
        // calls below.
        const MaterialIndex index(d);
        for (const Case &c : cases) {
            const MaterialDef *scanned = find_material(d, c.id);
            // Compares addresses, so with two materials of the same id the index must pick the
            // very record that the scan picks.
            EXPECT_EQ(index.find(c.id), scanned) << c.id;
            if (!c.name) {
                EXPECT_EQ(scanned, nullptr) << c.id;
                continue;
            }
            ASSERT_NE(scanned, nullptr) << c.id;
            EXPECT_EQ(scanned->name, c.name) << c.id;
        }
    };
    MapDoc d = empty_map_document();
    // Without materials of its own the document answers from the built-in list; the ids lie around
    // the edges of both ranges.
    check(d, {{0, nullptr},
              {1, "Asphalt"},
              {28, nullptr},
              {99, nullptr},
              {254, "Thatched Roof 001 A"},
              {255, nullptr},
              {999, nullptr},
              {1000, nullptr}});

    MaterialDef first{1000, "First", "C", {0, 0, 0}, 1, 0, {}};
    // The copies share id 1000 until changed. "Second" keeps it and so becomes a duplicate, while
    // "Own asphalt" takes the built-in id 1.
    MaterialDef second = first, third = first, asphalt = first;
    second.name = "Second";
    third.id = 1001;
    third.name = "Third";
    asphalt.id = 1;
    asphalt.name = "Own asphalt";
    // Order matters: "First" stands before "Second" and wins id 1000. "Own asphalt" stands last
    // and still hides built-in 1, while id 2 falls through to the built-in list.
    d.materials = {first, second, third, asphalt};
    check(d, {{1, "Own asphalt"},
              {2, "Worn asphalt"},
              {1000, "First"},
              {1001, "Third"},
              {1002, nullptr}});
}

TEST(MaterialsText, IsTheAssetFileByteForByte) {
    // Binary mode is needed because text mode on Windows turns CR LF into LF, and the bytes would
    // no longer match.
    std::ifstream in(std::string(VELBASE_ASSETS) + "/material_library.json", std::ios::binary);
    ASSERT_TRUE(in) << "assets/material_library.json";
    std::stringstream bytes;
    bytes << in.rdbuf();
    EXPECT_EQ(bytes.str(), std::string(material_library_text));
    // Pins the size as well, since an edit made to both the asset and the embedded text would pass
    // the comparison above.
    EXPECT_EQ(material_library_text.size(), 24787u);
}

TEST(MaterialsText, IsCrLfJsonInTheFixedLayout) {
    const std::string_view text = material_library_text;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // As a signed char, a byte of 0x80 or more would be negative and slip through the check
        // below.
        unsigned char ch = static_cast<unsigned char>(text[i]);
        ASSERT_LT(ch, 0x80u) << "ASCII only, at " << i;
        if (ch == '\r') {
            ASSERT_TRUE(i + 1 < text.size() && text[i + 1] == '\n') << "bare CR at " << i;
        }
        if (ch == '\n') {
            ASSERT_TRUE(i > 0 && text[i - 1] == '\r') << "bare LF at " << i;
        }
    }
    const std::vector<std::string> lines = text_lines(text);
    // Two bracket lines plus 155 entries of 13 lines make 2017. Fatal, since the indexes below
    // rely on it.
    ASSERT_EQ(lines.size(), 2u + 155u * 13u);
    EXPECT_EQ(lines.front(), "[");
    EXPECT_EQ(lines.back(), "]") << "nothing, not even a line end, after the bracket";

    // Requires a digit, a point and one to three decimals, so a bare 1 fails. It would admit 1.5;
    // the upper limit is checked on the records that were read.
    const char *channel = R"([01]\.\d{1,3})";
    // One pattern for each line of an entry, in order. Those with the "re" delimiter contain a
    // parenthesis followed by a quote, which would end a plain raw string.
    const std::regex shape[13] = {
        std::regex(R"(\{)"),
        std::regex(R"("id": (\d+),)"),
        std::regex(R"re("set": "([a-z0-9]+)",)re"),
        std::regex(R"re("name": "([A-Za-z0-9 ]+)",)re"),
        std::regex(R"("category": "[A-Za-z& ]+",)"),
        std::regex(R"("color": \[)"),
        std::regex(std::string(channel) + ","),
        std::regex(std::string(channel) + ","),
        std::regex(channel),
        std::regex(R"(\],)"),
        std::regex(R"("tile": (\d+(\.\d+)?),)"),
        std::regex(R"("metallic": \d\.\d)"),
        std::regex(R"(\},?)"),
    };
    std::set<int> point_zero; // whole tiles written with ".0"
    for (int k = 0; k < 155; ++k) {
        for (int l = 0; l < 13; ++l) {
            const std::string &line = lines[1 + 13 * k + l];
            std::smatch m;
            ASSERT_TRUE(std::regex_match(line, m, shape[l])) << "entry " << k << ": " << line;
            if (l == 1) {
                EXPECT_EQ(std::stoi(m[1]), 100 + k);
            }
            if (l == 10 && m[1].str().ends_with(".0"))
                point_zero.insert(100 + k);
        }
        // The last line of an entry. Its pattern leaves the comma optional; this settles that just
        // the final entry goes without.
        EXPECT_EQ(lines[13 + 13 * k], k == 154 ? "}" : "},") << "entry " << k;
    }
    // "2.0" and "2" read as the same number, so this spelling can be checked in the text alone.
    EXPECT_EQ(point_zero, (std::set<int>{125, 127, 128, 129, 130, 139, 143, 218}));
    EXPECT_TRUE(text.starts_with("[\r\n{\r\n\"id\": 100,\r\n\"set\": \"asphalt010\",\r\n"
                                 "\"name\": \"Asphalt 010\",\r\n\"category\": \"Roads\",\r\n"
                                 "\"color\": [\r\n0.255,\r\n0.259,\r\n0.279\r\n],\r\n"
                                 "\"tile\": 4,\r\n\"metallic\": 0.0\r\n},\r\n{\r\n"));
}

TEST(MaterialsText, ReadAcceptsOnlyAnArrayOfWholeEntries) {
    // The entry is 108 characters long, which the columns in the messages depend on. After "[" it
    // fills columns 2 to 109, the closing bracket is column 110 and any trailing text starts at
    // 111.
    const std::string entry = R"({"id": 300, "set": "s", "name": "S", "category": "C",)"
                              R"( "color": [0.5, 0.25, 1], "tile": 2.5, "metallic": 0.3})";
    struct Case {
        const char *what;
        std::string text;
        int entries; // -1: the read fails with the message
        // The default lets accepted rows leave the message out.
        std::string message = "";
    };
    // Where a row uses substr(1), it drops the entry's opening brace so that another key can go in
    // front. A duplicate key is reported at the closing brace of its entry: 12 characters of
    // prefix plus the remaining 107 give column 119.
    const Case cases[] = {
        {"white space after the bracket", "[" + entry + "] \t\r\n", 1},
        {"other text after the bracket", "[" + entry + "]x", -1,
         "trailing characters at line 1 column 111"},
        {"a second value after the bracket", "[" + entry + "][]", -1,
         "trailing characters at line 1 column 111"},
        {"an empty array", "[]", 0},
        {"one object, not an array", entry, -1, "invalid type: map, expected a sequence"},
        {"an entry as its seven values", R"([[300, "s", "S", "C", [0.5, 0.25, 1], 2.5, 0.3]])", 1},
        {"an unknown key is skipped", R"([{"extra": {"a": [1]},)" + entry.substr(1) + "]", 1},
        {"a missing key",
         R"([{"id": 300, "set": "s", "name": "S", "category": "C",)"
         R"( "color": [0.5, 0.25, 1], "tile": 2.5}])",
         -1, "missing field `metallic`"},
        {"a key given twice", R"([{"id": 300,)" + entry.substr(1) + "]", -1,
         "duplicate key `id` at line 1 column 119"},
        {"a key given twice in a later entry",
         "[" + entry + R"(, {"name": "T",)" + entry.substr(1) + "]", -1,
         "duplicate key `name` at line 1 column 231"},
        {"a second entry of the wrong type", "[" + entry + ", 7]", -1,
         "invalid type: integer `7`, expected struct LibraryEntry"},
        {"broken JSON", "[" + entry, -1, "EOF while parsing a list at line 1 column 109"},
    };
    for (const Case &c : cases) {
        Result<std::vector<LibraryEntry>> got = read_library_entries(c.text);
        if (c.entries < 0) {
            ASSERT_FALSE(got.ok()) << c.what;
            EXPECT_EQ(got.error(), c.message) << c.what;
            continue;
        }
        ASSERT_TRUE(got.ok()) << c.what << ": " << got.error();
        ASSERT_EQ(static_cast<int>(got->size()), c.entries) << c.what;
        // Every accepted form of one entry must read as this same value, be it an object, a list
        // of values or an object with an unknown key. The empty array is excluded because front()
        // needs an element.
        if (c.entries == 1) {
            EXPECT_EQ(got->front(),
                      (LibraryEntry{300, "s", "S", "C", rgb(0.5, 0.25, 1), 2.5f, 0.3f}))
                << c.what;
        }
    }
}

} // namespace
