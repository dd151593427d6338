#include <gtest/gtest.h>

#include <cstdlib>

#include "EventLoop.h"
#include "UnhandledException.h"

namespace {

// Each test starts without a Quit left over from the one before.
class FrameworkListener : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo&) override { fw::EventLoop::ClearQuit(); }
};

}  // namespace

// Every test program runs headless: no display, no sound card.
int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    ::testing::InitGoogleTest(&argc, argv);
    fw::EventLoop::Init(argc, argv);
    // An exception that leaves a handler fails the test that caused it
    // (tests that expect one capture it with ExceptionCapture).
    fw::SetUnhandledExceptionHandler([](const std::string& message) {
        ADD_FAILURE() << "Unhandled exception reported: " << message;
    });
    ::testing::UnitTest::GetInstance()->listeners().Append(new FrameworkListener);
    return RUN_ALL_TESTS();
}
