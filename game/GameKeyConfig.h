#pragma once

#include <array>

#include "OffscreenCanvas.h"
#include "Types.h"

// The 100 by 100 view of the key-configuration dialog: a cross of four
// direction cells. A key held while the pointer rests on a cell is assigned
// to that direction at the next tick, with a beep; the cell under the
// pointer is drawn highlighted.
class GameKeyConfig : public OffscreenCanvas {
public:
    GameKeyConfig();
    ~GameKeyConfig() override;

protected:
    void PaintOffscreen() override;
    void Initialize() override;

public:
    // One tick of the dialog.
    virtual void ConfigStep();
    // Codes for left, right, down, up; any values are taken.
    virtual void SetKeyCode(fw::Int32 left, fw::Int32 right, fw::Int32 down, fw::Int32 up);

protected:
    virtual void TestCursor();
    // The lowest held key code 0..127 when it differs from the last scan's,
    // else -1.
    virtual fw::Int32 KeyCodeScan();

public:
    // -1 for an index outside 0..3.
    virtual fw::Int32 GetKeyCode(fw::Int32 index);

protected:
    std::array<fw::Int32, 4> ItsKeyCodeTable{};
    fw::Int32 ItsKeyIndex = 0;
    fw::Int32 PrevKeyCode = 0;
};
