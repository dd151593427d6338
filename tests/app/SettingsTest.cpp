#include "ShellTestFixture.h"

#include <sys/stat.h>

#include "Menu.h"
#include "PeriodicTimer.h"
#include "SoundPlayer.h"

using namespace fw;

namespace {

ino_t InodeOf(const std::filesystem::path& p) {
    struct stat st {};
    if (stat(p.c_str(), &st) != 0) return 0;
    return st.st_ino;
}

}  // namespace

// What the stored string becomes once the main window has opened, what the
// game takes from it, and what is written back at quit.
TEST_F(ShellTest, StoredSettingsAreFilledInReadAndSavedBack) {
    struct Case {
        const char* what;
        std::string stored;
        std::string afterOpen;
        Int32 level;
        Int32 keys[4];
        Int32 record;
        bool rewritten;  // the file is replaced at quit
    };
    const Case cases[] = {
        {"one letter", "C", "C12312412512600001", 2, {123, 124, 125, 126}, 0, true},
        {"letter and left key", "C123", "C12312412512600001", 2, {123, 124, 125, 126}, 0, true},
        {"letter and another left key", "C045", "C04512412512600001", 2, {45, 124, 125, 126}, 0, true},
        {"complete", "E0010020030049876" "1", "E0010020030049876" "1", 4, {1, 2, 3, 4}, 9876, false},
        {"timing mode 0", "E0010020030049876" "0", "E0010020030049876" "1", 4, {1, 2, 3, 4}, 9876, true},
        {"timing mode 5 kept", "E0010020030049876" "5", "E0010020030049876" "5", 4, {1, 2, 3, 4}, 9876, false},
        {"tail kept", "0123124125126" "0042" "2" "tail", "0123124125126" "0042" "2" "tail", 9, {123, 124, 125, 126}, 42,
         false},
        {"letters read as 0", "AABC12X125126" "0150" "?" "xy", "AABC12X125126" "0150" "1" "xy", 0, {0, 12, 125, 126}, 150,
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WriteSettings(c.stored);
        const ino_t before = InodeOf(PrefsFile());
        Boot();
        EXPECT_EQ(Data(), c.afterOpen);
        EXPECT_EQ(App()->ItsSoundPlayer->RefVolume(), c.level);
        for (Int32 i = 0; i < 4; ++i) EXPECT_EQ(Field()->GetKeyCode(i), c.keys[i]) << "key " << i;
        EXPECT_EQ(Field()->GetRecord(), c.record);
        UntilReady();
        Quit();
        EXPECT_EQ(FileBytes(), "00" + c.afterOpen);
        EXPECT_EQ(InodeOf(PrefsFile()) != before, c.rewritten);
        TearDown();
        SetUp();
    }
}

// Changes made during a run reach the file only through the quit, and each
// stays inside its own positions.
TEST_F(ShellTest, ChangesOfARunStayInMemoryUntilQuit) {
    const std::string stored = "B1231241251260777" "1" "tail";
    WriteSettings(stored);
    Boot();
    UntilReady();
    MenuBar::UpdateMenus();
    ASSERT_TRUE(MenuBar::ChooseItem(GameMenuSoundVol(9)));
    ASSERT_TRUE(MenuBar::ChooseItem(main->GameMenuThread()));
    Field()->SetRecord(1500);
    main->TheGameField_RecordUpdated(*Field());
    const std::string changed = "0123124125126" "1500" "2" "tail";
    EXPECT_EQ(Data(), changed);
    Ticks(100);
    EXPECT_EQ(FileBytes(), "00" + stored);
    Quit();
    EXPECT_EQ(FileBytes(), "00" + changed);

    // The next run starts muted, in thread mode, with that record.
    TearDown();
    SetUp();
    WriteSettings(changed);
    Boot();
    EXPECT_EQ(App()->ItsSoundPlayer->RefVolume(), 9);
    EXPECT_TRUE(main->GameHeltz()->RefThreadMode());
    EXPECT_EQ(Field()->GetRecord(), 1500);
}
