#include "GuiPrivate.h"

#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QColor>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenuBar>
#include <QStringList>
#include <QTimer>
#include <QWidget>
#include <xcb/xcb.h>

#include "Application.h"
#include "EventLoop.h"
#include "Keyboard.h"
#include "MenuBar.h"
#include "UnhandledException.h"
#include "Window.h"

namespace fw {

namespace {

// Watches every key event of the application: keeps the physical key table
// and acts on menu shortcuts before a widget sees them.
class KeyFilter : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* obj, QEvent* ev) override {
        switch (ev->type()) {
        case QEvent::KeyPress:
        case QEvent::KeyRelease: {
            // A release counts wherever it lands, in a menu's popup too: a
            // steering key let go while a menu has the keyboard is up when
            // it closes. A press that works a menu is the menu's, never a
            // key held for the game: its release may land where no widget
            // sees it (a window the dialog it opened blocks).
            auto* w = qobject_cast<QWidget*>(obj);
            if (!w) break;
            auto* ke = static_cast<QKeyEvent*>(ev);
            bool press = ev->type() == QEvent::KeyPress;
            bool forMenu = press && (QApplication::activePopupWidget() || qobject_cast<QMenuBar*>(w));
            if (!ke->isAutoRepeat() && !forMenu) {
                Int32 code = -1;
                QString platform = QGuiApplication::platformName();
                if ((platform == "xcb" || platform == "wayland") && ke->nativeScanCode() != 0)
                    code = Keyboard::MacCodeForScanCode(ke->nativeScanCode());
                if (code < 0)
                    code = Keyboard::MacCodeForQtKey(ke->key(), ke->modifiers().testFlag(Qt::KeypadModifier));
                if (code >= 0) Keyboard::SetKeyState(code, press);
            }
            if (press && WindowOfWidget(w) && ShortcutKey(ke)) return true;
            break;
        }
        case QEvent::ApplicationDeactivate:
            Keyboard::ClearKeyState();
            break;
        default:
            break;
        }
        return QObject::eventFilter(obj, ev);
    }

private:
    // Ctrl+letter is the Command key of the menus' "Cmd+X" shortcuts. The
    // event is taken only when it chose an item; a shortcut of a disabled
    // item is an ordinary key for the window.
    static bool ShortcutKey(QKeyEvent* ke) {
        auto mods = ke->modifiers() & ~(Qt::KeypadModifier | Qt::ShiftModifier);
        if (mods != Qt::ControlModifier) return false;
        int key = ke->key();
        if (key < Qt::Key_A || key > Qt::Key_Z) return false;
        String letter(1, static_cast<char>('A' + (key - Qt::Key_A)));
        Ref<MenuBar> bar = MenuBar::ActiveBar();
        if (!bar) return false;
        std::function<bool(const MenuItem&)> uses = [&](const MenuItem& item) {
            if (!item.IsSeparator() && item.ShortcutLetter() == letter[0]) return true;
            for (Int32 i = 0; i < item.Count(); ++i)
                if (uses(*item.Item(i))) return true;
            return false;
        };
        if (!uses(*bar)) return false;
        bool chosen = true;  // a menu update or handler that threw took it all the same
        Guard([&] { chosen = MenuBar::PressShortcut(letter); });
        return chosen;
    }
};

// On X the focus that the desktop gives a window blocked by a modal one
// never becomes a Qt activation: Qt hands it on to the modal window, which
// cannot take it while minimised. The focus itself is seen here.
class BlockedFocusFilter : public QAbstractNativeEventFilter {
public:
    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
        if (type != "xcb_generic_event_t") return false;
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        if ((event->response_type & 0x7F) != XCB_FOCUS_IN) return false;
        const auto* focus = static_cast<const xcb_focus_in_event_t*>(message);
        if (focus->detail == XCB_NOTIFY_DETAIL_POINTER) return false;
        const WId id = focus->event;
        // After Qt has handled the event itself.
        QTimer::singleShot(0, qApp, [id] {
            for (Int32 i = 0; i < Window::WindowCount(); ++i) {
                Ref<Window> w = Window::WindowAt(i);
                QWidget* top = w->NativeWidget();
                if (top && top->internalWinId() == id) {
                    Guard([&] { w->RestoreBlockingModal(); });
                    return;
                }
            }
        });
        return false;
    }
};

}  // namespace

void EnsureGuiApp() {
    static bool done = false;
    if (done) return;
    if (!EventLoop::IsInitialized()) {
        static int argc = 1;
        static char arg0[] = "zorvelo";
        static char* argv[] = {arg0, nullptr};
        EventLoop::Init(argc, argv);
    }
    done = true;
    QApplication::setQuitOnLastWindowClosed(false);
    auto* filter = new KeyFilter(qApp);
    qApp->installEventFilter(filter);
    if (QGuiApplication::platformName() == "xcb") {
        static BlockedFocusFilter blockedFocus;
        qApp->installNativeEventFilter(&blockedFocus);
    }
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, [] {
        // A desktop logout or a quit from outside still closes the
        // application properly.
        Ref<Application> app = Application::Current();
        if (app && app->IsRunning() && !app->HasQuit()) Guard([&] { app->Quit(); });
    });
}

QFont MakeFont(const String& name, double size, bool bold, bool italic, bool underline) {
    QFont f = (name.empty() || name == "System" || name == "SmallSystem") ? QApplication::font() : QFont(ToQt(name));
    QStringList families;
    families << f.family() << "IPAGothic" << "IPAPGothic";
    f.setFamilies(families);
    if (size > 0) f.setPixelSize(ToInt32(Floor(size + 0.5)));
    f.setBold(bold);
    f.setItalic(italic);
    f.setUnderline(underline);
    return f;
}

QString ToQt(const String& s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

String FromQt(const QString& s) {
    QByteArray b = s.toUtf8();
    return String(b.constData(), static_cast<size_t>(b.size()));
}

QColor ToQColor(Int32 rgb) { return QColor((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF); }

}  // namespace fw
