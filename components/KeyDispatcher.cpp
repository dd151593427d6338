/*
 * Turns a key's text into a character code, first mapping "8", "6", "2" and "4" to arrow codes
 * when TenKeyArrow is set. It then looks the code up in a table that pairs each code with one
 * event member, and raises the first match.
 */
#include "KeyDispatcher.h"

#include "Strings.h"

using namespace fw;

String KeyDispatcher::VersionInfo() {
    return "2004-03-20,1";
}

bool KeyDispatcher::KeyDispatch(const String& key) {
    String k = key;
    if (TenKeyArrow) {
        static const struct {
            const char* digit;
            Int32 code;
        } kTenKeys[] = {{"8", 30}, {"6", 29}, {"2", 31}, {"4", 28}};
        for (const auto& t : kTenKeys) {
            if (k == t.digit) {
                k = Chr(t.code);
                break;
            }
        }
    }
    // Only the first character's code counts, so without TenKeyArrow a digit text matches no entry
    // and the call answers False.
    Int32 c = Asc(k);

    // Enter (3) is tested before Return (13).
    const struct {
        Int32 code;
        Event<void()> KeyDispatcher::*event;
    } kKeys[] = {
        {30, &KeyDispatcher::ArrowUp},   {29, &KeyDispatcher::ArrowRight},
        {31, &KeyDispatcher::ArrowDown}, {28, &KeyDispatcher::ArrowLeft},
        {3, &KeyDispatcher::EnterKey},   {13, &KeyDispatcher::ReturnKey},
        {27, &KeyDispatcher::EscapeKey}, {8, &KeyDispatcher::DeleteKey},
        {5, &KeyDispatcher::HelpKey},    {127, &KeyDispatcher::DelKey},
        {1, &KeyDispatcher::HomeKey},    {4, &KeyDispatcher::EndKey},
        {11, &KeyDispatcher::PageUp},    {12, &KeyDispatcher::PageDown},
        {9, &KeyDispatcher::TabKey},
    };
    for (const auto& t : kKeys) {
        if (c == t.code) {
            // The member pointer picks which event of this object to raise.
            Raise(this->*(t.event));
            return true;
        }
    }
    return false;
}

String KeyDispatcher::AdjustWin32(const String& s) {
    return s;
}
