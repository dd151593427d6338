/*
 * Sets up the event loop, starts the game, runs the application, then releases objects and audio.
 */
#include "AudioSystem.h"
#include "Appl.h"
#include "EventLoop.h"
#include "Startup.h"

int main(int argc, char** argv) {
    fw::EventLoop::Init(argc, argv);
    _Startup();
    const int status = App()->Run();
    _ReleaseModuleObjects();
    fw::AudioSystem::Shutdown();
    return status;
}
