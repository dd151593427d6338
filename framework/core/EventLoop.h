#pragma once

#include <functional>

namespace fw {

// The one application event loop (a QApplication underneath).
//
// Under VirtualTime the loops never sleep: when Qt has no work left and the
// loop is not finished, the virtual clock jumps to the next scheduled timer
// or thread and runs it. A loop with nothing scheduled and nothing left to
// wait for throws std::logic_error instead of hanging.
class EventLoop {
public:
    // Makes the QApplication once; later calls do nothing. Qt is given only
    // the program's name (argv[0]), none of the other arguments. When the
    // display cannot be opened, prints one line and ends the process with
    // status 1.
    static void Init(int& argc, char** argv);
    static bool IsInitialized();

    // Runs the main loop until Quit; returns the exit code. A Quit that came
    // before Run makes Run return at once.
    static int Run();
    // Ends the main loop and every nested loop with the given code.
    static void Quit(int code = 0);
    static bool QuitRequested();
    static int ExitCode();
    // Forgets a pending Quit (tests start each case afresh).
    static void ClearQuit();

    // A nested loop that returns once done() is true (checked after each
    // batch of events) or Quit was called. Timers and threads keep running.
    // Throws std::logic_error when called on a cooperative thread.
    static void RunNested(const std::function<bool()>& done);
    // How many loops (Run and RunNested) are running now.
    static int Depth();

    // Delivers the Qt events that are pending now, without waiting.
    static void ProcessPending();
};

}  // namespace fw
