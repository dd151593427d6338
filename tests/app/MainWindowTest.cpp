/*
 * Tests of the main window on top of the ShellTest fixture. A start key or the Start shortcut
 * begins a game only while the field is start-ready, and the window never reports a key as
 * handled. The character at position 18 of the settings string picks the game timer's mode, and
 * the high-speed item toggles that mode. A new record is written as four digits into the data
 * string at once, and into the file only at quit. A test that needs a fresh shell for each case
 * calls TearDown and then SetUp, and then Boot again.
 */
#include "ShellTestFixture.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QWidget>

#include "Menu.h"
#include "PeriodicTimer.h"
#include "Strings.h"
#include "TypeKey.h"
#include "WidgetHandle.h"

using namespace fw;

// While the game waits for a start, Return, Enter and "t"/"T" start it and
// nothing else does; the window never reports a key as handled.
TEST_F(ShellTest, StartKeysStartAGameOnlyWhileReady) {
    // key is the text given to Event_KeyDown; starts says whether the field should leave its
    // start-ready state.
    struct Case {
        const char* what;
        String key;
        bool starts;
    };
    const Case cases[] = {
        {"Return", "\r", true},        {"Enter", "\x03", true},     {"t", "t", true},
        {"T", "T", true},              {"left arrow", "\x1C", false}, {"up arrow", "\x1E", false},
        {"Escape", "\x1B", false},     {"Tab", "\t", false},        {"x", "x", false},
        {"tt", "tt", false},           {"space", " ", false},
    };
    // Each case boots its own shell and ends it at the bottom of the loop, so a game started by
    // one key cannot reach the next case.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Boot();
        UntilReady();
        // The result is false for every key, whether it starts a game or not.
        EXPECT_FALSE(main->Event_KeyDown(c.key));
        // Two ticks pass so that the field can take the start before IsStartReady is read.
        Ticks(2);
        EXPECT_EQ(Field()->IsStartReady(), !c.starts);
        if (c.starts) {
            // The same key pressed during the game is also left unhandled.
            EXPECT_FALSE(main->Event_KeyDown(c.key)) << "also after the start";
        }
        TearDown();
        SetUp();
    }
}

// Typed on the keyboard, keys that type no text (function keys, Control
// with a letter) and modifiers alone start nothing; the start keys still do.
TEST_F(ShellTest, OnlyTheStartKeysStartAGameFromTheKeyboard) {
    // text is what the key event carries; starts says whether the key should leave the start-ready
    // state.
    struct Key {
        const char* what;
        int key;
        Qt::KeyboardModifiers mods;
        const char* text;
        bool starts;
    };
    std::vector<Key> keys = {
        {"Print", Qt::Key_Print, Qt::NoModifier, "", false},
        {"Pause", Qt::Key_Pause, Qt::NoModifier, "", false},
        {"Menu", Qt::Key_Menu, Qt::NoModifier, "", false},
        {"Control+M, a Return character", Qt::Key_M, Qt::ControlModifier, "\r", false},
        {"Control+J", Qt::Key_J, Qt::ControlModifier, "\n", false},
        {"Control+C, an Enter character", Qt::Key_C, Qt::ControlModifier, "\x03", false},
        {"Shift alone", Qt::Key_Shift, Qt::ShiftModifier, "", false},
        {"Control alone", Qt::Key_Control, Qt::ControlModifier, "", false},
        {"Return", Qt::Key_Return, Qt::NoModifier, "\r", true},
        {"keypad Enter", Qt::Key_Enter, Qt::KeypadModifier, "\r", true},
        {"T", Qt::Key_T, Qt::ShiftModifier, "T", true},
    };
    static const char* const fKeys[] = {"F1", "F2", "F3", "F4", "F5", "F6", "F7", "F8", "F9", "F10", "F11", "F12"};
    // Each F key is inserted at the front, so the list begins F12, F11 … F1 and only then reaches
    // Print.
    for (int i = 0; i < 12; ++i) keys.insert(keys.begin(), {fKeys[i], Qt::Key_F1 + i, Qt::NoModifier, "", false});

    Boot();
    UntilReady();
    // One boot serves every key. After a key that starts a game, UntilGameEnds brings the field
    // back to ready, so each key meets the same state.
    for (const Key& k : keys) {
        SCOPED_TRACE(k.what);
        // Control+M carries "\r" yet starts nothing, while Return and keypad Enter carrying the
        // same text do, so the text alone does not decide a start.
        TypeKey(main->ContentWidget(), k.key, k.mods, k.text);
        Ticks(2);
        EXPECT_EQ(Field()->IsStartReady(), !k.starts);
        if (k.starts) UntilGameEnds();
    }
}

TEST_F(ShellTest, KeysAndTheStartCommandDoNothingBeforeTheGameIsReady) {
    Boot();
    ASSERT_FALSE(Field()->IsStartReady());
    for (const char* key : {"\r", "\x03", "T"}) EXPECT_FALSE(main->Event_KeyDown(key));
    // PressShortcut returns false here because the Start item is disabled.
    EXPECT_FALSE(MenuBar::PressShortcut("Cmd+T")) << "the start item is disabled";
    UntilReady();
    Ticks(10);
    // Ten ticks after ready the field still waits, so neither the early keys nor the shortcut left
    // a queued start.
    EXPECT_TRUE(Field()->IsStartReady()) << "no start request was kept from before";

    EXPECT_TRUE(MenuBar::PressShortcut("Cmd+T"));
    Ticks(2);
    EXPECT_FALSE(Field()->IsStartReady());
    EXPECT_FALSE(MenuBar::PressShortcut("Cmd+T")) << "disabled during the game";
}

// The stored timing mode picks the time base; the high-speed item toggles
// it, keeps the game running and writes the new mode's digit.
TEST_F(ShellTest, TimingModeComesFromTheSettingsAndTheHighSpeedItemTogglesIt) {
    // "0" and "X" are rewritten to "1" at boot, "5" is kept, and only "2" selects thread mode.
    struct Case {
        const char* stored;  // position 18
        const char* afterOpen;
        bool thread;
    };
    const Case cases[] = {
        {"1", "1", false}, {"2", "2", true}, {"0", "1", false}, {"5", "5", false}, {"X", "1", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("position 18 holds ") + c.stored);
        // The head is 17 characters: a volume letter, four three-digit codes and a four-digit
        // record. The timing character follows it as the 18th.
        const std::string head = "A1231241251260000";
        WriteSettings(head + c.stored);
        Boot();
        Ref<PeriodicTimer> timer = main->GameHeltz();
        EXPECT_EQ(Data(), head + c.afterOpen);
        EXPECT_EQ(timer->RefThreadMode(), c.thread);
        UntilReady();  // either mode drives the game
        ASSERT_FALSE(HasFatalFailure());

        bool thread = c.thread;
        // Two toggles bring the mode back to the stored one. Each toggle flips the thread mode and
        // writes "2" or "1" at position 18. The timer keeps running, with status 2 in thread mode
        // and 1 otherwise.
        for (int toggle = 0; toggle < 2; ++toggle) {
            MenuBar::UpdateMenus();
            EXPECT_EQ(main->GameMenuThread()->Checked(), thread);
            ASSERT_TRUE(MenuBar::ChooseItem(main->GameMenuThread()));
            thread = !thread;
            EXPECT_EQ(timer->RefThreadMode(), thread);
            EXPECT_EQ(timer->RefStatus(), thread ? 2 : 1) << "the timer runs on";
            EXPECT_EQ(Data(), head + (thread ? "2" : "1"));
        }
        MenuBar::UpdateMenus();
        EXPECT_EQ(main->GameMenuThread()->Checked(), c.thread);

        // Return starts a game, which shows that the timer, restarted twice, still drives the
        // field.
        main->Event_KeyDown("\r");
        Ticks(3);
        EXPECT_FALSE(Field()->IsStartReady()) << "the restarted timer still drives the game";
        TearDown();
        SetUp();
    }
}

TEST_F(ShellTest, AStoppedTimerStaysStoppedWhenToggled) {
    Boot();
    Ref<PeriodicTimer> timer = main->GameHeltz();
    timer->TimerStop();
    ASSERT_EQ(timer->RefStatus(), 0);
    // The toggle runs on a stopped timer: it sets thread mode and writes "2", but leaves the
    // status at 0.
    EXPECT_TRUE(main->_GameMenuThread_Action());
    EXPECT_TRUE(timer->RefThreadMode());
    EXPECT_EQ(timer->RefStatus(), 0);
    EXPECT_EQ(App()->ItsPrefs->GetPartData(18, 1), "2");
}

TEST_F(ShellTest, ANewRecordIsWrittenAsFourDigits) {
    struct Case {
        Int32 record;
        const char* digits;
    };
    const Case cases[] = {{0, "0000"}, {7, "0007"}, {150, "0150"}, {9999, "9999"}};
    // One boot serves every record. With no settings written, the data reads volume "1", codes 123
    // to 126 and timing "1", and only the record digits change; 7, for example, is written as
    // "0007".
    Boot();
    for (const auto& c : cases) {
        Field()->SetRecord(c.record);
        main->TheGameField_RecordUpdated(*Field());
        EXPECT_EQ(Data(), std::string("1123124125126") + c.digits + "1") << c.record;
    }
}

// A game that beats the stored record changes the data string at once and
// the file only at quit.
TEST_F(ShellTest, ARecordBeatenInAGameIsSavedAtQuit) {
    WriteSettings("A1231241251260000" "1");
    Boot();
    UntilReady();
    main->Event_KeyDown("\r");
    // Steer the ring round for a while so that the ball sweeps the lamps.
    const Int32 arrows[] = {123, 126, 124, 125};
    // Over 300 ticks each arrow is held for 8 ticks in the order 123, 126, 124, 125. All four are
    // released first on each step, so exactly one stays held.
    for (int step = 0; step < 300; ++step) {
        for (Int32 code : arrows) Keyboard::SetKeyState(code, false);
        Keyboard::SetKeyState(arrows[(step / 8) % 4], true);
        Ticks(1);
    }
    Keyboard::ClearKeyState();
    // The large limit lets the game run to its end and back to ready.
    UntilReady(30 * 60 * 1000.0);
    ASSERT_FALSE(HasFatalFailure());
    const Int32 record = Field()->GetRecord();
    ASSERT_GT(record, 0) << "the game scored nothing";
    const std::string expected = "A123124125126" + Format(record, "0000") + "1";
    EXPECT_EQ(Data(), expected);
    // The file holds "00" ahead of the settings string. Until Quit it still holds the stored
    // record 0000.
    EXPECT_EQ(FileBytes(), std::optional<std::string>("00A1231241251260000" "1"));
    Quit();
    EXPECT_EQ(FileBytes(), "00" + expected);
}
