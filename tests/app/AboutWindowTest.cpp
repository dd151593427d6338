/*
 * Tests the About box: its fixed size and four controls, the icon switching to the logo while the
 * pointer is over it, and closing on any key or click. Each test runs on virtual time with no
 * current application, so windows open at once. TearDown closes every window, flushes pending
 * events, turns virtual time off and clears the quit flag, so the next test starts with no
 * windows. AboutWindow() hands back the open box while there is one, and a new box after it
 * closes.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QKeyEvent>
#include <QWidget>
#include <functional>
#include <string>
#include <vector>

#include "AboutWindow.h"
#include "Application.h"
#include "Canvas.h"
#include "Clock.h"
#include "EventLoop.h"
#include "Label.h"
#include "Picture.h"
#include "Resources.h"
#include "TargetSystemDisplay.h"
#include "Timer.h"
#include "TypeKey.h"
#include "WidgetHandle.h"
#include "Window.h"

using fw::Int32;
using fw::Ref;

namespace {

class AboutWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Virtual time starts at zero. The Timer periods in the modal test below run on this
        // clock, and TearDown disables it.
        fw::VirtualTime::Enable(0);
        fw::Application::SetCurrent(nullptr);  // windows open at once
        // The backdrop checks compare Picture references by identity. That works because the
        // picture cache returns the same object on each call, and it needs both files to load.
        ASSERT_TRUE(IconPict() && QuorvatechPict()) << "the generated pictures are missing";
    }
    void TearDown() override {
        while (fw::Window::WindowCount() > 0) fw::Window::WindowAt(0)->CloseForQuit();
        fw::EventLoop::ProcessPending();
        fw::VirtualTime::Disable();
        fw::EventLoop::ClearQuit();
    }
};

TEST_F(AboutWindowTest, IsASmallWhiteBoxWithIconNameNoticeAndBadge) {
    Ref<class AboutWindow> w = AboutWindow();
    EXPECT_EQ(w->Title(), "Zorveloについて");
    EXPECT_EQ(w->Width(), 200);
    EXPECT_EQ(w->Height(), 80);
    EXPECT_EQ(w->MinWidth(), 200);
    EXPECT_EQ(w->MaxHeight(), 80);
    EXPECT_EQ(w->Frame(), 2);
    EXPECT_FALSE(w->CloseButton());
    EXPECT_FALSE(w->Resizeable());
    EXPECT_EQ(w->BackColor(), 0xFFFFFF);

    // Each row pairs a control, reached through its typed accessor, with its expected name and
    // rectangle. Row i must match ControlAt(i), which is creation order.
    struct Place {
        fw::RectControl* control;
        const char* name;
        Int32 left, top, width, height;
    };
    const Place places[] = {
        {w->AppName().get(), "AppName", 64, 24, 100, 16},
        {w->AppCopy().get(), "AppCopy", 16, 56, 180, 16},
        {w->AppIcon().get(), "AppIcon", 16, 16, 32, 32},
        {w->TheTargetSystemDisplay().get(), "TheTargetSystemDisplay", 180, 3, 16, 8},
    };
    ASSERT_EQ(w->ControlCount(), 4);
    for (Int32 i = 0; i < 4; ++i) {
        const Place& p = places[i];
        SCOPED_TRACE(p.name);
        // A null control fails the row before its fields are read.
        ASSERT_NE(p.control, nullptr) << "a control of the wrong class";
        EXPECT_EQ(w->ControlAt(i)->Name(), p.name) << "creation order";
        EXPECT_EQ(p.control->Left(), p.left);
        EXPECT_EQ(p.control->Top(), p.top);
        EXPECT_EQ(p.control->Width(), p.width);
        EXPECT_EQ(p.control->Height(), p.height);
    }
    // The badge's right edge 4 pixels inside the box; the notice spans the
    // bottom line to the same edge; the name stands right of the icon.
    EXPECT_EQ(w->TheTargetSystemDisplay()->Left() + w->TheTargetSystemDisplay()->Width(), 196);
    EXPECT_EQ(w->AppCopy()->Left() + w->AppCopy()->Width(), 196);
    EXPECT_GT(w->AppName()->Left(), w->AppIcon()->Left() + w->AppIcon()->Width());

    EXPECT_EQ(w->AppName()->Text(), "Zorvelo 10.0.0");
    EXPECT_NE(w->AppCopy()->Text().find("Quorvatech"), std::string::npos);
    EXPECT_EQ(w->AppName()->TextSize(), 12);
    EXPECT_EQ(w->AppIcon()->Backdrop(), IconPict());
    // Asked again while w is still open, the accessor returns the same box.
    EXPECT_EQ(AboutWindow(), w) << "one box at a time";
}

TEST_F(AboutWindowTest, PointerOnTheIconShowsTheLogoAndTheLastMoveWins) {
    Ref<class AboutWindow> w = AboutWindow();
    Ref<fw::Canvas> icon = w->AppIcon();
    struct Move {
        bool enter;
        Ref<fw::Picture> shown;
    };
    // The sequence includes two enters in a row. The backdrop reflects only the latest event, so a
    // repeated enter keeps the logo.
    const Move moves[] = {{true, QuorvatechPict()}, {false, IconPict()}, {true, QuorvatechPict()},
                          {true, QuorvatechPict()}, {false, IconPict()}, {true, QuorvatechPict()}};
    for (const Move& m : moves) {
        if (m.enter)
            icon->Event_MouseEnter();
        else
            icon->Event_MouseExit();
        EXPECT_EQ(icon->Backdrop(), m.shown);
    }
    // Closed with the logo showing, the next box starts with the icon.
    w->Close();
    Ref<class AboutWindow> next = AboutWindow();
    EXPECT_NE(next, w);
    EXPECT_EQ(next->AppIcon()->Backdrop(), IconPict());
}

TEST_F(AboutWindowTest, AnyKeyOrClickDeliveredDuringShowModalClosesIt) {
    struct Case {
        const char* what;
        std::function<void(fw::Window&)> input;
    };
    // Inputs go straight to the window's handlers, but from inside the modal loop, as a timer
    // action.
    const Case cases[] = {
        {"a letter", [](fw::Window& w) { w.HandleKeyPress("x"); }},
        {"T", [](fw::Window& w) { w.HandleKeyPress("T"); }},
        {"Return", [](fw::Window& w) { w.HandleKeyPress("\r"); }},
        {"Escape", [](fw::Window& w) { w.HandleKeyPress("\x1b"); }},
        {"a click on the background", [](fw::Window& w) { w.HandleMouseDown(120, 45); }},
        {"a click in a corner", [](fw::Window& w) { w.HandleMouseDown(0, 79); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Ref<class AboutWindow> w = AboutWindow();
        int ticks = 0;
        auto script = fw::New<fw::Timer>();
        // The action fires every 100 virtual time units. The third firing delivers the input. If
        // the box is still open after the tenth, the fallback closes it and records a failure, so
        // ShowModal cannot block the test.
        script->SetPeriod(100);
        script->Action = [&] {
            if (++ticks == 3) c.input(*w);
            if (ticks > 10 && !w->IsClosed()) {
                ADD_FAILURE() << "still open";
                w->Close();
            }
        };
        // The script is armed before ShowModal blocks, because the input can only arrive from
        // inside its loop.
        script->SetMode(2);
        w->ShowModal();
        script->SetMode(0);
        EXPECT_TRUE(w->IsClosed());
        // Exactly 3 ticks shows that the input closed the box. Had it not, the fallback would have
        // run after tick 10.
        EXPECT_EQ(ticks, 3) << "closed by the input, not by the fallback";
        // Pending close work is flushed so the next case gets a fresh box.
        fw::EventLoop::ProcessPending();
    }
}

// Through the keyboard, keys that type no text (function keys, Control
// with a letter) close the box like any other; a modifier alone does not.
TEST_F(AboutWindowTest, KeysThatTypeNoTextCloseItButAModifierAloneDoesNot) {
    struct Case {
        const char* what;
        int key;
        Qt::KeyboardModifiers mods;
        const char* text;
        bool closes;
    };
    const Case cases[] = {
        {"F1", Qt::Key_F1, Qt::NoModifier, "", true},
        {"F5", Qt::Key_F5, Qt::NoModifier, "", true},
        {"F12", Qt::Key_F12, Qt::NoModifier, "", true},
        {"Print", Qt::Key_Print, Qt::NoModifier, "", true},
        {"Control+Y", Qt::Key_Y, Qt::ControlModifier, "\x19", true},
        {"a letter", Qt::Key_X, Qt::NoModifier, "x", true},
        {"Shift alone", Qt::Key_Shift, Qt::ShiftModifier, "", false},
        {"Control alone", Qt::Key_Control, Qt::ControlModifier, "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Ref<class AboutWindow> w = AboutWindow();
        // TypeKey delivers through the content widget, so the keyboard path runs from the toolkit
        // event. HandleKeyPress above only takes the text.
        TypeKey(w->ContentWidget(), c.key, c.mods, c.text);
        EXPECT_EQ(w->IsClosed(), c.closes);
        // This closes the box in the modifier-only cases, which leave it open, so every case
        // starts fresh.
        w->Close();
        fw::EventLoop::ProcessPending();
    }
}

TEST_F(AboutWindowTest, KeyAndClickHandlersReportNotHandled) {
    Ref<class AboutWindow> w = AboutWindow();
    // The handler reports the key as not handled, and the box is closed all the same. The test
    // pins both results.
    EXPECT_FALSE(w->Event_KeyDown("a"));
    EXPECT_TRUE(w->IsClosed());
    Ref<class AboutWindow> v = AboutWindow();
    EXPECT_FALSE(v->Event_MouseDown(10, 10));
    EXPECT_TRUE(v->IsClosed());
}

}  // namespace
