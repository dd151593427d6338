#pragma once

#include <string>

namespace fw::detail {

// Held while Qt opens the display (the QApplication is made). Qt, Xlib and
// the display's server can end the process there in ways of their own: a
// fatal message when the display cannot be reached, Xlib's I/O error when
// the server goes while it is being opened, a crash inside Qt when the
// server goes between its first requests and their replies. Each ends the
// process with status 1, before anything of the run exists: Qt's messages
// so far (they say why) and then one line of the program's own, the last.
// Qt's messages are held back meanwhile and passed on when the display is
// open.
class DisplayOpening {
public:
    DisplayOpening();
    ~DisplayOpening();
    DisplayOpening(const DisplayOpening&) = delete;
    DisplayOpening& operator=(const DisplayOpening&) = delete;

    // Qt's warning that the connection to the display broke.
    static bool IsLossMessage(const std::string& warning);
    // The display as the program's messages name it: "\":0\"", "(DISPLAY
    // is not set)", "of the \"wayland\" platform".
    static std::string DisplayName();
};

}  // namespace fw::detail
