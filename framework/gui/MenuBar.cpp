/*
 * Mirrors a MenuItem tree into one or more QMenuBar widgets and runs the commands of their items.
 * Per attached bar, MenuBarViews keeps pairs of a Qt action and a weak link to its model item.
 * Build fills a bar from the model, SyncViews copies enabled and checked state onto the actions,
 * and RebuildViews rebuilds every bar still alive. MenuItem::Changed routes model edits:
 * structural ones queue one deferred rebuild, state ones sync at once unless a menu update is
 * running. Choosing an item or pressing a shortcut runs through ChooseItem to the front window's
 * handlers, then the application's.
 */
#include "MenuBar.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QProxyStyle>
#include <QTimer>

#include "Application.h"
#include "GuiPrivate.h"
#include "UnhandledException.h"
#include "Window.h"

namespace fw {

// Both links are weak, so an entry can outlive its action or item; SyncViews skips entries whose
// target is gone.
struct MenuBarViews {
    struct Entry {
        QPointer<QAction> action;
        std::weak_ptr<MenuItem> item;
    };
    struct View {
        QPointer<QMenuBar> bar;
        std::vector<Entry> entries;
    };
    std::vector<View> views;
    // Set while a rebuild is queued, so many structural changes in one handler cause a single
    // rebuild; RebuildViews clears it.
    bool rebuildPending = false;
};

namespace {

int g_updateDepth = 0;  // menu updates in progress: views are synced once at the end

// Keeps a bar out of keyboard navigation: Alt, or Escape closing one of its
// menus, would otherwise leave the bar holding the keyboard with no visible
// sign, and the game's keys (Return, the arrows) would open its menus.
class NoKeyboardNavigationStyle : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override {
        // Returning 0 for this hint turns Alt-key navigation off; every other hint goes to the
        // base style.
        if (hint == SH_MenuBar_AltKeyNavigation) return 0;
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

// One style shared by all bars, made from the application's current style name and parented to
// qApp; the QPointer makes it be made again if it was destroyed.
QStyle* BarStyle() {
    static QPointer<QStyle> style;
    if (!style) {
        style = new NoKeyboardNavigationStyle(QApplication::style()->name());
        style->setParent(qApp);
    }
    return style;
}

// Ampersands are doubled so Qt shows them instead of taking them as mnemonics. Example: "Save &
// Quit" with shortcut "Cmd+Q" gives "Save && Quit\tCtrl+Q", and the part after the tab appears in
// the shortcut column.
QString MenuText(const MenuItem& item) {
    QString t = ToQt(item.Text()).replace("&", "&&");
    if (char c = item.ShortcutLetter()) t += QString("\tCtrl+") + QChar(c);
    return t;
}

// Depth-first: a separator stays a separator, an item with children becomes a submenu, and a leaf
// becomes an action. Every non-separator gets an entry, in menu order.
void AddItems(QMenu* menu, const MenuItem& parent, MenuBarViews::View& view) {
    for (Int32 i = 0; i < parent.Count(); ++i) {
        Ref<MenuItem> item = parent.Item(i);
        if (item->IsSeparator()) {
            menu->addSeparator();
        } else if (item->Count() > 0) {
            QMenu* sub = menu->addMenu(MenuText(*item));
            view.entries.push_back({sub->menuAction(), item.shared()});
            AddItems(sub, *item, view);
        } else {
            QAction* a = menu->addAction(MenuText(*item));
            view.entries.push_back({a, item.shared()});
            // The connection holds only a weak pointer, so it keeps no removed item alive, and
            // triggering the action of a vanished item does nothing.
            std::weak_ptr<MenuItem> weak = item.shared();
            QObject::connect(a, &QAction::triggered, a, [weak] {
                if (auto s = weak.lock()) Guard([&] { MenuBar::ChooseItem(Ref<MenuItem>(s)); });
            });
        }
    }
}

// The entries and the bar are cleared first, so a rebuild replaces what was there instead of
// appending to it. Separators at the top level are skipped.
void Build(MenuBarViews::View& view, const MenuBar& model) {
    view.entries.clear();
    view.bar->clear();
    for (Int32 i = 0; i < model.Count(); ++i) {
        Ref<MenuItem> m = model.Item(i);
        if (m->IsSeparator()) continue;
        QMenu* menu = view.bar->addMenu(ToQt(m->Text()).replace("&", "&&"));
        view.entries.push_back({menu->menuAction(), m.shared()});
        // The menu update runs before any menu of the bar opens.
        QObject::connect(menu, &QMenu::aboutToShow, menu, [] { Guard([] { MenuBar::UpdateMenus(); }); });
        AddItems(menu, *m, view);
    }
}

// Sets every descendant, but not the item itself, to its AutoEnable. Each change calls
// Changed(false), which does not sync while g_updateDepth is above 0.
void ResetToAutoEnable(MenuItem& item) {
    for (Int32 i = 0; i < item.Count(); ++i) {
        Ref<MenuItem> c = item.Item(i);
        c->SetEnabled(c->AutoEnable());
        ResetToAutoEnable(*c);
    }
}

// The first match in menu order wins. Only enabled non-separator items match, but the children of
// a disabled item are still searched.
Ref<MenuItem> FindShortcut(const MenuItem& item, char letter) {
    for (Int32 i = 0; i < item.Count(); ++i) {
        Ref<MenuItem> c = item.Item(i);
        if (!c->IsSeparator() && c->ShortcutLetter() == letter && c->Enabled()) return c;
        if (auto found = FindShortcut(*c, letter)) return found;
    }
    return nullptr;
}

}  // namespace

// Walks up to the root. Only a MenuBar root with at least one attached view reacts.
void MenuItem::Changed(bool structure) {
    MenuItem* root = this;
    while (root->parent_) root = root->parent_;
    auto* bar = dynamic_cast<MenuBar*>(root);
    if (!bar || !bar->views_ || bar->views_->views.empty()) return;
    if (structure) {
        // Deferred: the change may come from a handler of a menu that is
        // still open.
        if (bar->views_->rebuildPending) return;
        bar->views_->rebuildPending = true;
        std::weak_ptr<MenuItem> weak = bar->weak_from_this();
        // A zero timeout runs the rebuild on a later turn of the event loop; the weak pointer
        // leaves alone a bar destroyed in the meantime.
        QTimer::singleShot(0, [weak] {
            if (auto s = weak.lock()) static_cast<MenuBar*>(s.get())->RebuildViews();
        });
    } else if (g_updateDepth == 0) {
        // During UpdateMenus, state changes are batched and synced once at its end.
        bar->SyncViews();
    }
}

MenuBar::MenuBar() : views_(std::make_unique<MenuBarViews>()) {}
MenuBar::~MenuBar() = default;

void MenuBar::AttachView(WidgetHandle view) {
    EnsureGuiApp();
    auto* bar = qobject_cast<QMenuBar*>(view.get());
    bar->setStyle(BarStyle());
    views_->views.push_back({bar, {}});
    // Built and then synced, so the new view shows the current enabled and checked state.
    Build(views_->views.back(), *this);
    SyncViews();
}

void MenuBar::RebuildViews() {
    views_->rebuildPending = false;
    auto& vs = views_->views;
    // Drops views whose QMenuBar has been destroyed, then rebuilds the rest.
    vs.erase(std::remove_if(vs.begin(), vs.end(), [](const MenuBarViews::View& v) { return v.bar.isNull(); }),
             vs.end());
    for (auto& v : vs) Build(v, *this);
    SyncViews();
}

void MenuBar::SyncViews() {
    for (auto& v : views_->views) {
        if (v.bar.isNull()) continue;
        for (auto& e : v.entries) {
            auto item = e.item.lock();
            if (!item || e.action.isNull()) continue;
            e.action->setEnabled(item->Enabled());
            e.action->setCheckable(item->Checked());  // no empty check box on unmarked items
            e.action->setChecked(item->Checked());
        }
    }
}

// Nil when there is neither a front window with a bar nor an application.
Ref<MenuBar> MenuBar::ActiveBar() {
    if (Ref<Window> front = Window::Front())
        if (front->MenuBar()) return front->MenuBar();
    if (Ref<Application> app = Application::Current()) return app->MenuBar();
    return nullptr;
}

void MenuBar::UpdateMenus() {
    Ref<MenuBar> bar = ActiveBar();
    Ref<Application> app = Application::Current();
    Ref<Window> front = Window::Front();
    // Order matters: AutoEnable first, then the application's handler, then the window's, so the
    // window has the last word. On an exception the depth is restored and the bar synced before
    // rethrowing.
    ++g_updateDepth;
    try {
        if (bar) ResetToAutoEnable(*bar);
        if (app) app->Event_EnableMenuItems();
        if (front) front->Event_EnableMenuItems();
    } catch (...) {
        --g_updateDepth;
        if (bar) bar->SyncViews();
        throw;
    }
    --g_updateDepth;
    if (bar) bar->SyncViews();
    // The application's bar is synced too when a window's bar is active, because the application's
    // handler may change its items.
    if (app && app->MenuBar() && app->MenuBar() != bar) app->MenuBar()->SyncViews();
}

bool MenuBar::ChooseItem(const Ref<MenuItem>& item) {
    if (!item || !item->Enabled() || item->IsSeparator()) return false;
    const String& name = item->Name();
    Ref<Window> front = Window::Front();
    Ref<Application> app = Application::Current();
    // A handler's result is returned as is; Index is -1 for an item outside an item array.
    if (front && front->MenuHandlers().Has(name)) return front->MenuHandlers().Call(name, item->Index());
    if (app && app->MenuHandlers().Has(name)) return app->MenuHandlers().Call(name, item->Index());
    if (item->IsQuitItem()) {
        if (app) app->Quit();
        return true;
    }
    return false;
}

// "Cmd+w" becomes 'W'; "Ctrl+W" stays six characters and returns false. The prefix test is
// case-sensitive.
bool MenuBar::PressShortcut(const String& shortcut) {
    String s = shortcut;
    if (s.rfind("Cmd+", 0) == 0) s = s.substr(4);
    if (s.size() != 1) return false;
    char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(s[0])));
    // Runs first so that Enabled reflects the current state before the search.
    UpdateMenus();
    Ref<MenuBar> bar = ActiveBar();
    if (!bar) return false;
    Ref<MenuItem> item = FindShortcut(*bar, letter);
    if (!item) return false;
    // True once an item is found, even if no handler took it.
    ChooseItem(item);
    return true;
}

}  // namespace fw
