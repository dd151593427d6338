/*
 * Keeps a table of which Mac virtual key codes are down, and offers two ways to find the code for
 * a key: from an X keycode and from a Qt key value. Both return -1 when there is no code.
 * TypedText turns a Qt key and its text into what a window receives: fixed single characters for
 * navigation and editing keys, nothing for a modifier or dead key pressed alone, the function-key
 * character for keys without printable text, and otherwise the text itself. Codes outside 0 to 127
 * are ignored both when set and when queried.
 */
#include "Keyboard.h"

#include <Qt>
#include <array>

namespace fw {

namespace {

// Indexed by Mac virtual key code, all false at the start. SetKeyState writes it and ClearKeyState
// empties it.
std::array<bool, 128> g_keys{};

// X11/xkb keycodes (evdev + 8) to Mac virtual key codes.
Int32 FromScanCode(UInt32 sc) {
    // Keycodes not listed give -1. Some keycodes share a code: 133 and 134 both give 55, and 118
    // and 146 both give 114.
    switch (sc) {
    case 9: return 53;  // Escape
    case 10: return 18; case 11: return 19; case 12: return 20; case 13: return 21; case 14: return 23;
    case 15: return 22; case 16: return 26; case 17: return 28; case 18: return 25; case 19: return 29;
    case 20: return 27;  // -
    case 21: return 24;  // =
    case 22: return 51;  // Backspace
    case 23: return 48;  // Tab
    case 24: return 12; case 25: return 13; case 26: return 14; case 27: return 15; case 28: return 17;
    case 29: return 16; case 30: return 32; case 31: return 34; case 32: return 31; case 33: return 35;
    case 34: return 33;  // [
    case 35: return 30;  // ]
    case 36: return 36;  // Return
    case 37: return 59;  // left Control
    case 38: return 0; case 39: return 1; case 40: return 2; case 41: return 3; case 42: return 5;
    case 43: return 4; case 44: return 38; case 45: return 40; case 46: return 37;
    case 47: return 41;  // ;
    case 48: return 39;  // '
    case 49: return 50;  // `
    case 50: return 56;  // left Shift
    case 51: return 42;  // backslash
    case 52: return 6; case 53: return 7; case 54: return 8; case 55: return 9; case 56: return 11;
    case 57: return 45; case 58: return 46;
    case 59: return 43;  // ,
    case 60: return 47;  // .
    case 61: return 44;  // /
    case 62: return 60;  // right Shift
    case 63: return 67;  // keypad *
    case 64: return 58;  // left Alt
    case 65: return 49;  // Space
    case 66: return 57;  // Caps Lock
    case 67: return 122; case 68: return 120; case 69: return 99; case 70: return 118; case 71: return 96;
    case 72: return 97; case 73: return 98; case 74: return 100; case 75: return 101; case 76: return 109;
    case 77: return 71;  // Num Lock = keypad Clear
    case 79: return 89; case 80: return 91; case 81: return 92;
    case 82: return 78;  // keypad -
    case 83: return 86; case 84: return 87; case 85: return 88;
    case 86: return 69;  // keypad +
    case 87: return 83; case 88: return 84; case 89: return 85; case 90: return 82;
    case 91: return 65;  // keypad .
    case 95: return 103;  // F11
    case 96: return 111;  // F12
    case 104: return 76;  // keypad Enter
    case 105: return 62;  // right Control
    case 106: return 75;  // keypad /
    case 108: return 61;  // right Alt
    case 110: return 115;  // Home
    case 111: return 126;  // Up
    case 112: return 116;  // Page Up
    case 113: return 123;  // Left
    case 114: return 124;  // Right
    case 115: return 119;  // End
    case 116: return 125;  // Down
    case 117: return 121;  // Page Down
    case 118: return 114;  // Insert = Help
    case 119: return 117;  // Delete
    case 125: return 81;  // keypad =
    case 133: case 134: return 55;  // Super = Command
    case 146: return 114;  // Help
    default: return -1;
    }
}

// The one character TypedText returns for any key that types nothing printable.
constexpr char kFunctionKeyChar = '\x10';

// Besides the named modifiers, the whole range of Qt dead keys counts as a modifier.
bool IsModifierKey(int key) {
    switch (key) {
    case Qt::Key_Shift: case Qt::Key_Control: case Qt::Key_Meta: case Qt::Key_Alt: case Qt::Key_AltGr:
    case Qt::Key_CapsLock: case Qt::Key_NumLock: case Qt::Key_Super_L: case Qt::Key_Super_R:
    case Qt::Key_Hyper_L: case Qt::Key_Hyper_R: case Qt::Key_Mode_switch: case Qt::Key_Multi_key:
        return true;
    default:
        return key >= Qt::Key_Dead_Grave && key <= Qt::Key_Dead_Longsolidusoverlay;
    }
}

Int32 FromLetter(int key) {
    static const Int32 letters[26] = {0,  11, 8,  2,  14, 3,  5,  4,  34, 38, 40, 37, 46,
                                      45, 31, 35, 12, 15, 1,  17, 32, 9,  13, 7,  16, 6};
    // Called only for keys from Key_A to Key_Z, whose offset from Key_A picks one of the 26
    // entries in alphabetical order.
    return letters[key - Qt::Key_A];
}

}  // namespace

bool Keyboard::AsyncKeyDown(Int32 macCode) {
    // Out-of-range codes, including the -1 from the lookups, read as not down instead of indexing
    // the table.
    if (macCode < 0 || macCode >= 128) return false;
    return g_keys[size_t(macCode)];
}

void Keyboard::SetKeyState(Int32 macCode, bool down) {
    // Out-of-range codes are dropped, so a failed lookup can be passed in without a check.
    if (macCode < 0 || macCode >= 128) return;
    g_keys[size_t(macCode)] = down;
}

// Lets keys that were let go while another application had the keyboard stop counting as down.
void Keyboard::ClearKeyState() { g_keys.fill(false); }

Int32 Keyboard::MacCodeForScanCode(UInt32 nativeScanCode) { return FromScanCode(nativeScanCode); }

Int32 Keyboard::MacCodeForQtKey(int key, bool keypad) {
    // The keypad is checked first because keypad digits share Qt key values with the main row.
    // Example: Key_5 gives 87 on the keypad and 23 without it. With Num Lock off, keypad Home
    // gives 89, the same code as keypad 7.
    if (keypad) {
        switch (key) {
        case Qt::Key_0: return 82; case Qt::Key_1: return 83; case Qt::Key_2: return 84; case Qt::Key_3: return 85;
        case Qt::Key_4: return 86; case Qt::Key_5: return 87; case Qt::Key_6: return 88; case Qt::Key_7: return 89;
        case Qt::Key_8: return 91; case Qt::Key_9: return 92;
        case Qt::Key_Period: case Qt::Key_Comma: case Qt::Key_Delete: return 65;
        case Qt::Key_Asterisk: return 67;
        case Qt::Key_Plus: return 69;
        case Qt::Key_Slash: return 75;
        case Qt::Key_Minus: return 78;
        case Qt::Key_Equal: return 81;
        case Qt::Key_Enter: return 76;
        case Qt::Key_Clear: case Qt::Key_NumLock: return 71;
        // Keypad keys with Num Lock off arrive as navigation keys.
        case Qt::Key_Insert: return 82; case Qt::Key_End: return 83; case Qt::Key_Down: return 84;
        case Qt::Key_PageDown: return 85; case Qt::Key_Left: return 86; case Qt::Key_Right: return 88;
        case Qt::Key_Home: return 89; case Qt::Key_Up: return 91; case Qt::Key_PageUp: return 92;
        default: break;
        }
    }
    // Letters are looked up before the switch, so no letter reaches it.
    if (key >= Qt::Key_A && key <= Qt::Key_Z) return FromLetter(key);
    switch (key) {
    // Digits and their shifted symbols (US layout).
    case Qt::Key_1: case Qt::Key_Exclam: return 18;
    case Qt::Key_2: case Qt::Key_At: return 19;
    case Qt::Key_3: case Qt::Key_NumberSign: return 20;
    case Qt::Key_4: case Qt::Key_Dollar: return 21;
    case Qt::Key_5: case Qt::Key_Percent: return 23;
    case Qt::Key_6: case Qt::Key_AsciiCircum: return 22;
    case Qt::Key_7: case Qt::Key_Ampersand: return 26;
    case Qt::Key_8: case Qt::Key_Asterisk: return 28;
    case Qt::Key_9: case Qt::Key_ParenLeft: return 25;
    case Qt::Key_0: case Qt::Key_ParenRight: return 29;
    case Qt::Key_Minus: case Qt::Key_Underscore: return 27;
    case Qt::Key_Equal: case Qt::Key_Plus: return 24;
    case Qt::Key_BracketLeft: case Qt::Key_BraceLeft: return 33;
    case Qt::Key_BracketRight: case Qt::Key_BraceRight: return 30;
    case Qt::Key_Semicolon: case Qt::Key_Colon: return 41;
    case Qt::Key_Apostrophe: case Qt::Key_QuoteDbl: return 39;
    case Qt::Key_QuoteLeft: case Qt::Key_AsciiTilde: return 50;
    case Qt::Key_Backslash: case Qt::Key_Bar: return 42;
    case Qt::Key_Comma: case Qt::Key_Less: return 43;
    case Qt::Key_Period: case Qt::Key_Greater: return 47;
    case Qt::Key_Slash: case Qt::Key_Question: return 44;
    case Qt::Key_Return: return 36;
    case Qt::Key_Enter: return 76;
    case Qt::Key_Tab: case Qt::Key_Backtab: return 48;
    case Qt::Key_Space: return 49;
    case Qt::Key_Backspace: return 51;
    case Qt::Key_Escape: return 53;
    // These keys give the same code the keycode table gives the Super keys.
    case Qt::Key_Meta: case Qt::Key_Super_L: case Qt::Key_Super_R: return 55;
    case Qt::Key_Shift: return 56;
    case Qt::Key_CapsLock: return 57;
    case Qt::Key_Alt: case Qt::Key_AltGr: return 58;
    case Qt::Key_Control: return 59;
    case Qt::Key_Clear: case Qt::Key_NumLock: return 71;
    case Qt::Key_F1: return 122; case Qt::Key_F2: return 120; case Qt::Key_F3: return 99;
    case Qt::Key_F4: return 118; case Qt::Key_F5: return 96; case Qt::Key_F6: return 97;
    case Qt::Key_F7: return 98; case Qt::Key_F8: return 100; case Qt::Key_F9: return 101;
    case Qt::Key_F10: return 109; case Qt::Key_F11: return 103; case Qt::Key_F12: return 111;
    // Insert shares Help's code, as in the keycode table.
    case Qt::Key_Help: case Qt::Key_Insert: return 114;
    case Qt::Key_Home: return 115;
    case Qt::Key_PageUp: return 116;
    case Qt::Key_Delete: return 117;
    case Qt::Key_End: return 119;
    case Qt::Key_PageDown: return 121;
    case Qt::Key_Left: return 123;
    case Qt::Key_Right: return 124;
    case Qt::Key_Down: return 125;
    case Qt::Key_Up: return 126;
    default: return -1;
    }
}

// The keypad flag is not used. Each key listed first gives its fixed character whatever text came
// with it; Return and Enter give different characters.
String Keyboard::TypedText(int key, bool /*keypad*/, const String& text) {
    switch (key) {
    case Qt::Key_Left: return String(1, '\x1C');
    case Qt::Key_Right: return String(1, '\x1D');
    case Qt::Key_Up: return String(1, '\x1E');
    case Qt::Key_Down: return String(1, '\x1F');
    case Qt::Key_Return: return String(1, '\r');
    case Qt::Key_Enter: return String(1, '\x03');
    case Qt::Key_Escape: return String(1, '\x1B');
    case Qt::Key_Backspace: return String(1, '\x08');
    case Qt::Key_Help: case Qt::Key_Insert: return String(1, '\x05');
    case Qt::Key_Delete: return String(1, '\x7F');
    case Qt::Key_Home: return String(1, '\x01');
    case Qt::Key_End: return String(1, '\x04');
    case Qt::Key_PageUp: return String(1, '\x0B');
    case Qt::Key_PageDown: return String(1, '\x0C');
    case Qt::Key_Tab: case Qt::Key_Backtab: return String(1, '\t');
    default: break;
    }
    // A modifier or dead key pressed alone is no key press of its own.
    if (IsModifierKey(key)) return String();
    // Every other key reaches the window; one that types no text of its own
    // (a function key, Print, Pause, Control with a letter) as the
    // function-key character, which no start or dispatcher key uses.
    if (text.empty()) return String(1, kFunctionKeyChar);
    // Any byte below 0x20, or 0x7F, makes the whole text the function-key character. Example: "a"
    // is returned as it is, but a text holding byte 0x01 is not. Bytes of 0x80 and above, as in
    // multi-byte UTF-8 text, pass through unchanged.
    for (unsigned char c : text)
        if (c < 0x20 || c == 0x7F) return String(1, kFunctionKeyChar);
    return text;
}

}  // namespace fw
