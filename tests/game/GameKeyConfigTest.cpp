/*
 * Tests the key-configuration view by hosting a subclass that exposes its protected state inside a
 * hidden window, with the view offset at (25, 10). Each test sets the pointer position and the
 * held keys, then calls ConfigStep. It then checks the four stored codes, the selected cell, the
 * sounds queued through a recording player and the pixels drawn into the view's offscreen frame.
 * SetUp must construct the window before it registers the application, and it installs the
 * recording player before any step runs.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <vector>

#include "Appl.h"
#include "Clock.h"
#include "EventLoop.h"
#include "GameKeyConfig.h"
#include "Graphics.h"
#include "Keyboard.h"
#include "Picture.h"
#include "Resources.h"
#include "Sound.h"
#include "RecordingPlayer.h"
#include "SoundPlayer.h"
#include "Window.h"

using fw::Int32;
using fw::Ref;

namespace {

// Lifts the view's protected selection state into public reach, and hands out the offscreen
// picture so tests can compare drawn pixels.
class ViewProbe : public GameKeyConfig {
public:
    using GameKeyConfig::ItsKeyIndex;
    using GameKeyConfig::PrevKeyCode;
    const Ref<fw::Picture>& Frame() const { return OffscreenPicture; }
};

// The view where the dialog puts it, so that the pointer's window
// coordinates must be turned into the view's own.
constexpr Int32 ViewLeft = 25;
// Point adds this offset to every position, so test cases are written in view coordinates.
constexpr Int32 ViewTop = 10;

class ConfigWindow : public fw::Window {
public:
    // Made together with the window, so the fixture can read it straight after Construct.
    Ref<ViewProbe> view = fw::New<ViewProbe>();

protected:
    void Layout() override {
        SetWidth(150);
        SetHeight(120);
        // 150 x 120 is enough room for the 100 x 100 view at (25, 10).
        SetVisible(false);
    }
    void CreateControls() override {
        view->SetLeft(ViewLeft);
        view->SetTop(ViewTop);
        view->SetWidth(100);
        view->SetHeight(100);
        // The offscreen is made once the view exists, so SetUp can assert it is available and
        // Frame matches the view's 100 x 100 size.
        view->Created = [v = view.get()] { v->CreateOffscreen(8, true); };
        AddControl(view, "TheKeyConfig");
    }
};

class GameKeyConfigTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Key state is global, so keys held in an earlier test would otherwise leak into this one.
        fw::Keyboard::ClearKeyState();
        // Without a registered application the window opens at once.
        fw::Application::SetCurrent(nullptr);
        window = fw::New<ConfigWindow>();
        // Constructed while no application is current, so the window opens here instead of waiting
        // for a loop.
        window->Construct();
        view = window->view;
        app = fw::New<Appl>();
        fw::Application::SetCurrent(app);
        player = fw::New<RecordingPlayer>();
        // Every sound the view queues goes through this player, and the test reads it back from
        // pushed and priorities.
        app->ItsSoundPlayer = player;
        ASSERT_TRUE(view->RefOffscreenAvail());
        // The view draws from KeyConfigPict and beeps with BeepSnd, so without them every later
        // check would fail for an unrelated reason.
        ASSERT_TRUE(KeyConfigPict() && BeepSnd()) << "the generated pictures and sounds are missing";
    }

    void TearDown() override {
        fw::Keyboard::ClearKeyState();
        fw::Window::ClearSimulatedMousePosition();
        window->Close();
        // Pending events from Close run before the application is unregistered.
        fw::EventLoop::ProcessPending();
        fw::Application::SetCurrent(nullptr);
    }

    // The pointer at a position of the view.
    void Point(Int32 x, Int32 y) { fw::Window::SimulateMousePosition(ViewLeft + x, ViewTop + y); }

    // Replaces the whole set of held keys, so Hold({}) releases everything.
    void Hold(std::initializer_list<Int32> codes) {
        fw::Keyboard::ClearKeyState();
        for (Int32 c : codes) fw::Keyboard::SetKeyState(c, true);
    }

    // Index order 0..3 matches the cell tests: left, right, down, up.
    std::vector<Int32> Codes() {
        return {view->GetKeyCode(0), view->GetKeyCode(1), view->GetKeyCode(2), view->GetKeyCode(3)};
    }

    Ref<Appl> app;
    Ref<RecordingPlayer> player;
    Ref<ConfigWindow> window;
    Ref<ViewProbe> view;
};

TEST_F(GameKeyConfigTest, OpensWithTheArrowKeysAndNoCell) {
    EXPECT_THAT(Codes(), testing::ElementsAre(123, 124, 125, 126));
    // A value of -1 means no cell is selected and no key was seen on the last scan.
    EXPECT_EQ(view->ItsKeyIndex, -1);
    EXPECT_EQ(view->PrevKeyCode, -1);
    EXPECT_EQ(view->Frame()->Width(), 100);
    EXPECT_EQ(view->Frame()->Height(), 100);
}

// The cells are 20 x 20 squares of a cross: left at (20..39, 40..59), right at (60..79, 40..59),
// down at (40..59, 60..79) and up at (40..59, 20..39). A case such as 39 lies inside and 19 lies
// outside.
TEST_F(GameKeyConfigTest, PointerSelectsTheCellUnderIt) {
    struct Case {
        Int32 x, y, index;
    };
    const Case cases[] = {
        {20, 40, 0}, {39, 59, 0},                // left cell, both corners
        {60, 40, 1}, {79, 59, 1},                // right
        {40, 60, 2}, {59, 79, 2},                // down
        {40, 20, 3}, {59, 39, 3},                // up
        {19, 40, -1}, {80, 59, -1},              // just outside left and right
        {40, 19, -1}, {40, 80, -1},              // just outside up and down
        {40, 40, -1}, {20, 20, -1}, {79, 79, -1}, // the centre and corners of the cross
        {-5, -5, -1}, {200, 50, -1},             // outside the view
    };
    for (const Case& c : cases) {
        Point(c.x, c.y);
        view->ConfigStep();
        EXPECT_EQ(view->ItsKeyIndex, c.index) << c.x << ", " << c.y;
    }
}

TEST_F(GameKeyConfigTest, HeldKeyIsAssignedOnceWithOneBeep) {
    Point(20, 40);  // left
    Hold({0});
    // Five steps with key 0 held still produce one assignment and one beep, because PrevKeyCode
    // remembers the key and repeats are ignored.
    for (int i = 0; i < 5; ++i) view->ConfigStep();
    EXPECT_THAT(Codes(), testing::ElementsAre(0, 124, 125, 126));
    EXPECT_THAT(player->pushed, testing::ElementsAre(BeepSnd().get()));
    EXPECT_THAT(player->priorities, testing::ElementsAre(5));

    // Still held on the right cell: nothing new.
    Point(70, 50);
    view->ConfigStep();
    EXPECT_THAT(Codes(), testing::ElementsAre(0, 124, 125, 126));
    EXPECT_EQ(player->pushed.size(), 1u);

    // Released and pressed again: assigned to right.
    Hold({});
    // Releasing every key resets PrevKeyCode to -1, so the same key counts as a new press.
    view->ConfigStep();
    EXPECT_EQ(view->PrevKeyCode, -1);
    Hold({0});
    view->ConfigStep();
    EXPECT_THAT(Codes(), testing::ElementsAre(0, 0, 125, 126)) << "the same key may serve two directions";
    EXPECT_EQ(player->pushed.size(), 2u);
}

TEST_F(GameKeyConfigTest, NoKeyHeldChangesNothing) {
    Point(50, 30);  // up
    for (int i = 0; i < 3; ++i) view->ConfigStep();
    EXPECT_THAT(Codes(), testing::ElementsAre(123, 124, 125, 126));
    EXPECT_TRUE(player->pushed.empty());
    EXPECT_EQ(view->PrevKeyCode, -1);
}

TEST_F(GameKeyConfigTest, KeyPressedOutsideTheCrossIsTakenOnTheFirstTickOnACell) {
    Point(5, 5);
    Hold({49});
    view->ConfigStep();
    // Off the cells no keys are scanned, so the held 49 is not yet remembered.
    EXPECT_EQ(view->PrevKeyCode, -1) << "no scan off the cells";
    Point(50, 70);  // down
    view->ConfigStep();
    EXPECT_THAT(Codes(), testing::ElementsAre(123, 124, 49, 126));

    // Back off the cells and on again with the same key: the last scan saw it.
    Point(5, 5);
    view->ConfigStep();
    Point(50, 30);  // up
    view->ConfigStep();
    // The scan on the down cell left PrevKeyCode at 49, and the scan off the cells did not clear
    // it, so reaching up with 49 still held assigns nothing.
    EXPECT_THAT(Codes(), testing::ElementsAre(123, 124, 49, 126));
    EXPECT_EQ(player->pushed.size(), 1u);
}

TEST_F(GameKeyConfigTest, LowestHeldCodeWins) {
    Point(30, 50);  // left
    Hold({50});
    view->ConfigStep();
    EXPECT_EQ(view->GetKeyCode(0), 50);
    Hold({10, 50});
    view->ConfigStep();
    // With {10, 50} held the lowest code, 10, wins; later {127, 126} gives 126. Each change counts
    // as a new key, which makes four beeps.
    EXPECT_EQ(view->GetKeyCode(0), 10);
    Hold({50});
    view->ConfigStep();
    EXPECT_EQ(view->GetKeyCode(0), 50);
    Hold({127, 126});
    view->ConfigStep();
    EXPECT_EQ(view->GetKeyCode(0), 126);
    EXPECT_EQ(player->pushed.size(), 4u);
}

TEST_F(GameKeyConfigTest, StoresAnyCodesItIsGiven) {
    view->SetKeyCode(500, -7, 2147483647, 0);
    EXPECT_THAT(Codes(), testing::ElementsAre(500, -7, 2147483647, 0));
    // Codes are stored unchecked, while an index outside 0..3 reads as -1.
    EXPECT_EQ(view->GetKeyCode(4), -1);
    EXPECT_EQ(view->GetKeyCode(-1), -1);
    view->SetKeyCode(123, 124, 125, 126);
    EXPECT_THAT(Codes(), testing::ElementsAre(123, 124, 125, 126));
}

TEST_F(GameKeyConfigTest, CellUnderThePointerIsDrawnHighlighted) {
    const fw::Picture& pict = *KeyConfigPict();
    struct Case {
        Int32 pointX, pointY;
        Int32 cellX, cellY;  // -1: none
    };
    // The first case is off the view, so no cell is lit and the whole frame must match the
    // picture's top half.
    const Case cases[] = {{-10, -10, -1, -1}, {25, 45, 20, 40}, {65, 45, 60, 40}, {45, 65, 40, 60}, {45, 25, 40, 20}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.pointX << ", " << c.pointY);
        Point(c.pointX, c.pointY);
        view->ConfigStep();
        const fw::Picture& frame = *view->Frame();
        int bad = 0;
        for (Int32 y = 0; y < 100; ++y) {
            for (Int32 x = 0; x < 100; ++x) {
                const bool inCell = c.cellX >= 0 && x >= c.cellX && x < c.cellX + 20 && y >= c.cellY && y < c.cellY + 20;
                // A lit cell is copied from the picture's lower half, 100 rows down, and every
                // other pixel from the upper half.
                const Int32 expected = inCell ? pict.Pixel(x, y + 100) : pict.Pixel(x, y);
                if (frame.Pixel(x, y) != expected) ++bad;
            }
        }
        EXPECT_EQ(bad, 0);
    }
}

}  // namespace
