// The cross-section card driven by row events, frame by frame: what each event does to the
// cross-section, which steps the history gets, the presets, the last strip, the requests
// carried out after the rows, live number edits, and the pick that follows its element.
#include "velmark/panels/cross_section_ui.h"

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/velmark/headless_gui.h"
#include "tests/velmark/tool_driver.h"
#include "velbase/document/materials.h"
#include "velmark/editor/profile_edit.h"
#include "velmark/tools/select_tool.h"

namespace velmark::cross_section_ui {
namespace {

using velbase::Dir;
using velbase::EdgeKind;
using velbase::Profile;
using velbase::Side;
using velbase::StripKind;
using CR = CrossSectionRow;
namespace ev = row_event;
namespace in = card_input;
namespace target = velbase::profile_target;

using Frames = std::vector<std::vector<CardInput>>;

// The index is the strip's place in the list as the frame began. Moves and removals wait until
// after the rows, so several events of one frame can all use the old numbering.
in::Row strip(std::size_t i, RowEvent e) {
    return {CR::Strip, i, std::move(e)};
}
in::Row edge(std::size_t i, RowEvent e) {
    return {CR::Edge, i, std::move(e)};
}
in::Row prop(std::size_t i, RowEvent e) {
    return {CR::Prop, i, std::move(e)};
}
// A material the document knows.
velbase::MaterialId known_material() {
    // Any entry would do, as long as the document can find it by id. The checked access throws if
    // the library has fewer than two.
    return velbase::builtin_material_library().at(1).id;
}

// Active means that the field is still held, which keeps the edit live after the frame. Pass false
// for a value that is finished at once.
ev::Number width(double v, bool active = true) {
    return {NumberField::StripWidth, v, active};
}

// A street of four strips, a wall on the left and lamps on the right, over two segments.
struct CardRig : testing::ToolRig {
    std::uint64_t road = 0;
    CardRig() {
        // Three points make two segments, with indices 0 and 1. Index 2 is therefore the first
        // that does not exist.
        road = testing::put_road(editor.doc, {{0, 0}, {20, 0}, {40, 0}});
        Profile &p = the_road().profile;
        p.strips = {{StripKind::Footpath, 2.0, 0.35, {}},
                    {StripKind::LaneForward, 3.5, 0.2, {}},
                    {StripKind::LaneBackward, 3.5, 0.2, {}},
                    {StripKind::Verge, 2.0, 0.22, {}}};
        // The sizes of the wall and the lamp differ from those a new element gets, so a test can
        // tell whether sizes were kept or replaced.
        p.edges = {{Side::Left, EdgeKind::Wall, 4.0, 0.5, {}}};
        p.props = {{Side::Right, velbase::PropKind::Lamp, 30, -0.7}};
        // The finished road is set as the editor's document from a copy, since the argument comes
        // from the very document being replaced. The reference taken above must not be used after
        // this.
        editor::set_document(editor, velbase::MapDoc(editor.doc));
        plan.roads = {road};
    }
    // Looks the road up at each call, so it stays right when an edit or an undo replaces the list.
    // It relies on the road being the last polyline.
    velbase::Polyline &the_road() { return editor.doc.polylines.back(); }
    void on_segment(std::size_t i) { plan.segment = {{road, i}}; }
    // Needs a selection that names a target, as the result is dereferenced unchecked. Tests that
    // break the selection read this beforehand.
    velbase::ProfileTarget current() const { return *profile_edit::current_target(plan); }
    // The cross-section in force for the selected road or segment, returned as a copy. A segment
    // with none of its own shows the road's, which is why the same expectations work for both.
    Profile shown() const {
        return *profile_edit::effective_profile(editor.doc.polylines, current());
    }
    // One pass of the card with the given events, followed by the rig's check of the revisions. A
    // frame with no events is meaningful too: no field is active in it, so a live edit left open
    // is closed.
    void frame(const std::vector<CardInput> &inputs) {
        run_card_frame(plan, editor, inputs);
        check_revisions();
    }
    void frames(const Frames &fs) {
        for (const auto &f : fs)
            frame(f);
    }
    std::vector<std::string> labels() const {
        std::vector<std::string> out;
        for (const auto &s : editor.history.undo_steps)
            out.push_back(s->label());
        return out;
    }
};

// Each case runs its events, compares the cross-section and the step labels, and then undoes
// everything. The outer list of a case's frames is time, the inner one holds the events of a
// single frame; events in the same frame share one step.
TEST(CrossSectionCard, RowEventsChangeTheCrossSectionInOneStepEach) {
    struct Case {
        const char *name;
        bool segment;
        Frames frames;
        std::function<void(Profile &)> expect; // from the cross-section before
        std::vector<std::string> labels;
    };
    const std::vector<std::string> road_step{"Change cross-section"};
    // A kind is chosen by its place in the menu: 0 is the lane, 1 the footpath. The lane's three
    // directions share one entry, so choosing "lane" for a one-way lane finds it already chosen
    // and keeps the direction.
    const Case cases[] = {
        {"verge to footpath takes its height, keeps its width",
         false,
         {{strip(3, ev::Kind{1})}},
         [](Profile &p) {
             p.strips[3] = {StripKind::Footpath, 2.0, 0.35, {}};
         },
         road_step},
        {"a one-way lane chosen as lane stays as it was",
         false,
         {{strip(2, ev::Kind{0})}},
         [](Profile &) {},
         {}},
        {"footpath to lane gives a two-way lane",
         false,
         {{strip(0, ev::Kind{0})}},
         [](Profile &p) {
             // The footpath's width of 2 stays, the height drops from 0.35 to the lane's 0.2, and
             // the lane starts out two-way as there is no direction to carry over.
             p.strips[0] = {StripKind::LaneBoth, 2.0, 0.2, {}};
         },
         road_step},
        {"the same on a segment is a segment step",
         true,
         {{strip(0, ev::Kind{0})}},
         [](Profile &p) {
             p.strips[0] = {StripKind::LaneBoth, 2.0, 0.2, {}};
         },
         {"Change segment"}},
        {"the direction button turns a lane",
         false,
         {{strip(1, ev::Direction{})}},
         [](Profile &p) { p.strips[1].kind = StripKind::LaneBackward; },
         road_step},
        {"three turns bring it back",
         false,
         {{strip(1, ev::Direction{})}, {strip(1, ev::Direction{})}, {strip(1, ev::Direction{})}},
         [](Profile &) {},
         {"Change cross-section", "Change cross-section", "Change cross-section"}},
        {"a direction on a footpath does nothing",
         false,
         {{strip(0, ev::Direction{})}},
         [](Profile &) {},
         {}},
        {"a material for a strip",
         false,
         {{strip(0, ev::Material{{known_material()}})}},
         [](Profile &p) { p.strips[0].material = known_material(); },
         road_step},
        {"an edited wall made a fence takes the fence's sizes",
         false,
         {{edge(0, ev::Kind{1})}},
         [](Profile &p) {
             // Both sizes are replaced even though the wall's had been edited: 4 and 0.5 would
             // make no sensible fence. Changing only the side, in the next case, leaves them
             // alone.
             p.edges[0] = {Side::Left, EdgeKind::Fence, 1.2, 0.06, {}};
         },
         road_step},
        {"only the side keeps the sizes",
         false,
         {{edge(0, ev::Side{Side::Right})}},
         [](Profile &p) { p.edges[0].side = Side::Right; },
         road_step},
        {"a lamp made a tree takes the tree's spacing and inset",
         false,
         {{prop(0, ev::Kind{1})}},
         [](Profile &p) {
             p.props[0] = {Side::Right, velbase::PropKind::Tree, 12.0, -1.2};
         },
         road_step},
        {"a new lane runs like the last lane",
         false,
         {{in::AddStrip{0}}},
         [](Profile &p) {
             // The last lane is the backward one at index 2, so its direction is taken over. The
             // new strip goes to the end of the list, after the verge, not next to that lane.
             p.strips.push_back({StripKind::LaneBackward, 3.5, 0.2, {}});
         },
         road_step},
        {"a new shoulder",
         false,
         {{in::AddStrip{4}}},
         [](Profile &p) {
             p.strips.push_back({StripKind::Shoulder, 1.5, 0.2, {}});
         },
         road_step},
        {"a right rail and a left tree",
         false,
         {{in::AddEdge{Side::Right, 2}, in::AddProp{Side::Left, 1}}},
         [](Profile &p) {
             // Two additions in one frame change two lists but make a single step, so one undo
             // takes both away.
             p.edges.push_back({Side::Right, EdgeKind::Rail, 0.8, 0.25, {}});
             p.props.push_back({Side::Left, velbase::PropKind::Tree, 12.0, -1.2});
         },
         road_step},
        {"the edge and the prop removed",
         false,
         {{edge(0, ev::Remove{}), prop(0, ev::Remove{})}},
         [](Profile &p) {
             p.edges.clear();
             p.props.clear();
         },
         road_step},
        {"a move to the left at the left end is not asked for",
         false,
         {{strip(0, ev::MoveLeft{})}, {strip(3, ev::MoveRight{})}},
         [](Profile &) {},
         {}},
        {"an event past the list's end changes nothing",
         false,
         {{strip(9, ev::Kind{1}), edge(3, ev::Remove{})}},
         [](Profile &) {},
         {}},
    };
    for (const Case &c : cases) {
        CardRig rig;
        if (c.segment)
            rig.on_segment(1);
        const velbase::MapDoc before = rig.editor.doc;
        Profile expected = rig.shown();
        // Applied to the cross-section as shown before the events, so a case needs to state just
        // the difference.
        c.expect(expected);
        rig.frames(c.frames);
        EXPECT_EQ(rig.shown(), expected) << c.name;
        EXPECT_EQ(rig.labels(), c.labels) << c.name;
        // None of these events belongs to a held field, so no live edit may remain after the last
        // frame.
        EXPECT_FALSE(rig.plan.profile_edit) << c.name;
        if (c.segment) { // the road's own cross-section is left alone
            // The edit has to give the segment a cross-section of its own; writing it to the road
            // would change the other segment too.
            EXPECT_EQ(rig.the_road().profile, before.polylines.back().profile) << c.name;
        }
        // Undoing every step must restore the whole document and not just the cross-section, which
        // also covers a segment that had no cross-section of its own before.
        while (rig.steps())
            rig.undo();
        EXPECT_EQ(rig.editor.doc, before) << c.name;
    }
}

// With no lane to take a direction from, the new one is two-way, at the standard 3.5 width.
TEST(CrossSectionCard, AddingALaneWithNoLaneGivesATwoWayOne) {
    CardRig rig;
    rig.the_road().profile.strips = {{StripKind::Footpath, 2.0, 0.35, {}}};
    rig.frame({in::AddStrip{0}});
    ASSERT_EQ(rig.shown().strips.size(), 2u);
    EXPECT_EQ(rig.shown().strips[1], (velbase::Strip{StripKind::LaneBoth, 3.5, 0.2, {}}));
}

// The lists of kinds run from left to right. With traffic on the left the forward lanes come
// first, and with traffic on the right the backward ones do. Entries with a single two-way lane
// read the same on either side.
TEST(CrossSectionCard, PresetsFollowTheTrafficSideAndKeepTheLevel) {
    const auto F = StripKind::LaneForward, B = StripKind::LaneBackward, W = StripKind::Footpath,
               M = StripKind::Median, V = StripKind::Verge, L = StripKind::LaneBoth;
    struct Case {
        std::size_t entry;
        velbase::Traffic traffic;
        std::vector<StripKind> kinds;
        std::size_t edges, props;
    };
    using velbase::Traffic;
    // The two counts are of edges and props. The rig starts with one of each, so the zeros show
    // that a preset replaces the old ones instead of adding to them.
    const Case cases[] = {
        {0, Traffic::Left, {L}, 0, 0},
        {1, Traffic::Left, {W, F, B, W}, 0, 2},
        {1, Traffic::Right, {W, B, F, W}, 0, 2},
        {2, Traffic::Left, {W, F, F, M, B, B, W}, 0, 2},
        {2, Traffic::Right, {W, B, B, M, F, F, W}, 0, 2},
        {3, Traffic::Right, {W, B, B, B, M, F, F, F, W}, 0, 2},
        {4, Traffic::Right, {L}, 2, 0},
        {5, Traffic::Left, {V, L, V}, 0, 2},
    };
    for (const Case &c : cases) {
        CardRig rig;
        rig.editor.doc.traffic = c.traffic;
        // The level is the one setting a preset has to carry over, or choosing one would drop a
        // bridge to the ground.
        rig.the_road().profile.level = velbase::level::Bridge{6.0};
        rig.frame({in::Preset{c.entry}});
        Profile p = rig.shown();
        std::vector<StripKind> kinds;
        for (const velbase::Strip &s : p.strips)
            kinds.push_back(s.kind);
        EXPECT_EQ(kinds, c.kinds) << preset_names[c.entry];
        EXPECT_EQ(p.edges.size(), c.edges) << preset_names[c.entry];
        EXPECT_EQ(p.props.size(), c.props) << preset_names[c.entry];
        EXPECT_EQ(p.level, velbase::Level(velbase::level::Bridge{6.0})) << preset_names[c.entry];
        EXPECT_EQ(rig.labels(), std::vector<std::string>{"Change cross-section"});
    }
    // The walled lane: one two-way lane between two walls.
    Profile walled = preset_profile(4, {}, velbase::Traffic::Left);
    // Starting from an empty cross-section there is no width to take over, and the lane is 7 wide.
    EXPECT_EQ(walled.strips, (std::vector<velbase::Strip>{{L, 7.0, 0.2, {}}}));
    EXPECT_EQ(walled.edges,
              (std::vector<velbase::EdgeItem>{{Side::Left, EdgeKind::Wall, 2.5, 0.3, {}},
                                              {Side::Right, EdgeKind::Wall, 2.5, 0.3, {}}}));
    // A single lane is as wide as the strips were, but at least a metre.
    for (auto [total, lane] : {std::pair{0.5, 1.0}, std::pair{9.0, 9.0}}) {
        Profile p;
        // Two strips of half the total each, so the lane's width has to come from their sum: 0.25
        // + 0.25 = 0.5 is raised to 1, while 4.5 + 4.5 = 9 is kept.
        p.strips = {{StripKind::Verge, total / 2, 0.22, {}}, {StripKind::Solid, total / 2, 3, 1}};
        p.edges = {{Side::Left, EdgeKind::Rail, 1, 1, {}}};
        EXPECT_EQ(preset_profile(0, p, velbase::Traffic::Left).strips,
                  (std::vector<velbase::Strip>{{L, lane, 0.2, {}}}))
            << total;
        EXPECT_TRUE(preset_profile(0, p, velbase::Traffic::Left).edges.empty());
    }
}

// Four strips allow three removals. The remaining two of the five attempts change nothing and
// record no step, and the strip left is the verge that was last at the start.
TEST(CrossSectionCard, TheLastStripIsKept) {
    CardRig rig;
    // one removal a frame, always of the first strip
    for (int i = 0; i < 5; ++i)
        rig.frame({strip(0, ev::Remove{})});
    EXPECT_EQ(rig.shown().strips, (std::vector<velbase::Strip>{{StripKind::Verge, 2.0, 0.22, {}}}));
    EXPECT_EQ(rig.steps(), 3u);
    // Nor is it taken by the list's own request.
    std::optional<CardFrame> frame = open_card_frame(rig.plan, rig.editor.doc);
    ASSERT_TRUE(frame);
    // Sets the request by hand, past the row event, to show that the end of the list refuses it as
    // well. The rule holds even if a row lets the request through.
    frame->remove = 0;
    end_list(*frame, CR::Strip);
    EXPECT_EQ(frame->working.strips.size(), 1u);
}

// The rows work on the old order, and a frame's move and removal follow once the list is done. If
// they ran at once, later rows of the same frame would act on the wrong strip.
TEST(CrossSectionCard, MovesAndRemovalsAreCarriedOutAfterTheRows) {
    struct Case {
        const char *name;
        std::vector<CardInput> inputs;
        std::vector<double> widths;
        std::vector<StripKind> kinds;
    };
    const auto F = StripKind::LaneForward, B = StripKind::LaneBackward, W = StripKind::Footpath,
               V = StripKind::Verge;
    // In the first case the width 5 goes to the forward lane, which is at index 1 while the rows
    // run. Then the footpath and that lane swap, which gives widths 5, 2, 3.5, 2. In the last case
    // the strips at 1 and 2 swap and the verge at 3 goes, leaving 2, 3.5, 3.5.
    const Case cases[] = {
        // the row after the moved one still names the strip that was there
        {"moved right, then its neighbour widened",
         {strip(0, ev::MoveRight{}), strip(1, width(5, false))},
         {5, 2, 3.5, 2},
         {F, W, B, V}},
        {"moved left", {strip(3, ev::MoveLeft{})}, {2, 3.5, 2, 3.5}, {W, F, V, B}},
        {"removed, then the next one re-kinded",
         {strip(0, ev::Remove{}), strip(1, ev::Kind{5})},
         {3.5, 3.5, 2},
         {StripKind::Solid, B, V}},
        {"moved and removed in one frame",
         {strip(1, ev::MoveRight{}), strip(3, ev::Remove{})},
         {2, 3.5, 3.5},
         {W, B, F}},
    };
    for (const Case &c : cases) {
        CardRig rig;
        rig.frame(c.inputs);
        std::vector<double> widths;
        std::vector<StripKind> kinds;
        for (const velbase::Strip &s : rig.shown().strips) {
            widths.push_back(s.width);
            kinds.push_back(s.kind);
        }
        EXPECT_EQ(widths, c.widths) << c.name;
        EXPECT_EQ(kinds, c.kinds) << c.name;
        // A request and a change to another row in the same frame still make one step together.
        EXPECT_EQ(rig.labels(), std::vector<std::string>{"Change cross-section"}) << c.name;
    }
}

TEST(CrossSectionCard, ADragIsOneStepWrittenLiveAndUndoneAtOnce) {
    // The same drag on the road and on a segment: the live edit has to remember which of the two
    // it began on, as the step's label depends on it.
    for (bool segment : {false, true}) {
        CardRig rig;
        if (segment)
            rig.on_segment(0);
        const velbase::MapDoc before = rig.editor.doc;
        for (double w : {4.0, 4.5, 6.0}) {
            rig.frame({strip(1, width(w))});
            // The document follows the drag at once, so the plan shows it, while the history gets
            // nothing until the field is let go.
            EXPECT_EQ(rig.shown().strips[1].width, w);
            EXPECT_EQ(rig.steps(), 0u);
        }
        rig.frame({strip(1, width(6.0))}); // held still: the field is still active
        EXPECT_TRUE(rig.plan.profile_edit);
        // No event means that no field is active, which ends the edit. All three widths end up in
        // one step, so a single undo goes back to 3.5.
        rig.frame({});
        EXPECT_EQ(rig.labels(),
                  std::vector<std::string>{segment ? "Change segment" : "Change cross-section"});
        EXPECT_EQ(rig.shown().strips[1].width, 6.0);
        rig.undo();
        EXPECT_EQ(rig.editor.doc, before);
    }
}

// What counts is the difference between the start and the end of the edit, not whether values
// changed on the way: the height goes 4, 7, 4 and closes with nothing to record.
TEST(CrossSectionCard, AValueChangedAndChangedBackRecordsNothing) {
    CardRig rig;
    const velbase::MapDoc before = rig.editor.doc;
    rig.frames({{edge(0, ev::Number{NumberField::EdgeHeight, 7, true})},
                {edge(0, ev::Number{NumberField::EdgeHeight, 4.0, true})},
                {}});
    EXPECT_EQ(rig.steps(), 0u);
    EXPECT_EQ(rig.editor.doc, before);
}

// The second frame still reports the width as held, yet picking a material closes the live edit
// first. The width becomes the first step and the material the second, so undoing once removes the
// material and keeps the width of 3.
TEST(CrossSectionCard, ADiscreteChangeDuringALiveEditIsASecondStep) {
    CardRig rig;
    rig.frame({strip(0, width(3))});
    rig.frame({strip(0, width(3)), strip(0, ev::Material{{known_material()}})});
    EXPECT_EQ(rig.steps(), 2u);
    EXPECT_FALSE(rig.plan.profile_edit);
    rig.undo();
    EXPECT_EQ(rig.shown().strips[0].width, 3);
    EXPECT_FALSE(rig.shown().strips[0].material);
}

TEST(CrossSectionCard, NumbersAreClampedToTheirRanges) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        NumberField field;
        double typed, stored;
    };
    // A number outside its range is stored as the nearest limit, so a width of 0 becomes 0.1. A
    // value that is not a number leaves the old width of 3.5. The inset may be negative, down to
    // -20.
    const Case cases[] = {
        {NumberField::StripWidth, 0, 0.1},    {NumberField::StripWidth, -4, 0.1},
        {NumberField::StripWidth, 1e9, 50},   {NumberField::StripWidth, nan, 3.5},
        {NumberField::StripHeight, -1, 0},    {NumberField::EdgeHeight, 0, 0.05},
        {NumberField::EdgeThickness, 1e9, 5}, {NumberField::PropSpacing, 0, 1.5},
        {NumberField::PropInset, -1e9, -20},  {NumberField::PropInset, 1e9, 20},
    };
    // in the order of the fields
    const std::function<double(const Profile &)> read[] = {
        [](const Profile &p) { return p.strips[1].width; },
        [](const Profile &p) { return p.strips[1].height; },
        [](const Profile &p) { return p.edges[0].height; },
        [](const Profile &p) { return p.edges[0].thickness; },
        [](const Profile &p) { return p.props[0].spacing; },
        [](const Profile &p) { return p.props[0].inset; },
    };
    for (const Case &c : cases) {
        CardRig rig;
        // Relies on the fields being declared strips first, then edges, then props; the
        // comparisons would choose the wrong list in another order.
        CR list = c.field <= NumberField::StripHeight     ? CR::Strip
                  : c.field <= NumberField::EdgeThickness ? CR::Edge
                                                          : CR::Prop;
        // Strip 1 is the one the readers above look at. There is one edge and one prop, so those
        // use 0.
        std::size_t index = list == CR::Strip ? 1 : 0;
        rig.frame({in::Row{list, index, ev::Number{c.field, c.typed, false}}});
        double stored = read[std::size_t(c.field)](rig.shown());
        EXPECT_EQ(stored, c.stored) << number_range(c.field).label << " " << c.typed;
    }
}

// The pick stores an index, not the element, so each removal or move before or across it has to
// shift that index. The picked strip here is the backward lane, and its index goes 2, 1, 2, 1.
TEST(CrossSectionCard, ThePickFollowsItsElement) {
    CardRig rig;
    rig.frame({strip(2, ev::Select{})});
    // Reads the plan anew at each call, since the frames in between change the pick.
    const auto picked = [&] { return rig.plan.cross_section_pick; };
    ASSERT_TRUE(picked());
    EXPECT_EQ(picked()->index, 2u);

    // Removing a strip in front of the pick moves the rest down by one.
    rig.frame({strip(0, ev::Remove{})});
    ASSERT_TRUE(picked());
    EXPECT_EQ(picked()->index, 1u);
    rig.frame({strip(1, ev::MoveRight{})});
    EXPECT_EQ(picked()->index, 2u);
    rig.frame({strip(1, ev::MoveRight{})}); // the neighbour moves past it
    EXPECT_EQ(picked()->index, 1u);
    // Delete in the plan now takes the strip picked at first, the backward lane.
    ASSERT_EQ(rig.shown().strips[1].kind, StripKind::LaneBackward);
    // The practical reason for following the element: with an index left at 2, this would delete
    // the verge instead of the lane.
    tools::delete_road_part(rig.plan, rig.editor);
    for (const velbase::Strip &s : rig.shown().strips)
        EXPECT_NE(s.kind, StripKind::LaneBackward);

    // Removing the picked element leaves no pick.
    rig.frame({edge(0, ev::Select{})});
    rig.frame({edge(0, ev::Remove{})});
    EXPECT_FALSE(picked());

    // A pick stays with its target: another road's card clears it.
    rig.frame({prop(0, ev::Select{})});
    // A frame without events keeps the pick as long as the target stays the same. The target then
    // changes to a segment of the same road, which is enough to clear it: index 0 there would name
    // an element of another cross-section.
    rig.frame({});
    EXPECT_TRUE(picked());
    rig.on_segment(0);
    rig.frame({});
    EXPECT_FALSE(picked());
}

TEST(CrossSectionCard, NoCardForAMissingRoadOrSegment) {
    CardRig rig;
    // Filled in while the selection is still valid, because reading the current target afterwards
    // would fail.
    rig.plan.cross_section_pick = CrossSectionPick{rig.current(), CR::Strip, 0};
    rig.plan.segment = {{rig.road, 2}};
    EXPECT_FALSE(
        run_card_frame(rig.plan, rig.editor, std::vector<CardInput>{strip(0, ev::Kind{1})}));
    rig.plan.segment.reset();
    rig.plan.roads = {rig.road + 50};
    EXPECT_FALSE(
        run_card_frame(rig.plan, rig.editor, std::vector<CardInput>{strip(0, ev::Kind{1})}));
    // One known road does not make up for a missing one in the selection.
    rig.plan.roads = {rig.road, rig.road + 50};
    EXPECT_FALSE(run_card_frame(rig.plan, rig.editor, std::vector<CardInput>{}));
    EXPECT_EQ(rig.steps(), 0u);
    // Without a card no frame is opened, so nothing touches the pick either; it is not cleared
    // along the way.
    EXPECT_TRUE(rig.plan.cross_section_pick);
}

TEST(CrossSectionCard, MenuTextsAndDirections) {
    EXPECT_EQ(add_menu_label(Side::Left, edge_kinds[0].name), "Left wall");
    EXPECT_EQ(add_menu_label(Side::Right, prop_kinds[0].name), "Right lamp post");
    // The button steps through three directions in a ring, so three clicks return to the start
    // from any of them and each can be reached.
    for (Dir d : {Dir::Forward, Dir::Backward, Dir::Both}) {
        Dir thrice = direction_look(direction_look(direction_look(d).next).next).next;
        EXPECT_EQ(thrice, d);
    }
    EXPECT_EQ(direction_look(Dir::Both).next, Dir::Forward);
    EXPECT_STREQ(direction_look(Dir::Both).hover, "Two-way (click to make it one way)");
}

// The toolkit layer over a few frames: drawn without a click, it changes nothing.
TEST(CrossSectionCard, DrawnFramesWithoutInputChangeNothing) {
    velmark_test::HeadlessGui gui{ImVec2(800, 900)};
    CardRig rig;
    // With an element picked, the card also draws that row as selected, and the drawing must leave
    // the pick as it is.
    rig.plan.cross_section_pick = CrossSectionPick{rig.current(), CR::Edge, 0};
    const velbase::MapDoc before = rig.editor.doc;
    for (int i = 0; i < 3; ++i) {
        ImGuiIO &io = ImGui::GetIO();
        // The toolkit needs a positive time step for each frame, and without a display the test
        // has to supply it.
        io.DeltaTime = 1.0f / 60;
        io.MousePos = ImVec2(-100, -100);
        ImGui::NewFrame();
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        // A fixed place and size keep the window inside the display, where its contents are really
        // drawn and not clipped away.
        ImGui::SetNextWindowSize(ImVec2(360, 900));
        ImGui::Begin("inspector", nullptr, ImGuiWindowFlags_NoDecoration);
        cross_section_section(rig.plan, rig.editor, widgets::accent::cross_section, "Cross-section",
                              std::nullopt);
        ImGui::End();
        // The draw data read below exists only after this call and stays valid until the next
        // frame begins.
        ImGui::Render();
        EXPECT_GT(ImGui::GetDrawData()->TotalVtxCount, 0);
    }
    EXPECT_EQ(rig.editor.doc, before);
    EXPECT_EQ(rig.steps(), 0u);
    EXPECT_EQ(rig.plan.cross_section_pick, (CrossSectionPick{rig.current(), CR::Edge, 0}));
}

} // namespace
} // namespace velmark::cross_section_ui
