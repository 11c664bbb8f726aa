// The window layer's events turned into one input record a frame.
#include <gtest/gtest.h>

#include "velmark/app/input.h"

namespace {

using namespace velmark::app;

TEST(InputGatherer, ClicksCountOnReleaseWithoutADragAndDragsStartAndStop) {
    InputGatherer g;
    g.begin_frame();
    g.cursor(100, 100);
    g.button(0, true, 1.0);
    InputRecord pressed = g.end_frame(false);
    EXPECT_TRUE(pressed.buttons_pressed[0]);
    EXPECT_TRUE(pressed.buttons_down[0]);
    EXPECT_TRUE(pressed.clicks.empty()); // counted on release, not on press

    g.begin_frame();
    g.cursor(103, 100); // within the click distance
    g.button(0, false, 1.1);
    InputRecord released = g.end_frame(false);
    EXPECT_TRUE(released.buttons_released[0]);
    EXPECT_FALSE(released.buttons_down[0]);
    ASSERT_EQ(released.clicks.size(), 1u);
    EXPECT_EQ(released.clicks[0].count, 1);
    EXPECT_EQ(released.motion, (std::pair<double, double>{3, 0}));

    // A second click soon after and close by is a double click.
    g.begin_frame();
    g.button(0, true, 1.2);
    g.button(0, false, 1.25);
    InputRecord twice = g.end_frame(false);
    ASSERT_EQ(twice.clicks.size(), 1u);
    EXPECT_EQ(twice.clicks[0].count, 2);

    // Held across frames, moved past the click distance: a drag, and its release no click.
    g.begin_frame();
    g.button(1, true, 2.0);
    EXPECT_TRUE(g.end_frame(false).buttons_down[1]);
    g.begin_frame();
    InputRecord still_held = g.end_frame(false);
    EXPECT_TRUE(still_held.buttons_down[1]);
    EXPECT_FALSE(still_held.buttons_pressed[1]);
    g.begin_frame();
    g.cursor(120, 90);
    InputRecord dragged = g.end_frame(false);
    EXPECT_TRUE(dragged.drag_started[1]);
    EXPECT_TRUE(dragged.dragging[1]);
    EXPECT_EQ(dragged.motion, (std::pair<double, double>{17, -10}));
    g.begin_frame();
    g.button(1, false, 2.5);
    InputRecord stopped = g.end_frame(false);
    EXPECT_TRUE(stopped.drag_stopped[1]);
    EXPECT_FALSE(stopped.dragging[1]);
    EXPECT_TRUE(stopped.clicks.empty());

    // A release whose press was never seen is no click.
    g.begin_frame();
    g.button(2, false, 3.0);
    EXPECT_TRUE(g.end_frame(false).clicks.empty());
}

TEST(InputGatherer, KeysRepeatsModifiersTextAndPointer) {
    InputGatherer g;
    g.begin_frame();
    EXPECT_FALSE(g.end_frame(false).pointer); // no pointer before it enters
    g.begin_frame();
    g.cursor(5, 6);
    g.key(key::LeftControl, 0, true, false);
    g.key(key::S, mods::Ctrl, true, false);
    g.key(key::S, mods::Ctrl, false, false);
    g.text(U'é');
    g.scroll(-2);
    InputRecord in = g.end_frame(true);
    EXPECT_EQ(in.pointer, (std::pair<double, double>{5, 6}));
    ASSERT_EQ(in.keys.size(), 2u);
    EXPECT_EQ(in.keys[1].mods, mods::Ctrl);
    EXPECT_EQ(in.mods, mods::Ctrl); // the held Ctrl counts once its own press is in
    EXPECT_EQ(in.keys_held, (std::vector<int>{key::LeftControl}));
    EXPECT_EQ(in.text, U"é");
    EXPECT_EQ(in.wheel, -2);
    EXPECT_TRUE(in.text_focus);

    g.begin_frame();
    g.key(key::W, 0, true, false);
    g.key(key::W, 0, true, true);
    g.key(key::LeftControl, mods::Ctrl, false, false);
    g.cursor_inside(false);
    InputRecord next = g.end_frame(false);
    ASSERT_EQ(next.keys.size(), 2u);
    EXPECT_TRUE(next.keys[1].repeat);
    EXPECT_EQ(next.mods, 0);
    EXPECT_EQ(next.keys_held, (std::vector<int>{key::W}));
    EXPECT_FALSE(next.pointer);
}

} // namespace
