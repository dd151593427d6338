#pragma once

#include <gtest/gtest.h>

#include "Clock.h"
#include "EventLoop.h"

// Base fixture for tests on the virtual clock: it starts at 0 us with a
// fixed random seed; timers and threads run only when the test advances it.
class VirtualTimeTest : public ::testing::Test {
protected:
    void SetUp() override {
        fw::VirtualTime::Enable(0);
        fw::SeedRnd(12345);
    }
    void TearDown() override {
        fw::VirtualTime::Disable();
        fw::SetRndSource(nullptr);
        fw::EventLoop::ClearQuit();
    }
};
