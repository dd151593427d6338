#pragma once

#include "Types.h"

namespace fw {

class Window;

// Base of every control a window holds, visual (canvas, button, ...) or not
// (timer, key dispatcher). The window opens its controls, in the order they
// were added, before its own Open event.
class Control {
public:
    Control() = default;
    virtual ~Control() = default;
    Control(const Control&) = delete;
    Control& operator=(const Control&) = delete;

    const String& Name() const { return name_; }
    void SetName(const String& name) { name_ = name; }

    // The window that holds the control; nullptr until it is added to one.
    fw::Window* Window() const { return window_; }
    void SetWindow(fw::Window* w) { window_ = w; }

    // Raised once by the window when it opens its controls.
    Event<void()> Open;
    virtual void Event_Open() { Raise(Open); }

private:
    String name_;
    fw::Window* window_ = nullptr;
};

}  // namespace fw
