/*
 * Each ConfigStep finds the direction cell under the pointer, then scans the keyboard and stores a
 * newly pressed key in that direction's slot with a beep, then redraws. ItsKeyIndex links the
 * steps: TestCursor sets it, ConfigStep indexes the table with it, PaintOffscreen picks the
 * highlight by it.
 */
#include "GameKeyConfig.h"

#include "Appl.h"
#include "Graphics.h"
#include "Keyboard.h"
#include "Picture.h"
#include "Resources.h"
#include "SoundPlayer.h"

using namespace fw;

GameKeyConfig::GameKeyConfig() = default;

GameKeyConfig::~GameKeyConfig() = default;

void GameKeyConfig::PaintOffscreen() {
    // Without a picture (none could be made) there is nothing to draw into.
    if (!OffscreenGraphics) return;
    Graphics& g = *OffscreenGraphics;
    const Ref<Picture>& pict = KeyConfigPict();
    g.DrawPicture(pict, 0, 0, 100, 100, 0, 0, 100, 100);

    // The highlighted cell lies 100 pixels below the cell it covers.
    struct Highlight {
        Int32 sourceX, sourceY, x, y;
    };
    static constexpr Highlight cells[] = {
        {20, 140, 20, 40},  // left
        {60, 140, 60, 40},  // right
        {40, 160, 40, 60},  // down
        {40, 120, 40, 20},  // up
    };
    if (ItsKeyIndex >= 0 && ItsKeyIndex <= 3) {
        const Highlight& c = cells[ItsKeyIndex];
        g.DrawPicture(pict, c.x, c.y, 20, 20, c.sourceX, c.sourceY, 20, 20);
    }
}

void GameKeyConfig::Initialize() {
    SetKeyCode(123, 124, 125, 126);
    ItsKeyIndex = -1;
    PrevKeyCode = -1;
}

void GameKeyConfig::ConfigStep() {
    TestCursor();
    if (ItsKeyIndex >= 0) {
        const Int32 code = KeyCodeScan();
        if (code >= 0) {
            App()->ItsSoundPlayer->PushQueue(BeepSnd(), 5);
            ItsKeyCodeTable[ItsKeyIndex] = code;
        }
    }
    PaintOffscreen();
    RefreshPicture(false);
}

void GameKeyConfig::SetKeyCode(Int32 left, Int32 right, Int32 down, Int32 up) {
    ItsKeyCodeTable[0] = left;
    ItsKeyCodeTable[1] = right;
    ItsKeyCodeTable[2] = down;
    ItsKeyCodeTable[3] = up;
}

void GameKeyConfig::TestCursor() {
    ItsKeyIndex = -1;
    const Int32 x = SubInt32(MouseX(), Left());
    const Int32 y = SubInt32(MouseY(), Top());
    if (!(y >= 20)) return;
    if (!(y < 80)) return;
    if (!(x >= 20)) return;
    if (!(x < 80)) return;
    // Cells are 20 pixels square, five to a row: a pointer at (25, 45) gives row 2, column 1, cell
    // 11, the left cell; 7, 13 and 17 lie above, right of and below the centre cell 12, which like
    // the corners selects nothing.
    const Int32 cell = (y / 20) * 5 + (x / 20);
    if (cell == 11) {
        ItsKeyIndex = 0;
    } else if (cell == 13) {
        ItsKeyIndex = 1;
    } else if (cell == 17) {
        ItsKeyIndex = 2;
    } else if (cell == 7) {
        ItsKeyIndex = 3;
    }
}

Int32 GameKeyConfig::KeyCodeScan() {
    Int32 found = -1;
    for (Int32 code = 0; code <= 127; ++code) {
        if (Keyboard::AsyncKeyDown(code)) {
            found = code;
            break;
        }
    }
    // A key still held from the last scan is not reported again, and a scan with no key down
    // stores -1, so pressing the same key anew counts; the scan runs only while the pointer is on
    // a cell.
    if (found == PrevKeyCode) return -1;
    PrevKeyCode = found;
    return found;
}

Int32 GameKeyConfig::GetKeyCode(Int32 index) {
    if (index < 0 || index > 3) return -1;
    return ItsKeyCodeTable[index];
}
