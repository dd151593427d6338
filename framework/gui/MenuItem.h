#pragma once

#include <memory>
#include <vector>

#include "Ref.h"
#include "Types.h"

namespace fw {

class MenuBar;

// One item of the menu model. A menu is an item that holds items; an item
// whose Text is "-" is a separator. Items sharing a Name are told apart by
// Index. KeyboardShortcut "Cmd+X" is Ctrl+X on Linux.
class MenuItem : public std::enable_shared_from_this<MenuItem> {
public:
    MenuItem() = default;
    explicit MenuItem(const String& text) : text_(text) {}
    virtual ~MenuItem() = default;
    MenuItem(const MenuItem&) = delete;
    MenuItem& operator=(const MenuItem&) = delete;

    const String& Name() const { return name_; }
    void SetName(const String& n) { name_ = n; }
    const String& Text() const { return text_; }
    void SetText(const String& t);
    // -1 for an item that is no member of an item array.
    Int32 Index() const { return index_; }
    void SetIndex(Int32 i) { index_ = i; }
    const String& KeyboardShortcut() const { return shortcut_; }
    void SetKeyboardShortcut(const String& s);
    // The menu update enables an item with AutoEnable True and disables one
    // with AutoEnable False before the EnableMenuItems handlers run.
    bool AutoEnable() const { return autoEnable_; }
    void SetAutoEnable(bool v) { autoEnable_ = v; }
    bool Enabled() const { return enabled_; }
    void SetEnabled(bool v);
    void Enable() { SetEnabled(true); }
    void Disable() { SetEnabled(false); }
    bool Checked() const { return checked_; }
    void SetChecked(bool v);

    bool IsSeparator() const { return text_ == "-"; }
    // The letter of a "Cmd+<letter>" shortcut in upper case, or 0.
    char ShortcutLetter() const;

    // Direct sub-item with that Name, nil when there is none.
    Ref<MenuItem> Child(const String& name) const;
    void Append(const Ref<MenuItem>& item);
    Int32 Count() const { return static_cast<Int32>(items_.size()); }
    // nil outside 0..Count-1.
    Ref<MenuItem> Item(Int32 i) const;
    // The first item with that Name (and Index) anywhere below this one.
    Ref<MenuItem> Lookup(const String& name) const;
    Ref<MenuItem> Lookup(const String& name, Int32 index) const;
    MenuItem* Parent() const { return parent_; }

    virtual bool IsQuitItem() const { return false; }
    virtual bool IsAppleItem() const { return false; }

protected:
    // Tells the bar above that its views must show a change.
    void Changed(bool structure);

private:
    String name_;
    String text_;
    Int32 index_ = -1;
    String shortcut_;
    bool autoEnable_ = true;
    bool enabled_ = true;
    bool checked_ = false;
    std::vector<Ref<MenuItem>> items_;
    MenuItem* parent_ = nullptr;
    friend class MenuBar;
};

// The item of the application's own menu ("About ...").
class AppleMenuItem : public MenuItem {
public:
    using MenuItem::MenuItem;
    bool IsAppleItem() const override { return true; }
};

// Choosing it quits the application.
class QuitMenuItem : public MenuItem {
public:
    using MenuItem::MenuItem;
    bool IsQuitItem() const override { return true; }
};

}  // namespace fw
