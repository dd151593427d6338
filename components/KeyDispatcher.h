#pragma once

#include "Control.h"
#include "Types.h"

// Turns one typed key (the text a window's KeyDown delivers) into one of
// fifteen named key events. A non-visual control owned by a window.
class KeyDispatcher : public fw::Control {
public:
    KeyDispatcher() = default;

    // When set, the texts "8", "6", "2" and "4" count as the up, right, down
    // and left arrows.
    bool TenKeyArrow = false;

    fw::Event<void()> ArrowUp;
    fw::Event<void()> ArrowRight;
    fw::Event<void()> ArrowDown;
    fw::Event<void()> ArrowLeft;
    fw::Event<void()> ReturnKey;
    fw::Event<void()> EnterKey;
    fw::Event<void()> EscapeKey;
    fw::Event<void()> DeleteKey;  // backspace, code 8
    fw::Event<void()> HelpKey;
    fw::Event<void()> DelKey;  // forward delete, code 127
    fw::Event<void()> HomeKey;
    fw::Event<void()> EndKey;
    fw::Event<void()> PageUp;
    fw::Event<void()> PageDown;
    fw::Event<void()> TabKey;

    virtual fw::String VersionInfo();
    // Raises the key's event (when it has a handler) and answers True when
    // the key is one of the fifteen; False lets the owner treat the key.
    virtual bool KeyDispatch(const fw::String& key);

protected:
    virtual fw::String AdjustWin32(const fw::String& s);
};
