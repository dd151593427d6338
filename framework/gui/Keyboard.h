#pragma once

#include "Types.h"

namespace fw {

// Physical key state by Mac virtual key code (ANSI positions), kept from the
// key press and release events of all windows. Auto-repeat is ignored; the
// table is cleared when the application loses the focus.
class Keyboard {
public:
    // True while the key is held. Codes outside 0..127 are never down.
    static bool AsyncKeyDown(Int32 macCode);

    // For tests and the framework's key handling.
    static void SetKeyState(Int32 macCode, bool down);
    static void ClearKeyState();

    // Mac code of a key: by the native scan code where the platform gives a
    // usable one (xcb, wayland), else by the Qt key and keypad flag.
    // -1 for keys without one.
    static Int32 MacCodeForScanCode(UInt32 nativeScanCode);
    static Int32 MacCodeForQtKey(int qtKey, bool keypad);

    // The text a typed key gives a window's KeyDown: the one-character codes
    // of the special keys (arrows 28-31, Return 13, keypad Enter 3, ...),
    // else the typed text; the function-key character 16 for keys that type
    // no text (F1-F12, Control+letter, ...); "" for a modifier or dead key
    // alone, which is not delivered.
    static String TypedText(int qtKey, bool keypad, const String& text);
};

}  // namespace fw
