/*
 * Runs the steps before and after the event loop. Order matters in _Startup: the application must
 * be made and made current before _ApplicationAddMenuHandlers fetches it through App().
 * _ReleaseModuleObjects drops the shared objects once the loop has ended.
 */
#include "Startup.h"

#include <functional>

#include "Appl.h"
#include "FileTypes.h"
#include "MainWindow.h"
#include "Menu.h"
#include "Resources.h"

using namespace fw;

void _Startup() {
    _InitFileTypes();
    _NewAppInstance();
    _ApplicationAddMenuHandlers();
    _MakeDefaultView();
}

void _InitFileTypes() { FileTypes::_Initialize(); }

void _NewAppInstance() {
    Ref<Appl> app = New<Appl>();
    app->SetMenuBar(Menu());
    Application::SetCurrent(app);
}

void _ApplicationAddMenuHandlers() {
    Ref<Appl> app = App();
    Appl* self = app.get();
    app->AddMenuHandler("AppleAbout", std::function<bool()>([self] { return self->_AppleAbout_Action(); }));
    app->AddMenuHandler("HelpApp", std::function<bool()>([self] { return self->_HelpApp_Action(); }));
    // The volume item uses the one-argument handler form; it receives the Index of the clicked
    // item.
    app->AddMenuHandler("GameMenuSoundVol",
                        std::function<bool(Int32)>([self](Int32 index) { return self->_GameMenuSoundVol_Action(index); }));
}

void _MakeDefaultView() { MainWindow(); }

void _ReleaseModuleObjects() {
    Application::SetCurrent(nullptr);
    ReleaseCachedSounds();
    Menu::_implicitInstance = nullptr;
    FileTypes::pPrefsData = nullptr;
}
