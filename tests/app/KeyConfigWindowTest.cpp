#include "ShellTestFixture.h"

#include <gmock/gmock.h>

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <QWidget>
#include <QWindow>

#include <functional>
#include <string>
#include <vector>

#include "GameKeyConfig.h"
#include "KeyConfigWindow.h"
#include "PeriodicTimer.h"
#include "PushButton.h"
#include "Timer.h"
#include "WidgetHandle.h"

using fw::Int32;
using fw::Ref;
using testing::ElementsAre;

namespace {

// Runs one step every 50 ms of virtual time while a modal loop runs; once
// the steps are used up it closes `fallback`, so that a dialog that failed
// to close cannot hang the test.
class Script {
public:
    Script(Ref<fw::Window> fallback, std::vector<std::function<void()>> steps)
        : Script([fallback] { return fallback; }, std::move(steps)) {}
    // For a window that the script itself finds once it runs.
    Script(std::function<Ref<fw::Window>()> fallback, std::vector<std::function<void()>> steps)
        : fallback_(std::move(fallback)), steps_(std::move(steps)) {
        timer_->SetPeriod(50);
        timer_->Action = [this] {
            if (next_ < steps_.size()) {
                steps_[next_++]();
            } else if (Ref<fw::Window> w = fallback_(); w && !w->IsClosed()) {
                ADD_FAILURE() << "the window was still open after the script";
                w->Close();
            }
        };
        timer_->SetMode(2);
    }
    ~Script() { timer_->SetMode(0); }

private:
    std::function<Ref<fw::Window>()> fallback_;
    std::vector<std::function<void()>> steps_;
    size_t next_ = 0;
    Ref<fw::Timer> timer_ = fw::New<fw::Timer>();
};

// Stored: volume "A", keys 007 045 127 126, record 0150, timer mode.
const std::string StoredData = "A0070451271260150" "1";

// The shell started on stored settings, with the sounds it queues recorded.
class KeyConfigWindowTest : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        Open(StoredData);
    }

    void Open(const std::string& data) {
        WriteSettings(data);
        Boot();
        player = RecordSounds();
        ASSERT_TRUE(KeyConfigPict() && BeepSnd()) << "the generated pictures and sounds are missing";
    }
    // The shell ended and started again on other settings.
    void Reopen(const std::string& data) {
        TearDown();
        ShellTest::SetUp();
        Open(data);
    }

    static std::vector<Int32> Codes(GameKeyConfig& v) {
        return {v.GetKeyCode(0), v.GetKeyCode(1), v.GetKeyCode(2), v.GetKeyCode(3)};
    }
    std::vector<Int32> FieldKeys() {
        GameField& f = *main->TheGameField();
        return {f.GetKeyCode(0), f.GetKeyCode(1), f.GetKeyCode(2), f.GetKeyCode(3)};
    }

    // The pointer on a cell of the view, which lies at the window's corner.
    static void PointAtCell(Int32 index) {
        const Int32 x[4] = {30, 70, 50, 50};
        const Int32 y[4] = {50, 50, 70, 30};
        fw::Window::SimulateMousePosition(x[index], y[index]);
    }

    Ref<RecordingPlayer> player;
};

TEST_F(KeyConfigWindowTest, IsAFixedGreyDialogWithoutCloseBoxAndItsControlsWhereTheyBelong) {
    Ref<class KeyConfigWindow> w = KeyConfigWindow();
    EXPECT_EQ(w->Title(), "操作キーの設定");
    EXPECT_EQ(w->Width(), 150);
    EXPECT_EQ(w->Height(), 100);
    EXPECT_EQ(w->MinWidth(), 150);
    EXPECT_EQ(w->MaxWidth(), 150);
    EXPECT_EQ(w->MinHeight(), 100);
    EXPECT_EQ(w->MaxHeight(), 100);
    EXPECT_EQ(w->Frame(), 2);
    EXPECT_FALSE(w->CloseButton());
    EXPECT_FALSE(w->Resizeable());
    EXPECT_TRUE(w->HasBackColor());
    EXPECT_EQ(w->BackColor(), 0xBABABA);

    // The view, then its timer, then the buttons reading 標準, 取消, 設定
    // from the top in a column right of the view.
    ASSERT_EQ(w->ControlCount(), 5);
    const char* order[] = {"TheKeyConfig", "ConfigHeltz", "OkButton", "CancelButton", "ResetButton"};
    for (Int32 i = 0; i < 5; ++i) EXPECT_EQ(w->ControlAt(i)->Name(), order[i]);
    Ref<GameKeyConfig> view = w->TheKeyConfig();
    EXPECT_EQ(view->Left(), 0);
    EXPECT_EQ(view->Top(), 0);
    EXPECT_EQ(view->Width(), 100);
    EXPECT_EQ(view->Height(), 100);
    EXPECT_TRUE(view->RefOffscreenAvail()) << "the view's picture is made when it opens";

    struct Button {
        Ref<fw::PushButton> button;
        const char* caption;
        Int32 top;
    };
    const Button buttons[] = {{w->ResetButton(), "標準", 10}, {w->CancelButton(), "取消", 40}, {w->OkButton(), "設定", 70}};
    for (const Button& b : buttons) {
        SCOPED_TRACE(b.caption);
        EXPECT_EQ(b.button->Caption(), b.caption);
        EXPECT_EQ(b.button->Left(), 105);
        EXPECT_EQ(b.button->Top(), b.top);
        EXPECT_EQ(b.button->Width(), 40);
        EXPECT_EQ(b.button->Height(), 20);
        EXPECT_EQ(b.button->TextSize(), 12);
        EXPECT_FALSE(fw::PropertyToBool(b.button->Property("Default")));
        EXPECT_FALSE(fw::PropertyToBool(b.button->Property("Cancel")));
    }
    EXPECT_EQ(w->ConfigHeltz()->Period(), 20);
    EXPECT_EQ(w->ConfigHeltz()->RefStatus(), 1) << "running in timer mode once open";
    EXPECT_EQ(KeyConfigWindow(), w) << "one dialog at a time";
}

// The dialog opens over the game window at a position of its own: a window
// manager that keeps only given positions would put it in a corner.
TEST_F(KeyConfigWindowTest, OpensOverTheGameWindowAtAPositionOfItsOwn) {
    Ref<class KeyConfigWindow> w = KeyConfigWindow();
    const QWidget* dialog = w->NativeWidget();
    const QWidget* game = main->NativeWidget();
    EXPECT_TRUE(dialog->testAttribute(Qt::WA_Moved)) << "no position given";
    EXPECT_TRUE(game->frameGeometry().contains(dialog->frameGeometry()))
        << "dialog at " << dialog->x() << "," << dialog->y() << ", game window at " << game->x() << "," << game->y();
}

TEST_F(KeyConfigWindowTest, ButtonsPassOrDropTheViewsCodes) {
    enum Step { Ok, Cancel, Reset };
    struct Case {
        const char* what;
        std::string stored;
        std::vector<Step> steps;
        std::vector<Int32> field;  // the game field's codes afterwards
        std::string data;          // the settings string afterwards
    };
    const Case cases[] = {
        {"設定 at once writes back what was read", StoredData, {Ok}, {7, 45, 127, 126}, StoredData},
        {"取消 keeps everything", StoredData, {Cancel}, {7, 45, 127, 126}, StoredData},
        {"標準 then 取消 changes nothing", StoredData, {Reset, Cancel}, {7, 45, 127, 126}, StoredData},
        {"標準 then 設定 stores the arrows", StoredData, {Reset, Reset, Ok}, {123, 124, 125, 126},
         "A12312412512601501"},
        {"a part that is no number reads and writes as 000", "Ax07045127126" "01501", {Ok}, {0, 45, 127, 126},
         "A000045127126" "01501"},
        {"a fraction is cut to its whole part", "A1.5045127126" "01501", {Ok}, {1, 45, 127, 126},
         "A001045127126" "01501"},
        // A hand-edited negative code cannot be written in its three bytes;
        // the record behind the codes must survive it.
        {"a negative code leaves the record alone", "A-05045127126" "01501", {Ok}, {-5, 45, 127, 126},
         "A-05045127126" "01501"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Reopen(c.stored);
        Ref<class KeyConfigWindow> w = KeyConfigWindow();
        for (Step s : c.steps) {
            if (s == Ok) w->OkButton()->Push();
            if (s == Cancel) w->CancelButton()->Push();
            if (s == Reset) w->ResetButton()->Push();
        }
        EXPECT_TRUE(w->IsClosed());
        EXPECT_EQ(FieldKeys(), c.field);
        EXPECT_EQ(Data(), c.data);
    }
}

TEST_F(KeyConfigWindowTest, ViewStartsFromTheStoredCodesNotFromTheField) {
    main->TheGameField()->SetKeyCode(1, 2, 3, 4);
    Ref<class KeyConfigWindow> w = KeyConfigWindow();
    EXPECT_THAT(Codes(*w->TheKeyConfig()), ElementsAre(7, 45, 127, 126));
    w->ResetButton()->Push();
    EXPECT_FALSE(w->IsClosed()) << "標準 leaves the dialog open";
    EXPECT_THAT(Codes(*w->TheKeyConfig()), ElementsAre(123, 124, 125, 126));
    EXPECT_THAT(FieldKeys(), ElementsAre(1, 2, 3, 4)) << "標準 alone reaches nothing outside the view";
}

TEST_F(KeyConfigWindowTest, KeyHeldOverACellDuringShowModalIsAssignedOnceAndConfirmed) {
    Ref<class KeyConfigWindow> w = KeyConfigWindow();
    PointAtCell(0);                      // left
    fw::Keyboard::SetKeyState(0, true);  // "A", held for several ticks
    const double start = fw::Microseconds();
    {
        Script script(w, {[] {}, [] {}, [] {}, [] {}, [] {},
                          [] { fw::Keyboard::SetKeyState(0, false); },
                          [] { PointAtCell(3); },             // up, nothing held
                          [] { fw::Keyboard::SetKeyState(38, true); },  // "J"
                          [] {}, [] {}, [] {},
                          [w] { w->OkButton()->Push(); }});
        w->ShowModal();
    }
    EXPECT_TRUE(w->IsClosed());
    EXPECT_GT(fw::Microseconds() - start, 500000.0) << "the dialog ran on its timer meanwhile";
    EXPECT_THAT(FieldKeys(), ElementsAre(0, 45, 127, 38));
    EXPECT_EQ(Data(), "A000045127038" "01501");
    EXPECT_THAT(player->pushed, ElementsAre(BeepSnd().get(), BeepSnd().get())) << "one beep per assignment";
    EXPECT_TRUE(main->IsOpen());
}

TEST_F(KeyConfigWindowTest, CancelledAssignmentLeavesNoTraceInTheNextDialog) {
    Ref<class KeyConfigWindow> first = KeyConfigWindow();
    PointAtCell(1);
    fw::Keyboard::SetKeyState(12, true);  // "Q"
    fw::VirtualTime::AdvanceMs(250);
    ASSERT_EQ(first->TheKeyConfig()->GetKeyCode(1), 12);
    first->CancelButton()->Push();
    fw::Keyboard::ClearKeyState();
    fw::Window::ClearSimulatedMousePosition();
    fw::EventLoop::ProcessPending();

    Ref<class KeyConfigWindow> second = KeyConfigWindow();
    EXPECT_NE(second, first);
    EXPECT_THAT(Codes(*second->TheKeyConfig()), ElementsAre(7, 45, 127, 126));
    EXPECT_THAT(FieldKeys(), ElementsAre(7, 45, 127, 126));
    EXPECT_EQ(Data(), StoredData);
}

// A function key typed on the keyboard reaches the dialog, which has no key
// handler: it presses no button and is assigned like any other key.
TEST_F(KeyConfigWindowTest, FunctionKeysPressNoButtonButCanBeAssigned) {
    Ref<class KeyConfigWindow> w = KeyConfigWindow();
    PointAtCell(1);  // right
    QKeyEvent press(QEvent::KeyPress, Qt::Key_F5, Qt::NoModifier);
    QCoreApplication::sendEvent(w->ContentWidget(), &press);
    EXPECT_TRUE(w->IsOpen());
    fw::VirtualTime::AdvanceMs(150);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_F5, Qt::NoModifier);
    QCoreApplication::sendEvent(w->ContentWidget(), &release);
    EXPECT_TRUE(w->IsOpen());
    EXPECT_EQ(Data(), StoredData);
    w->OkButton()->Push();
    EXPECT_THAT(FieldKeys(), ElementsAre(7, 96, 127, 126));
    EXPECT_EQ(Data(), "A007096127126" "01501");
}

TEST_F(KeyConfigWindowTest, ReturnEnterAndEscapePressNoButtonButCanBeAssigned) {
    Ref<class KeyConfigWindow> w = KeyConfigWindow();
    for (const char* typed : {"\r", "\x03", "\x1b"}) {
        w->HandleKeyPress(typed);
        EXPECT_TRUE(w->IsOpen()) << int(typed[0]);
    }
    EXPECT_EQ(Data(), StoredData);

    PointAtCell(2);                       // down
    fw::Keyboard::SetKeyState(36, true);  // Return
    fw::VirtualTime::AdvanceMs(150);
    w->OkButton()->Push();
    EXPECT_THAT(FieldKeys(), ElementsAre(7, 45, 36, 126));
    EXPECT_EQ(Data(), "A007045036126" "01501");
}

// Return that chose the item in the menu is no key held in the dialog it
// opens: the menu took it, and its release may go to the game window, which
// the dialog blocks, or come only after the dialog.
TEST_F(KeyConfigWindowTest, OpenedThroughTheMenuWithReturnAssignsNothingUntilAKeyIsPressedInIt) {
    UntilReady();  // the item is enabled at the title
    QWindow* window = main->NativeWidget()->windowHandle();
    auto* qbar = main->NativeWidget()->findChild<QMenuBar*>();
    ASSERT_TRUE(window && qbar);
    QMenu* game = qbar->actions()[2]->menu();
    ASSERT_TRUE(game);
    QTest::mouseClick(qbar, Qt::LeftButton, Qt::NoModifier, qbar->actionGeometry(game->menuAction()).center());
    ASSERT_EQ(QApplication::activePopupWidget(), game) << "the menu did not open";
    auto onTheItem = [&] { return game->activeAction() && game->activeAction()->text() == "操作キーの設定..."; };
    for (int i = 0; i < 4 && !onTheItem(); ++i) QTest::keyClick(window, Qt::Key_Down);
    ASSERT_TRUE(onTheItem());

    Ref<class KeyConfigWindow> dialog;
    std::vector<Int32> beforeAKey;
    {
        auto key = [&](QEvent::Type type) {
            QKeyEvent ev(type, Qt::Key_A, Qt::NoModifier, "a");
            QCoreApplication::sendEvent(dialog->ContentWidget(), &ev);
        };
        Script script([&] { return Ref<fw::Window>(dialog); },
                      {[&] {
                           dialog = KeyConfigWindow();
                           PointAtCell(0);  // left
                       },
                       [] {}, [] {}, [] {},
                       [&] {
                           beforeAKey = Codes(*dialog->TheKeyConfig());
                           key(QEvent::KeyPress);
                       },
                       [] {}, [] {}, [] {},
                       [&] { key(QEvent::KeyRelease); },
                       [&] { dialog->OkButton()->Push(); }});
        // The item acts on the press: the dialog runs before the release.
        QTest::keyClick(window, Qt::Key_Return);
    }
    ASSERT_TRUE(dialog) << "the dialog did not open";
    EXPECT_TRUE(dialog->IsClosed());
    EXPECT_THAT(beforeAKey, ElementsAre(7, 45, 127, 126)) << "Return was assigned";
    EXPECT_THAT(FieldKeys(), ElementsAre(0, 45, 127, 126));
    EXPECT_EQ(Data(), "A000045127126" "01501");
}

}  // namespace
