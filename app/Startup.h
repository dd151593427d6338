#pragma once

// The start-up sequence, run once before the event loop: the file type is
// registered, the application object is made with its menu bar and
// registered, its menu handlers are added by item name, and the main window
// is made (it opens after the application's Open).
void _Startup();
void _InitFileTypes();
void _NewAppInstance();
void _ApplicationAddMenuHandlers();
void _MakeDefaultView();

// The end of the run, after the event loop: the application object, the
// cached sounds, the menu bar and the file type are released. The audio
// output is closed by the caller afterwards.
void _ReleaseModuleObjects();
