/*
 * Checks the keyboard layer against Qt key events. Keyboard::TypedText turns a Qt key and its text
 * into the string the dispatcher receives. MacCodeForQtKey and MacCodeForScanCode map keys to
 * numeric codes. AsyncKeyDown reports a held state per code, and key events sent to any window's
 * content widget update that state. The first two tests are table lookups only; the third needs
 * live windows, so it clears the shared key state first and drains pending events after closing
 * its windows.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QKeyEvent>
#include <QWidget>

#include "EventLoop.h"
#include "Keyboard.h"
#include "WidgetHandle.h"
#include "Window.h"

using namespace fw;

TEST(GuiKeyboard, TypedKeysGiveTheDispatcherCodes) {
    // Each case holds the Qt key, the text Qt would report with it, and the string TypedText must
    // return.
    struct Case { int key; const char* text; String want; };
    // Both the key and the text count. Key_Return and Key_Enter carry the same "\r" but give "\r"
    // and "\x03", while Key_A gives "あ" with that text and "\x10" with "\x01".
    const Case cases[] = {
        {Qt::Key_Left, "", "\x1C"},   {Qt::Key_Right, "", "\x1D"}, {Qt::Key_Up, "", "\x1E"},
        {Qt::Key_Down, "", "\x1F"},   {Qt::Key_Return, "\r", "\r"}, {Qt::Key_Enter, "\r", "\x03"},
        {Qt::Key_Escape, "\x1b", "\x1B"}, {Qt::Key_Backspace, "\b", "\x08"}, {Qt::Key_Help, "", "\x05"},
        {Qt::Key_Insert, "", "\x05"}, {Qt::Key_Delete, "\x7f", "\x7F"}, {Qt::Key_Home, "", "\x01"},
        {Qt::Key_End, "", "\x04"},    {Qt::Key_PageUp, "", "\x0B"}, {Qt::Key_PageDown, "", "\x0C"},
        {Qt::Key_Tab, "\t", "\t"},    {Qt::Key_T, "T", "T"},       {Qt::Key_T, "t", "t"},
        {Qt::Key_A, "あ", "あ"},
        // Keys that type no text arrive as the function-key character 16.
        {Qt::Key_F1, "", "\x10"},     {Qt::Key_F5, "", "\x10"},     {Qt::Key_F12, "", "\x10"},
        {Qt::Key_Print, "", "\x10"},  {Qt::Key_Pause, "", "\x10"},  {Qt::Key_ScrollLock, "", "\x10"},
        {Qt::Key_Menu, "", "\x10"},   {Qt::Key_unknown, "", "\x10"},
        // Control+letter: its control character would read as Return or Enter.
        {Qt::Key_A, "\x01", "\x10"},  {Qt::Key_M, "\r", "\x10"},    {Qt::Key_C, "\x03", "\x10"},
        // A modifier or dead key alone is no key press.
        {Qt::Key_Shift, "", ""},      {Qt::Key_Control, "", ""},   {Qt::Key_Alt, "", ""},
        {Qt::Key_Meta, "", ""},       {Qt::Key_AltGr, "", ""},     {Qt::Key_CapsLock, "", ""},
        {Qt::Key_Super_L, "", ""},    {Qt::Key_Dead_Acute, "", ""},
    };
    // The key is printed in hex on failure so the failing row can be found in the table.
    for (const auto& c : cases)
        EXPECT_EQ(Keyboard::TypedText(c.key, false, c.text), c.want) << "Qt key 0x" << std::hex << c.key;
}

TEST(GuiKeyboard, PhysicalKeysMapToMacCodes) {
    // The keypad flag separates keys that exist twice: Key_0 gives 29 on the main row and 82 with
    // keypad true. Key_Exclam shares 18 with Key_1, so a shifted symbol gives the code of its
    // unshifted key. Key_VolumeUp gives -1, the result for a key with no code.
    struct Case { int key; bool keypad; Int32 mac; };
    const Case cases[] = {
        {Qt::Key_A, false, 0},       {Qt::Key_S, false, 1},       {Qt::Key_H, false, 4},
        {Qt::Key_G, false, 5},       {Qt::Key_B, false, 11},      {Qt::Key_Y, false, 16},
        {Qt::Key_T, false, 17},      {Qt::Key_O, false, 31},      {Qt::Key_N, false, 45},
        {Qt::Key_M, false, 46},      {Qt::Key_1, false, 18},      {Qt::Key_5, false, 23},
        {Qt::Key_6, false, 22},      {Qt::Key_0, false, 29},      {Qt::Key_Exclam, false, 18},
        {Qt::Key_Equal, false, 24},  {Qt::Key_BracketRight, false, 30}, {Qt::Key_Apostrophe, false, 39},
        {Qt::Key_Backslash, false, 42}, {Qt::Key_QuoteLeft, false, 50}, {Qt::Key_Return, false, 36},
        {Qt::Key_Tab, false, 48},    {Qt::Key_Space, false, 49},  {Qt::Key_Backspace, false, 51},
        {Qt::Key_Escape, false, 53}, {Qt::Key_Shift, false, 56},  {Qt::Key_Control, false, 59},
        {Qt::Key_Alt, false, 58},    {Qt::Key_Meta, false, 55},   {Qt::Key_CapsLock, false, 57},
        {Qt::Key_F1, false, 122},    {Qt::Key_F5, false, 96},     {Qt::Key_F10, false, 109},
        {Qt::Key_F12, false, 111},   {Qt::Key_Insert, false, 114}, {Qt::Key_Delete, false, 117},
        {Qt::Key_PageDown, false, 121}, {Qt::Key_Left, false, 123}, {Qt::Key_Right, false, 124},
        {Qt::Key_Down, false, 125},  {Qt::Key_Up, false, 126},
        {Qt::Key_0, true, 82},       {Qt::Key_7, true, 89},       {Qt::Key_8, true, 91},
        {Qt::Key_9, true, 92},       {Qt::Key_Enter, true, 76},   {Qt::Key_Asterisk, true, 67},
        {Qt::Key_Plus, true, 69},    {Qt::Key_Minus, true, 78},   {Qt::Key_Slash, true, 75},
        {Qt::Key_Period, true, 65},  {Qt::Key_Equal, true, 81},   {Qt::Key_Clear, true, 71},
        {Qt::Key_VolumeUp, false, -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Keyboard::MacCodeForQtKey(c.key, c.keypad), c.mac) << "Qt key 0x" << std::hex << c.key;

    // X keycodes (evdev + 8), where the left and right modifiers differ.
    struct Scan { UInt32 code; Int32 mac; };
    // Keycodes 37 and 105 give 59 and 62, and 50 and 62 give 56 and 60. MacCodeForQtKey cannot
    // tell these apart, since Key_Control and Key_Shift each give one code. Keycode 0 gives -1.
    const Scan scans[] = {{38, 0}, {24, 12}, {52, 6}, {10, 18}, {36, 36}, {104, 76}, {50, 56}, {62, 60},
                          {37, 59}, {105, 62}, {64, 58}, {108, 61}, {113, 123}, {114, 124}, {116, 125},
                          {111, 126}, {9, 53}, {65, 49}, {90, 82}, {81, 92}, {0, -1}};
    for (const auto& s : scans) EXPECT_EQ(Keyboard::MacCodeForScanCode(s.code), s.mac) << "scan " << s.code;
}

TEST(GuiKeyboard, AsyncKeyDownFollowsKeyEventsOfAnyWindow) {
    // The key table is process-wide and outlives each test, so it is cleared before any press is
    // counted.
    Keyboard::ClearKeyState();
    auto a = New<Window>();
    a->Construct();
    auto b = New<Window>();
    b->Construct();
    // Each event carries empty text. sendEvent delivers it synchronously, so the key table is
    // already updated when the next line reads it.
    auto send = [](const Ref<Window>& w, QEvent::Type type, int key, bool repeat = false,
                   Qt::KeyboardModifiers mods = Qt::NoModifier) {
        QKeyEvent e(type, key, mods, QString(), repeat);
        QCoreApplication::sendEvent(w->ContentWidget(), &e);
    };
    send(a, QEvent::KeyPress, Qt::Key_Left);
    send(b, QEvent::KeyPress, Qt::Key_Z);
    // Left in window a sets 123 and Z in window b sets 6, both in the same table. Right (124) was
    // never pressed.
    EXPECT_TRUE(Keyboard::AsyncKeyDown(123));
    EXPECT_TRUE(Keyboard::AsyncKeyDown(6));
    EXPECT_FALSE(Keyboard::AsyncKeyDown(124));

    // Auto-repeat: the release/press pairs of a held key change nothing.
    send(a, QEvent::KeyRelease, Qt::Key_Left, true);
    // A release flagged as auto-repeat leaves 123 set; only the plain release on the next line
    // clears it.
    EXPECT_TRUE(Keyboard::AsyncKeyDown(123));
    send(a, QEvent::KeyRelease, Qt::Key_Left);
    EXPECT_FALSE(Keyboard::AsyncKeyDown(123));

    // With KeypadModifier, Key_5 counts as the keypad key and sets 87, not the main-row code 23.
    send(a, QEvent::KeyPress, Qt::Key_5, false, Qt::KeypadModifier);
    EXPECT_TRUE(Keyboard::AsyncKeyDown(87));
    EXPECT_FALSE(Keyboard::AsyncKeyDown(23));

    // Losing the focus forgets every key (their releases go elsewhere).
    QEvent deactivate(QEvent::ApplicationDeactivate);
    // The deactivate event goes to the application object, not to a window. The loop then checks
    // every code from 0 to 127.
    QCoreApplication::sendEvent(qApp, &deactivate);
    for (Int32 code = 0; code < 128; ++code) EXPECT_FALSE(Keyboard::AsyncKeyDown(code)) << code;

    // Codes outside the table are never down.
    Keyboard::SetKeyState(200, true);
    Keyboard::SetKeyState(-1, true);
    EXPECT_FALSE(Keyboard::AsyncKeyDown(200));
    EXPECT_FALSE(Keyboard::AsyncKeyDown(-1));
    // Both windows are closed and pending events are run, so no window or deferred deletion
    // reaches the next test.
    a->CloseForQuit();
    b->CloseForQuit();
    EventLoop::ProcessPending();
}
