/*
 * Checks the menu bar that the shell builds. It compares the tree of items with a table, checks
 * which items each game phase and each front window enable, and tests how shortcuts act while a
 * help window or the About box is in front. Flatten walks the tree parent first, and kRows lists
 * the items in that order. The About box test runs a Timer in mode 2 that fires while the box's
 * modal action runs, so it can type a key into the box and close the box if the key did not.
 */
#include "ShellTestFixture.h"

#include <QTest>
#include <QWidget>
#include <QWindow>
#include <functional>
#include <vector>

#include "Menu.h"
#include "Timer.h"
#include "WidgetHandle.h"

using namespace fw;

namespace {

// index is -1 for an item outside a control array and 0 to 9 for a GameMenuSoundVol entry. kind
// picks which of IsQuitItem and IsAppleItem must be true.
struct Row {
    const char* name;
    Int32 index;
    const char* kind;  // "item", "quit", "apple"
    const char* text;
    const char* shortcut;
    bool autoEnable;
    const char* parent;  // "" for the bar
};

// The bar holds four menus, ファイル, 編集, ゲーム and help, each followed by its items; the ten volume
// items sit under 効果音. The text "-" marks a separator.
const Row kRows[] = {
    {"UntitledMenu5", -1, "item", "ファイル", "", true, ""},
    {"FileClose", -1, "item", "閉じる", "Cmd+W", false, "UntitledMenu5"},
    {"UntitledMenu6", -1, "item", "-", "", true, "UntitledMenu5"},
    {"FileQuit", -1, "quit", "終了", "Cmd+Q", true, "UntitledMenu5"},
    {"UntitledMenu3", -1, "item", "編集", "", true, ""},
    {"EditUndo", -1, "item", "取り消し", "Cmd+Z", false, "UntitledMenu3"},
    {"UntitledMenu4", -1, "item", "-", "", true, "UntitledMenu3"},
    {"EditCut", -1, "item", "カット", "Cmd+X", false, "UntitledMenu3"},
    {"EditCopy", -1, "item", "コピー", "Cmd+C", false, "UntitledMenu3"},
    {"EditPaste", -1, "item", "ペースト", "Cmd+V", false, "UntitledMenu3"},
    {"EditClear", -1, "item", "消去", "", false, "UntitledMenu3"},
    {"UntitledMenu1", -1, "item", "ゲーム", "", true, ""},
    {"GameMenuStart", -1, "item", "開始", "Cmd+T", false, "UntitledMenu1"},
    {"UntitledMenu2", -1, "item", "-", "", true, "UntitledMenu1"},
    {"GameMenuKeyConfig", -1, "item", "操作キーの設定...", "", false, "UntitledMenu1"},
    {"GameMenuThread", -1, "item", "高速処理", "", false, "UntitledMenu1"},
    {"UntitledSeparator", -1, "item", "-", "", true, "UntitledMenu1"},
    {"GameMenuSound", -1, "item", "効果音", "", true, "UntitledMenu1"},
    {"GameMenuSoundVol", 0, "item", "■■■■■■■■■", "", false, "GameMenuSound"},
    {"GameMenuSoundVol", 1, "item", "■■■■■■■■", "", false, "GameMenuSound"},
    {"GameMenuSoundVol", 2, "item", "■■■■■■■", "", false, "GameMenuSound"},
    {"GameMenuSoundVol", 3, "item", "■■■■■■", "", false, "GameMenuSound"},
    {"GameMenuSoundVol", 4, "item", "■■■■■", "", false, "GameMenuSound"},
    {"GameMenuSoundVol", 5, "item", "■■■■", "", false, "GameMenuSound"},
    {"GameMenuSoundVol", 6, "item", "■■■", "", false, "GameMenuSound"},
    {"GameMenuSoundVol", 7, "item", "■■", "", false, "GameMenuSound"},
    {"GameMenuSoundVol", 8, "item", "■", "", false, "GameMenuSound"},
    {"GameMenuSoundVol", 9, "item", "消音", "", false, "GameMenuSound"},
    {"UntitledMenu0", -1, "item", "help", "", true, ""},
    {"AppleAbout", -1, "apple", "Zorveloについて...", "", true, "UntitledMenu0"},
    {"HelpApp", -1, "item", "Zorveloの説明...", "", true, "UntitledMenu0"},
};

// Each child is appended before its own children are visited, so a parent always comes before the
// items under it. A menu with a Count of 0 adds nothing.
void Flatten(const MenuItem& menu, std::vector<Ref<MenuItem>>& out) {
    for (Int32 i = 0; i < menu.Count(); ++i) {
        out.push_back(menu.Item(i));
        Flatten(*menu.Item(i), out);
    }
}

}  // namespace

TEST_F(ShellTest, TheMenuBarHoldsEveryItemInOrder) {
    Boot();
    Ref<class Menu> bar = Menu();
    // Asking for the menu again yields the same bar.
    EXPECT_EQ(Ref<class Menu>(Menu()), bar) << "one bar for the whole run";
    EXPECT_EQ(bar->Count(), 4);
    std::vector<Ref<MenuItem>> items;
    Flatten(*bar, items);
    // The sizes must match before the rows are compared one by one with kRows[i].
    ASSERT_EQ(items.size(), std::size(kRows));
    for (size_t i = 0; i < items.size(); ++i) {
        const Row& r = kRows[i];
        const MenuItem& item = *items[i];
        SCOPED_TRACE(std::string(r.name) + " " + std::to_string(r.index));
        EXPECT_EQ(item.Name(), r.name);
        EXPECT_EQ(item.Index(), r.index);
        EXPECT_EQ(item.Text(), r.text);
        EXPECT_EQ(item.KeyboardShortcut(), r.shortcut);
        EXPECT_EQ(item.AutoEnable(), r.autoEnable);
        EXPECT_EQ(item.IsQuitItem(), std::string(r.kind) == "quit");
        EXPECT_EQ(item.IsAppleItem(), std::string(r.kind) == "apple");
        const MenuItem* parent = item.Parent();
        ASSERT_NE(parent, nullptr);
        // A top-level menu has the bar as its parent, which the table writes as "".
        EXPECT_EQ(parent == bar.get() ? std::string() : parent->Name(), r.parent);
    }
    // The accessors reach the same items that the walk found.
    EXPECT_EQ(GameMenuSoundVol(9)->Text(), "消音");
    EXPECT_EQ(FileClose()->Text(), "閉じる");
}

// With the main window in front only the game's ready phase enables the
// Game items; nothing ever enables an Edit item or the close item.
TEST_F(ShellTest, MenuEnablingFollowsTheGamePhase) {
    Boot();
    Ref<MenuBar> bar = App()->MenuBar();
    // Enabled reflects the last UpdateMenus, so each phase calls UpdateMenus before reading it.
    auto enabled = [&](const char* name) { return bar->Lookup(name)->Enabled(); };
    const char* gameItems[] = {"GameMenuStart", "GameMenuKeyConfig", "GameMenuThread"};
    const char* neverItems[] = {"EditUndo", "EditCut", "EditCopy", "EditPaste", "EditClear", "FileClose"};
    const char* alwaysItems[] = {"FileQuit", "AppleAbout", "HelpApp", "GameMenuSound", "UntitledMenu1"};

    struct Phase {
        const char* what;
        std::function<void()> reach;
        bool gameItemsEnabled;
    };
    // The phases run in order on one boot, and each one starts from the state that the previous
    // one left.
    const Phase phases[] = {
        {"opening ticks", [] {}, false},
        {"ready", [&] { UntilReady(); }, true},
        {"starting", [&] { main->HandleKeyPress("\r"); Ticks(1); }, false},
        {"playing", [&] { Ticks(60); }, false},
        {"back to ready after the game", [&] { UntilGameEnds(); }, true},
    };
    for (const auto& p : phases) {
        SCOPED_TRACE(p.what);
        p.reach();
        ASSERT_FALSE(HasFatalFailure());
        // The phase must really have been reached before its menu states mean anything.
        ASSERT_EQ(Field()->IsStartReady(), p.gameItemsEnabled);
        MenuBar::UpdateMenus();
        for (const char* n : gameItems) EXPECT_EQ(enabled(n), p.gameItemsEnabled) << n;
        for (const char* n : neverItems) EXPECT_FALSE(enabled(n)) << n;
        for (const char* n : alwaysItems) EXPECT_TRUE(enabled(n)) << n;
    }
    // The shortcuts of items that are never enabled go unhandled.
    for (const char* s : {"Cmd+Z", "Cmd+X", "Cmd+C", "Cmd+V", "Cmd+W"}) EXPECT_FALSE(MenuBar::PressShortcut(s)) << s;
    EXPECT_TRUE(main->IsOpen());
}

// A help window that the desktop has minimised or hidden is not in front:
// the main window's items follow the game and 閉じる closes nothing. Asking
// for help again shows the window and puts it in front.
TEST_F(ShellTest, AHelpWindowOutOfSightIsNotInFrontUntilHelpIsAskedForAgain) {
    struct Case {
        const char* what;
        void (*putAway)(QWidget*);
    };
    const Case cases[] = {
        {"minimised", [](QWidget* w) { w->showMinimized(); }},
        {"hidden", [](QWidget* w) { w->hide(); }},
    };
    Boot();
    UntilReady();
    Ref<MenuBar> bar = App()->MenuBar();
    auto enabled = [&](const char* name) { return bar->Lookup(name)->Enabled(); };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Asking for help opens a help window, which becomes the front window.
        ASSERT_TRUE(App()->_HelpApp_Action());
        Ref<Window> help = Window::Front();
        ASSERT_TRUE(help);
        ASSERT_NE(help, Ref<Window>(main));
        c.putAway(help->NativeWidget());
        // Pending events are processed so that the minimise or hide takes effect before Front is
        // read.
        EventLoop::ProcessPending();

        // A window out of sight does not count as front, so the main window is front again.
        EXPECT_EQ(Window::Front(), Ref<Window>(main));
        MenuBar::UpdateMenus();
        for (const char* n : {"GameMenuStart", "GameMenuKeyConfig", "GameMenuThread"}) EXPECT_TRUE(enabled(n)) << n;
        EXPECT_FALSE(enabled("FileClose"));
        EXPECT_FALSE(MenuBar::PressShortcut("Cmd+W"));
        EXPECT_TRUE(help->IsOpen());

        // Asking again reuses the same window, since the count stays at 2. The window is shown, no
        // longer minimised and in front.
        ASSERT_TRUE(App()->_HelpApp_Action());
        EXPECT_EQ(Window::WindowCount(), 2);
        EXPECT_TRUE(help->NativeWidget()->isVisible());
        EXPECT_FALSE(help->NativeWidget()->isMinimized());
        EXPECT_EQ(Window::Front(), help);
        MenuBar::UpdateMenus();
        EXPECT_TRUE(enabled("FileClose"));
        EXPECT_TRUE(MenuBar::PressShortcut("Cmd+W"));
        EXPECT_TRUE(help->IsClosed());
        // Processing the close before the next case keeps the next help request from finding the
        // old window.
        EventLoop::ProcessPending();
    }
}

// With the About box in front the Start, Close and Edit items are disabled:
// their shortcuts are ordinary keys, which close the box like any other.
// The quit item stays enabled, and its shortcut quits.
TEST_F(ShellTest, WithTheAboutBoxInFrontOnlyEnabledShortcutsAct) {
    struct Case {
        const char* what;
        Qt::Key key;
        bool quits;
    };
    // Each case holds Control with a letter, and only Q quits.
    const Case cases[] = {
        {"Ctrl+T", Qt::Key_T, false}, {"Ctrl+W", Qt::Key_W, false}, {"Ctrl+Z", Qt::Key_Z, false},
        {"Ctrl+X", Qt::Key_X, false}, {"Ctrl+C", Qt::Key_C, false}, {"Ctrl+V", Qt::Key_V, false},
        {"Ctrl+Q", Qt::Key_Q, true},
    };
    Boot();
    UntilReady();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Ref<Window> box;
        int steps = 0;
        // The first fire finds the box and types the key into it. Any later fire finds the box
        // still open, records a failure and closes the box, so the test cannot hang.
        auto script = New<Timer>();
        script->SetPeriod(100);
        script->Action = [&] {
            if (++steps == 1) {
                box = Window::Front();
                ASSERT_TRUE(box && box != Ref<Window>(main));
                QTest::keyClick(box->NativeWidget()->windowHandle(), c.key, Qt::ControlModifier);
            } else if (!box->IsClosed()) {
                ADD_FAILURE() << "the key left the box open";
                box->Close();
            }
        };
        script->SetMode(2);
        // The action returns once the box closes, and the timer is switched off at once so that it
        // cannot fire in a later case.
        EXPECT_TRUE(App()->_AppleAbout_Action());
        script->SetMode(0);
        ASSERT_TRUE(box);
        EXPECT_TRUE(box->IsClosed());
        // A count of one means the box closed before the timer's second fire.
        EXPECT_EQ(steps, 1) << "closed by the key";
        EXPECT_EQ(App()->HasQuit(), c.quits);
        if (!c.quits) {
            EXPECT_TRUE(main->IsOpen());
            // Two ticks show that Ctrl+T, with the Start item disabled, only closed the box.
            Ticks(2);
            EXPECT_TRUE(Field()->IsStartReady()) << "no game started";
        }
        EventLoop::ProcessPending();
    }
}
