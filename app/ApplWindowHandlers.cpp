// The application object's menu handlers that open the shell's windows. The
// rest of Appl, in Appl.cpp, is in the `app_appl` target below the game,
// which cannot see the windows.
#include "AboutWindow.h"
#include "Appl.h"
#include "HelpWindow.h"

bool Appl::_AppleAbout_Action() {
    AboutWindow()->ShowModal();
    return true;
}

bool Appl::_HelpApp_Action() {
    HelpWindow()->Show();
    return true;
}
