#pragma once

#include <memory>

#include "MenuItem.h"

namespace fw {

struct MenuBarViews;
class WidgetHandle;

// The root of a menu model: its items are the menus. Each window that shows
// the bar has its own QMenuBar view of it; all views follow the model.
class MenuBar : public MenuItem {
public:
    MenuBar();
    ~MenuBar() override;

    // Framework-internal (WidgetHandle is defined only inside the framework):
    // fills a QMenuBar with this model and keeps it in step with it.
    void AttachView(WidgetHandle view);
    void SyncViews();
    void RebuildViews();

    // Menu update (the framework runs it before a menu opens and before a
    // shortcut acts): items follow AutoEnable, then the application's and
    // the front window's EnableMenuItems run.
    static void UpdateMenus();
    // Runs a chosen item: nothing when it is disabled; else the front
    // window's handler of its Name, else the application's; a QuitMenuItem
    // without a handler quits. True when a handler took it or it quit.
    static bool ChooseItem(const Ref<MenuItem>& item);
    // Acts as typing a shortcut ("Cmd+W" or "W"): menu update, then the
    // item with that shortcut is chosen if it is enabled. True when an item
    // was chosen.
    static bool PressShortcut(const String& shortcut);
    // The bar that menus and shortcuts use now: the front window's, else the
    // application's.
    static Ref<MenuBar> ActiveBar();

private:
    friend class MenuItem;
    std::unique_ptr<MenuBarViews> views_;
    bool syncing_ = false;
};

}  // namespace fw
