// The program's start-up and end as main() runs them, told to fail on
// purpose. ProgramEndTest starts it as a child process:
//   open     an exception leaves a control's Open while the main window opens
//   handler  an exception leaves a handler while the game runs
//   display  the volume is changed, then the display connection breaks
//   display-opening  the same while the main window opens, before the loop
#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QTimer>
#include <QtGlobal>

#include <cstdlib>
#include <stdexcept>
#include <string>

#include "Appl.h"
#include "AudioSystem.h"
#include "Control.h"
#include "EventLoop.h"
#include "MainWindow.h"
#include "Menu.h"
#include "MenuBar.h"
#include "Startup.h"
#include "UnhandledException.h"

namespace {

class FailingControl : public fw::Control {
public:
    void Event_Open() override { throw std::runtime_error("fault while opening"); }
};

// What Qt does when the X server has gone: Xlib's form of the warning while
// a window is made, the event loop's form later, then exit(1).
[[noreturn]] void LoseDisplay(const char* warning) {
    qWarning("%s", warning);
    std::exit(1);
}

void ChangeTheVolume() { fw::MenuBar::ChooseItem(GameMenuSoundVol(3)); }

// Shows the main window's first widget: its controls and its Open handler
// have run, the event loop has not started.
class DisplayLostWhileShowing : public QObject {
public:
    bool eventFilter(QObject* object, QEvent* event) override {
        if (event->type() == QEvent::Show && object->isWidgetType()) {
            ChangeTheVolume();
            LoseDisplay("The X11 connection broke: I/O error (code 1)");
        }
        return false;
    }
};

}  // namespace

int main(int argc, char** argv) {
    const std::string fault = argc > 1 ? argv[1] : "";
    fw::EventLoop::Init(argc, argv);
    _Startup();
    if (fault == "open") {
        MainWindow()->AddControl(fw::New<FailingControl>(), "Fault");
    } else if (fault == "handler") {
        QTimer::singleShot(300, [] { fw::Guard([] { throw std::runtime_error("fault in a handler"); }); });
    } else if (fault == "display") {
        QTimer::singleShot(300, [] {
            ChangeTheVolume();
            LoseDisplay("The X11 connection broke (error 1). Did the X11 server die?");
        });
    } else if (fault == "display-opening") {
        QCoreApplication::instance()->installEventFilter(new DisplayLostWhileShowing);
    }
    const int status = App()->Run();
    _ReleaseModuleObjects();
    fw::AudioSystem::Shutdown();
    return status;
}
