/*
 * Exercises the menu model and its Qt view. MakeBar builds one MenuBar tree that the fixture gives
 * to both the application and the main window; TestApp and TestWindow append their
 * Event_EnableMenuItems calls to g_log. MenuBar::UpdateMenus resets each item from its AutoEnable
 * flag, then runs the application's handler and then the front window's. ChooseItem and
 * PressShortcut send a chosen item to a handler on the front window or on the application.
 * Shortcut presses and menu openings run the update first, so handlers that call Enable decide
 * what may act. TearDown closes every window and clears the current application, pending events
 * and the quit request, all of which are process-wide.
 */
#include <gtest/gtest.h>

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

#include "Application.h"
#include "EventLoop.h"
#include "Keyboard.h"
#include "MenuBar.h"
#include "MenuItem.h"
#include "WidgetHandle.h"
#include "Window.h"

using namespace fw;

namespace {

// Shared by the application and every TestWindow, so its order is the order in which their
// handlers ran; SetUp clears it.
std::vector<std::string> g_log;

// An index is set only when it is 0 or more, so the default -1 leaves the item unindexed. An empty
// shortcut is skipped.
Ref<MenuItem> Item(const String& name, const String& text, const String& shortcut, bool autoEnable,
                   Int32 index = -1) {
    auto item = New<MenuItem>();
    item->SetName(name);
    item->SetAutoEnable(autoEnable);
    if (index >= 0) item->SetIndex(index);
    item->SetText(text);
    if (!shortcut.empty()) item->SetKeyboardShortcut(shortcut);
    return item;
}

// A bar shaped like the game's: File, Edit, Game (with a submenu), help.
Ref<MenuBar> MakeBar() {
    auto bar = New<MenuBar>();
    bar->Append(Item("FileMenu", "ファイル", "", true));
    bar->Child("FileMenu")->Append(Item("FileClose", "閉じる", "Cmd+W", false));
    bar->Child("FileMenu")->Append(Item("Sep1", "-", "", true));
    // A QuitMenuItem instead of a plain item, so that Lookup("FileQuit")->IsQuitItem() holds.
    auto quit = New<QuitMenuItem>();
    quit->SetName("FileQuit");
    quit->SetText("終了");
    quit->SetKeyboardShortcut("Cmd+Q");
    bar->Child("FileMenu")->Append(quit);
    bar->Append(Item("EditMenu", "編集", "", true));
    bar->Child("EditMenu")->Append(Item("EditCopy", "コピー", "Cmd+C", false));
    bar->Append(Item("GameMenu", "ゲーム", "", true));
    bar->Child("GameMenu")->Append(Item("GameMenuStart", "開始", "Cmd+T", false));
    bar->Child("GameMenu")->Append(Item("GameMenuSound", "効果音", "", true));
    // Three items share the name GameMenuSoundVol and are told apart by index. String(3 - i, '#')
    // gives "###", "##" and "#" for i = 0, 1 and 2, so Lookup(…, 2) finds "#".
    for (Int32 i = 0; i < 3; ++i)
        bar->Child("GameMenu")->Child("GameMenuSound")->Append(Item("GameMenuSoundVol", String(size_t(3 - i), '#'), "", false, i));
    bar->Append(Item("HelpMenu", "help", "", true));
    // An AppleMenuItem, which makes IsAppleItem true for AppleAbout.
    auto about = New<AppleMenuItem>();
    about->SetName("AppleAbout");
    about->SetText("Zorveloについて...");
    bar->Child("HelpMenu")->Append(about);
    return bar;
}

class TestApp : public Application {
public:
    // Runs inside the update after the log entry, so a test can enable items or check state at
    // that point.
    std::function<void()> onEnable;
    void Event_EnableMenuItems() override {
        g_log.push_back("app EnableMenuItems");
        if (onEnable) onEnable();
    }
};

class TestWindow : public Window {
public:
    std::string tag;
    std::function<void()> onEnable;
    std::vector<std::string> keys;
    // The tag makes the log show which window's handler ran.
    void Event_EnableMenuItems() override {
        g_log.push_back(tag + " EnableMenuItems");
        if (onEnable) onEnable();
    }
    // Records every typed string and returns false, so tests can see which key presses reached the
    // window as text.
    bool Event_KeyDown(const String& k) override {
        keys.push_back(k);
        return false;
    }
};

class GuiMenuTest : public ::testing::Test {
protected:
    // The application is started before the main window is built. A window constructed while the
    // current application has not started waits for its Open, as GuiWindowTest shows.
    void SetUp() override {
        g_log.clear();
        bar = MakeBar();
        app = New<TestApp>();
        app->SetMenuBar(bar);
        Application::SetCurrent(app);
        app->Start();
        main = New<TestWindow>();
        main->tag = "main";
        main->SetMenuBar(bar);
        main->Construct();
    }
    void TearDown() override {
        while (Window::WindowCount() > 0) Window::WindowAt(0)->CloseForQuit();
        Application::SetCurrent(nullptr);
        EventLoop::ProcessPending();
        // A Quit item or a closed last window may leave a quit request, which would end the next
        // test's loop at once.
        EventLoop::ClearQuit();
    }
    // The newly built window comes to the front, which changes whose handlers the update and
    // choices reach.
    Ref<TestWindow> OpenHelp() {
        auto help = New<TestWindow>();
        help->tag = "help";
        help->Construct();
        return help;
    }
    void PressCtrl(const Ref<Window>& w, int key) {
        // The text is the control character of the letter: Key_T - Key_A + 1 = 20, as a terminal
        // would send for Ctrl+T.
        QKeyEvent e(QEvent::KeyPress, key, Qt::ControlModifier, QString(QChar(key - Qt::Key_A + 1)));
        QCoreApplication::sendEvent(w->ContentWidget(), &e);
    }
    Ref<MenuBar> bar;
    Ref<TestApp> app;
    Ref<TestWindow> main;
};

}  // namespace

TEST_F(GuiMenuTest, ModelLookupsFindItemsByNameAndIndex) {
    // Count and Item see only the four top-level menus. Item is zero-based, so Item(4) is past the
    // end and gives null.
    EXPECT_EQ(bar->Count(), 4);
    EXPECT_EQ(bar->Item(2)->Text(), "ゲーム");
    EXPECT_EQ(bar->Item(4), nullptr);
    EXPECT_EQ(bar->Child("GameMenuStart"), nullptr) << "Child looks one level down only";
    EXPECT_EQ(bar->Lookup("GameMenuStart")->Text(), "開始");
    // Lookup searches the whole tree. With an index, it picks among same-named items; an index no
    // item has (7) gives null, as an unknown name does.
    EXPECT_EQ(bar->Lookup("GameMenuSoundVol", 2)->Text(), "#");
    EXPECT_EQ(bar->Lookup("GameMenuSoundVol", 7), nullptr);
    EXPECT_EQ(bar->Lookup("Nothing"), nullptr);
    EXPECT_TRUE(bar->Lookup("Sep1")->IsSeparator());
    EXPECT_TRUE(bar->Lookup("FileQuit")->IsQuitItem());
    EXPECT_TRUE(bar->Lookup("AppleAbout")->IsAppleItem());
    // The letter comes from the shortcut "Cmd+W"; an item with no shortcut gives 0.
    EXPECT_EQ(bar->Lookup("FileClose")->ShortcutLetter(), 'W');
    EXPECT_EQ(bar->Lookup("GameMenuSound")->ShortcutLetter(), 0);
}

TEST_F(GuiMenuTest, UpdateFollowsAutoEnableThenTheApplicationThenTheFrontWindow) {
    // States left from a previous update must not survive the next one.
    bar->Lookup("GameMenuStart")->SetEnabled(true);
    bar->Lookup("HelpMenu")->SetEnabled(false);
    bar->Lookup("GameMenuSoundVol", 1)->SetChecked(true);
    // The application enables vol 0, and the main window's handler then sees it enabled, which
    // proves the application's handler runs first.
    app->onEnable = [&] { bar->Lookup("GameMenuSoundVol", 0)->Enable(); };
    main->onEnable = [&] { EXPECT_TRUE(bar->Lookup("GameMenuSoundVol", 0)->Enabled()); };
    MenuBar::UpdateMenus();
    EXPECT_EQ(g_log, (std::vector<std::string>{"app EnableMenuItems", "main EnableMenuItems"}));
    // AutoEnable false items (開始, コピー, vol 1) end disabled, and AutoEnable true ones (help, Sep1)
    // end enabled, whatever they were before. The check mark is not touched.
    EXPECT_FALSE(bar->Lookup("GameMenuStart")->Enabled());
    EXPECT_FALSE(bar->Lookup("EditCopy")->Enabled());
    EXPECT_TRUE(bar->Lookup("HelpMenu")->Enabled());
    EXPECT_TRUE(bar->Lookup("Sep1")->Enabled());
    EXPECT_TRUE(bar->Lookup("GameMenuSoundVol", 0)->Enabled());
    EXPECT_FALSE(bar->Lookup("GameMenuSoundVol", 1)->Enabled());
    EXPECT_TRUE(bar->Lookup("GameMenuSoundVol", 1)->Checked()) << "Checked keeps its value";

    // With another window in front, only that one's handler runs.
    auto help = OpenHelp();
    g_log.clear();
    MenuBar::UpdateMenus();
    EXPECT_EQ(g_log, (std::vector<std::string>{"app EnableMenuItems", "help EnableMenuItems"}));
}

TEST_F(GuiMenuTest, ChosenItemsGoToTheFrontWindowThenTheApplication) {
    std::vector<std::string> calls;
    main->AddMenuHandler("GameMenuStart", [&] { calls.push_back("main start"); return true; });
    app->AddMenuHandler("AppleAbout", [&] { calls.push_back("app about"); return true; });
    app->AddMenuHandler("GameMenuSoundVol", [&](Int32 i) { calls.push_back("app vol " + std::to_string(i)); return true; });
    auto help = OpenHelp();
    help->AddMenuHandler("FileClose", [&] { calls.push_back("help close"); return false; });

    // Each case gives the window to bring to the front, the item's name, an index (-1 to look it
    // up by name alone), its enabled state, the handler calls expected and ChooseItem's expected
    // result.
    struct Case { Ref<Window> front; String name; Int32 index; bool enabled; std::vector<std::string> want; bool result; };
    // The result follows the handler's return value, not whether a handler ran: help's FileClose
    // handler runs and returns false. A disabled item, or one without a handler on the front
    // window or the application, runs nothing and returns false.
    const Case cases[] = {
        {main, "GameMenuStart", -1, true, {"main start"}, true},
        {main, "GameMenuStart", -1, false, {}, false},
        {help, "GameMenuStart", -1, true, {}, false},  // the main window is not in front
        {help, "AppleAbout", -1, true, {"app about"}, true},
        {main, "GameMenuSoundVol", 2, true, {"app vol 2"}, true},
        {help, "FileClose", -1, true, {"help close"}, false},
        {main, "FileClose", -1, true, {}, false},
        {main, "EditCopy", -1, true, {}, false},
    };
    for (const auto& c : cases) {
        calls.clear();
        c.front->BringToFront();
        // The indexed Lookup is used only for cases that give an index.
        Ref<MenuItem> item = c.index >= 0 ? bar->Lookup(c.name, c.index) : bar->Lookup(c.name);
        item->SetEnabled(c.enabled);
        EXPECT_EQ(MenuBar::ChooseItem(item), c.result) << c.name;
        // The window is printed as main or help so that a failing case can be identified.
        EXPECT_EQ(calls, c.want) << c.name << " with " << (c.front == Ref<Window>(main) ? "main" : "help");
    }
}

TEST_F(GuiMenuTest, ShortcutsActOnlyWhileTheirItemIsEnabled) {
    int starts = 0;
    bool ready = false;
    main->AddMenuHandler("GameMenuStart", [&] { ++starts; return true; });
    // The handler enables 開始 only once ready is set, so the same shortcut can be tried disabled
    // and then enabled.
    main->onEnable = [&] {
        if (ready) bar->Lookup("GameMenuStart")->Enable();
    };
    // Disabled, the shortcut is an ordinary key press for the window.
    PressCtrl(main, Qt::Key_T);
    EXPECT_EQ(starts, 0);
    EXPECT_EQ(main->keys, (std::vector<std::string>{"\x10"}));
    // Enabled by the update that runs before the shortcut acts.
    ready = true;
    // The key press runs the update, onEnable now enables 開始, and the shortcut then chooses it.
    PressCtrl(main, Qt::Key_T);
    EXPECT_EQ(starts, 1);
    // The count stays 1 because the chosen shortcut added no entry to keys.
    EXPECT_EQ(main->keys.size(), 1u) << "a chosen shortcut is not typed text";

    // Cmd+W: disabled with the main window in front, closes help in front.
    auto help = OpenHelp();
    help->onEnable = [&] { bar->Lookup("FileClose")->Enable(); };
    help->AddMenuHandler("FileClose", [&] { help->Close(); return false; });
    main->BringToFront();
    main->keys.clear();
    // With main in front, nothing enables FileClose (AutoEnable false) or EditCopy, so both
    // presses fall through as "\x10" and help stays open.
    for (int key : {Qt::Key_W, Qt::Key_C}) PressCtrl(main, key);
    EXPECT_TRUE(help->IsOpen());
    EXPECT_EQ(main->keys, (std::vector<std::string>{"\x10", "\x10"}));
    help->BringToFront();
    // With help in front, its onEnable enables FileClose before the shortcut acts, and its handler
    // closes help. The key is not recorded as typed text.
    PressCtrl(help, Qt::Key_W);
    EXPECT_TRUE(help->IsClosed());
    EXPECT_TRUE(help->keys.empty());
    EXPECT_TRUE(main->IsOpen());

    // A letter no item uses reaches the window as an ordinary key press.
    EXPECT_FALSE(MenuBar::PressShortcut("Cmd+K"));
    EXPECT_FALSE(MenuBar::PressShortcut("Cmd+C")) << "never enabled";
}

// However a menu had the keyboard, afterwards the key table holds the keys'
// real state and typed keys reach the window again. Keys go to the window
// through Qt's own key handling, which hands them to an open menu.
TEST_F(GuiMenuTest, AfterAMenuHadTheKeyboardKeysBelongToTheWindowAgain) {
    // Keys go to the QWindow, not the widget, so Qt's own key handling can pass them to an open
    // menu.
    QWindow* window = main->NativeWidget()->windowHandle();
    auto* qbar = main->NativeWidget()->findChild<QMenuBar*>();
    ASSERT_TRUE(window && qbar);
    // Index 2 is the ゲーム menu, in the order MakeBar appends them.
    QAction* game = qbar->actions()[2];
    // An ASSERT inside the lambda only returns from the lambda, so each caller checks
    // HasFatalFailure afterwards.
    auto clickTitle = [&] {
        QTest::mouseClick(qbar, Qt::LeftButton, Qt::NoModifier, qbar->actionGeometry(game).center());
        ASSERT_EQ(QApplication::activePopupWidget(), game->menu()) << "the menu did not open";
    };

    // A steering key goes down in the window and up in the open menu; a key
    // pressed in the menu works the menu and is never held for the window.
    QTest::keyPress(window, Qt::Key_Right);
    clickTitle();
    ASSERT_FALSE(HasFatalFailure());
    QTest::keyRelease(window, Qt::Key_Right);
    // Down pressed while the menu is open must not be marked as held (125).
    QTest::keyPress(window, Qt::Key_Down);
    EXPECT_FALSE(Keyboard::AsyncKeyDown(125)) << "pressed in the menu";
    QTest::keyRelease(window, Qt::Key_Down);
    QTest::keyClick(window, Qt::Key_Escape);
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    EXPECT_FALSE(Keyboard::AsyncKeyDown(124)) << "released in the menu";

    struct Case {
        const char* what;
        std::function<void()> offerTheKeyboardToTheBar;
    };
    // Two ways the bar can take the keyboard: a menu opened and closed with Escape, and Alt
    // pressed and released alone.
    const Case cases[] = {
        {"Escape closes an open menu", [&] { clickTitle(); QTest::keyClick(window, Qt::Key_Escape); }},
        {"Alt pressed alone", [&] { QTest::keyClick(window, Qt::Key_Alt, Qt::AltModifier); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.offerTheKeyboardToTheBar();
        ASSERT_FALSE(HasFatalFailure());
        EXPECT_NE(main->NativeWidget()->focusWidget(), qbar) << "the bar kept the keyboard";
        main->keys.clear();
        // Return and Down must reach the window as "\r" and "\x1F", the TypedText strings for
        // those keys, and Down must show as held (125) until it is released.
        QTest::keyClick(window, Qt::Key_Return);
        QTest::keyPress(window, Qt::Key_Down);
        EXPECT_EQ(QApplication::activePopupWidget(), nullptr) << "a key opened a menu";
        EXPECT_TRUE(Keyboard::AsyncKeyDown(125));
        QTest::keyRelease(window, Qt::Key_Down);
        EXPECT_FALSE(Keyboard::AsyncKeyDown(125));
        EXPECT_EQ(main->keys, (std::vector<std::string>{"\r", "\x1F"}));
        // Closes a popup left open by a failing case, so the next case starts without a menu.
        if (QWidget* popup = QApplication::activePopupWidget()) popup->close();
    }
}

TEST_F(GuiMenuTest, TheWindowShowsTheModelAsAQtMenuBar) {
    // The Qt menu bar is found as a child of the window's native widget.
    auto* qbar = main->NativeWidget()->findChild<QMenuBar*>();
    ASSERT_NE(qbar, nullptr);
    QList<QAction*> menus = qbar->actions();
    ASSERT_EQ(menus.size(), 4);
    EXPECT_EQ(menus[0]->text(), QString("ファイル"));
    EXPECT_EQ(menus[3]->text(), QString("help"));
    QMenu* file = menus[0]->menu();
    QList<QAction*> fileItems = file->actions();
    ASSERT_EQ(fileItems.size(), 3);
    // The shortcut "Cmd+W" is shown as Ctrl+W after a tab in the action text.
    EXPECT_EQ(fileItems[0]->text(), QString("閉じる\tCtrl+W"));
    EXPECT_TRUE(fileItems[1]->isSeparator());

    // Opening a menu runs the update; the views follow enabled and check marks.
    main->onEnable = [&] {
        bar->Lookup("GameMenuSoundVol", 1)->Enable();
        bar->Lookup("GameMenuSoundVol", 0)->SetChecked(true);
    };
    QMenu* game = menus[2]->menu();
    // Emitting aboutToShow directly runs the update without showing the menu.
    emit game->aboutToShow();
    QMenu* sound = game->actions()[1]->menu();
    ASSERT_NE(sound, nullptr);
    QList<QAction*> vols = sound->actions();
    ASSERT_EQ(vols.size(), 3);
    // Vol 0 is disabled (AutoEnable false, not enabled by the handler) but still checked; vol 1 is
    // enabled but unchecked. The actions follow both flags.
    EXPECT_FALSE(vols[0]->isEnabled());
    EXPECT_TRUE(vols[0]->isChecked());
    EXPECT_TRUE(vols[1]->isEnabled());
    EXPECT_FALSE(vols[1]->isChecked());
    EXPECT_FALSE(game->actions()[0]->isEnabled()) << "開始 follows AutoEnable False";

    // Triggering an action routes the item with its Index.
    Int32 chosen = -1;
    app->AddMenuHandler("GameMenuSoundVol", [&](Int32 i) { chosen = i; return true; });
    // The main window has no handler for this item, so it reaches the application's handler with
    // index 1.
    vols[1]->trigger();
    EXPECT_EQ(chosen, 1);

    // A dialog frame shows no bar of its own.
    auto dialog = New<Window>();
    // This window is given a dialog frame before Construct.
    dialog->SetFrame(2);
    dialog->Construct();
    EXPECT_EQ(dialog->NativeWidget()->findChild<QMenuBar*>(), nullptr);
}
