#pragma once

#include <vector>

#include "FileType.h"
#include "MenuBar.h"
#include "MenuHandlerTable.h"
#include "Ref.h"

namespace fw {

// The one application object (the game subclasses it). Register it with
// SetCurrent; Run() raises Open, opens the windows made so far, and runs the
// event loop until the application quits. However it quits (Quit item,
// last window closed with AutoQuit, Quit(), a desktop close or logout, an
// unhandled exception, a lost display), Close is raised exactly once and
// every window is closed and freed while Qt still lives.
class Application {
public:
    Application();
    virtual ~Application();
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

    static Ref<Application> Current();
    static void SetCurrent(const Ref<Application>& app);

    Event<void()> Open;
    virtual void Event_Open() { Raise(Open); }
    Event<void()> Close;
    virtual void Event_Close() { Raise(Close); }
    Event<void()> EnableMenuItems;
    virtual void Event_EnableMenuItems() { Raise(EnableMenuItems); }

    const Ref<fw::MenuBar>& MenuBar() const { return menuBar_; }
    void SetMenuBar(const Ref<fw::MenuBar>& bar);

    // Quit when the last window has closed.
    bool AutoQuit() const { return autoQuit_; }
    void SetAutoQuit(bool v) { autoQuit_ = v; }

    void AddMenuHandler(const String& name, std::function<bool()> handler) { handlers_.Add(name, std::move(handler)); }
    void AddMenuHandler(const String& name, std::function<bool(Int32)> handler) { handlers_.Add(name, std::move(handler)); }
    const MenuHandlerTable& MenuHandlers() const { return handlers_; }

    // The automatic busy cursor; there is none here, so these only count.
    void DisableAutoWaitCursor() { ++waitCursorOff_; }
    void EnableAutoWaitCursor() { if (waitCursorOff_ > 0) --waitCursorOff_; }
    bool AutoWaitCursor() const { return waitCursorOff_ == 0; }

    void AddFileType(const Ref<FileType>& type) { fileTypes_.push_back(type); }
    const std::vector<Ref<FileType>>& FileTypes() const { return fileTypes_; }

    // Raises Open and opens the windows made so far (Run does this first;
    // tests that drive the loop themselves call it alone).
    void Start();
    // Start, then the event loop until the application quits; returns the
    // exit status (1 after an unhandled exception).
    int Run();
    // Quits: CancelClose(true) and Close on every window, then Close on the
    // application, then the event loop ends. Does nothing the second time.
    void Quit();
    bool IsRunning() const { return running_; }
    bool IsOpened() const { return opened_; }
    bool HasQuit() const { return quitting_; }

    // Framework-internal: the last window has closed.
    void LastWindowClosed();
    // Framework-internal: the display has gone. Ends the run as Run would
    // (the settings are saved by Close), then the process with status 1.
    [[noreturn]] void EndAfterDisplayLoss();

private:
    void RaiseCloseOnce();
    // After the loop: closes what is still open (nothing may refuse), raises
    // Close, ends the cooperative threads and frees the windows.
    void EndRun();

    Ref<fw::MenuBar> menuBar_;
    bool autoQuit_ = false;
    int waitCursorOff_ = 0;
    std::vector<Ref<FileType>> fileTypes_;
    MenuHandlerTable handlers_;
    bool running_ = false;
    bool opened_ = false;
    bool quitting_ = false;
    bool closeRaised_ = false;
};

}  // namespace fw
