/*
 * Tests that KeyDispatch picks an event from the first character of a key string, raises exactly
 * that one event, and returns whether it handled the key. It also checks that the keypad digits 8,
 * 6, 2 and 4 act as arrows only when TenKeyArrow is set, and that a matched key counts as handled
 * even when its event has no handler. Each case uses a fresh Recorder, so no handler calls carry
 * over between cases.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "KeyDispatcher.h"

namespace {

// A dispatcher with a handler on every event; each records its name.
struct Recorder {
    KeyDispatcher d;
    std::vector<std::string> raised;

    // A table of pointers to members lets one loop give all fifteen events a handler. A dispatch
    // that raised a second event or the wrong one would then show up as an extra or different name
    // in raised.
    Recorder() {
        const struct {
            fw::Event<void()> KeyDispatcher::*event;
            const char* name;
        } kEvents[] = {
            {&KeyDispatcher::ArrowUp, "ArrowUp"},     {&KeyDispatcher::ArrowRight, "ArrowRight"},
            {&KeyDispatcher::ArrowDown, "ArrowDown"}, {&KeyDispatcher::ArrowLeft, "ArrowLeft"},
            {&KeyDispatcher::ReturnKey, "ReturnKey"}, {&KeyDispatcher::EnterKey, "EnterKey"},
            {&KeyDispatcher::EscapeKey, "EscapeKey"}, {&KeyDispatcher::DeleteKey, "DeleteKey"},
            {&KeyDispatcher::HelpKey, "HelpKey"},     {&KeyDispatcher::DelKey, "DelKey"},
            {&KeyDispatcher::HomeKey, "HomeKey"},     {&KeyDispatcher::EndKey, "EndKey"},
            {&KeyDispatcher::PageUp, "PageUp"},       {&KeyDispatcher::PageDown, "PageDown"},
            {&KeyDispatcher::TabKey, "TabKey"},
        };
        for (const auto& e : kEvents) {
            std::string name = e.name;
            // The handler captures this, so a Recorder must not be copied or moved once built; the
            // copy's handlers would still append to the original's raised.
            d.*(e.event) = [this, name] { raised.push_back(name); };
        }
    }
};

// Ch(27), for example, gives a string of length 1 holding the character with code 27.
std::string Ch(int code) {
    return std::string(1, static_cast<char>(code));
}

struct KeyCase {
    std::string key;
    bool tenKeyArrow;
    // The expected return of KeyDispatch, checked separately from which event was raised.
    bool handled;
    const char* event;  // nullptr: nothing raised
};

TEST(KeyDispatcherTest, DispatchesEachKeyToItsOneEvent) {
    const KeyCase cases[] = {
        {Ch(30), false, true, "ArrowUp"},
        {Ch(29), false, true, "ArrowRight"},
        {Ch(31), false, true, "ArrowDown"},
        {Ch(28), false, true, "ArrowLeft"},
        {Ch(13), false, true, "ReturnKey"},
        {Ch(3), false, true, "EnterKey"},
        {Ch(27), false, true, "EscapeKey"},
        {Ch(8), false, true, "DeleteKey"},
        {Ch(5), false, true, "HelpKey"},
        {Ch(127), false, true, "DelKey"},
        {Ch(1), false, true, "HomeKey"},
        {Ch(4), false, true, "EndKey"},
        {Ch(11), false, true, "PageUp"},
        {Ch(12), false, true, "PageDown"},
        {Ch(9), false, true, "TabKey"},
        // Only the first character decides.
        {Ch(13) + "xyz", false, true, "ReturnKey"},
        // The keypad digits count as arrows only when asked.
        {"8", false, false, nullptr},
        {"8", true, true, "ArrowUp"},
        {"6", true, true, "ArrowRight"},
        {"2", true, true, "ArrowDown"},
        {"4", true, true, "ArrowLeft"},
        {"5", true, false, nullptr},
        {"84", true, false, nullptr},
        // Ordinary typed keys are left to the owner.
        {"T", false, false, nullptr},
        {"t", false, false, nullptr},
        {" ", false, false, nullptr},
        {"a", true, false, nullptr},
        {"\xE3\x81\x82", false, false, nullptr},  // a Japanese character
        {"", false, false, nullptr},
    };
    for (const auto& c : cases) {
        // The first byte is printed as an unsigned value from 0 to 255, so a multibyte key such as
        // the Japanese one never shows as negative; -1 marks the empty key.
        SCOPED_TRACE(testing::Message() << "key code " << (c.key.empty() ? -1 : static_cast<unsigned char>(c.key[0]))
                                        << " length " << c.key.size() << " tenKey " << c.tenKeyArrow);
        Recorder r;
        r.d.TenKeyArrow = c.tenKeyArrow;
        EXPECT_EQ(r.d.KeyDispatch(c.key), c.handled);
        if (c.event) {
            EXPECT_EQ(r.raised, std::vector<std::string>{c.event});
        } else {
            EXPECT_TRUE(r.raised.empty());
        }
    }
}

TEST(KeyDispatcherTest, KeyWithoutHandlerIsStillReportedHandled) {
    KeyDispatcher d;
    int returns = 0;
    // Only Return has a handler, so Escape and Enter must return true without calling anything.
    d.ReturnKey = [&] { ++returns; };
    EXPECT_TRUE(d.KeyDispatch(Ch(27)));  // Escape has no handler
    EXPECT_TRUE(d.KeyDispatch(Ch(3)));   // Enter has none either, Return must stay silent
    EXPECT_EQ(returns, 0);
    EXPECT_TRUE(d.KeyDispatch(Ch(13)));
    EXPECT_EQ(returns, 1);
}

TEST(KeyDispatcherTest, VersionInfo) {
    EXPECT_EQ(KeyDispatcher().VersionInfo(), "2004-03-20,1");
}

}  // namespace
