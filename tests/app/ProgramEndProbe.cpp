// The program's start-up and end as main() runs them, told to fail on
// purpose. ProgramEndTest starts it as a child process:
//   open     an exception leaves a control's Open while the main window opens
//   handler  an exception leaves a handler while the game runs
//   display  the volume is changed, then the display connection breaks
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
            fw::MenuBar::ChooseItem(GameMenuSoundVol(3));
            // What Qt does when the X server has gone.
            qWarning("The X11 connection broke (error 1). Did the X11 server die?");
            std::exit(1);
        });
    }
    const int status = App()->Run();
    _ReleaseModuleObjects();
    fw::AudioSystem::Shutdown();
    return status;
}
