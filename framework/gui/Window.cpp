/*
 * Manages top-level windows. Each Window owns a TopWidget frame holding a menu bar and a
 * ContentArea, in which its controls' widgets are made, and g_windows orders windows front first.
 * Construct builds a window and lists it; OpenNow raises Open on its controls and on itself, then
 * shows it, and is deferred to OpenPendingWindows while the application has not opened. Close asks
 * CancelClose; FinishClose then hides the window, unlists it, raises Close and parks the last
 * reference in g_graveyard. Properties are stored fields that Apply helpers replay whenever the
 * widgets exist.
 */
#include "Window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QGuiApplication>
#include <QScreen>
#include <QKeyEvent>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPixmap>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>
#include <QWindow>
#include <algorithm>

#include "Application.h"
#include "EventLoop.h"
#include "GuiPrivate.h"
#include "Keyboard.h"
#include "RectControl.h"
#include "UnhandledException.h"

namespace fw {

namespace {

// BringToFront moves a window to index 0; Front, WindowAt and WindowCount read this order.
std::vector<Ref<Window>> g_windows;    // open (or waiting to open) windows, front first
// Keeps a closed window alive until the zero-delay timer from DropGraveyardLater or
// ReleaseClosedWindows runs, so code still on the stack after Close can use it.
std::vector<Ref<Window>> g_graveyard;  // closed windows, dropped from the event loop
// While set, MouseX and MouseY of every window return the stored point instead of the cursor's.
bool g_mouseSimulated = false;
Int32 g_mouseX = 0, g_mouseY = 0;

class TopWidget : public QWidget {
public:
    explicit TopWidget(Window* owner) : owner_(owner) {}
    Window* Owner() const { return owner_; }

protected:
    void closeEvent(QCloseEvent* e) override {
        // The window closes through Window::Close, which may refuse.
        e->ignore();
        Guard([this] { owner_->CloseFromDesktop(); });
    }
    void keyPressEvent(QKeyEvent* e) override {
        // The keypad flag lets TypedText tell keypad keys apart. The event is accepted in every
        // case, and HandleKeyPress drops empty text.
        String text = Keyboard::TypedText(e->key(), e->modifiers().testFlag(Qt::KeypadModifier), FromQt(e->text()));
        owner_->HandleKeyPress(text);
        e->accept();
    }
    void changeEvent(QEvent* e) override {
        // Only gaining activation is handled; losing it changes nothing.
        if (e->type() == QEvent::ActivationChange && isActiveWindow()) owner_->HandleActivation();
        QWidget::changeEvent(e);
    }

private:
    Window* owner_;
};

class ContentArea : public QWidget {
public:
    ContentArea(Window* owner, QWidget* parent) : QWidget(parent), owner_(owner) {
        // ShowNative gives this area the focus; since it handles no keys itself, key presses pass
        // on to TopWidget::keyPressEvent.
        setFocusPolicy(Qt::StrongFocus);
        // Needed for the palette's Window colour set by ApplyBackColor to paint the background.
        setAutoFillBackground(true);
    }

protected:
    void mousePressEvent(QMouseEvent* e) override {
        // Content-area coordinates, the same ones as the controls' Left/Top and MouseX/MouseY.
        QPoint p = e->position().toPoint();
        owner_->HandleMouseDown(p.x(), p.y());
    }

private:
    Window* owner_;
};

void DropGraveyardLater() {
    QTimer::singleShot(0, [] {
        // Moving the list out first means destructors run while dropping cannot touch the vector
        // being cleared, and closes during them fill a fresh list.
        auto dead = std::move(g_graveyard);
        g_graveyard.clear();
        dead.clear();
    });
}

}  // namespace

struct WindowImpl {
    // The QPointers become null when Qt deletes their widgets, which the helpers' null checks rely
    // on; the layout belongs to the top widget.
    QPointer<TopWidget> top;
    QPointer<ContentArea> content;
    QPointer<QMenuBar> menuBar;
    QVBoxLayout* layout = nullptr;
    // Compared in ApplyMenuBar so that the bar already shown is not rebuilt.
    Ref<fw::MenuBar> shownBar;
};

Window* WindowOfWidget(QWidget* w) {
    if (!w) return nullptr;
    // Found through the widget's top-level widget; null for a widget outside any TopWidget.
    auto* top = dynamic_cast<TopWidget*>(w->window());
    return top ? top->Owner() : nullptr;
}

Window::Window() : impl_(std::make_unique<WindowImpl>()) {}

Window::~Window() {
    // Controls are unlinked before the widgets go; deleting the top widget deletes its child
    // widgets with it.
    for (auto& c : controls_) c->SetWindow(nullptr);
    controls_.clear();
    if (impl_->top) delete impl_->top.data();
}

// ---------------------------------------------------------------- building

void Window::Construct() {
    if (constructed_) return;
    constructed_ = true;
    Layout();
    CreateNative();
    CreateControls();
    AddMenuHandlers();
    // Listed before OpenNow, so the window is in g_windows when its Open handlers run and when
    // ShowNative reorders the list.
    g_windows.push_back(shared_from_this());
    Ref<Application> app = Application::Current();
    if (app && !app->IsOpened()) return;  // opened by the application, after its Open
    OpenNow();
}

void Window::OpenPendingWindows() {
    // In the order they were made; opening one brings it to the front.
    std::vector<Ref<Window>> waiting;
    // A snapshot, because OpenNow's ShowNative calls BringToFront, which reorders g_windows.
    for (auto& w : g_windows)
        if (!w->open_ && !w->closed_) waiting.push_back(w);
    for (auto& w : waiting) w->OpenNow();
}

void Window::ReleaseClosedWindows() {
    auto dead = std::move(g_graveyard);
    g_graveyard.clear();
    dead.clear();
}

void Window::OpenNow() {
    if (open_ || closed_) return;
    open_ = true;
    // Keeps the window alive if an Open handler closes it.
    auto self = shared_from_this();
    // Indexed with a Ref copy and the size read on each pass, so controls an Open handler adds
    // still get Open and reallocation does no harm.
    for (size_t i = 0; i < controls_.size(); ++i) {
        Ref<Control> c = controls_[i];
        Guard([&] { c->Event_Open(); });
    }
    Guard([&] { Event_Open(); });
    // An Open handler that closes or hides the window keeps it from showing.
    if (visible_ && !closed_) ShowNative();
}

void Window::CreateNative() {
    if (impl_->top) return;
    EnsureGuiApp();
    auto* top = new TopWidget(this);
    impl_->top = top;
    impl_->layout = new QVBoxLayout(top);
    impl_->layout->setContentsMargins(0, 0, 0, 0);
    impl_->layout->setSpacing(0);
    impl_->content = new ContentArea(this, top);
    impl_->layout->addWidget(impl_->content);
    ApplyFlags();
    ApplySize();
    ApplyBackColor();
    ApplyMenuBar();
    top->setWindowTitle(ToQt(title_));
}

WidgetHandle Window::NativeWidget() const { return impl_->top.data(); }

WidgetHandle Window::ContentWidget() const {
    // Builds the native widgets on demand, so a control added before Construct still gets a
    // parent.
    const_cast<Window*>(this)->CreateNative();
    return impl_->content.data();
}

void Window::ApplyFlags() {
    TopWidget* top = impl_->top;
    if (!top) return;
    // Frames 1, 2 and 8 give a dialog and frame 3 a tool window; other frames give an ordinary
    // window. Dialogs get no minimise or maximise button, and maximise also needs resizeable_.
    const bool dialog = frame_ == 1 || frame_ == 2 || frame_ == 8;
    Qt::WindowFlags f = (dialog ? Qt::Dialog : Qt::Window) | Qt::CustomizeWindowHint | Qt::WindowTitleHint;
    if (frame_ == 3) f = Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint;
    if (closeButton_) f |= Qt::WindowCloseButtonHint;
    if (minimizeButton_ && !dialog) f |= Qt::WindowMinimizeButtonHint;
    if (maximizeButton_ && resizeable_ && !dialog) f |= Qt::WindowMaximizeButtonHint;
    const bool wasVisible = top->isVisible();
    top->setWindowFlags(f);
    // Frames 1 and 2 are always application-modal; frame 8 and other frames only once modal_ is
    // set.
    top->setWindowModality((dialog && frame_ != 8) || modal_ ? Qt::ApplicationModal : Qt::NonModal);
    // setWindowFlags hides a visible widget, so it is shown again.
    if (wasVisible) top->show();
}

void Window::ApplySize() {
    QWidget* content = impl_->content;
    if (!content) return;
    // Fixed when not resizeable, or when min ≥ max both ways: MinWidth 300, MaxWidth 300,
    // MinHeight 200, MaxHeight 200 fixes the size at Width × Height even with Resizeable set.
    const bool fixed = !resizeable_ || (minWidth_ >= maxWidth_ && minHeight_ >= maxHeight_);
    if (fixed) {
        content->setFixedSize(std::max(width_, 0), std::max(height_, 0));
        impl_->layout->setSizeConstraint(QLayout::SetFixedSize);
    } else {
        content->setMinimumSize(std::max(minWidth_, 0), std::max(minHeight_, 0));
        content->setMaximumSize(std::max(maxWidth_, 1), std::max(maxHeight_, 1));
        impl_->layout->setSizeConstraint(QLayout::SetDefaultConstraint);
        const int barHeight = impl_->menuBar ? impl_->menuBar->sizeHint().height() : 0;
        // The menu bar's height is added so the content area still gets the full Height.
        impl_->top->resize(std::max(width_, 1), std::max(height_, 1) + barHeight);
    }
}

void Window::ApplyBackColor() {
    QWidget* content = impl_->content;
    if (!content) return;
    // Starting from the application palette lets HasBackColor false bring back the default
    // background.
    QPalette pal = QApplication::palette();
    if (hasBackColor_) pal.setColor(QPalette::Window, ToQColor(backColor_));
    content->setPalette(pal);
}

void Window::ApplyMenuBar() {
    if (!impl_->top) return;
    Ref<fw::MenuBar> bar = menuBar_;
    // Frames 1 and 2 never borrow the application's menu bar; they show only one set on them.
    const bool dialog = frame_ == 1 || frame_ == 2;
    if (!bar && !dialog)
        if (Ref<Application> app = Application::Current()) bar = app->MenuBar();
    if (!menuBarVisible_ || !bar) {
        if (impl_->menuBar) {
            impl_->layout->setMenuBar(nullptr);
            delete impl_->menuBar.data();
        }
        impl_->shownBar = nullptr;
        return;
    }
    // The same bar is already shown, so nothing is rebuilt.
    if (impl_->menuBar && impl_->shownBar == bar) return;
    if (impl_->menuBar) delete impl_->menuBar.data();
    auto* mb = new QMenuBar(impl_->top);
    mb->setNativeMenuBar(false);
    impl_->menuBar = mb;
    impl_->layout->setMenuBar(mb);
    impl_->shownBar = bar;
    bar->AttachView(mb);
    // Re-applied because the new bar's height now counts in the top widget's size.
    ApplySize();
}

void Window::ShowNative() {
    TopWidget* top = impl_->top;
    if (!top) return;
    Ref<Window> front = Front();
    if (!placed_) {
        // Placement 0 (the platform's default) and 1 centre over the front
        // window, 2 and 3 on the screen. Every window is given its position:
        // some window managers put a window without one in a corner.
        placed_ = true;
        QRect area;
        if ((placement_ == 0 || placement_ == 1) && front && front.get() != this && front->impl_->top)
            area = front->impl_->top->frameGeometry();
        else if (top->screen())
            area = top->screen()->availableGeometry();
        if (area.isValid()) {
            // A fixed-size window is as large as its layout says; before the first
            // show its widget still has Qt's default size.
            const bool fixed = impl_->layout->sizeConstraint() == QLayout::SetFixedSize;
            QSize size = fixed ? top->sizeHint() : top->sizeHint().expandedTo(top->size());
            // Centres the size on the area: centre (500, 400) and size 300 × 200 give (350, 300).
            // The clamp then keeps the right and bottom edges on screen (+1 because QRect's right
            // and bottom are inclusive) and the left and top edges no further out than the
            // screen's.
            QPoint pos = area.center() - QPoint(size.width() / 2, size.height() / 2);
            // Centring over a small window must not push a larger one off screen.
            if (top->screen()) {
                const QRect screen = top->screen()->availableGeometry();
                pos.setX(std::max(screen.left(), std::min(pos.x(), screen.right() + 1 - size.width())));
                pos.setY(std::max(screen.top(), std::min(pos.y(), screen.bottom() + 1 - size.height())));
            }
            top->move(pos);
        }
    }
    if (top->windowModality() != Qt::NonModal && front && front.get() != this && front->impl_->top) {
        // A modal window belongs to the window it blocks, so that the desktop
        // keeps the two together (stacked, minimised and restored as one).
        top->winId();
        if (QWindow* handle = top->windowHandle()) handle->setTransientParent(front->impl_->top->windowHandle());
    }
    // Shown again, a minimised window comes back as it was.
    if (top->isMinimized()) top->setWindowState(top->windowState() & ~Qt::WindowMinimized);
    top->show();
    if (QGuiApplication::platformName() != "offscreen") top->raise();  // unsupported there
    top->activateWindow();
    if (impl_->content) impl_->content->setFocus();
    BringToFront();
}

// ---------------------------------------------------------------- properties

void Window::SetWidth(Int32 v) { width_ = v; ApplySize(); }
void Window::SetHeight(Int32 v) { height_ = v; ApplySize(); }
void Window::SetMinWidth(Int32 v) { minWidth_ = v; ApplySize(); }
void Window::SetMinHeight(Int32 v) { minHeight_ = v; ApplySize(); }
void Window::SetMaxWidth(Int32 v) { maxWidth_ = v; ApplySize(); }
void Window::SetMaxHeight(Int32 v) { maxHeight_ = v; ApplySize(); }
void Window::SetFrame(Int32 v) { frame_ = v; ApplyFlags(); ApplyMenuBar(); }
void Window::SetHasBackColor(bool v) { hasBackColor_ = v; ApplyBackColor(); }
// Only the low 24 bits are kept.
void Window::SetBackColor(Int32 rgb) { backColor_ = rgb & 0xFFFFFF; ApplyBackColor(); }

void Window::SetTitle(const String& t) {
    title_ = t;
    if (impl_->top) impl_->top->setWindowTitle(ToQt(t));
}

void Window::SetVisible(bool v) {
    visible_ = v;
    // Before opening or after closing only the flag is stored; OpenNow shows the window if
    // visible_ is set.
    if (!impl_->top || !open_ || closed_) return;
    if (v) ShowNative();
    else impl_->top->hide();
}

void Window::SetCloseButton(bool v) { closeButton_ = v; ApplyFlags(); }
void Window::SetResizeable(bool v) { resizeable_ = v; ApplyFlags(); ApplySize(); }
void Window::SetMinimizeButton(bool v) { minimizeButton_ = v; ApplyFlags(); }
void Window::SetMaximizeButton(bool v) { maximizeButton_ = v; ApplyFlags(); }
void Window::SetMenuBarVisible(bool v) { menuBarVisible_ = v; ApplyMenuBar(); }

void Window::SetMenuBar(const Ref<fw::MenuBar>& bar) {
    menuBar_ = bar;
    ApplyMenuBar();
}

// Acting and keeping are decided in one chain here; the four kept names and every acted-on name
// are stored, and any other name throws before storing.
void Window::SetProperty(const String& name, const PropertyValue& v) {
    if (name == "Placement") SetPlacement(PropertyToInt32(v));
    else if (name == "Width") SetWidth(PropertyToInt32(v));
    else if (name == "Height") SetHeight(PropertyToInt32(v));
    else if (name == "MinWidth") SetMinWidth(PropertyToInt32(v));
    else if (name == "MinHeight") SetMinHeight(PropertyToInt32(v));
    else if (name == "MaxWidth") SetMaxWidth(PropertyToInt32(v));
    else if (name == "MaxHeight") SetMaxHeight(PropertyToInt32(v));
    else if (name == "Frame") SetFrame(PropertyToInt32(v));
    else if (name == "HasBackColor") SetHasBackColor(PropertyToBool(v));
    else if (name == "BackColor") SetBackColor(PropertyToInt32(v));
    else if (name == "Title") SetTitle(PropertyToString(v));
    else if (name == "Visible") SetVisible(PropertyToBool(v));
    else if (name == "CloseButton") SetCloseButton(PropertyToBool(v));
    else if (name == "Resizeable") SetResizeable(PropertyToBool(v));
    else if (name == "MinimizeButton") SetMinimizeButton(PropertyToBool(v));
    else if (name == "MaximizeButton") SetMaximizeButton(PropertyToBool(v));
    else if (name == "MenuBarVisible") SetMenuBarVisible(PropertyToBool(v));
    else if (!IsOneOf(name, {"Composite", "FullScreen", "LiveResize", "MacProcID"})) throw UnknownPropertyException(name);
    bag_.Set(name, v);
}

PropertyValue Window::Property(const String& name) const { return bag_.Get(name); }

// ---------------------------------------------------------------- operations

void Window::Show() {
    visible_ = true;
    // An unconstructed window is constructed, which also opens it unless the application has not
    // opened yet.
    if (!constructed_) {
        Construct();
        return;
    }
    if (closed_) return;
    if (!open_) {
        Ref<Application> app = Application::Current();
        if (app && !app->IsOpened()) return;
        OpenNow();
        return;
    }
    ShowNative();
}

void Window::ShowModal() {
    // Keeps the window alive if it is closed during the nested loop.
    auto self = shared_from_this();
    if (closed_) return;
    if (!modal_) {
        modal_ = true;
        // The widget is hidden before its modality changes; Show then shows it again.
        if (impl_->top && impl_->top->windowModality() != Qt::ApplicationModal) {
            const bool wasVisible = impl_->top->isVisible();
            if (wasVisible) impl_->top->hide();
            impl_->top->setWindowModality(Qt::ApplicationModal);
        }
    }
    Show();
    if (!open_) OpenNow();  // a modal window cannot wait for the application's Open
    // Returns only once the window is closed.
    EventLoop::RunNested([this] { return closed_; });
}

void Window::Close() {
    // closing_ stops a CancelClose handler from starting a second Close.
    if (closed_ || closing_) return;
    closing_ = true;
    auto self = shared_from_this();
    bool cancel = false;
    // Only an opened window is asked; a cancel leaves it open.
    if (open_) Guard([&] { cancel = Event_CancelClose(false); });
    closing_ = false;
    if (cancel) return;
    FinishClose();
}

void Window::CloseFromDesktop() { Close(); }

// Quitting skips CancelClose, so the window cannot refuse.
void Window::CloseForQuit() { FinishClose(); }

void Window::FinishClose() {
    if (closed_) return;
    auto self = shared_from_this();
    // Set before Close is raised, so handlers that call Close, Show or ShowModal on this window do
    // nothing.
    closed_ = true;
    if (impl_->top) impl_->top->hide();
    auto it = std::find(g_windows.begin(), g_windows.end(), self);
    if (it != g_windows.end()) g_windows.erase(it);
    if (open_) Guard([&] { Event_Close(); });
    g_graveyard.push_back(self);
    DropGraveyardLater();
    // Also when the last listed window closes before ever opening.
    if (g_windows.empty())
        if (Ref<Application> app = Application::Current()) app->LastWindowClosed();
}

void Window::UpdateNow() {
    // Only controls flagged by Refresh are painted, and only if visible; the flag is cleared
    // either way.
    for (auto& c : controls_) {
        auto* rc = dynamic_cast<RectControl*>(c.get());
        if (!rc || !rc->NeedsRepaint()) continue;
        QWidget* w = rc->Widget();
        if (w && w->isVisible()) w->repaint();
        rc->ClearNeedsRepaint();
    }
}

bool Window::SaveImage(const String& pngPath) const {
    if (!impl_->top) return false;
    ++g_offScreenRenders;
    const QPixmap image = impl_->top->grab();
    --g_offScreenRenders;
    // False without a native widget or when saving fails.
    return image.save(ToQt(pngPath), "PNG");
}

// ---------------------------------------------------------------- controls

void Window::AddControl(const Ref<Control>& control, const String& name) {
    if (!control) return;
    control->SetName(name);
    // Name and window are set before AttachTo, so the InitialParent lookup in AttachTo can reach
    // the window.
    control->SetWindow(this);
    controls_.push_back(control);
    controlNames_.push_back(name);
    // Only rectangle controls get a widget; other controls are just listed.
    if (auto* rc = dynamic_cast<RectControl*>(control.get())) rc->AttachTo(ContentWidget());
}

Ref<Control> Window::ControlByName(const String& name) const {
    // With duplicate names, the first one added wins.
    for (const auto& c : controls_)
        if (c->Name() == name) return c;
    return nullptr;
}

Ref<Control> Window::ControlAt(Int32 i) const {
    if (i < 0 || i >= ControlCount()) return nullptr;
    return controls_[size_t(i)];
}

// ---------------------------------------------------------------- input

void Window::HandleKeyPress(const String& text) {
    if (text.empty()) return;
    Guard([&] { Event_KeyDown(text); });
}

void Window::HandleMouseDown(Int32 x, Int32 y) {
    Guard([&] { Event_MouseDown(x, y); });
}

Int32 Window::MouseX() const {
    if (g_mouseSimulated) return g_mouseX;
    if (!impl_->content) return 0;
    return impl_->content->mapFromGlobal(QCursor::pos()).x();
}

Int32 Window::MouseY() const {
    if (g_mouseSimulated) return g_mouseY;
    if (!impl_->content) return 0;
    return impl_->content->mapFromGlobal(QCursor::pos()).y();
}

void Window::SimulateMousePosition(Int32 x, Int32 y) {
    g_mouseSimulated = true;
    g_mouseX = x;
    g_mouseY = y;
}

void Window::ClearSimulatedMousePosition() { g_mouseSimulated = false; }

// ---------------------------------------------------------------- window list

Int32 Window::WindowCount() { return static_cast<Int32>(g_windows.size()); }

Ref<Window> Window::WindowAt(Int32 i) {
    if (i < 0 || i >= WindowCount()) return nullptr;
    return g_windows[size_t(i)];
}

Ref<Window> Window::Front() {
    for (auto& w : g_windows)
        if (w->IsOpen() && w->visible_ && w->IsOnScreen()) return w;
    return nullptr;
}

bool Window::IsOnScreen() const {
    // A window the desktop has minimised or hidden cannot be the one the
    // user works in, whatever its place in the list.
    const QWidget* top = impl_->top;
    return top && top->isVisible() && !top->isMinimized();
}

void Window::HandleActivation() {
    if (!RestoreBlockingModal()) BringToFront();
}

bool Window::RestoreBlockingModal() {
    // While a modal window runs, activating a window it blocks brings it
    // back should the desktop have minimised or hidden it all the same.
    for (auto& w : g_windows) {
        QWidget* top = w->impl_->top;
        // Only another open, visible, modal window that is minimised or hidden is brought back.
        if (w.get() != this && w->IsOpen() && w->visible_ && top && top->windowModality() != Qt::NonModal &&
            !w->IsOnScreen()) {
            w->ShowNative();
            return true;
        }
    }
    return false;
}

void Window::BringToFront() {
    if (closed_) return;
    auto self = shared_from_this();
    auto it = std::find(g_windows.begin(), g_windows.end(), self);
    // A window that is unlisted, as after closing, or already first is left where it is.
    if (it == g_windows.end() || it == g_windows.begin()) return;
    g_windows.erase(it);
    g_windows.insert(g_windows.begin(), self);
}

}  // namespace fw
