// The pending cross-section edit: exactly one step per edit of a road or a segment, none for an
// edit that ends where it began, and the pick that follows its list.
#include "velmark/editor/profile_edit.h"

#include <gtest/gtest.h>

#include "tests/velmark/tool_driver.h"

namespace velmark::profile_edit {
namespace {

using velbase::Profile;
using velbase::ProfileTarget;
using viewport2d::CrossSectionPick;
using viewport2d::CrossSectionRow;
namespace target = velbase::profile_target;

// A road of three points, so it has the segments 0 and 1, with two strips and one edge in its
// profile. The counts in the tests below start from these.
struct ProfileRig : testing::ToolRig {
    std::uint64_t road = 0;
    ProfileRig() {
        road = testing::put_road(editor.doc, {{0, 0}, {20, 0}, {40, 0}});
        velbase::Polyline &r = editor.doc.polylines.back();
        r.profile.strips.push_back({velbase::StripKind::Solid, 2, 0.2, std::nullopt});
        r.profile.edges.push_back({velbase::Side::Right, velbase::EdgeKind::Wall, 1, 0.3, {}});
        // The road was written directly into the document, so a copy of the whole is opened as a
        // new map. The reference r must not be used after this, as the document it pointed into
        // has been replaced.
        editor::set_document(editor, velbase::MapDoc(editor.doc));
    }
    // Finds the road anew on each call, so that it stays right when the document or its list of
    // roads has been replaced. It needs at least one road.
    velbase::Polyline &the_road() { return editor.doc.polylines.back(); }
    ProfileTarget road_target() const { return target::Road{velbase::PolyId{road}}; }
    ProfileTarget segment(std::uint64_t i) const {
        return target::Segment{velbase::PolyId{road}, i};
    }
};

// Segment 0 has an empty override and falls back to the road's profile, segment 1 has its own.
// Index 2 is past the last segment, and an unknown road id gives nothing rather than some other
// road.
TEST(EffectiveProfile, TheOwnCrossSectionOrTheRoadsAndNoneOutOfRange) {
    ProfileRig rig;
    Profile own = rig.the_road().profile;
    own.strips[0].width = 9;
    rig.the_road().overrides = {std::nullopt, own};
    const auto &roads = rig.editor.doc.polylines;
    EXPECT_EQ(effective_profile(roads, rig.road_target()), rig.the_road().profile);
    EXPECT_EQ(effective_profile(roads, rig.segment(0)), rig.the_road().profile);
    EXPECT_EQ(effective_profile(roads, rig.segment(1)), own);
    EXPECT_EQ(effective_profile(roads, rig.segment(2)), std::nullopt);
    EXPECT_EQ(effective_profile(roads, target::Road{velbase::PolyId{rig.road + 100}}),
              std::nullopt);
}

TEST(RemoveProfileElement, KeepsTheLastStripAndIgnoresIndicesPastTheEnd) {
    struct Case {
        CrossSectionRow row;
        std::size_t index;
        bool removed;
        std::size_t strips, edges;
    };
    // Index 2 is one past the last strip and index 1 one past the last edge; both must leave the
    // profile as it was. A Prop row removes neither a strip nor an edge.
    const Case cases[] = {
        {CrossSectionRow::Strip, 0, true, 1, 1},  {CrossSectionRow::Strip, 2, false, 2, 1},
        {CrossSectionRow::Edge, 0, true, 2, 0},   {CrossSectionRow::Edge, 1, false, 2, 1},
        {CrossSectionRow::Prop, 0, false, 2, 1},
    };
    ProfileRig rig;
    for (const Case &c : cases) {
        // A fresh copy for each case, so that removals do not add up.
        Profile p = rig.the_road().profile;
        EXPECT_EQ(remove_profile_element(p, c.row, c.index), c.removed) << int(c.row) << c.index;
        EXPECT_EQ(p.strips.size(), c.strips);
        EXPECT_EQ(p.edges.size(), c.edges);
    }
    Profile one = rig.the_road().profile;
    one.strips.resize(1);
    // Index 0 is valid here and still refused, because a profile must keep at least one strip.
    EXPECT_FALSE(remove_profile_element(one, CrossSectionRow::Strip, 0));
    EXPECT_EQ(one.strips.size(), 1u);
}

// Three calls stand for three frames of one drag. Each writes its width into the document at once
// but records nothing; the commit then makes a single step from the state before the first call to
// the last.
TEST(PendingProfileEdit, ALiveSegmentEditIsOneStepAndUndoGivesTheOldStyleBack) {
    ProfileRig rig;
    const velbase::MapDoc before = rig.editor.doc;
    for (double width : {8.0, 9.0, 10.0}) {
        // Starts from the road's profile, which stays as it was during the drag: a segment's edit
        // goes into its override.
        Profile p = rig.the_road().profile;
        p.strips[0].width = width;
        begin_profile_edit(rig.plan, rig.editor, rig.segment(1), p);
        rig.check_revisions();
    }
    ASSERT_TRUE(rig.plan.profile_edit);
    EXPECT_EQ(rig.steps(), 0u);
    EXPECT_EQ(rig.the_road().overrides.at(1)->strips[0].width, 10);
    commit_profile_edit(rig.plan, rig.editor);
    EXPECT_FALSE(rig.plan.profile_edit);
    EXPECT_EQ(rig.steps(), 1u);
    EXPECT_EQ(rig.last_step(), "Change segment");
    rig.undo();
    // The whole document is compared, so the override created by the edit has to be gone as well,
    // not just its width.
    EXPECT_EQ(rig.editor.doc, before);
}

// The width of 12 creates an override, and the second call goes back to the road's profile. The
// commit then finds no difference: the list of overrides is empty again, with no blank entry left,
// and the history has no step.
TEST(PendingProfileEdit, AnEditEndingOnTheRoadsOwnProfileLeavesNoOverrideAndNoStep) {
    ProfileRig rig;
    Profile p = rig.the_road().profile;
    p.strips[0].width = 12;
    begin_profile_edit(rig.plan, rig.editor, rig.segment(0), p);
    begin_profile_edit(rig.plan, rig.editor, rig.segment(0), rig.the_road().profile);
    commit_profile_edit(rig.plan, rig.editor);
    EXPECT_TRUE(rig.the_road().overrides.empty());
    EXPECT_EQ(rig.steps(), 0u);
}

TEST(PendingProfileEdit, ARoadEditIsOneCrossSectionStepAndAGoneRoadDropsIt) {
    ProfileRig rig;
    Profile p = rig.the_road().profile;
    p.edges.clear();
    begin_profile_edit(rig.plan, rig.editor, rig.road_target(), p);
    commit_profile_edit(rig.plan, rig.editor);
    EXPECT_EQ(rig.last_step(), "Change cross-section");

    // This second edit is still open when its road disappears. The commit finds no road to record,
    // clears the pending edit and leaves the count at the one step from above.
    begin_profile_edit(rig.plan, rig.editor, rig.road_target(), rig.editor.doc.polylines[0].profile);
    rig.editor.doc.polylines.clear();
    velbase::mark_changed(rig.editor.history, velbase::road_parts);
    commit_profile_edit(rig.plan, rig.editor);
    EXPECT_EQ(rig.steps(), 1u);
    EXPECT_FALSE(rig.plan.profile_edit);
}

// The live width of 5 is still pending when the strip's kind changes. It has to be recorded first:
// with both in one step, the undo would go back past the width as well and not stop at the live
// profile.
TEST(PendingProfileEdit, ADiscreteChangeRecordsTheOpenEditFirstAsItsOwnStep) {
    ProfileRig rig;
    Profile live = rig.the_road().profile;
    live.strips[0].width = 5;
    begin_profile_edit(rig.plan, rig.editor, rig.road_target(), live);
    Profile discrete = live;
    discrete.strips[1].kind = velbase::lane(velbase::Dir::Both);
    apply_profile_edit(rig.plan, rig.editor, rig.road_target(), discrete);
    EXPECT_EQ(rig.steps(), 2u);
    EXPECT_EQ(rig.the_road().profile, discrete);
    rig.undo();
    EXPECT_EQ(rig.the_road().profile, live);
}

TEST(FollowElementChange, ThePickKeepsNamingItsElement) {
    ProfileRig rig;
    struct Case {
        std::size_t picked, changed;
        std::optional<std::size_t> to;
        std::optional<std::size_t> after;
    };
    // A move counts as a removal followed by an insertion. Moving 0 to 3 with 2 picked: the
    // removal brings the pick to 1, and the insertion behind it changes nothing. Moving 4 to 0
    // with 2 picked: the removal behind it changes nothing, and the insertion in front pushes it
    // to 3.
    const Case cases[] = {
        {2, 2, std::nullopt, std::nullopt}, // the picked one removed
        {3, 1, std::nullopt, 2},            // one before it removed
        {1, 3, std::nullopt, 1},            // one after it
        {1, 1, 4, 4},                       // it moved
        {2, 0, 3, 1},                       // one from before it moved past it
        {2, 4, 0, 3},                       // one from after it moved before it
    };
    for (const Case &c : cases) {
        std::optional<CrossSectionPick> pick =
            CrossSectionPick{rig.segment(0), CrossSectionRow::Strip, c.picked};
        follow_element_change(pick, rig.segment(0), CrossSectionRow::Strip, c.changed, c.to);
        // Stays empty when the pick was dropped, so one comparison covers both outcomes.
        std::optional<std::size_t> got;
        if (pick)
            got = pick->index;
        EXPECT_EQ(got, c.after) << c.picked << " " << c.changed;
    }
    // Another list, or another road, leaves it; another target of the road drops it.
    std::optional<CrossSectionPick> pick =
        CrossSectionPick{rig.segment(0), CrossSectionRow::Edge, 1};
    // One pick goes through all three calls, so the order matters: the first two must leave it at
    // 1, and the last one clears it.
    follow_element_change(pick, rig.segment(0), CrossSectionRow::Strip, 0, std::nullopt);
    EXPECT_EQ(pick->index, 1u);
    follow_element_change(pick, target::Road{velbase::PolyId{rig.road + 1}}, CrossSectionRow::Edge,
                          0, std::nullopt);
    EXPECT_EQ(pick->index, 1u);
    follow_element_change(pick, rig.road_target(), CrossSectionRow::Edge, 0, std::nullopt);
    EXPECT_FALSE(pick);
}

} // namespace
} // namespace velmark::profile_edit
