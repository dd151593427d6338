#pragma once

#include <memory>
#include <typeinfo>
#include <vector>

#include "Control.h"
#include "MenuBar.h"
#include "MenuHandlerTable.h"
#include "PropertyValue.h"
#include "Ref.h"

namespace fw {

class WidgetHandle;
struct WindowImpl;

// A window. Made with fw::New<T>() (or Window::Implicit<T>()) and then
// Construct(), which builds it through the hooks Layout -> CreateControls ->
// AddMenuHandlers and opens it: its controls' Open events in the order they
// were added, then its own Open, then it is shown when Visible. Windows
// constructed before Application::Run opens the application are opened by
// Run, after the application's Open.
// Coordinates (controls, MouseX/MouseY, MouseDown) are those of the window's
// content area, below its menu bar.
class Window : public std::enable_shared_from_this<Window> {
public:
    Window();
    virtual ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    // Builds (once) and opens the window.
    void Construct();

    // --- properties (the window's record); setters work before and after Construct
    Int32 Placement() const { return placement_; }
    void SetPlacement(Int32 v) { placement_ = v; }
    Int32 Width() const { return width_; }
    void SetWidth(Int32 v);
    Int32 Height() const { return height_; }
    void SetHeight(Int32 v);
    Int32 MinWidth() const { return minWidth_; }
    void SetMinWidth(Int32 v);
    Int32 MinHeight() const { return minHeight_; }
    void SetMinHeight(Int32 v);
    Int32 MaxWidth() const { return maxWidth_; }
    void SetMaxWidth(Int32 v);
    Int32 MaxHeight() const { return maxHeight_; }
    void SetMaxHeight(Int32 v);
    // 0 an ordinary titled window, 1 and 2 (modal) dialogs, 3 floating.
    Int32 Frame() const { return frame_; }
    void SetFrame(Int32 v);
    bool HasBackColor() const { return hasBackColor_; }
    void SetHasBackColor(bool v);
    Int32 BackColor() const { return backColor_; }
    void SetBackColor(Int32 rgb);
    const String& Title() const { return title_; }
    void SetTitle(const String& t);
    bool Visible() const { return visible_; }
    void SetVisible(bool v);
    bool CloseButton() const { return closeButton_; }
    void SetCloseButton(bool v);
    bool Resizeable() const { return resizeable_; }
    void SetResizeable(bool v);
    bool MinimizeButton() const { return minimizeButton_; }
    void SetMinimizeButton(bool v);
    bool MaximizeButton() const { return maximizeButton_; }
    void SetMaximizeButton(bool v);
    // Shows a menu bar on the window: its own MenuBar, else (except on
    // dialog frames 1 and 2) the application's.
    bool MenuBarVisible() const { return menuBarVisible_; }
    void SetMenuBarVisible(bool v);
    const Ref<fw::MenuBar>& MenuBar() const { return menuBar_; }
    void SetMenuBar(const Ref<fw::MenuBar>& bar);

    // A property-record entry by name; every entry is stored and can be read
    // back with Property(). The platform's settings without meaning here
    // (Composite, FullScreen, LiveResize, MacProcID) are only kept; any other
    // unknown name raises UnknownPropertyException and is not stored.
    void SetProperty(const String& name, const PropertyValue& value);
    void SetProperty(const String& name, const char* value) { SetProperty(name, PropertyValue(String(value))); }
    PropertyValue Property(const String& name) const;

    // --- events (hooks raise the event members by default)
    Event<void()> Open;
    virtual void Event_Open() { Raise(Open); }
    Event<void()> CloseEvent;
    virtual void Event_Close() { Raise(CloseEvent); }
    // appQuitting: the whole application quits. True cancels a user's close.
    Event<bool(bool appQuitting)> CancelClose;
    virtual bool Event_CancelClose(bool appQuitting) { return Raise(CancelClose, appQuitting); }
    // A typed key as text (special keys as their one-character codes).
    Event<bool(const String& key)> KeyDown;
    virtual bool Event_KeyDown(const String& key) { return Raise(KeyDown, key); }
    Event<bool(Int32 x, Int32 y)> MouseDown;
    virtual bool Event_MouseDown(Int32 x, Int32 y) { return Raise(MouseDown, x, y); }
    Event<void()> EnableMenuItems;
    virtual void Event_EnableMenuItems() { Raise(EnableMenuItems); }

    // --- operations
    void Show();
    // Shows the window modally and returns when it has closed; timers of
    // every window keep firing meanwhile.
    void ShowModal();
    // Closes the window (CancelClose(false) may refuse); its controls and
    // widgets go once the current handler has returned.
    void Close();
    // Repaints the controls marked by Refresh before it returns.
    void UpdateNow();
    // Tests and checks: renders the window (menu bar included) as it looks
    // now into a PNG file; false when it cannot.
    bool SaveImage(const String& pngPath) const;
    bool IsOpen() const { return open_ && !closed_; }
    bool IsClosed() const { return closed_; }

    // --- controls
    void AddControl(const Ref<Control>& control, const String& name);
    Ref<Control> ControlByName(const String& name) const;
    template <typename T>
    Ref<T> ControlAs(const String& name) const { return RefCast<T>(ControlByName(name)); }
    Int32 ControlCount() const { return static_cast<Int32>(controls_.size()); }
    Ref<Control> ControlAt(Int32 i) const;

    // --- menus
    void AddMenuHandler(const String& name, std::function<bool()> handler) { handlers_.Add(name, std::move(handler)); }
    void AddMenuHandler(const String& name, std::function<bool(Int32)> handler) { handlers_.Add(name, std::move(handler)); }
    const MenuHandlerTable& MenuHandlers() const { return handlers_; }

    // --- mouse: the pointer in content coordinates, at any moment
    Int32 MouseX() const;
    Int32 MouseY() const;
    // Tests: pin the pointer to a window position (in every window's
    // coordinates) instead of asking the platform; Clear... undoes it.
    static void SimulateMousePosition(Int32 x, Int32 y);
    static void ClearSimulatedMousePosition();

    // --- window list (open windows, front first)
    static Int32 WindowCount();
    static Ref<Window> WindowAt(Int32 i);
    // The frontmost open window that is on screen: minimised and hidden
    // windows are passed over.
    static Ref<Window> Front();
    void BringToFront();

    // The open window of exactly class T, or a new, constructed one.
    template <typename T>
    static Ref<T> Implicit() {
        for (Int32 i = 0; i < WindowCount(); ++i) {
            Ref<Window> w = WindowAt(i);
            if (!w || w->IsClosed()) continue;
            const Window& window = *w;
            if (typeid(window) == typeid(T)) return RefCast<T>(w);
        }
        Ref<T> w = New<T>();
        w->Construct();
        return w;
    }

    // Framework-internal (WidgetHandle is defined only inside the framework).
    WidgetHandle NativeWidget() const;   // the top-level widget (nil before Construct)
    WidgetHandle ContentWidget() const;  // the area the controls lie on
    void OpenNow();                  // opens a constructed window
    void CloseFromDesktop();         // the close box
    void CloseForQuit();             // closes without asking (the application quits)
    void HandleKeyPress(const String& text);
    void HandleMouseDown(Int32 x, Int32 y);
    void HandleActivation();         // the desktop made the window active
    // Shows a modal window that blocks this one again when the desktop has
    // minimised or hidden it; false when there is none to show.
    bool RestoreBlockingModal();
    static void OpenPendingWindows();
    // Frees closed windows at once; Run calls it once its loop has ended,
    // since no later event would free them before Qt's statics go.
    static void ReleaseClosedWindows();

protected:
    // Construction hooks, in this order; subclasses override them.
    virtual void Layout() {}
    virtual void CreateControls() {}
    virtual void AddMenuHandlers() {}

private:
    void CreateNative();
    void ApplyFlags();
    void ApplySize();
    void ApplyMenuBar();
    void ApplyBackColor();
    void ShowNative();
    void FinishClose();
    bool IsOnScreen() const;

    std::unique_ptr<WindowImpl> impl_;
    std::vector<Ref<Control>> controls_;
    std::vector<String> controlNames_;
    MenuHandlerTable handlers_;
    PropertyBag bag_;
    Ref<fw::MenuBar> menuBar_;

    Int32 placement_ = 0;
    Int32 width_ = 300, height_ = 300;
    Int32 minWidth_ = 64, minHeight_ = 64, maxWidth_ = 32000, maxHeight_ = 32000;
    Int32 frame_ = 0;
    bool hasBackColor_ = false;
    Int32 backColor_ = 0xFFFFFF;
    String title_;
    bool visible_ = true;
    bool closeButton_ = true;
    bool resizeable_ = true;
    bool minimizeButton_ = true;
    bool maximizeButton_ = true;
    bool menuBarVisible_ = true;

    bool constructed_ = false;
    bool open_ = false;
    bool closing_ = false;
    bool closed_ = false;
    bool modal_ = false;
    bool placed_ = false;
};

}  // namespace fw
