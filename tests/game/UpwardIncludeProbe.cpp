// Built only by the test Layers.GameCannotIncludeAWindow, which expects this
// file not to compile: the game must not see the shell's windows.
#include "AboutWindow.h"
#include "Appl.h"

void UpwardIncludeProbe() { AboutWindow(); }
