/*
 * Tests the sound volume menu. A stored settings letter becomes the player's level and the single
 * marked menu item. Choosing a level sets it, plays the sample at that level, and changes the
 * in-memory data, which reaches the file only at quit. Volume, About and Help also stay usable
 * during a game. Cases within one test restart the fixture with TearDown then SetUp, so each boots
 * from nothing.
 */
#include "ShellTestFixture.h"

#include <vector>

#include "Menu.h"
#include "Sound.h"
#include "SoundPlayer.h"

using namespace fw;

namespace {

// The one volume item that carries the mark, -1 when none or several do;
// the marked item must be the only disabled one.
Int32 MarkedVolumeItem() {
    // Scans items 0 to 9 and returns early with -1 at a second checked item. Example: only item 4
    // checked gives 4. Each item scanned must be enabled exactly when it is unchecked.
    Int32 marked = -1;
    for (Int32 i = 0; i <= 9; ++i) {
        Ref<MenuItem> item = GameMenuSoundVol(i);
        if (item->Checked()) {
            if (marked >= 0) return -1;
            marked = i;
        }
        EXPECT_EQ(item->Enabled(), !item->Checked()) << "volume item " << i;
    }
    return marked;
}

}  // namespace

TEST_F(ShellTest, TheStoredLetterSetsTheVolumeAndItsMenuMark) {
    struct Case {
        const char* stored;  // nullptr: no file
        Int32 level;
    };
    // Per these cases, "A" through "I" give levels 0 to 8 ("E" 4, "I" 8), "0" gives 9, and other
    // letters or no file give 0. With no file, the part reads "1".
    const Case cases[] = {
        {nullptr, 0}, {"1", 0}, {"A", 0}, {"E", 4}, {"I", 8}, {"0", 9}, {"7", 0}, {"Z", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored ? c.stored : "no file");
        if (c.stored) WriteSettings(c.stored);
        Boot();
        EXPECT_EQ(App()->ItsSoundPlayer->RefVolume(), c.level);
        // The part is never rewritten to match the level: "Z" stays "Z" even though the level is
        // 0.
        EXPECT_EQ(App()->ItsPrefs->GetPartData(1, 1), c.stored ? c.stored : "1") << "the letter stays as read";
        MenuBar::UpdateMenus();
        EXPECT_EQ(MarkedVolumeItem(), c.level);
        // Restarting the fixture here gives each case an empty settings folder and a new shell.
        TearDown();
        SetUp();
    }
}

TEST_F(ShellTest, ChoosingAVolumeSetsItPlaysTheSampleAndStoresItsLetterForQuit) {
    struct Case {
        const char* from;  // the player's level before, as its letter
        Int32 index;
        const char* letter;
    };
    // From mute a chosen level turns sound back on.
    const Case cases[] = {{"0", 0, "A"}, {"0", 1, "B"}, {"0", 4, "E"}, {"0", 8, "I"}, {"F", 9, "0"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.index);
        WriteSettings("E1231241251260000" "1");
        Boot();
        // Sounds go to a recorder, so the test can check which sound played and at what level.
        Ref<RecordingPlayer> player = RecordSounds();
        player->RestoreData(c.from);

        MenuBar::UpdateMenus();
        ASSERT_TRUE(MenuBar::ChooseItem(GameMenuSoundVol(c.index)));
        EXPECT_EQ(player->RefVolume(), c.index);
        ASSERT_EQ(player->calls.size(), 1u);
        EXPECT_EQ(player->calls[0].sound, SoundVolSnd());
        EXPECT_EQ(player->calls[0].level, c.index) << "the sample plays at the new level";
        // Only the first letter of the data changes. The file still holds the boot contents, with
        // its two-character prefix, until Quit writes it.
        EXPECT_EQ(Data(), std::string(c.letter) + "1231241251260000" "1");
        EXPECT_EQ(FileBytes(), std::optional<std::string>("00E1231241251260000" "1")) << "the file waits for quit";
        MenuBar::UpdateMenus();
        EXPECT_EQ(MarkedVolumeItem(), c.index);

        Quit();
        EXPECT_EQ(FileBytes(), "00" + std::string(c.letter) + "1231241251260000" "1");
        TearDown();
        SetUp();
    }
}

TEST_F(ShellTest, TheVolumeMenuWorksDuringAGame) {
    Boot();
    UntilReady();
    // The shortcut takes the field out of its start-ready state within ten ticks, so the menu is
    // tested while a game is under way.
    ASSERT_TRUE(MenuBar::PressShortcut("Cmd+T"));
    Ticks(10);
    ASSERT_FALSE(Field()->IsStartReady());
    MenuBar::UpdateMenus();
    ASSERT_TRUE(GameMenuSoundVol(3)->Enabled());
    EXPECT_TRUE(MenuBar::ChooseItem(GameMenuSoundVol(3)));
    EXPECT_EQ(App()->ItsSoundPlayer->RefVolume(), 3);
    // Level 3 is stored as "D", matching "A" for 0.
    EXPECT_EQ(App()->ItsPrefs->GetPartData(1, 1), "D");
}

TEST_F(ShellTest, AboutAndHelpAreAlwaysAvailable) {
    Boot();
    UntilReady();
    ASSERT_TRUE(MenuBar::PressShortcut("Cmd+T"));
    Ticks(10);
    MenuBar::UpdateMenus();
    EXPECT_TRUE(App()->MenuBar()->Lookup("AppleAbout")->Enabled());
    EXPECT_TRUE(App()->MenuBar()->Lookup("HelpApp")->Enabled());

    // The help window is modeless; asking again shows the same window.
    EXPECT_TRUE(MenuBar::ChooseItem(App()->MenuBar()->Lookup("HelpApp")));
    // Help opens as a second window in front. After main is raised, asking again reuses and raises
    // the same window rather than adding a third.
    ASSERT_EQ(Window::WindowCount(), 2);
    Ref<Window> help = Window::Front();
    EXPECT_NE(help, Ref<Window>(main));
    main->BringToFront();
    EXPECT_TRUE(MenuBar::ChooseItem(App()->MenuBar()->Lookup("HelpApp")));
    EXPECT_EQ(Window::WindowCount(), 2);
    EXPECT_EQ(Window::Front(), help);
}
