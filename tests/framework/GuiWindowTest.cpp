/*
 * Tests window lifecycle, controls and quitting against live Qt widgets. The fixture points g_log
 * at its own log, so LoggingCanvas, OrderWindow and LoggingApp record their events in order, and
 * it clears the quit request and key state before each test. TearDown closes every window and
 * clears the current application, the simulated mouse position and virtual time, then drains
 * pending events, since all of these are process-wide. SizedWindow, AddCanvas and Grab build a
 * window, place a canvas and capture the content widget's pixels. The quitting tests run the real
 * loop through Application::Run and start each action from a zero-delay QTimer, so it fires inside
 * that loop.
 */
#include <csignal>
#include <cstdio>
#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "Application.h"
#include "Canvas.h"
#include "Clock.h"
#include "EventLoop.h"
#include "ExceptionCapture.h"
#include "Keyboard.h"
#include "Label.h"
#include "MenuBar.h"
#include "PropertyValue.h"
#include "PushButton.h"
#include "TabPanel.h"
#include "TextArea.h"
#include "Thread.h"
#include "Timer.h"
#include "UnhandledException.h"
#include "WidgetHandle.h"
#include "Window.h"

using namespace fw;

namespace {

// This is null outside a test, so Log drops events from teardown or later destruction instead of
// writing to a freed vector.
std::vector<std::string>* g_log = nullptr;
void Log(const std::string& s) {
    if (g_log) g_log->push_back(s);
}

class LoggingCanvas : public Canvas {
public:
    // The tag is the prefix of every record, so events from several windows and controls can be
    // told apart.
    explicit LoggingCanvas(std::string tag) : tag_(std::move(tag)) {}
    void Event_Open() override { Log(tag_ + " open"); }

private:
    std::string tag_;
};

class OrderWindow : public Window {
public:
    std::string tag = "w";

protected:
    // Construct calls this step first. It sets the 120 × 80 size that the test checks on the
    // content widget.
    void Layout() override {
        Log(tag + " Layout");
        SetWidth(120);
        SetHeight(80);
        SetTitle("Order");
        SetProperty("LiveResize", true);  // no meaning here: stored
        SetProperty("MacProcID", Int32(0));
    }
    void CreateControls() override {
        Log(tag + " CreateControls");
        // Two canvases are added so the log shows their opens in the order they were added.
        AddControl(New<LoggingCanvas>(tag + " A"), "A");
        AddControl(New<LoggingCanvas>(tag + " B"), "B");
    }
    void AddMenuHandlers() override { Log(tag + " AddMenuHandlers"); }
    void Event_Open() override { Log(tag + " Open"); }
};

// A second Window class, used for the per-class lookup of Implicit and to check Window's own
// property names.
class OtherWindow : public Window {};

class LoggingApp : public Application {
public:
    // Counts Event_Close so that tests can require exactly one close per run.
    int closes = 0;
    void Event_Open() override { Log("app Open"); }
    void Event_Close() override {
        ++closes;
        Log("app Close");
    }
};

class GuiWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_log = &log;
        EventLoop::ClearQuit();
        Keyboard::ClearKeyState();
    }
    void TearDown() override {
        while (Window::WindowCount() > 0) Window::WindowAt(0)->CloseForQuit();
        Application::SetCurrent(nullptr);
        Window::ClearSimulatedMousePosition();
        // Virtual time is disabled only when enabled, for the test that turns it on.
        if (VirtualTime::IsEnabled()) VirtualTime::Disable();
        EventLoop::ProcessPending();
        EventLoop::ClearQuit();
        g_log = nullptr;
    }
    std::vector<std::string> log;
};

// Renders the content widget offscreen. Callers mask pixels with 0xFFFFFF so that alpha does not
// affect the comparisons.
QImage Grab(const Ref<Window>& w) { return w->ContentWidget()->grab().toImage(); }

// A built window of the given size.
Ref<Window> SizedWindow(Int32 width, Int32 height) {
    // The size is set before Construct, so the window is built at that size.
    auto w = New<Window>();
    w->SetWidth(width);
    w->SetHeight(height);
    w->Construct();
    return w;
}

// A canvas of the given size added to w at (left, top).
Ref<Canvas> AddCanvas(const Ref<Window>& w, Int32 width, Int32 height, Int32 left = 0, Int32 top = 0) {
    auto canvas = New<Canvas>();
    canvas->SetWidth(width);
    canvas->SetHeight(height);
    canvas->SetLeft(left);
    canvas->SetTop(top);
    // Every canvas is added under the name "C".
    w->AddControl(canvas, "C");
    return canvas;
}

}  // namespace

// Construct runs Layout, CreateControls and AddMenuHandlers, then opens each control in the order
// added, and opens the window last.
TEST_F(GuiWindowTest, ConstructBuildsInOrderAndOpensControlsBeforeTheWindow) {
    auto w = New<OrderWindow>();
    w->Construct();
    const std::vector<std::string> want = {"w Layout", "w CreateControls", "w AddMenuHandlers",
                                           "w A open", "w B open", "w Open"};
    EXPECT_EQ(log, want);
    EXPECT_TRUE(w->IsOpen());
    EXPECT_TRUE(w->NativeWidget()->isVisible());
    EXPECT_EQ(w->ContentWidget()->width(), 120);
    EXPECT_EQ(w->ContentWidget()->height(), 80);
    EXPECT_EQ(std::get<bool>(w->Property("LiveResize")), true);
    EXPECT_EQ(w->ControlAs<Canvas>("B")->Name(), "B");
    EXPECT_EQ(w->ControlByName("missing"), nullptr);
    // The log length stays at six entries, which shows that no step ran a second time.
    w->Construct();  // a second call builds nothing
    EXPECT_EQ(log.size(), want.size());
}

// A misspelt name in a property record would change nothing and pass unseen:
// windows and controls refuse a name they do not know (the entries before it
// still apply, the refused one is not stored), and take the names they know
// but only keep.
TEST_F(GuiWindowTest, RecordsRefuseNamesTheTargetDoesNotKnow) {
    struct Case {
        const char* what;
        Ref<RectControl> control;
        const char* misspelt;
        const char* kept;
    };
    const Case cases[] = {
        {"canvas", New<Canvas>(), "EraseBackgrund", "EraseBackground"},
        {"label", New<Label>(), "Txet", "Selectable"},
        {"push button", New<PushButton>(), "Captoin", "Default"},
        {"tab panel", New<TabPanel>(), "SmallTab", "LockLeft"},
        {"text area", New<TextArea>(), "ScrollbarVertikal", "Styled"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The record's entries apply in order: Width is set to 40 before the misspelt name throws
        // UnknownPropertyException.
        EXPECT_THROW(ApplyRecord(*c.control, {{"Width", Int32(40)}, {c.misspelt, String("x")}}),
                     UnknownPropertyException);
        EXPECT_EQ(c.control->Width(), 40);
        // The refused name must not be stored as the String that was given.
        EXPECT_FALSE(std::holds_alternative<String>(c.control->Property(c.misspelt)));
        // Names that the control keeps without acting on are still accepted and read back
        // unchanged.
        EXPECT_NO_THROW(c.control->SetProperty(c.kept, String("k")));
        EXPECT_EQ(std::get<String>(c.control->Property(c.kept)), "k");
    }

    auto w = New<OtherWindow>();
    // Windows follow the same rule: Width 90 stays applied, "Titel" is refused and not stored, and
    // FullScreen is accepted.
    EXPECT_THROW(ApplyRecord(*w, {{"Width", Int32(90)}, {"Titel", String("x")}}), UnknownPropertyException);
    EXPECT_EQ(w->Width(), 90);
    EXPECT_FALSE(std::holds_alternative<String>(w->Property("Titel")));
    EXPECT_NO_THROW(w->SetProperty("FullScreen", false));
}

// The current application has not started, so Construct builds each window but does not open it.
// Start then raises the application's Open first and opens the windows in construction order,
// which leaves the second one in front.
TEST_F(GuiWindowTest, WindowsMadeBeforeTheApplicationOpensWaitForItsOpen) {
    auto app = New<LoggingApp>();
    Application::SetCurrent(app);
    auto first = New<OrderWindow>();
    first->tag = "1";
    first->Construct();
    auto second = New<OrderWindow>();
    second->tag = "2";
    second->Construct();
    EXPECT_FALSE(first->IsOpen());
    EXPECT_EQ(Window::WindowCount(), 2);
    app->Start();
    const std::vector<std::string> want = {
        "1 Layout", "1 CreateControls", "1 AddMenuHandlers", "2 Layout", "2 CreateControls",
        "2 AddMenuHandlers", "app Open", "1 A open", "1 B open", "1 Open", "2 A open", "2 B open", "2 Open"};
    EXPECT_EQ(log, want);
    EXPECT_EQ(Window::Front(), Ref<Window>(second));
}

TEST_F(GuiWindowTest, ImplicitReturnsTheOpenWindowOfThatClassOrANewOne) {
    // Implicit returns the open window of the exact class asked for; a different class gets a new
    // window. After the first one closes, a new open one is made.
    Ref<OrderWindow> a = Window::Implicit<OrderWindow>();
    EXPECT_EQ(Window::Implicit<OrderWindow>(), a);
    Ref<OtherWindow> other = Window::Implicit<OtherWindow>();
    EXPECT_NE(Ref<Window>(other), Ref<Window>(a));
    EXPECT_EQ(Window::WindowCount(), 2);
    a->Close();
    EXPECT_EQ(Window::WindowCount(), 1);
    Ref<OrderWindow> b = Window::Implicit<OrderWindow>();
    EXPECT_NE(b, a);
    EXPECT_TRUE(b->IsOpen());
}

// CancelClose is asked with quitting false on each Close of an open window. The refused call keeps
// the window, the accepted one raises CloseEvent once, and the third Close on a closed window asks
// nothing.
TEST_F(GuiWindowTest, CloseAsksCancelCloseAndRaisesCloseOnce) {
    auto w = New<Window>();
    w->Construct();
    bool refuse = true;
    int cancelAsked = 0, closes = 0;
    w->CancelClose = [&](bool quitting) {
        EXPECT_FALSE(quitting);
        ++cancelAsked;
        return refuse;
    };
    w->CloseEvent = [&] { ++closes; };
    w->Close();
    EXPECT_TRUE(w->IsOpen());
    EXPECT_EQ(closes, 0);
    refuse = false;
    w->Close();
    w->Close();
    EXPECT_EQ(cancelAsked, 2);
    EXPECT_EQ(closes, 1);
    EXPECT_FALSE(w->NativeWidget()->isVisible());
    EXPECT_EQ(Window::WindowCount(), 0);
    // The close box goes the same way.
    auto v = New<Window>();
    v->Construct();
    // The native close box takes the same path, so the window ends closed.
    v->NativeWidget()->close();
    EXPECT_TRUE(v->IsClosed());
}

// Virtual time makes the elapsed time exact: 10 dialog ticks of 100 ms give 1,000,000 µs. The main
// window's 33 ms timer keeps firing during the modal run, 1000 / 33 = 30 times.
TEST_F(GuiWindowTest, ShowModalReturnsWhenClosedWhileEveryTimerKeepsFiring) {
    VirtualTime::Enable();
    auto main = New<Window>();
    main->Construct();
    auto mainTimer = New<Timer>();
    main->AddControl(mainTimer, "MainTimer");
    int mainTicks = 0;
    mainTimer->Action = [&] { ++mainTicks; };
    mainTimer->SetPeriod(33);
    mainTimer->SetMode(2);

    auto dialog = New<Window>();
    dialog->SetFrame(2);
    dialog->Construct();
    auto dialogTimer = New<Timer>();
    dialog->AddControl(dialogTimer, "DialogTimer");
    int dialogTicks = 0;
    dialogTimer->Action = [&] {
        if (++dialogTicks == 10) dialog->Close();
    };
    dialogTimer->SetPeriod(100);
    dialogTimer->SetMode(2);

    const double start = Microseconds();
    dialog->ShowModal();
    EXPECT_TRUE(dialog->IsClosed());
    EXPECT_EQ(dialogTicks, 10);
    EXPECT_DOUBLE_EQ(Microseconds() - start, 1000000.0);
    EXPECT_EQ(mainTicks, 1000 / 33);
    EXPECT_TRUE(main->IsOpen());
}

TEST_F(GuiWindowTest, UpdateNowRepaintsRefreshedControlsBeforeItReturns) {
    auto w = SizedWindow(40, 30);
    auto canvas = AddCanvas(w, 20, 10, 5, 5);
    Int32 color = 0xFF0000;
    canvas->Paint = [&](Graphics& g) {
        EXPECT_EQ(g.Width(), 20);
        EXPECT_EQ(g.Height(), 10);
        g.SetForeColor(color);
        g.FillRect(0, 0, g.Width(), g.Height());
    };
    // Pending events are run first, so the first paints are counted in the baseline.
    EventLoop::ProcessPending();
    const Int32 before = canvas->PaintCount();
    w->UpdateNow();
    EXPECT_EQ(canvas->PaintCount(), before) << "nothing was refreshed";
    // The lambda reads color by reference, so the next paint fills blue.
    color = 0x0000FF;
    canvas->Refresh(false);
    EXPECT_EQ(canvas->PaintCount(), before) << "Refresh only marks the control";
    w->UpdateNow();
    EXPECT_GT(canvas->PaintCount(), before);
    QImage shot = Grab(w);
    // Pixel (10, 10) lies inside the canvas, which spans (5, 5) to (25, 15); pixel (2, 2) lies
    // outside it.
    EXPECT_EQ(shot.pixel(10, 10) & 0xFFFFFF, 0x0000FFu);
    EXPECT_NE(shot.pixel(2, 2) & 0xFFFFFF, 0x0000FFu) << "outside the canvas";
}

// Only a paint that puts the whole control on the screen says so.
TEST_F(GuiWindowTest, CanvasTellsWhetherAPaintCoversTheWholeControlOnTheScreen) {
    auto w = SizedWindow(40, 30);
    auto canvas = AddCanvas(w, 20, 10);
    std::vector<bool> whole;
    // Records PaintIsWhole during each paint call.
    canvas->Paint = [&](Graphics&) { whole.push_back(canvas->PaintIsWhole()); };
    EventLoop::ProcessPending();
    // Drops the records from the window's first paints.
    whole.clear();
    canvas->Refresh(false);
    w->UpdateNow();
    canvas->Widget()->repaint(0, 0, 5, 5);
    const std::string path = testing::TempDir() + "gui_window_canvas.png";
    ASSERT_TRUE(w->SaveImage(path));
    std::remove(path.c_str());
    // Three paints are recorded. The refreshed full paint gives true, the 5 × 5 repaint gives
    // false, and the paint for SaveImage, which does not go to the screen, gives false.
    EXPECT_EQ(whole, (std::vector<bool>{true, false, false}));
    EXPECT_FALSE(canvas->PaintIsWhole()) << "outside a paint";
}

TEST_F(GuiWindowTest, CanvasDrawsItsBackdropUnderPaintAndPaintExceptionsAreReported) {
    std::vector<std::string> reports;
    // Reports are collected in a vector; the previous handler is restored once the paint has run.
    auto old = SetUnhandledExceptionHandler([&](const std::string& m) { reports.push_back(m); });
    auto w = SizedWindow(20, 20);
    auto canvas = AddCanvas(w, 20, 20);
    // The backdrop is 4 × 4 green on a 20 × 20 canvas. Green appears at (0, 0) but not at (5, 5),
    // which shows it is not scaled. The red dot drawn at (2, 2) before the throw still shows.
    Ref<Picture> back = Picture::Create(4, 4, 32);
    back->Graphics()->SetForeColor(0x00FF00);
    back->Graphics()->FillRect(0, 0, 4, 4);
    canvas->SetBackdrop(back);
    canvas->Paint = [](Graphics& g) {
        g.SetForeColor(0xFF0000);
        g.FillRect(2, 2, 1, 1);
        throw std::runtime_error("paint failed");
    };
    w->UpdateNow();
    QImage shot = Grab(w);
    EXPECT_EQ(shot.pixel(0, 0) & 0xFFFFFF, 0x00FF00u);
    EXPECT_EQ(shot.pixel(2, 2) & 0xFFFFFF, 0xFF0000u);
    EXPECT_NE(shot.pixel(5, 5) & 0xFFFFFF, 0x00FF00u) << "the backdrop is drawn unscaled";
    SetUnhandledExceptionHandler(old);
    ASSERT_FALSE(reports.empty());
    EXPECT_NE(reports[0].find("paint failed"), std::string::npos);
    // Clears any quit request the report left, so it does not reach later tests.
    EventLoop::ClearQuit();
}

TEST_F(GuiWindowTest, TypedKeysAndMouseDownReachTheWindow) {
    auto w = New<Window>();
    w->SetWidth(50);
    w->SetHeight(50);
    w->Construct();
    std::vector<std::string> keys;
    w->KeyDown = [&](const String& k) {
        keys.push_back(k);
        return false;
    };
    std::vector<std::pair<Int32, Int32>> clicks;
    w->MouseDown = [&](Int32 x, Int32 y) {
        clicks.push_back({x, y});
        return false;
    };
    auto label = New<Label>();
    label->SetLeft(10);
    label->SetTop(10);
    label->SetWidth(30);
    label->SetHeight(10);
    w->AddControl(label, "L");

    QWidget* target = w->ContentWidget();
    // The four presses expect "t", "\x1C" for Left, "\x10" for Ctrl+Y, and nothing for Shift
    // alone.
    QKeyEvent t(QEvent::KeyPress, Qt::Key_T, Qt::NoModifier, "t");
    QCoreApplication::sendEvent(target, &t);
    QKeyEvent left(QEvent::KeyPress, Qt::Key_Left, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &left);
    QKeyEvent ctrl(QEvent::KeyPress, Qt::Key_Y, Qt::ControlModifier, "\x19");
    QCoreApplication::sendEvent(target, &ctrl);
    QKeyEvent shift(QEvent::KeyPress, Qt::Key_Shift, Qt::ShiftModifier);
    QCoreApplication::sendEvent(target, &shift);
    EXPECT_EQ(keys, (std::vector<std::string>{"t", "\x1C", "\x10"}))
        << "Ctrl+letter comes as the function-key character; Shift alone not at all";

    // A click on the window, and one on the label, reach MouseDown in window coordinates.
    for (QWidget* on : {target, label->Widget().get()}) {
        QPointF local(3, 4);
        QMouseEvent press(QEvent::MouseButtonPress, local, on->mapToGlobal(local), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(on, &press);
    }
    EXPECT_EQ(clicks, (std::vector<std::pair<Int32, Int32>>{{3, 4}, {13, 14}}));
}

TEST_F(GuiWindowTest, MousePositionIsReadableInWindowCoordinates) {
    auto w = New<Window>();
    w->Construct();
    auto canvas = New<Canvas>();
    canvas->SetLeft(20);
    canvas->SetTop(30);
    w->AddControl(canvas, "C");
    // The position is given in window coordinates. The canvas at (20, 30) reports 25 and 47, the
    // same as the window, not 5 and 17.
    Window::SimulateMousePosition(25, 47);
    EXPECT_EQ(canvas->MouseX(), 25);
    EXPECT_EQ(canvas->MouseY(), 47);
    EXPECT_EQ(w->MouseX(), 25);
}

TEST_F(GuiWindowTest, TabPanelShowsOnlyTheControlsOfTheChosenTab) {
    auto w = New<Window>();
    w->SetWidth(200);
    w->SetHeight(150);
    w->Construct();
    auto panel = New<TabPanel>();
    w->AddControl(panel, "Panel");
    panel->SetTextSize(9);
    panel->SetProperty("SmallTabs", true);
    // The CR-separated definition gives three tabs. TabCaption is zero-based, so 1 is the second
    // caption.
    panel->SetProperty("TabDefinition", "目的\r操作\r解説");
    panel->SetProperty("Width", Int32(200));
    panel->SetProperty("Height", Int32(149));
    panel->SetProperty("Top", Int32(1));
    std::vector<Ref<TextArea>> areas;
    for (Int32 i = 1; i <= 3; ++i) {
        auto area = New<TextArea>();
        w->AddControl(area, "Area" + std::to_string(i));
        area->SetProperty("InitialParent", "Panel");
        area->SetProperty("ReadOnly", true);
        area->SetProperty("Text", "line one\rline " + std::to_string(i));
        // TabPanelIndex runs from 1 to 3 while the panel's value starts at 0. Value 0 shows the
        // area with index 1, and SetValue(2) shows the one with index 3.
        area->SetProperty("TabPanelIndex", i);
        area->SetProperty("Left", Int32(6));
        area->SetProperty("Top", Int32(23));
        areas.push_back(area);
    }
    EXPECT_EQ(panel->TabCount(), 3);
    EXPECT_EQ(panel->TabCaption(1), "操作");
    auto shown = [&] {
        std::vector<bool> v;
        for (auto& a : areas) v.push_back(a->Widget()->isVisible());
        return v;
    };
    EXPECT_EQ(shown(), (std::vector<bool>{true, false, false}));
    panel->SetValue(2);
    EXPECT_EQ(shown(), (std::vector<bool>{false, false, true}));
    EXPECT_EQ(areas[2]->Text(), "line one\rline 3") << "CR line breaks survive the widget";
    // The area maps to (6, 23) in the window, not (6, 24), so its Left and Top are window
    // coordinates even though the panel sits at top 1.
    EXPECT_EQ(areas[2]->Widget()->mapTo(w->ContentWidget(), QPoint(0, 0)), QPoint(6, 23));
}

TEST_F(GuiWindowTest, PushButtonActsOnClickOnlyWhileEnabled) {
    auto w = New<Window>();
    w->Construct();
    auto b = New<PushButton>();
    b->SetCaption("設定");
    b->SetWidth(40);
    b->SetHeight(20);
    w->AddControl(b, "Ok");
    int actions = 0;
    b->Action = [&] { ++actions; };
    // Push and a widget click each raise Action once, so the count is 2. While the button is
    // disabled, both are ignored.
    b->Push();
    auto* qb = static_cast<QPushButton*>(b->Widget().get());
    EXPECT_EQ(qb->text(), QString("設定"));
    qb->click();
    EXPECT_EQ(actions, 2);
    b->SetEnabled(false);
    b->Push();
    qb->click();
    EXPECT_EQ(actions, 2);
}

// Every way of quitting raises the application's Close exactly once.
TEST_F(GuiWindowTest, EveryWayOfQuittingRaisesCloseOnce) {
    struct Case {
        const char* how;
        bool expectCancelCloseQuitting;
        std::function<void(Ref<Window>)> act;
    };
    // Quit(), the Quit item and SIGTERM ask CancelClose with quitting true. Closing the last
    // window, the close box and a desktop quit ask it with false.
    const Case cases[] = {
        {"Quit()", true, [](Ref<Window>) { Application::Current()->Quit(); }},
        {"last window closed", false, [](Ref<Window> w) { w->Close(); }},
        {"close box", false, [](Ref<Window> w) { w->NativeWidget()->close(); }},
        {"Quit item", true, [](Ref<Window>) { MenuBar::PressShortcut("Cmd+Q"); }},
        // Qt asks each window to close first, as the desktop does at logout.
        {"desktop quit", false, [](Ref<Window>) { QCoreApplication::quit(); }},
        {"termination signal", true, [](Ref<Window>) { std::raise(SIGTERM); }},
    };
    for (const auto& c : cases) {
        log.clear();
        auto app = New<LoggingApp>();
        auto bar = New<MenuBar>();
        auto file = New<MenuItem>("File");
        bar->Append(file);
        auto quit = New<QuitMenuItem>("Quit");
        quit->SetName("FileQuit");
        quit->SetKeyboardShortcut("Cmd+Q");
        file->Append(quit);
        app->SetMenuBar(bar);
        app->SetAutoQuit(true);
        Application::SetCurrent(app);
        auto w = New<Window>();
        std::vector<bool> cancelArgs;
        w->CancelClose = [&](bool quitting) {
            cancelArgs.push_back(quitting);
            return false;
        };
        w->Construct();
        // The action runs from a zero-delay timer, so it happens inside the loop that Run starts.
        QTimer::singleShot(0, [&] { c.act(w); });
        app->Run();
        EXPECT_EQ(app->closes, 1) << c.how;
        EXPECT_TRUE(w->IsClosed()) << c.how;
        // Each way of quitting asks the window exactly once.
        EXPECT_EQ(cancelArgs, std::vector<bool>{c.expectCancelCloseQuitting}) << c.how;
        EXPECT_EQ(log.front(), "app Open") << c.how;
        EXPECT_EQ(log.back(), "app Close") << c.how;
        Application::SetCurrent(nullptr);
        EventLoop::ClearQuit();
    }
}

// No event runs after the loop has ended: a window closed by the quit must
// not wait for one to be freed, or its widgets would outlive Qt's own
// statics at process exit. An exception ends the run with status 1 and the
// same teardown, also when it comes while the windows open, before the loop.
TEST_F(GuiWindowTest, WindowsClosedByTheQuitAreFreedBeforeRunReturns) {
    struct Case {
        const char* how;
        std::function<void(Window&)> act;
        int status;
        bool openThrows = false;
    };
    // Runs a throwing lambda under Guard, which must end the run with status 1.
    const auto fail = [](Window&) { Guard([] { throw std::runtime_error("broken handler"); }); };
    const Case cases[] = {
        {"Quit()", [](Window&) { Application::Current()->Quit(); }, 0},
        {"last window closed", [](Window& w) { w.Close(); }, 0},
        {"exception in a handler", fail, 1},
        {"exception while the window opens", nullptr, 1, true},
    };
    for (const auto& c : cases) {
        ExceptionCapture reports;
        auto app = New<LoggingApp>();
        auto bar = New<MenuBar>();
        bar->Append(New<MenuItem>("File"));
        app->SetMenuBar(bar);
        app->SetAutoQuit(true);
        Application::SetCurrent(app);
        // The weak_ptr and the QPointer observe the window without keeping it alive. The Ref w
        // ends with the block, so only the framework holds the window.
        std::weak_ptr<Window> weak;
        QPointer<QWidget> top;
        {
            auto w = New<Window>();
            if (c.openThrows) w->Open = [] { throw std::runtime_error("broken Open"); };
            w->Construct();
            weak = w.shared();
            top = w->NativeWidget();
        }
        ASSERT_FALSE(weak.expired()) << c.how << ": the open window is kept by the framework";
        // The case without an action ends through the exception thrown from Open during Construct.
        if (c.act) QTimer::singleShot(0, [&] { c.act(*weak.lock()); });
        EXPECT_EQ(app->Run(), c.status) << c.how;
        // The window and its native widget must be gone when Run returns, not freed later.
        EXPECT_TRUE(weak.expired()) << c.how;
        EXPECT_TRUE(top.isNull()) << c.how;
        EXPECT_EQ(app->closes, 1) << c.how;
        EXPECT_EQ(Window::WindowCount(), 0) << c.how;
        Application::SetCurrent(nullptr);
        EventLoop::ClearQuit();
    }
}

// A thread suspended in the middle of its work when the run ends holds what
// it uses on its stack (here its window); it is unwound before Run returns,
// so nothing it holds is left for exit() to free after Qt.
TEST_F(GuiWindowTest, AThreadSuspendedAtTheEndOfTheRunIsUnwoundBeforeRunReturns) {
    auto app = New<LoggingApp>();
    app->SetAutoQuit(true);
    Application::SetCurrent(app);
    std::weak_ptr<Window> weak;
    QPointer<QWidget> top;
    auto thread = New<Thread>();
    bool suspended = false;
    {
        auto w = New<Window>();
        w->Construct();
        weak = w.shared();
        top = w->NativeWidget();
        // The lambda captures weak by value and holds a Ref on its own stack, so the window stays
        // alive while the thread is suspended in Yield forever.
        thread->RunEvent = [&suspended, weak] {
            Ref<Window> inUse(weak.lock());
            for (;;) {
                suspended = true;
                Yield();
            }
        };
    }
    thread->Run();
    QTimer::singleShot(0, [&] {
        // Runs a nested loop until the thread has reached Yield at least once, so the quit finds
        // it suspended.
        EventLoop::RunNested([&] { return suspended; });
        Application::Current()->Quit();
    });
    EXPECT_EQ(app->Run(), 0);
    EXPECT_TRUE(suspended);
    // The thread is no longer running and the window has expired, which shows the thread's stack
    // and its Ref were unwound before Run returned.
    EXPECT_FALSE(thread->IsRunning());
    EXPECT_TRUE(weak.expired());
    EXPECT_TRUE(top.isNull());
    Application::SetCurrent(nullptr);
}

TEST_F(GuiWindowTest, AWindowThatRefusesStopsTheQuit) {
    auto app = New<LoggingApp>();
    Application::SetCurrent(app);
    app->Start();
    auto w = New<Window>();
    w->Construct();
    // Refuses only when asked during a quit, so Quit stops: no Close is raised, the window stays
    // open and no quit request remains.
    w->CancelClose = [](bool quitting) { return quitting; };
    app->Quit();
    EXPECT_EQ(app->closes, 0);
    EXPECT_TRUE(w->IsOpen());
    EXPECT_FALSE(EventLoop::QuitRequested());
}
