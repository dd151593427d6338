/*
 * Tests for the shell's start-up, built on ShellTest. One test runs each start-up step by hand and
 * checks the state that step leaves: file types, application instance, menu handlers, default
 * view, then Start. Other tests check the settings string when the file is missing or not ours,
 * and check that ending by close box or by the Quit item closes every window and saves once. Tests
 * that start the shell several times call TearDown and SetUp between loop passes, so each start
 * meets a fresh folder and freshly made module objects.
 */
#include "ShellTestFixture.h"

#include "FileTypes.h"
#include "HelpWindow.h"
#include "Menu.h"
#include "PeriodicTimer.h"
#include "SoundPlayer.h"

using namespace fw;

// Each step of the start-up leaves the shell in its own state, and the
// window opens only after the application has opened, with its field ready.
TEST_F(ShellTest, StartupStepsRunInOrderAndTheWindowOpensAfterTheApplication) {
    // Stored keys, record and thread mode, which only an Open handler that
    // runs after both the application's and the field's opening can apply.
    WriteSettings("B0100200300401234" "2" "tail");

    // File types are set up before any application exists, which is why App() is still null
    // afterwards; the type and creator match what WriteFileBytes stamps on the file.
    _InitFileTypes();
    ASSERT_TRUE(FileTypes::pPrefsData);
    EXPECT_EQ(FileTypes::pPrefsData->Name(), "PrefsData");
    EXPECT_EQ(FileTypes::pPrefsData->Extensions(), "");
    EXPECT_EQ(FileTypes::pPrefsData->MacType(), "PREF");
    EXPECT_EQ(FileTypes::pPrefsData->MacCreator(), "Zvro");
    EXPECT_EQ(App(), nullptr);

    // The new instance already holds the menu bar but has neither preferences nor a sound player;
    // only the Open handler run by Start makes those.
    _NewAppInstance();
    Ref<Appl> app = App();
    ASSERT_TRUE(app);
    EXPECT_EQ(app->MenuBar(), Ref<MenuBar>(Menu()));
    EXPECT_FALSE(app->ItsPrefs);
    EXPECT_FALSE(app->ItsSoundPlayer);

    _ApplicationAddMenuHandlers();
    for (const char* name : {"AppleAbout", "HelpApp", "GameMenuSoundVol"})
        EXPECT_TRUE(app->MenuHandlers().Has(name)) << name;
    EXPECT_FALSE(app->MenuHandlers().Has("GameMenuStart")) << "the main window handles its own items";

    // The default view makes exactly one window, the main window, left unopened and with its game
    // timer still at status 0.
    _MakeDefaultView();
    ASSERT_EQ(Window::WindowCount(), 1);
    Ref<class MainWindow> w = RefCast<class MainWindow>(Window::WindowAt(0));
    ASSERT_TRUE(w);
    EXPECT_FALSE(w->IsOpen()) << "the window waits for the application's Open";
    EXPECT_FALSE(app->ItsPrefs);
    EXPECT_EQ(w->GameHeltz()->RefStatus(), 0) << "no timer before the Open handlers";

    // Start runs the Open handlers, which read the stored string: "B", then keys "010" "020" "030"
    // "040" giving 10 to 40, then record "1234", then "2" giving thread mode and timer status 2.
    app->Start();
    main = w;
    ASSERT_TRUE(w->IsOpen());
    ASSERT_TRUE(app->ItsPrefs);
    ASSERT_TRUE(app->ItsSoundPlayer);
    EXPECT_TRUE(app->AutoQuit());
    EXPECT_TRUE(app->AutoWaitCursor()) << "the busy cursor is back on after the Open handler";
    EXPECT_EQ(app->ItsSoundPlayer->RefVolume(), 1);
    const Int32 want[] = {10, 20, 30, 40};
    for (Int32 i = 0; i < 4; ++i) EXPECT_EQ(w->TheGameField()->GetKeyCode(i), want[i]) << "key " << i;
    EXPECT_EQ(w->TheGameField()->GetRecord(), 1234) << "the record counter existed when the record was set";
    EXPECT_EQ(w->GameHeltz()->RefStatus(), 2);
    EXPECT_TRUE(w->GameHeltz()->RefThreadMode());
    EXPECT_EQ(Data(), "B0100200300401234" "2" "tail");

    // The window as the program shows it.
    EXPECT_EQ(Ref<class MainWindow>(MainWindow()), w) << "the accessor returns the open window";
    EXPECT_EQ(w->Title(), "Zorvelo");
    EXPECT_EQ(w->Width(), 350);
    EXPECT_EQ(w->Height(), 350);
    EXPECT_FALSE(w->Resizeable());
    EXPECT_EQ(w->MenuBar(), app->MenuBar());
    EXPECT_TRUE(w->MenuBarVisible());
    EXPECT_EQ(w->TheGameField()->Width(), 350);
    EXPECT_EQ(w->TheGameField()->Height(), 350);
    EXPECT_TRUE(w->TheGameField()->RefOffscreenAvail());

    // The game runs from the window's timer.
    UntilReady();
}

// With no file, Boot fills in the default string, and the file appears only at Quit, written after
// the two-byte "00" prefix.
TEST_F(ShellTest, FirstStartWithoutAFileUsesTheDefaultsAndWritesThemAtQuit) {
    Boot();
    EXPECT_EQ(Data(), "112312412512600001");
    EXPECT_EQ(App()->ItsSoundPlayer->RefVolume(), 0);
    for (Int32 i = 0; i < 4; ++i) EXPECT_EQ(Field()->GetKeyCode(i), 123 + i);
    EXPECT_EQ(Field()->GetRecord(), 0);
    EXPECT_EQ(main->GameHeltz()->RefStatus(), 1) << "timer mode";
    UntilReady();
    EXPECT_FALSE(FileBytes()) << "nothing is written before quit";
    Quit();
    EXPECT_EQ(FileBytes(), std::optional<std::string>("00112312412512600001"));
}

TEST_F(ShellTest, AFileThatIsNotOursReadsAsNoSettings) {
    // Each holds no settings the program accepts: empty, prefix alone, prefix "01", or data
    // without the "00" prefix, so the defaults shown apply.
    const std::string contents[] = {"", "00", "01C123", "C123124125126"};
    for (const auto& bytes : contents) {
        SCOPED_TRACE("file holds '" + bytes + "'");
        WriteFileBytes(bytes);
        Boot();
        EXPECT_EQ(Data(), "112312412512600001");
        TearDown();
        SetUp();
    }
}

// However the run ends, the Close event saves the settings exactly once and
// every window is closed.
TEST_F(ShellTest, EndingTheRunClosesEveryWindowAndSavesOnce) {
    struct Case {
        const char* how;
        bool closeBox;
    };
    // The run is ended once through the main window's close box and once through the Cmd+Q
    // shortcut.
    const Case cases[] = {{"close box of the main window", true}, {"Quit item", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        Boot();
        UntilReady();
        // A help window is also open, so the check that every window closes covers more than the
        // main window.
        Ref<class HelpWindow> help = HelpWindow();
        help->Show();
        ASSERT_TRUE(help->IsOpen());
        main->BringToFront();
        if (c.closeBox) {
            main->CloseFromDesktop();
        } else {
            EXPECT_TRUE(MenuBar::PressShortcut("Cmd+Q"));
        }
        EXPECT_TRUE(App()->HasQuit());
        EXPECT_TRUE(help->IsClosed());
        EXPECT_TRUE(main->IsClosed());
        EXPECT_EQ(Window::WindowCount(), 0);
        EXPECT_EQ(FileBytes(), std::optional<std::string>("00112312412512600001"));

        // A second save would overwrite this.
        WriteFileBytes("00Z");
        // Quitting again, then draining pending events and ten ticks, gives any late save its
        // chance; the file still holding "00Z" shows none came.
        App()->Quit();
        EventLoop::ProcessPending();
        Ticks(10);
        EXPECT_EQ(FileBytes(), std::optional<std::string>("00Z"));
        TearDown();
        SetUp();
    }
}
