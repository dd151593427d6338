#pragma once

#include <exception>
#include <functional>
#include <string>

namespace fw {

// The report of an exception that left a handler: one line on stderr and,
// on a real display, a message box; then the event loop quits with exit
// code 1 so that the run ends cleanly. A handler set here replaces the
// stderr line and the box (tests capture reports with it); the loop still
// quits. Returns the previous handler.
using UnhandledExceptionHandler = std::function<void(const std::string& message)>;
UnhandledExceptionHandler SetUnhandledExceptionHandler(UnhandledExceptionHandler handler);

void ReportUnhandledException(std::exception_ptr ex);

// The text a report shows for an exception: what() or a generic text.
std::string DescribeException(std::exception_ptr ex);

// Runs f and routes any exception it throws to ReportUnhandledException.
// Every place that raises an event from the event loop (timer actions,
// thread bodies, paint, keys, mouse, menus) goes through it.
void Guard(const std::function<void()>& f);

}  // namespace fw
