/*
 * Implements the model side of menu items. Text and Append report structural changes, which
 * rebuild the views; shortcut, enabled and checked report state changes, which only sync them.
 * SetEnabled and SetChecked return early when the value does not change, so nothing is redundantly
 * synced. The lookups search depth-first and return the first match in order.
 */
#include "MenuItem.h"

#include <cctype>

namespace fw {

void MenuItem::SetText(const String& t) {
    text_ = t;
    Changed(true);
}

void MenuItem::SetKeyboardShortcut(const String& s) {
    shortcut_ = s;
    Changed(false);
}

void MenuItem::SetEnabled(bool v) {
    if (enabled_ == v) return;
    enabled_ = v;
    Changed(false);
}

void MenuItem::SetChecked(bool v) {
    if (checked_ == v) return;
    checked_ = v;
    Changed(false);
}

// Only "Cmd+" followed by exactly one letter counts: "Cmd+s" gives 'S', while "Cmd+1" and
// "Cmd+Shift+S" give 0.
char MenuItem::ShortcutLetter() const {
    String s = shortcut_;
    const String prefix = "Cmd+";
    if (s.size() == prefix.size() + 1 && s.compare(0, prefix.size(), prefix) == 0) {
        char c = static_cast<char>(std::toupper(static_cast<unsigned char>(s.back())));
        if (c >= 'A' && c <= 'Z') return c;
    }
    return 0;
}

Ref<MenuItem> MenuItem::Child(const String& name) const {
    for (const auto& item : items_)
        if (item->Name() == name) return item;
    return nullptr;
}

// A nil item is ignored. parent_ is set so that Changed can reach the bar at the root.
void MenuItem::Append(const Ref<MenuItem>& item) {
    if (!item) return;
    item->parent_ = this;
    items_.push_back(item);
    Changed(true);
}

Ref<MenuItem> MenuItem::Item(Int32 i) const {
    if (i < 0 || i >= Count()) return nullptr;
    return items_[size_t(i)];
}

Ref<MenuItem> MenuItem::Lookup(const String& name) const {
    for (const auto& item : items_) {
        if (item->Name() == name) return item;
        if (auto found = item->Lookup(name)) return found;
    }
    return nullptr;
}

// Both Name and Index must match, e.g. ("Recent", 2) skips "Recent" items with any other Index.
Ref<MenuItem> MenuItem::Lookup(const String& name, Int32 index) const {
    for (const auto& item : items_) {
        if (item->Name() == name && item->Index() == index) return item;
        if (auto found = item->Lookup(name, index)) return found;
    }
    return nullptr;
}

}  // namespace fw
