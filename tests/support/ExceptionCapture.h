#pragma once

#include <string>
#include <vector>

#include "EventLoop.h"
#include "UnhandledException.h"

// Collects unhandled-exception reports for its lifetime instead of failing
// the test; restores the previous handler and forgets the Quit a report
// causes when it goes.
class ExceptionCapture {
public:
    ExceptionCapture()
        : previous_(fw::SetUnhandledExceptionHandler([this](const std::string& m) { messages.push_back(m); })) {}
    ~ExceptionCapture() {
        fw::SetUnhandledExceptionHandler(previous_);
        fw::EventLoop::ClearQuit();
    }
    ExceptionCapture(const ExceptionCapture&) = delete;
    ExceptionCapture& operator=(const ExceptionCapture&) = delete;

    std::vector<std::string> messages;

private:
    fw::UnhandledExceptionHandler previous_;
};
